#include "TRegistry.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStringTag = QStringLiteral("sz:");
const QString kDwordTag = QStringLiteral("dword:");

// QSettings treats "/" and "\" as group separators; escape them inside one name.
QString EscapeName(QString name)
{
    return name.replace(u'%', QLatin1String("%25")).replace(u'/', QLatin1String("%2F")).replace(u'\\', QLatin1String("%5C"));
}

QString GroupOf(const QString& keyPath)
{
    QStringList parts;
    for (const QString& part : keyPath.split(u'\\', Qt::SkipEmptyParts))
        parts << EscapeName(part);
    return parts.join(u'/');
}

bool IsValidValueName(const QString& name)
{
    return !name.isEmpty();
}

TRegDataType TypeOf(const QString& raw)
{
    if (raw.startsWith(kStringTag))
        return TRegDataType::rdString;
    if (raw.startsWith(kDwordTag) && raw.size() == kDwordTag.size() + 8) {
        bool ok = false;
        raw.mid(kDwordTag.size()).toUInt(&ok, 16);
        if (ok)
            return TRegDataType::rdInteger;
    }
    return TRegDataType::rdUnknown;
}

// The file's modification time in milliseconds, -1 when it has none.
qint64 ModifiedMs(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return -1;
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

void SetModifiedMs(const QByteArray& path, qint64 ms)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000}};
    ::utimensat(AT_FDCWD, path.constData(), times, 0);
}

// Writers of the store take turns; the kernel lock goes with its holder, even one that crashed.
class TWriterTurn {
public:
    explicit TWriterTurn(const QString& lockName)
        : FFd(::open(QFile::encodeName(lockName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        FHeld = FFd >= 0 && ::flock(FFd, LOCK_EX) == 0;
    }
    ~TWriterTurn()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TWriterTurn(const TWriterTurn&) = delete;
    TWriterTurn& operator=(const TWriterTurn&) = delete;
    bool Held() const { return FHeld; }

private:
    int FFd;
    bool FHeld = false;
};

} // namespace

TRegistry::TRegistry() : FStore(std::make_unique<QSettings>(StoreFileName(), QSettings::IniFormat))
{
}

TRegistry::~TRegistry() = default;

QString TRegistry::StoreFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/OrvikEspTerminal");
}

QString TRegistry::StoreFileName()
{
    return StoreFolder() + QLatin1String("/HKEY_CURRENT_USER.ini");
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate)
{
    CloseKey();
    FStore->sync(); // see what other processes wrote since this object read the file
    if (!CanCreate && !KeyExists(Key))
        return false;
    FCurrentPath = Key.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
    FGroup = GroupOf(Key);
    FKeyOpen = true;
    return true;
}

void TRegistry::CloseKey()
{
    FKeyOpen = false;
    FCurrentPath.clear();
    FGroup.clear();
}

bool TRegistry::KeyExists(const QString& Key) const
{
    const QString group = GroupOf(Key);
    if (group.isEmpty())
        return true; // the root always exists
    FStore->beginGroup(group);
    const bool exists = !FStore->childKeys().isEmpty() || !FStore->childGroups().isEmpty();
    FStore->endGroup();
    return exists;
}

QString TRegistry::SettingsKey(const QString& Name) const
{
    return FGroup.isEmpty() ? EscapeName(Name) : FGroup + u'/' + EscapeName(Name);
}

std::optional<QString> TRegistry::RawValue(const QString& Name) const
{
    if (!FKeyOpen || !IsValidValueName(Name))
        return std::nullopt;
    const QVariant value = FStore->value(SettingsKey(Name));
    // A hand-edited list ("a, b") or anything but text is no value of ours.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool TRegistry::ValueExists(const QString& Name) const
{
    return RawValue(Name).has_value();
}

TRegDataType TRegistry::GetDataType(const QString& Name) const
{
    const auto raw = RawValue(Name);
    return raw ? TypeOf(*raw) : TRegDataType::rdUnknown;
}

std::optional<QString> TRegistry::ReadString(const QString& Name) const
{
    const auto raw = RawValue(Name);
    if (!raw || TypeOf(*raw) != TRegDataType::rdString)
        return std::nullopt;
    return raw->mid(kStringTag.size());
}

std::optional<qint32> TRegistry::ReadInteger(const QString& Name) const
{
    const auto raw = RawValue(Name);
    if (!raw || TypeOf(*raw) != TRegDataType::rdInteger)
        return std::nullopt;
    return static_cast<qint32>(raw->mid(kDwordTag.size()).toUInt(nullptr, 16));
}

std::optional<bool> TRegistry::ReadBool(const QString& Name) const
{
    const auto value = ReadInteger(Name);
    if (!value)
        return std::nullopt;
    return *value != 0;
}

bool TRegistry::WriteString(const QString& Name, const QString& Value)
{
    return WriteRaw(Name, kStringTag + Value);
}

bool TRegistry::WriteInteger(const QString& Name, qint32 Value)
{
    return WriteRaw(Name, kDwordTag + QStringLiteral("%1").arg(static_cast<quint32>(Value), 8, 16, QLatin1Char('0')));
}

bool TRegistry::WriteRaw(const QString& Name, const QString& Raw)
{
    if (!FKeyOpen || !IsValidValueName(Name))
        return false;
    FStore->setValue(SettingsKey(Name), Raw);
    return Commit();
}

// sync() re-reads the file when its size or time stamp (milliseconds) changed, merges
// this change and replaces the file atomically. Two writes of one size within one tick
// of the kernel's file clock would look unchanged to the other process, so writers take
// turns and each moves its file's time stamp past the one before. A FormatError only
// says the old file was partly unreadable; the new one holds everything that could be
// read plus this change.
bool TRegistry::Commit()
{
    QDir().mkpath(StoreFolder());
    const QByteArray path = QFile::encodeName(StoreFileName());
    TWriterTurn turn(StoreFileName() + QLatin1String(".writer"));
    if (!turn.Held())
        return false;
    const qint64 before = ModifiedMs(path);
    FStore->sync();
    if (FStore->status() == QSettings::AccessError)
        return false;
    if (before >= 0 && ModifiedMs(path) <= before)
        SetModifiedMs(path, before + 1);
    return true;
}

bool TRegistry::DeleteValue(const QString& Name)
{
    if (!ValueExists(Name))
        return false;
    FStore->remove(SettingsKey(Name));
    return Commit();
}
