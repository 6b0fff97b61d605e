#include "TRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");
const QString kDwordTag = QStringLiteral("dword:");

QString NormalizedPath(const QString& key)
{
    return key.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
}

bool IsValidKeyPath(const QString& key)
{
    return std::none_of(key.begin(), key.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString Quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out + u'"';
}

// The quoted text that starts at pos; pos ends past the closing quote.
std::optional<QString> Unquoted(QStringView line, qsizetype& pos)
{
    if (pos >= line.size() || line[pos] != u'"')
        return std::nullopt;
    QString text;
    for (++pos; pos < line.size(); ++pos) {
        QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return text;
        }
        if (c == u'\\') {
            if (++pos >= line.size())
                return std::nullopt;
            c = line[pos];
            text += c == u'n' ? QChar(u'\n') : c == u'r' ? QChar(u'\r') : c;
        } else {
            text += c;
        }
    }
    return std::nullopt;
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

// What tells one version of the store file from another: a replace gives a new inode, a
// change in place shows in the size or the times.
struct TFileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    qint64 ModifiedNs = 0;
    qint64 ChangedNs = 0;
    bool operator==(const TFileStamp&) const = default;
};

TFileStamp StampOf(const struct stat& info)
{
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {true, info.st_dev, info.st_ino, info.st_size, ns(info.st_mtim), ns(info.st_ctim)};
}

// Where the store file goes as it was when a save leaves out what could not be read.
QString UnreadableCopyOf(const QString& storeFileName)
{
    return storeFileName + QLatin1String(".unreadable");
}

TFileStamp StampOf(const QString& fileName)
{
    struct stat info {};
    return ::stat(QFile::encodeName(fileName).constData(), &info) == 0 ? StampOf(info) : TFileStamp();
}

} // namespace

// The whole of HKEY_CURRENT_USER: key path -> value name -> value.
class TRegHive {
public:
    QMap<QString, QMap<QString, TRegValue>> Keys;
    // The file held more than Keys: lines or bytes that were not understood, which a save
    // of this hive leaves out.
    bool LeavesOut = false;

    // Empty when the file exists but cannot be read; a missing file is an empty hive.
    // stamp tells which version of the file was read.
    static std::optional<TRegHive> Load(const QString& fileName, TFileStamp& stamp);
    bool Save(const QString& fileName) const;

    const TRegValue* Find(const QString& key, const QString& name) const
    {
        const auto keyIt = Keys.constFind(key);
        if (keyIt == Keys.cend())
            return nullptr;
        const auto valueIt = keyIt->constFind(name);
        return valueIt == keyIt->cend() ? nullptr : &*valueIt;
    }

    bool KeyExists(const QString& path) const
    {
        if (path.isEmpty())
            return true; // the root always exists
        for (auto key = Keys.cbegin(); key != Keys.cend(); ++key)
            if (!key->isEmpty() && (key.key() == path || key.key().startsWith(path + u'\\')))
                return true;
        return false;
    }

private:
    // False when the line is not kept.
    bool ParseLine(QStringView line, std::optional<QString>& section);
};

