#pragma once

#include "Events.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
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

// Bounds of what a server may hand us. The control file is a few lines; the whole exchange
// of the check ends by the deadline however the server paces its bytes.
inline constexpr qint64 MaxControlFileBytes = 64 * 1024;
inline constexpr int CheckDeadlineMs = 20000;
// A program file larger than this is refused before it fills the memory.
inline constexpr qint64 MaxProgramFileBytes = 256LL * 1024 * 1024;

// Reads a control file fetched from base; false with the reason when it holds no valid version.
bool ParseUpdateControl(const QByteArray& text, const QUrl& base, TUpdateControl& control, QString& error);

// True when version (major.minor.release.build, missing parts 0) is above current.
bool IsNewerVersion(const QString& version, const TFileVersion& current);

// One GET with bounds: an answer longer than maxBytes (declared or sent) ends it, and with
// deadlineMs above 0 the whole exchange ends by then, however slowly the bytes come.
// OnDone is raised once, also after Abort; Error() is empty exactly when Data() is whole.
class TWebDownload : public QObject {
public:
    TWebDownload(QNetworkAccessManager* manager, const QUrl& url, qint64 maxBytes, int deadlineMs,
                 QObject* parent = nullptr);
    ~TWebDownload() override;

    // Ends a running download with reason as its error.
    void Abort(const QString& reason);
    bool Running() const { return !FReply.isNull(); }
    QUrl Url() const { return FUrl; }
    const QByteArray& Data() const { return FData; }
    QString Error() const { return FError; }

    std::function<void(qint64 received, qint64 total)> OnProgress;
    std::function<void()> OnDone;

private:
    void Take();
    void Finished();

    QUrl FUrl;
    qint64 FMaxBytes;
    QPointer<QNetworkReply> FReply;
    QTimer* FDeadline = nullptr;
    QByteArray FData;
    QString FError;
};

// Fetches url within the bounds and waits for the answer in a local event loop; usable on
// any thread. Empty with the reason in error on failure.
QByteArray FetchUrl(const QUrl& url, qint64 maxBytes, int deadlineMs, QString& error);

// The update check's settings and answer. NewVersionAvailable blocks, so the program
// runs it on a worker thread; the wizard works with the same settings on the main thread.
class TWebUpdate : public QObject {
public:
    explicit TWebUpdate(QObject* parent = nullptr) : QObject(parent) {}

    // The control file's address; empty means no check at all.
    QString URL;
    // One line per check and per update step is appended here; empty: no log.
    QString LogFileName;
    // The whole check ends by then.
    int DeadlineMs = CheckDeadlineMs;
    // Raised before the wizard restarts the program with the update in place.
    std::function<void(TObject* Sender, bool& Allow)> OnAppRestart;

    // Reads the control file; true when it names a newer version than this program's.
    // Asks nothing when no address is set.
    bool NewVersionAvailable();
    // The newer version's text from the last check; empty when the control file could not be read.
    QString NewVersionInfo() const { return FNewVersionInfo; }
    // Why the last check found no answer; empty when it had one or asked nothing.
    QString LastError() const { return FLastError; }

    void Log(const QString& line) const;

private:
    QString FNewVersionInfo;
    QString FLastError;
};
