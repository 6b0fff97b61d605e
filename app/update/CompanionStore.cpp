/*
 * Unpacks the companion TCP terminal from a ZIP archive held in memory, using libzip, and decides
 * which folder receives it. TCompanionStore reads named items from a folder, which is the Qt
 * resource ":/store" unless it is changed. ExtractArchive opens the bytes as a libzip source and
 * handles each file member in turn: MemberFileName checks the name, ReadMember reads the data up
 * to a 64 MiB cap, and WriteFile writes it with the execute bits that MemberPermissions takes from
 * the archive. Every failure is thrown as std::runtime_error through Fail.
 */
#include "CompanionStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace {
struct TZipCloser {
    // The archive is opened read-only, so it is discarded instead of closed and nothing is ever
    // written back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct TZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;
using TZipFile = std::unique_ptr<zip_file_t, TZipFileCloser>;

// The companion is a few megabytes; a member beyond this is not the companion.
constexpr qint64 MaxMemberBytes = 64LL * 1024 * 1024;

[[noreturn]] void Fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Stored folders are dropped, but a name that tries to leave the archive's tree is refused
// outright rather than quietly flattened.
QString MemberFileName(const QString& name)
{
    // Backslashes become slashes, so names made on Windows are checked and cut the same way.
    const QString path = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Counts both "/etc/x" and drive forms such as "C:x" as absolute.
    const bool absolute = path.startsWith(QLatin1Char('/')) || (path.size() > 1 && path.at(1) == QLatin1Char(':'));
    if (absolute || path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        Fail(QStringLiteral("Archive member \"%1\" points outside the target folder").arg(name));
    // Keeps only the last path part, so "bin/XwTerminalTCP" becomes "XwTerminalTCP". Two members
    // with the same last part write the same file, and the later one wins.
    return path.section(QLatin1Char('/'), -1);
}

// Unix permission bits of a member, when the archive was made on a Unix system.
QFileDevice::Permissions MemberPermissions(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Without Unix attributes a file is readable by everyone and writable by its owner, with no
    // execute bits.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                           | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX
        && ((attributes >> 16) & 0111)) {
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    }
    return permissions;
}

QByteArray ReadMember(zip_t* archive, zip_uint64_t index, const QString& name)
{
    // The sizes an archive declares are not trusted: memory grows only with what is read.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0)
        Fail(QStringLiteral("Cannot read archive member \"%1\"").arg(name));
    // The size is checked only when the archive declares it; that allows an early refusal, while
    // the loop below enforces the real limit.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(MaxMemberBytes))
        Fail(QStringLiteral("Archive member \"%1\" is larger than %2 bytes").arg(name).arg(MaxMemberBytes));
    // The handle closes on return and when Fail throws.
    TZipFile file(zip_fopen_index(archive, index, 0));
    if (!file)
        Fail(QStringLiteral("Cannot open archive member \"%1\": %2").arg(name, QString::fromUtf8(zip_strerror(archive))));
    QByteArray data;
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk, sizeof(chunk));
        if (got < 0)
            Fail(QStringLiteral("Cannot read archive member \"%1\": %2")
                     .arg(name, QString::fromUtf8(zip_file_strerror(file.get()))));
        if (got == 0)
            break;
        // The check runs before appending. With 64 MiB minus 10 KiB already held, a full 64 KiB
        // chunk fails.
        if (data.size() + got > MaxMemberBytes)
            Fail(QStringLiteral("Archive member \"%1\" is larger than %2 bytes").arg(name).arg(MaxMemberBytes));
        data.append(chunk, qsizetype(got));
    }
    return data;
}

void WriteFile(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions)
{
    // Written beside and renamed over the old file, so a running copy is replaced too.
    QSaveFile file(path);
    // If any step fails, commit is skipped and the temporary file is dropped, so the old file
    // stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        Fail(QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    // Permissions are set only after the rename, on the final file.
    QFile::setPermissions(path, permissions);
}
} // namespace

QString CompanionFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("XwTerminalTCP.exe");
#else
    return QStringLiteral("XwTerminalTCP");
#endif
}

TCompanionStore::TCompanionStore(QObject* AOwner) : TComponent(AOwner), FFolder(QStringLiteral(":/store")) {}

bool TCompanionStore::HasItem(const QString& name) const
{
    // The path is the folder, a slash and the name, for example ":/store/XwTerminalTCP.zip".
    return QFileInfo::exists(FFolder + QLatin1Char('/') + name);
}

QByteArray TCompanionStore::ItemByName(const QString& name) const
{
    QFile item(FFolder + QLatin1Char('/') + name);
    if (!item.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Stored item \"%1\" cannot be read: %2").arg(name, item.errorString()));
    return item.readAll();
}

void ExtractArchive(const QByteArray& archive, const QString& baseDir)
{
    zip_error_t error;
    zip_error_init(&error);
    // The source reads archive's bytes in place (freep 0 means libzip does not free them), so
    // archive must outlive zip.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    TZip zip(source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr);
    if (!zip) {
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        // libzip takes the source only when the open succeeds; after a failed open it must be
        // freed here.
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        Fail(QStringLiteral("Cannot open the archive: %1").arg(reason));
    }
    zip_error_fini(&error);
    if (!QDir().mkpath(baseDir))
        Fail(QStringLiteral("Cannot create the folder \"%1\"").arg(QDir::toNativeSeparators(baseDir)));
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        // ZIP_FL_ENC_GUESS makes libzip guess the stored name's encoding and return UTF-8.
        const QString name = QString::fromUtf8(zip_get_name(zip.get(), index, ZIP_FL_ENC_GUESS));
        if (name.isEmpty() || name.endsWith(QLatin1Char('/')))
            continue; // a folder entry: folders are not stored
        const QString fileName = MemberFileName(name);
        // Each member is read in full before its file is written, so a read failure leaves that
        // file untouched, while files written earlier stay.
        WriteFile(QDir(baseDir).filePath(fileName), ReadMember(zip.get(), index, name),
                  MemberPermissions(zip.get(), index));
    }
}

QString CompanionFolder(const QString& programFolder)
{
    if (QFileInfo(programFolder).isWritable())
        return programFolder;
    // Used when the program's folder cannot be written; it is created when missing.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataFolder);
    return dataFolder;
}