std::optional<TRegHive> TRegHive::Load(const QString& fileName, TFileStamp& stamp)
{
    stamp = StampOf(fileName);
    if (!stamp.Exists)
        return TRegHive();
    // The stamp of the file as opened, so a replace between the two looks is seen next time.
    QFile file(fileName);
    struct stat info {};
    if (!file.open(QIODevice::ReadOnly) || ::fstat(file.handle(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    stamp = StampOf(info);
    TRegHive hive;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(file.readAll());
    hive.LeavesOut = utf8.hasError(); // such bytes read as U+FFFD
    std::optional<QString> section;
    for (QStringView line : QStringView(text).split(u'\n'))
        hive.LeavesOut |= !hive.ParseLine(line.trimmed(), section);
    return hive;
}

// Lines it cannot understand are skipped, so a damaged file still gives what it can.
bool TRegHive::ParseLine(QStringView line, std::optional<QString>& section)
{
    if (line.isEmpty() || line == kHeader)
        return true;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
        const QString path = line.mid(1, line.size() - 2).toString();
        section.reset();
        if (path == kRoot)
            section = QString();
        else if (path.startsWith(kRoot + u'\\'))
            section = NormalizedPath(path.mid(kRoot.size() + 1));
        return section.has_value();
    }
    qsizetype pos = 0;
    const auto name = Unquoted(line, pos);
    if (!section || !name || name->isEmpty() || pos >= line.size() || line[pos] != u'=')
        return false;
    const QStringView data = line.mid(pos + 1);
    TRegValue value;
    qsizetype end = 0;
    bool ok = false;
    if (const auto text = Unquoted(data, end); text && end == data.size()) {
        value.Type = TRegDataType::rdString;
        value.Text = *text;
    } else if (data.startsWith(kDwordTag) && data.size() == kDwordTag.size() + 8
               && (value.Dword = data.mid(kDwordTag.size()).toUInt(&ok, 16), ok)) {
        value.Type = TRegDataType::rdInteger;
    } else {
        value.Text = data.toString();
    }
    QMap<QString, TRegValue>& key = Keys[*section];
    const bool repeated = key.contains(*name); // the last one counts
    key.insert(*name, value);
    return !repeated;
}

bool TRegHive::Save(const QString& fileName) const
{
    QString text = kHeader + u'\n';
    for (auto key = Keys.cbegin(); key != Keys.cend(); ++key) {
        if (key->isEmpty())
            continue;
        text += u'\n' + (key.key().isEmpty() ? u'[' + kRoot + u']' : u'[' + kRoot + u'\\' + key.key() + u']') + u'\n';
        for (auto value = key->cbegin(); value != key->cend(); ++value) {
            text += Quoted(value.key()) + u'=';
            switch (value->Type) {
            case TRegDataType::rdString: text += Quoted(value->Text); break;
            case TRegDataType::rdInteger: text += kDwordTag + QStringLiteral("%1").arg(value->Dword, 8, 16, QLatin1Char('0')); break;
            case TRegDataType::rdUnknown: text += value->Text; break;
            }
            text += u'\n';
        }
    }
    QSaveFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}

namespace {

// A change of this process that the file may not hold yet: a value set, or deleted.
struct TRegChange {
    QString Key;
    QString Name;
    std::optional<TRegValue> Value; // none: deleted

    // Whether it changed anything.
    bool ApplyTo(TRegHive& hive) const
    {
        if (Value) {
            hive.Keys[Key].insert(Name, *Value);
            return true;
        }
        const auto key = hive.Keys.find(Key);
        return key != hive.Keys.end() && key->remove(Name) > 0;
    }
};

// This process's copy of the store file, shared by every TRegistry object. Changes wait
// for the end of the event-loop turn, so a burst of them costs one replace of the file.
class TRegStore {
public:
    static TRegStore& Instance()
    {
        static TRegStore store;
        return store;
    }

    // Whatever path leads here at exit (exit() included), nothing written is lost.
    ~TRegStore()
    {
        const std::lock_guard lock(FMutex);
        FlushPending();
    }

    std::optional<TRegValue> Find(const QString& fileName, const QString& key, const QString& name)
    {
        const std::lock_guard lock(FMutex);
        Refresh(fileName);
        const TRegValue* value = FHive.Find(key, name);
        return value ? std::optional<TRegValue>(*value) : std::nullopt;
    }

    bool KeyExists(const QString& fileName, const QString& path)
    {
        const std::lock_guard lock(FMutex);
        Refresh(fileName);
        return FHive.KeyExists(path);
    }

    bool Change(const QString& fileName, const TRegChange& change)
    {
        const std::lock_guard lock(FMutex);
        Refresh(fileName);
        if (!FReadable || !change.ApplyTo(FHive))
            return false;
        FPending.append(change);
        ScheduleFlush();
        return true;
    }

    bool Flush()
    {
        const std::lock_guard lock(FMutex);
        return FlushPending();
    }

private:
    TRegStore() = default;

    // Brings the copy up to date with fileName, this process's pending changes on top.
    void Refresh(const QString& fileName)
    {
        if (fileName != FFileName) {
            FlushPending(); // they belong to the file they were made for
            FFileName = fileName;
            FPending.clear();
            FLoaded = false;
        }
        if (FLoaded && StampOf(FFileName) == FStamp)
            return;
        const std::optional<TRegHive> hive = TRegHive::Load(FFileName, FStamp);
        FLoaded = true;
        FReadable = hive.has_value();
        FHive = hive.value_or(TRegHive());
        for (const TRegChange& change : std::as_const(FPending))
            change.ApplyTo(FHive);
    }

    // At the end of the main thread's event-loop turn; at once where no loop of ours runs.
    void ScheduleFlush()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread()) {
            FlushPending();
            return;
        }
        if (FFlushQueuedOn == app)
            return;
        FFlushQueuedOn = app; // an application that goes takes its queued call along
        QTimer::singleShot(0, app, [] { Instance().Flush(); });
        if (FExitFlushOn != app) {
            FExitFlushOn = app;
            qAddPostRoutine([] { Instance().Flush(); }); // as the application goes, while Qt is still whole
        }
    }

    // Under the writers' lock: what others wrote meanwhile, this process's changes on top,
    // one atomic replace.
    bool FlushPending()
    {
        FFlushQueuedOn = nullptr;
        if (FPending.isEmpty())
            return true;
        const TWriterTurn turn(FFileName + QLatin1String(".lock"));
        if (!turn.Held())
            return false;
        Refresh(FFileName);
        if (!FReadable || !KeepWhatASaveLeavesOut() || !FHive.Save(FFileName))
            return false;
        FStamp = StampOf(FFileName);
        FHive.LeavesOut = false;
        FPending.clear();
        return true;
    }

    // A save writes only what was understood: the file as it was goes beside it first, so
    // the rest can be got back by hand. Only the first copy is kept, so a later damage cannot
    // replace the one record of the values from before anything was left out; removing the
    // copy lets the next one be kept.
    bool KeepWhatASaveLeavesOut() const
    {
        if (!FHive.LeavesOut)
            return true;
        const QString copy = UnreadableCopyOf(FFileName);
        const QFileInfo kept(copy);
        if (kept.exists() || kept.isSymLink()) {
            qWarning("%s held settings that could not be read; they are left out, %s keeps the earlier ones",
                     qPrintable(FFileName), qPrintable(copy));
            return true;
        }
        if (!QFile::copy(FFileName, copy))
            return false; // nothing is left out without a copy
        qWarning("%s held settings that could not be read; the file as it was is kept in %s", qPrintable(FFileName),
                 qPrintable(copy));
        return true;
    }

    std::mutex FMutex;
    QString FFileName;
    TFileStamp FStamp; // of the file as last read or written
    bool FLoaded = false;
    bool FReadable = true;
    TRegHive FHive;
    QList<TRegChange> FPending; // in the order they were made
    QPointer<QCoreApplication> FFlushQueuedOn;
    QPointer<QCoreApplication> FExitFlushOn;
};

} // namespace

