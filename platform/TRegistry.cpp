#include "TRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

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

} // namespace

struct TRegValue {
    TRegDataType Type = TRegDataType::rdUnknown;
    QString Text;     // rdString: the text; rdUnknown: the line's data as found, kept as it is
    quint32 Dword = 0;
};

// The whole of HKEY_CURRENT_USER: key path -> value name -> value.
class TRegHive {
public:
    QMap<QString, QMap<QString, TRegValue>> Keys;

    // Empty when the file exists but cannot be read; a missing file is an empty hive.
    static std::optional<TRegHive> Load(const QString& fileName);
    bool Save(const QString& fileName) const;

    const TRegValue* Find(const QString& key, const QString& name) const
    {
        const auto keyIt = Keys.constFind(key);
        if (keyIt == Keys.cend())
            return nullptr;
        const auto valueIt = keyIt->constFind(name);
        return valueIt == keyIt->cend() ? nullptr : &*valueIt;
    }

private:
    void ParseLine(QStringView line, std::optional<QString>& section);
};

std::optional<TRegHive> TRegHive::Load(const QString& fileName)
{
    TRegHive hive;
    const QFileInfo info(fileName);
    if (!info.exists())
        return hive;
    QFile file(fileName);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QString> section;
    const QString text = QString::fromUtf8(file.readAll());
    for (QStringView line : QStringView(text).split(u'\n'))
        hive.ParseLine(line.trimmed(), section);
    return hive;
}

// Lines it cannot understand are skipped, so a damaged file still gives what it can.
void TRegHive::ParseLine(QStringView line, std::optional<QString>& section)
{
    if (line.startsWith(u'[') && line.endsWith(u']')) {
        const QString path = line.mid(1, line.size() - 2).toString();
        section.reset();
        if (path == kRoot)
            section = QString();
        else if (path.startsWith(kRoot + u'\\'))
            section = NormalizedPath(path.mid(kRoot.size() + 1));
        return;
    }
    qsizetype pos = 0;
    const auto name = Unquoted(line, pos);
    if (!section || !name || name->isEmpty() || pos >= line.size() || line[pos] != u'=')
        return;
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
    Keys[*section].insert(*name, value);
}

bool TRegHive::Save(const QString& fileName) const
{
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\n");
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

TRegistry::TRegistry() : FHive(std::make_unique<TRegHive>(TRegHive::Load(StoreFileName()).value_or(TRegHive())))
{
}

TRegistry::~TRegistry() = default;

QString TRegistry::StoreFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/OrvikEspTerminal");
}

QString TRegistry::StoreFileName()
{
    return StoreFolder() + QLatin1String("/HKEY_CURRENT_USER.reg");
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate)
{
    CloseKey();
    if (!IsValidKeyPath(Key))
        return false;
    *FHive = TRegHive::Load(StoreFileName()).value_or(TRegHive()); // what other processes wrote meanwhile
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
    const QString path = NormalizedPath(Key);
    if (path.isEmpty())
        return true; // the root always exists
    for (auto key = FHive->Keys.cbegin(); key != FHive->Keys.cend(); ++key)
        if (!key->isEmpty() && (key.key() == path || key.key().startsWith(path + u'\\')))
            return true;
    return false;
}

bool TRegistry::ValueExists(const QString& Name) const
{
    return FKeyOpen && FHive->Find(FCurrentPath, Name);
}

TRegDataType TRegistry::GetDataType(const QString& Name) const
{
    const TRegValue* value = FKeyOpen ? FHive->Find(FCurrentPath, Name) : nullptr;
    return value ? value->Type : TRegDataType::rdUnknown;
}

std::optional<QString> TRegistry::ReadString(const QString& Name) const
{
    if (GetDataType(Name) != TRegDataType::rdString)
        return std::nullopt;
    return FHive->Find(FCurrentPath, Name)->Text;
}

std::optional<qint32> TRegistry::ReadInteger(const QString& Name) const
{
    if (GetDataType(Name) != TRegDataType::rdInteger)
        return std::nullopt;
    return static_cast<qint32>(FHive->Find(FCurrentPath, Name)->Dword);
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
    return Change(Name, [&](TRegHive& hive) {
        hive.Keys[FCurrentPath].insert(Name, TRegValue {TRegDataType::rdString, Value, 0});
        return true;
    });
}

bool TRegistry::WriteInteger(const QString& Name, qint32 Value)
{
    return Change(Name, [&](TRegHive& hive) {
        hive.Keys[FCurrentPath].insert(Name, TRegValue {TRegDataType::rdInteger, QString(), static_cast<quint32>(Value)});
        return true;
    });
}

bool TRegistry::DeleteValue(const QString& Name)
{
    return Change(Name, [&](TRegHive& hive) {
        const auto key = hive.Keys.find(FCurrentPath);
        return key != hive.Keys.end() && key->remove(Name) > 0;
    });
}

bool TRegistry::Change(const QString& Name, const std::function<bool(TRegHive& hive)>& change)
{
    if (!FKeyOpen || Name.isEmpty() || !QDir().mkpath(StoreFolder()))
        return false;
    TWriterTurn turn(StoreFileName() + QLatin1String(".lock"));
    if (!turn.Held())
        return false;
    auto hive = TRegHive::Load(StoreFileName());
    if (!hive || !change(*hive) || !hive->Save(StoreFileName()))
        return false;
    *FHive = std::move(*hive);
    return true;
}
