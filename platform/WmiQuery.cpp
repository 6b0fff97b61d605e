/*
 * Answers a small subset of WQL queries against a repository of WMI-style objects. WmiExecQuery
 * passes the query either to an installed replacement function or to RunWql with the system
 * repository. RunWql tokenizes the text, and TWqlReader parses it by recursive descent, evaluating
 * WHERE conditions object by object and formatting matches as "instance of" text blocks. The
 * system repository builds Win32_PnPEntity, disk, partition and logical-disk objects from udev and
 * sysfs on each call, inside a TUdevSession that frees every device when the call ends. A syntax
 * error or an unterminated string gives nullopt, which is distinct from an empty answer.
 */
#include "WmiQuery.h"

#include "DeviceNotifications.h"
#include "SerialComm.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <algorithm>

#include <libudev.h>

// Names match ignoring case and the first match wins. nullopt means the object lacks the property,
// which conditions treat as false.
std::optional<QString> TWmiObject::Value(const QString& name) const
{
    for (const TWmiProperty& p : Props)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return p.Value;
    return std::nullopt;
}

// Backslashes are doubled before quotes are escaped, so the escapes added for quotes are not
// doubled again; say "hi" becomes say \"hi\".
QString WqlEscape(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return escaped;
}

// An empty selection, or one containing *, keeps every property. The kept ones are sorted by name
// ignoring case, so Name and Caption print as Caption then Name. Only Quoted values are wrapped in
// escaped double quotes.
QString WmiObjectText(const TWmiObject& object, const QStringList& selected)
{
    const bool all = selected.isEmpty() || selected.contains(QStringLiteral("*"));
    QList<TWmiProperty> props;
    for (const TWmiProperty& p : object.Props)
        if (all || selected.contains(p.Name, Qt::CaseInsensitive))
            props.append(p);
    std::sort(props.begin(), props.end(), [](const TWmiProperty& a, const TWmiProperty& b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    QString text = QStringLiteral("\ninstance of %1\n{\n").arg(object.Class);
    for (const TWmiProperty& p : props) {
        const QString value = p.Quoted ? u'"' + WqlEscape(p.Value) + u'"' : p.Value;
        text += QStringLiteral("\t%1 = %2;\n").arg(p.Name, value);
    }
    return text + QStringLiteral("};\n");
}

// % matches any run of characters, including none, and _ matches exactly one; letters compare
// case-folded. On a mismatch, the last % absorbs one more text character and matching resumes
// after it. "COM_" matches "com1" but not "com12", while "COM%" matches both.
bool WqlLike(const QString& text, const QString& pattern)
{
    // Greedy match with one point to come back to, for the last % seen.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'%') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size()
                   && (pattern[p] == u'_' || pattern[p].toCaseFolded() == text[t].toCaseFolded())) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // A trailing % can match nothing, so it is skipped before checking that the pattern is used
    // up.
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

namespace {

// Tokenize appends End once after the last token; Next never moves past it, so Peek always has a
// token to read.
struct TToken {
    enum Kind { Word, String, Symbol, End } kind = End;
    QString text;
};

// Words, quoted strings (backslash escapes a character) and one-character symbols.
std::optional<QList<TToken>> Tokenize(const QString& query)
{
    QList<TToken> tokens;
    qsizetype i = 0;
    while (i < query.size()) {
        const QChar c = query[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'"' || c == u'\'') {
            QString value;
            ++i;
            while (i < query.size() && query[i] != c) {
                if (query[i] == u'\\' && i + 1 < query.size())
                    ++i;
                value += query[i++];
            }
            if (i >= query.size())
                return std::nullopt; // unterminated string
            ++i;
            tokens.append(TToken{TToken::String, value});
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'*') {
            const qsizetype start = i;
            while (i < query.size() && (query[i].isLetterOrNumber() || query[i] == u'_' || query[i] == u'*'))
                ++i;
            tokens.append(TToken{TToken::Word, query.mid(start, i - start)});
        } else {
            tokens.append(TToken{TToken::Symbol, QString(c)});
            ++i;
        }
    }
    tokens.append(TToken{TToken::End, QString()});
    return tokens;
}

// Reads one query; any deviation from the grammar throws TSyntax.
class TWqlReader {
public:
    // Thrown on any mismatch with the grammar and caught only in Run, which turns it into false.
    struct TSyntax {};

    explicit TWqlReader(QList<TToken> tokens) : FTokens(std::move(tokens)) {}

    // A leading ASSOCIATORS selects the associator form; anything else must parse as SELECT.
    bool Run(const TWmiRepository& repository, QStringList& answer)
    {
        try {
            if (AcceptWord(u"ASSOCIATORS"))
                Associators(repository, answer);
            else
                Select(repository, answer);
            return true;
        } catch (const TSyntax&) {
            return false;
        }
    }

private:
    const TToken& Peek() const { return FTokens[FPos]; }
    TToken Next()
    {
        const TToken t = FTokens[FPos];
        if (t.kind != TToken::End)
            ++FPos;
        return t;
    }
    bool AcceptWord(QStringView word)
    {
        if (Peek().kind != TToken::Word || Peek().text.compare(word, Qt::CaseInsensitive) != 0)
            return false;
        ++FPos;
        return true;
    }
    bool AcceptSymbol(QChar symbol)
    {
        if (Peek().kind != TToken::Symbol || Peek().text != symbol)
            return false;
        ++FPos;
        return true;
    }
    void ExpectWord(QStringView word)
    {
        if (!AcceptWord(word))
            throw TSyntax{};
    }
    void ExpectSymbol(QChar symbol)
    {
        if (!AcceptSymbol(symbol))
            throw TSyntax{};
    }
    // Consumes one token of the required kind and returns its text; any other kind throws.
    QString Take(TToken::Kind kind)
    {
        if (Peek().kind != kind)
            throw TSyntax{};
        return Next().text;
    }
    void ExpectEnd()
    {
        if (Peek().kind != TToken::End)
            throw TSyntax{};
    }

    // Reads SELECT props FROM class [WHERE cond]. Parsing and evaluation happen in one pass, so
    // the condition is re-read from its saved start for each object. ExpectEnd after every pass
    // rejects trailing tokens.
    void Select(const TWmiRepository& repository, QStringList& answer)
    {
        ExpectWord(u"SELECT");
        QStringList props{Take(TToken::Word)};
        while (AcceptSymbol(u','))
            props.append(Take(TToken::Word));
        ExpectWord(u"FROM");
        const QString className = Take(TToken::Word);
        // Holds the token index just after WHERE, or -1 when the query has no WHERE.
        const qsizetype where = AcceptWord(u"WHERE") ? FPos : -1;
        const QList<TWmiObject> objects = repository.Instances(className);
        if (where < 0) {
            ExpectEnd();
            for (const TWmiObject& o : objects)
                answer.append(WmiObjectText(o, props));
            return;
        }
        if (objects.isEmpty()) { // still read the condition, so a bad query fails alike
            TWmiObject none;
            Condition(none);
            ExpectEnd();
        }
        for (const TWmiObject& o : objects) {
            FPos = where;
            const bool match = Condition(o);
            ExpectEnd();
            if (match)
                answer.append(WmiObjectText(o, props));
        }
    }

    // Accepts only ASSOCIATORS OF {Class.DeviceID="id"} WHERE AssocClass = Name, with the id as a
    // quoted string. The repository's answer is printed with every property.
    void Associators(const TWmiRepository& repository, QStringList& answer)
    {
        ExpectWord(u"OF");
        ExpectSymbol(u'{');
        const QString className = Take(TToken::Word);
        ExpectSymbol(u'.');
        ExpectWord(u"DeviceID");
        ExpectSymbol(u'=');
        const QString deviceId = Take(TToken::String);
        ExpectSymbol(u'}');
        ExpectWord(u"WHERE");
        ExpectWord(u"AssocClass");
        ExpectSymbol(u'=');
        const QString assocClass = Take(TToken::Word);
        ExpectEnd();
        for (const TWmiObject& o : repository.Associators(className, deviceId, assocClass))
            answer.append(WmiObjectText(o));
    }

    // OR binds loosest, then AND, then NOT. Term is called before || so every operand is parsed
    // even when the result is already true, which keeps the token position right for what follows.
    // Term does the same with &&.
    bool Condition(const TWmiObject& o)
    {
        bool result = Term(o);
        while (AcceptWord(u"OR"))
            result = Term(o) || result;
        return result;
    }
    bool Term(const TWmiObject& o)
    {
        bool result = Factor(o);
        while (AcceptWord(u"AND"))
            result = Factor(o) && result;
        return result;
    }
    // A property missing from the object makes both = and LIKE false, and NOT of either true. The
    // right side of = may be a quoted string or a bare word; Size = 512 compares the text 512
    // ignoring case.
    bool Factor(const TWmiObject& o)
    {
        if (AcceptWord(u"NOT"))
            return !Factor(o);
        if (AcceptSymbol(u'(')) {
            const bool result = Condition(o);
            ExpectSymbol(u')');
            return result;
        }
        // The property name is consumed before its value is looked up, so the token position
        // advances the same way even for the empty object Select uses.
        const std::optional<QString> value = o.Value(Take(TToken::Word));
        if (AcceptWord(u"LIKE")) {
            const QString pattern = Take(TToken::String);
            return value && WqlLike(*value, pattern);
        }
        ExpectSymbol(u'=');
        const QString operand = Peek().kind == TToken::String ? Take(TToken::String) : Take(TToken::Word);
        return value && value->compare(operand, Qt::CaseInsensitive) == 0;
    }

    QList<TToken> FTokens;
    qsizetype FPos = 0;
};

// A function-local static created on first use; an empty function means no replacement is
// installed.
TWmiQuerySource& QuerySource()
{
    static TWmiQuerySource source;
    return source;
}

} // namespace

std::optional<QStringList> RunWql(const QString& query, const TWmiRepository& repository)
{
    std::optional<QList<TToken>> tokens = Tokenize(query);
    if (!tokens)
        return std::nullopt;
    QStringList answer;
    if (!TWqlReader(std::move(*tokens)).Run(repository, answer))
        return std::nullopt;
    return answer;
}

void SetWmiQuerySource(TWmiQuerySource source)
{
    QuerySource() = std::move(source);
}

// A replacement source receives the query text whole, bypassing the parser. Otherwise a new system
// repository is built for this one query.
std::optional<QStringList> WmiExecQuery(const QString& query)
{
    if (QuerySource())
        return QuerySource()(query);
    return RunWql(query, *SystemWmiRepository());
}

// Marks where the port part of a Win32_PnPEntity caption starts. FreeText turns the other
// parentheses in device names into brackets, so only the port part opens one.
QString WmiPortCaptionMark()
{
#ifdef Q_OS_WIN
    return QStringLiteral("(COM");
#else
    return QStringLiteral("(/dev/");
#endif
}


// The system's side: serial ports, USB devices and disks as udev sees them in sysfs.
namespace {

// A null from libudev becomes an empty string; other values are trimmed of surrounding whitespace.
QString Text(const char* s)
{
    return s ? QString::fromUtf8(s).trimmed() : QString();
}

QString Attr(udev_device* device, const char* name)
{
    return Text(udev_device_get_sysattr_value(device, name));
}

// A name a device or medium gives itself. Readers cut answers at quotes and port captions
// at parentheses, so those are replaced.
QString FreeText(QString text)
{
    // For example, "Adapter (rev 2)" becomes "Adapter [rev 2]".
    return text.replace(u'(', u'[').replace(u')', u']').replace(u'"', u'\'');
}

QString FreeAttr(udev_device* device, const char* name)
{
    return FreeText(Attr(device, name));
}

// Marked unquoted, so WmiObjectText prints the value bare, as in Index = 0;.
TWmiProperty Number(const QString& name, qint64 value)
{
    return {name, QString::number(value), false};
}

// Owns one libudev context and the devices it hands out.
class TUdevSession {
public:
    // udev_new may return null; a null context makes List return nothing and BySysname return
    // null.
    TUdevSession() : FUdev(udev_new()) {}
    ~TUdevSession()
    {
        // Each device handed out by List or BySysname stays referenced until here. Pointers
        // returned to callers, and the parents fetched from them, stay valid for the session's
        // lifetime.
        for (udev_device* d : std::as_const(FDevices))
            udev_device_unref(d);
        if (FUdev)
            udev_unref(FUdev);
    }
    TUdevSession(const TUdevSession&) = delete;
    TUdevSession& operator=(const TUdevSession&) = delete;

    // Devices of a subsystem (and devtype, when given), optionally below a parent.
    QList<udev_device*> List(const char* subsystem, const char* devtype = nullptr, udev_device* parent = nullptr)
    {
        QList<udev_device*> devices;
        udev_enumerate* enumerate = FUdev ? udev_enumerate_new(FUdev) : nullptr;
        if (!enumerate)
            return devices;
        udev_enumerate_add_match_subsystem(enumerate, subsystem);
        if (parent)
            udev_enumerate_add_match_parent(enumerate, parent);
        udev_enumerate_scan_devices(enumerate);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
        {
            // The devtype filter is applied to each device after it is created; rejected devices
            // are still owned by the session and freed with it.
            udev_device* device = udev_device_new_from_syspath(FUdev, udev_list_entry_get_name(entry));
            if (!device)
                continue;
            FDevices.append(device);
            if (!devtype || Text(udev_device_get_devtype(device)) == QLatin1String(devtype))
                devices.append(device);
        }
        udev_enumerate_unref(enumerate);
        return devices;
    }

    // Looks a device up by subsystem and kernel name, such as "tty" and a port's DeviceName, and
    // returns null when there is none.
    udev_device* BySysname(const char* subsystem, const QString& sysname)
    {
        udev_device* device =
            FUdev ? udev_device_new_from_subsystem_sysname(FUdev, subsystem, sysname.toUtf8().constData()) : nullptr;
        if (device)
            FDevices.append(device);
        return device;
    }

private:
    udev* FUdev;
    QList<udev_device*> FDevices;
};

udev_device* UsbParent(udev_device* device)
{
    return udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
}

// The instance part of a USB id, built by UsbInstanceText from the serial attribute and the device
// path.
QString UsbInstance(udev_device* usb)
{
    return UsbInstanceText(Attr(usb, "serial"), Text(udev_device_get_devpath(usb)));
}

// Hex digits are upper-cased: vendor abcd, product 12ef and joint & give VID_ABCD&PID_12EF.
QString UsbIds(udev_device* usb, QChar joint)
{
    return QStringLiteral("VID_%1%2PID_%3").arg(Attr(usb, "idVendor").toUpper(), joint, Attr(usb, "idProduct").toUpper());
}

QString UsbDeviceId(udev_device* usb)
{
    return QStringLiteral("USB\\%1\\%2").arg(UsbIds(usb, u'&'), UsbInstance(usb));
}

// The caption doubles as Name, and the device id as PNPDeviceID. Manufacturer is added only when
// it is non-empty.
TWmiObject PnPEntity(const QString& caption, const QString& description, const QString& deviceId,
                     const QString& manufacturer)
{
    TWmiObject o{QStringLiteral("Win32_PnPEntity"),
                 {{QStringLiteral("Caption"), caption},
                  {QStringLiteral("Description"), description},
                  {QStringLiteral("DeviceID"), deviceId},
                  {QStringLiteral("Name"), caption},
                  {QStringLiteral("PNPDeviceID"), deviceId}}};
    if (!manufacturer.isEmpty())
        o.Props.append({QStringLiteral("Manufacturer"), manufacturer});
    return o;
}

// A port's id as Windows drivers give it: FTDI's own bus with the serial and the
// interface letter, the USB id for other adapters, the parent bus for built-in ports.
QString PortDeviceId(udev_device* tty, udev_device* usb)
{
    if (usb) {
        udev_device* usbInterface = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_interface");
        const QString serial = Attr(usb, "serial");
        // This form is used only when the interface's driver is ftdi_sio and UsbInstanceText
        // leaves the serial unchanged. The interface number is hex, so 00 gives letter A and 01
        // gives B; serial X1 on interface 00 gives FTDIBUS\VID_ABCD+PID_12EF+X1A\0000.
        if (usbInterface && Text(udev_device_get_driver(usbInterface)) == u"ftdi_sio"
            && UsbInstanceText(serial, {}) == serial) {
            const QChar letter(u'A' + Attr(usbInterface, "bInterfaceNumber").toInt(nullptr, 16));
            return QStringLiteral("FTDIBUS\\%1\\0000").arg(UsbIds(usb, u'+') + u'+' + serial + letter);
        }
        return UsbDeviceId(usb);
    }
    udev_device* parent = udev_device_get_parent(tty);
    const QString bus = parent ? Text(udev_device_get_subsystem(parent)).toUpper() : QStringLiteral("ROOT");
    const QString driver = parent ? Text(udev_device_get_driver(parent)).toUpper() : QString();
    return QStringLiteral("%1\\%2\\%3").arg(bus, driver.isEmpty() ? QStringLiteral("PORTS") : driver,
                                              Text(udev_device_get_sysname(tty)));
}

// USB devices come first, then one entry for each port from ReadSerialCommMap that udev still
// knows as a tty. A USB serial adapter therefore appears twice, as the device and as its port.
QList<TWmiObject> PnPEntities(TUdevSession& session)
{
    QList<TWmiObject> objects;
    // Parents first, as a walk of the device tree gives them.
    for (udev_device* usb : session.List("usb", "usb_device")) {
        const QString product = FreeAttr(usb, "product");
        const QString caption = product.isEmpty() ? QStringLiteral("USB Device") : product;
        objects.append(PnPEntity(caption, caption, UsbDeviceId(usb), FreeAttr(usb, "manufacturer")));
    }
    for (const TSerialCommEntry& port : ReadSerialCommMap()) {
        udev_device* tty = session.BySysname("tty", port.DeviceName);
        if (!tty)
            continue;
        udev_device* usb = UsbParent(tty);
        const QString product = usb ? FreeAttr(usb, "product") : QString();
        // The description falls back from the USB product name to generic text, and the caption
        // adds the port name in parentheses.
        const QString description = !product.isEmpty() ? product
                                    : usb              ? QStringLiteral("USB Serial Device")
                                                       : QStringLiteral("Communications Port");
        const QString manufacturer = usb ? FreeAttr(usb, "manufacturer") : QStringLiteral("(Standard port types)");
        objects.append(PnPEntity(description + QStringLiteral(" (") + port.PortName + u')', description,
                                 PortDeviceId(tty, usb), manufacturer));
    }
    return objects;
}

// The sysfs size attribute counts 512-byte units whatever the device's sector size, so 2048 gives
// 1048576 bytes.
qint64 SectorBytes(udev_device* block)
{
    return Attr(block, "size").toLongLong() * 512;
}

// Excludes devices under a /virtual/ path, such as loop and RAM disks, and devices without a node.
bool IsRealDisk(udev_device* block)
{
    return !Text(udev_device_get_devpath(block)).contains(u"/virtual/") && udev_device_get_devnode(block);
}

// The removable flag is checked before the USB parent, so a USB stick that reports removable
// counts as Removable Media.
QString MediaType(udev_device* disk)
{
    if (Attr(disk, "removable") == u"1")
        return QStringLiteral("Removable Media");
    if (UsbParent(disk))
        return QStringLiteral("External hard disk media");
    return QStringLiteral("Fixed hard disk media");
}

// Spaces in the vendor, model and revision become underscores and everything is upper-cased. USB
// disks get a USBSTOR id ending in the USB instance and &0. Other disks get a SCSI id ending in
// the kernel name, as in SCSI\DISK&VEN_ATA&PROD_X&REV_1\sda.
QString DiskPnPDeviceId(udev_device* disk)
{
    const auto field = [&](const char* name) { return Attr(disk, name).replace(u' ', u'_').toUpper(); };
    const QString ids = QStringLiteral("DISK&VEN_%1&PROD_%2&REV_%3")
                            .arg(field("device/vendor"), field("device/model"), field("device/rev"));
    if (udev_device* usb = UsbParent(disk))
        return QStringLiteral("USBSTOR\\%1\\%2&0").arg(ids, UsbInstance(usb));
    return QStringLiteral("SCSI\\%1\\%2").arg(ids, Text(udev_device_get_sysname(disk)));
}

// The caption is vendor plus model, or the kernel name when both are empty. DeviceID is the device
// node, which an associator query later passes to Partitions as diskNode.
TWmiObject DiskDrive(udev_device* disk)
{
    QString caption = (FreeAttr(disk, "device/vendor") + u' ' + FreeAttr(disk, "device/model")).trimmed();
    if (caption.isEmpty())
        caption = Text(udev_device_get_sysname(disk));
    if (UsbParent(disk))
        caption += QStringLiteral(" USB Device");
    return {QStringLiteral("Win32_DiskDrive"),
            {{QStringLiteral("Caption"), caption},
             {QStringLiteral("DeviceID"), Text(udev_device_get_devnode(disk))},
             {QStringLiteral("MediaType"), MediaType(disk)},
             {QStringLiteral("Model"), caption},
             {QStringLiteral("PNPDeviceID"), DiskPnPDeviceId(disk)},
             {QStringLiteral("Size"), QString::number(SectorBytes(disk))}}};
}

// Scans every block device of the devtype (any devtype when null) and compares device nodes; each
// scanned device stays owned by the session.
udev_device* BlockByNode(TUdevSession& session, const char* devtype, const QString& node)
{
    for (udev_device* block : session.List("block", devtype))
        if (Text(udev_device_get_devnode(block)) == node)
            return block;
    return nullptr;
}

// A disk's partitions in their order; a disk without a partition table is its own one.
QList<TWmiObject> Partitions(TUdevSession& session, const QString& diskNode)
{
    // Partitions are sorted by their partition number, and Index is that number minus one, clamped
    // at 0. A whole disk standing in as its own partition has no number and also gets Index 0,
    // just as sda1 does.
    udev_device* disk = BlockByNode(session, "disk", diskNode);
    if (!disk)
        return {};
    QList<udev_device*> parts = session.List("block", "partition", disk);
    std::sort(parts.begin(), parts.end(),
              [](udev_device* a, udev_device* b) { return Attr(a, "partition").toInt() < Attr(b, "partition").toInt(); });
    if (parts.isEmpty())
        parts.append(disk);
    QList<TWmiObject> objects;
    for (udev_device* part : std::as_const(parts)) {
        const QString node = Text(udev_device_get_devnode(part));
        objects.append({QStringLiteral("Win32_DiskPartition"),
                        {{QStringLiteral("Caption"), node},
                         {QStringLiteral("DeviceID"), node},
                         Number(QStringLiteral("Index"), qMax(0, Attr(part, "partition").toInt() - 1)),
                         {QStringLiteral("Name"), node},
                         {QStringLiteral("Size"), QString::number(SectorBytes(part))}}});
    }
    return objects;
}

// The name of the /dev/disk/by-* link that points at node, with udev's \xNN escapes undone.
QString DiskLinkName(const QString& folder, const QString& node)
{
    // System is included so that links whose targets are device nodes are listed, not only plain
    // files.
    const QFileInfoList links = QDir(folder).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& link : links) {
        if (link.canonicalFilePath() != node)
            continue;
        QString name = link.fileName();
        static const QRegularExpression escape(QStringLiteral("\\\\x([0-9a-fA-F]{2})"));
        QRegularExpressionMatch m;
        // Each pass replaces the first remaining \xNN with the character of that hex code,
        // searching again from the start.
        while ((m = escape.match(name)).hasMatch())
            name.replace(m.capturedStart(), m.capturedLength(), QChar(m.captured(1).toInt(nullptr, 16)));
        return name;
    }
    return {};
}

// partitionNode is a device node, such as a Win32_DiskPartition DeviceID. DriveType is 2 when the
// containing disk is removable, or the block itself when it has no disk parent, and 3 otherwise.
QList<TWmiObject> LogicalDisks(TUdevSession& session, const QString& partitionNode)
{
    udev_device* block = BlockByNode(session, nullptr, partitionNode);
    if (!block)
        return {};
    udev_device* disk = udev_device_get_parent_with_subsystem_devtype(block, "block", "disk");
    const bool removable = Attr(disk ? disk : block, "removable") == u"1";
    TWmiObject o{QStringLiteral("Win32_LogicalDisk"),
                 {{QStringLiteral("Caption"), partitionNode},
                  {QStringLiteral("DeviceID"), partitionNode},
                  Number(QStringLiteral("DriveType"), removable ? 2 : 3),
                  {QStringLiteral("Name"), partitionNode}}};
    // FAT and NTFS serial numbers read "ABCD-1234" under Linux and "ABCD1234" under Windows.
    const QString uuid = DiskLinkName(QStringLiteral("/dev/disk/by-uuid"), partitionNode);
    // Only short UUIDs become a serial number: 1A2B-3C4D gives 1A2B3C4D, while a 36-character UUID
    // is skipped.
    if (!uuid.isEmpty() && uuid.size() <= 17)
        o.Props.append({QStringLiteral("VolumeSerialNumber"), QString(uuid).remove(u'-').toUpper()});
    // A mounted volume supplies file system, free space and size from the mount. An unmounted one
    // gets only the raw size and its by-label name.
    const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
    const auto volume = std::find_if(mounted.cbegin(), mounted.cend(), [&](const QStorageInfo& v) {
        return QString::fromLocal8Bit(v.device()) == partitionNode;
    });
    if (volume == mounted.cend()) {
        o.Props.append({QStringLiteral("Size"), QString::number(SectorBytes(block))});
        const QString label = DiskLinkName(QStringLiteral("/dev/disk/by-label"), partitionNode);
        if (!label.isEmpty())
            o.Props.append({QStringLiteral("VolumeName"), FreeText(label)});
        return {o};
    }
    o.Props.append({{QStringLiteral("FileSystem"), QString::fromLocal8Bit(volume->fileSystemType())},
                    {QStringLiteral("FreeSpace"), QString::number(volume->bytesFree())},
                    {QStringLiteral("Size"), QString::number(volume->bytesTotal())}});
    if (!volume->name().isEmpty())
        o.Props.append({QStringLiteral("VolumeName"), FreeText(volume->name())});
    return {o};
}

class TSystemWmiRepository : public TWmiRepository {
public:
    // A new udev session on each call means every query sees the current devices; any other class
    // gives no objects.
    QList<TWmiObject> Instances(const QString& className) const override
    {
        TUdevSession session;
        if (className.compare(u"Win32_PnPEntity", Qt::CaseInsensitive) == 0)
            return PnPEntities(session);
        if (className.compare(u"Win32_DiskDrive", Qt::CaseInsensitive) == 0) {
            QList<TWmiObject> drives;
            for (udev_device* disk : session.List("block", "disk"))
                if (IsRealDisk(disk))
                    drives.append(DiskDrive(disk));
            return drives;
        }
        return {};
    }

    // Only these two class and association pairs give objects, and in both deviceId is a device
    // node.
    QList<TWmiObject> Associators(const QString& className, const QString& deviceId,
                                  const QString& assocClass) const override
    {
        TUdevSession session;
        const auto is = [](const QString& a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
        if (is(className, u"Win32_DiskDrive") && is(assocClass, u"Win32_DiskDriveToDiskPartition"))
            return Partitions(session, deviceId);
        if (is(className, u"Win32_DiskPartition") && is(assocClass, u"Win32_LogicalDiskToPartition"))
            return LogicalDisks(session, deviceId);
        return {};
    }
};

} // namespace

// Each call returns a new repository; it keeps no state between lookups, since each lookup opens
// its own udev session.
std::unique_ptr<TWmiRepository> SystemWmiRepository()
{
    return std::make_unique<TSystemWmiRepository>();
}
