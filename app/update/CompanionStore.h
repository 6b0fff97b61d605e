#pragma once

#include "TComponent.h"

#include <QByteArray>
#include <QString>

// The companion TCP terminal's program file, as packed into this program and as unpacked.
QString CompanionFileName();
// Name of the stored archive that holds it.
inline constexpr char CompanionArchiveName[] = "XwTerminalTCP.zip";

// Files packed into the program at build time (a compressed Qt resource). The build of
// the program itself adds them; a library build without them finds no items.
class TCompanionStore : public TComponent {
    Q_OBJECT
public:
    explicit TCompanionStore(QObject* AOwner);

    // Where the items live: the program's resources unless pointed elsewhere.
    QString Folder() const { return FFolder; }
    void SetFolder(const QString& value) { FFolder = value; }

    bool HasItem(const QString& name) const;
    // The item's bytes; throws std::runtime_error when it cannot be read.
    QByteArray ItemByName(const QString& name) const;

private:
    QString FFolder;
};

// Writes every file of a ZIP archive held in memory into baseDir without its stored
// folders, replacing existing files (also a running program's file). Throws
// std::runtime_error on an unreadable archive, a member name that could escape baseDir,
// or a file that cannot be written; files written before the failure stay.
void ExtractArchive(const QByteArray& archive, const QString& baseDir);

// The folder to unpack into: the program's folder, or the user's data folder when the
// program's folder cannot be written (an installed program on Linux).
QString CompanionFolder(const QString& programFolder);