QString TRegistry::StoreFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/OrvikEspTerminal");
}

QString TRegistry::StoreFileName()
{
    return StoreFolder() + QLatin1String("/HKEY_CURRENT_USER.reg");
}

QString TRegistry::UnreadableStoreFileName()
{
    return UnreadableCopyOf(StoreFileName());
}

QString TRegistry::ApplicationKey()
{
    // The file itself: a link to it is a shortcut, not another program.
    return QLatin1String("Software\\") + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

bool TRegistry::Flush()
{
    return TRegStore::Instance().Flush();
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate)
{
    CloseKey();
    if (!IsValidKeyPath(Key))
        return false;
    if (!CanCreate && !KeyExists(Key))
        return false;
    FCurrentPath = NormalizedPath(Key);
    FKeyOpen = true;
    return true;
}

void TRegistry::CloseKey()
{
    FKeyOpen = false;
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(const QString& Key) const
{
    return TRegStore::Instance().KeyExists(StoreFileName(), NormalizedPath(Key));
}

std::optional<TRegValue> TRegistry::Find(const QString& Name) const
{
    if (!FKeyOpen)
        return std::nullopt;
    return TRegStore::Instance().Find(StoreFileName(), FCurrentPath, Name);
}

bool TRegistry::ValueExists(const QString& Name) const
{
    return Find(Name).has_value();
}

TRegDataType TRegistry::GetDataType(const QString& Name) const
{
    const std::optional<TRegValue> value = Find(Name);
    return value ? value->Type : TRegDataType::rdUnknown;
}

std::optional<QString> TRegistry::ReadString(const QString& Name) const
{
    const std::optional<TRegValue> value = Find(Name);
    if (!value || value->Type != TRegDataType::rdString)
        return std::nullopt;
    return value->Text;
}

std::optional<qint32> TRegistry::ReadInteger(const QString& Name) const
{
    const std::optional<TRegValue> value = Find(Name);
    if (!value || value->Type != TRegDataType::rdInteger)
        return std::nullopt;
    return static_cast<qint32>(value->Dword);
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
    return Change(Name, TRegValue{TRegDataType::rdString, Value, 0});
}

bool TRegistry::WriteInteger(const QString& Name, qint32 Value)
{
    return Change(Name, TRegValue{TRegDataType::rdInteger, QString(), static_cast<quint32>(Value)});
}

bool TRegistry::DeleteValue(const QString& Name)
{
    return Change(Name, std::nullopt);
}

bool TRegistry::Change(const QString& Name, const std::optional<TRegValue>& value)
{
    if (!FKeyOpen || Name.isEmpty() || !QDir().mkpath(StoreFolder()))
        return false;
    return TRegStore::Instance().Change(StoreFileName(), {FCurrentPath, Name, value});
}
