#pragma once

#include "Events.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

struct TFileVersion;

// The update control file, an INI-like text on the update server:
//   [update]
//   version=2.0.0.52        four-part file version of the newer program
//   info=2.0.52             the newer version's text shown to the user (version when absent)
//   file=OrvikEspTerminal   the program file, relative to the control file or a full address
//   sha256=<64 hex digits>  checksum of that file
struct TUpdateControl {
    QString Version;
    QString Info;
    QUrl File;
    QByteArray Sha256; // raw 32 bytes; empty when absent or malformed
};

// Reads a control file fetched from base; false with the reason when it holds no valid version.
bool ParseUpdateControl(const QByteArray& text, const QUrl& base, TUpdateControl& control, QString& error);

// True when version (major.minor.release.build, missing parts 0) is above current.
bool IsNewerVersion(const QString& version, const TFileVersion& current);

// Fetches url and waits for the answer in a local event loop; usable on any thread.
// Empty with the reason in error on failure.
QByteArray FetchUrl(const QUrl& url, QString& error);

// The update check's settings and answer. NewVersionAvailable blocks, so the program
// runs it on a worker thread; the wizard works with the same settings on the main thread.
class TWebUpdate : public QObject {
public:
    explicit TWebUpdate(QObject* parent = nullptr) : QObject(parent) {}


    // The control file's address; empty means no check at all.
    QString URL;
    // One line per check and per update step is appended here; empty: no log.
    QString LogFileName;
    // Raised before the wizard restarts the program with the update in place.
    std::function<void(TObject* Sender, bool& Allow)> OnAppRestart;

    // Reads the control file; true when it names a newer version than this program's.
    bool NewVersionAvailable();
    // The newer version's text from the last check; empty when the control file could not be read.
    QString NewVersionInfo() const { return FNewVersionInfo; }

    void Log(const QString& line) const;

private:
    QString FNewVersionInfo;
    QString FLastError;
};
