/*
 * Answers a fixed set of WMI-style query texts from udev device records and the mount table. Query
 * builders fill text templates. AnswerDeviceQuery matches an incoming text against those same
 * templates: texts without parameters by exact comparison, and those with parameters by a regular
 * expression built from the template. It then hands the values it pulls out to a look-up. Each
 * look-up builds entities (plug-and-play devices, disk drives, partitions or logical disks) from
 * the records and renders each one as WMI object text. ReadDeviceRecords gathers USB devices, the
 * listed serial ports and block devices, each preceded by its ancestors, and then the mounts.
 */
#include "DeviceLookups.h"

#include "DeviceNotifications.h"
#include "SerialComm.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cctype>

#include <libudev.h>
#include <mntent.h>
#include <sys/statvfs.h>

// The query texts; %1 and %2 stand for the inserted values.
namespace {

// "%(%1%" is a Like wildcard, a literal parenthesis, the port, and another wildcard. PortLookUp
// mirrors this with contains('(' + port).
const QString PortLookUpForm =
    QStringLiteral(R"(SELECT Caption,Description,DeviceID,Manufacturer FROM Win32_PnPEntity WHERE Caption )"
                   R"(Like "%(%1%"  or PNPDeviceID Like "%%2%")");
const QString AllSerialPortsForm =
    QStringLiteral(R"(SELECT Caption,DeviceID,Manufacturer FROM Win32_PnPEntity WHERE Caption Like "%%1%" )");
const QString RemovableDrives = QStringLiteral(
    R"(from Win32_diskdrive where (MediaType Like "Removable Media%" or MediaType Like "External hard disk%") )");
// The double space after DeviceID is part of the text; AnswerDeviceQuery compares it literally, so
// builder and matcher must share these constants.
const QString VolumeLookUpForm =
    QStringLiteral("select Caption,DeviceID  ") + RemovableDrives + QStringLiteral(R"(and PNPDeviceID Like "%%1%")");
const QString DiskPartitionsForm = QStringLiteral(
    R"(ASSOCIATORS OF {Win32_DiskDrive.DeviceID="%1"} WHERE AssocClass = Win32_DiskDriveToDiskPartition )");
const QString PartitionLogicalDisksForm = QStringLiteral(
    R"(ASSOCIATORS OF {Win32_DiskPartition.DeviceID="%1"} WHERE AssocClass = Win32_LogicalDiskToPartition )");

// A text as it stands between double quotes, in a query or an answer.
QString Escaped(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return escaped;
}

// The values a query carries in the places of form's %1 and %2, escapes undone; nullopt when
// the query is not of that form.
std::optional<QStringList> ValuesIn(const QString& query, const QString& form)
{
    // A value is a run of characters that are neither a quote nor a backslash, or a backslash
    // followed by any character, so an escaped quote does not end it.
    static const QString quotedValue = QStringLiteral(R"(((?:[^"\\]|\\.)*))");
    // escape turns each % into \%, so "%%1%" becomes \%\%1\% and the \%1 inside it is replaced by
    // the capture group.
    QString pattern = QRegularExpression::escape(form);
    pattern.replace(QStringLiteral("\\%1"), quotedValue).replace(QStringLiteral("\\%2"), quotedValue);
    // The whole query must match, so a text with anything added is not taken for the form. The
    // expression is compiled on every call.
    const QRegularExpressionMatch match = QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(query);
    if (!match.hasMatch())
        return std::nullopt;
    static const QRegularExpression escape(QStringLiteral(R"(\\(.))"));
    QStringList values;
    for (int i = 1; i <= match.lastCapturedIndex(); ++i)
        values.append(match.captured(i).replace(escape, QStringLiteral("\\1")));
    return values;
}

} // namespace

QString PortLookUpQuery(const QString& port, const QString& name)
{
    // Both values are escaped here and unescaped by ValuesIn, so PortLookUp receives them exactly
    // as given.
    return PortLookUpForm.arg(Escaped(port), Escaped(name));
}

QString AllSerialPortsQuery()
{
    return AllSerialPortsForm.arg(WmiPortCaptionMark());
}

QString UsbAspQuery()
{
    return QStringLiteral(R"(SELECT *  FROM Win32_PnPEntity WHERE Caption Like "%USBASP%")");
}

QString VolumeLookUpQuery(const QString& name)
{
    return VolumeLookUpForm.arg(Escaped(name));
}

QString AllRemovableDisksQuery()
{
    return QStringLiteral("select Caption,PNPDeviceID,DeviceID  ") + RemovableDrives;
}

QString DiskPartitionsQuery(const QString& diskId)
{
    // The id is inserted as given, so an id cut from an answer with doubled backslashes comes back
    // single after ValuesIn.
    return DiskPartitionsForm.arg(diskId);
}

QString PartitionLogicalDisksQuery(const QString& partitionId)
{
    return PartitionLogicalDisksForm.arg(partitionId);
}

QString WmiPortCaptionMark()
{
#ifdef Q_OS_WIN
    // Only AllSerialPortsQuery uses the mark; AnswerDeviceQuery recognises that query by exact
    // text, whichever mark it carries.
    return QStringLiteral("(COM");
#else
    return QStringLiteral("(/dev/");
#endif
}

// Reading the records the way udev walks its device tree.
namespace {

QString Attr(const TUdevRecord& device, const char* name)
{
    return device.Attributes.value(QLatin1String(name));
}

QString SysName(const TUdevRecord& device)
{
    // The last path element, with each '!' turned into '/'; for example, cciss!c0d0 gives
    // cciss/c0d0.
    return device.DevPath.section(u'/', -1).replace(u'!', u'/');
}

// The nearest ancestor of device (of that subsystem and devtype, when given).
const TUdevRecord* Ancestor(const TDeviceRecords& system, const TUdevRecord& device, QStringView subsystem = {},
                            QStringView devType = {})
{
    const TUdevRecord* nearest = nullptr;
    // The '/' appended to the candidate keeps /devices/usb1 from counting as a parent of
    // /devices/usb10. The longest matching path is the nearest ancestor.
    for (const TUdevRecord& r : system.Devices)
        if (device.DevPath.startsWith(r.DevPath + u'/') && (subsystem.isEmpty() || r.Subsystem == subsystem)
            && (devType.isEmpty() || r.DevType == devType) && (!nearest || r.DevPath.size() > nearest->DevPath.size()))
            nearest = &r;
    return nearest;
}

const TUdevRecord* UsbParent(const TDeviceRecords& system, const TUdevRecord& device)
{
    return Ancestor(system, device, u"usb", u"usb_device");
}

// The first block device with that node; of that devtype, when given.
const TUdevRecord* BlockByNode(const TDeviceRecords& system, QStringView devType, const QString& node)
{
    for (const TUdevRecord& r : system.Devices)
        if (r.Subsystem == u"block" && (devType.isEmpty() || r.DevType == devType) && r.DevNode == node)
            return &r;
    return nullptr;
}

qint64 SectorBytes(const TUdevRecord& block)
{
    // The size attribute counts 512-byte units: 2048 gives 1048576 bytes. A missing attribute
    // gives 0.
    return Attr(block, "size").toLongLong() * 512;
}

// udev writes characters unsafe in a link name as \xNN.
QString Decoded(const QString& encoded)
{
    const QByteArray bytes = encoded.toUtf8();
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    QByteArray decoded;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // All four characters must be present. For example, My\x20Disk becomes My Disk. Bytes are
        // joined before reading as UTF-8, so a character encoded as several \xNN sequences is
        // rebuilt.
        if (bytes[i] == '\\' && i + 3 < bytes.size() && bytes[i + 1] == 'x' && hex(bytes[i + 2]) && hex(bytes[i + 3])) {
            decoded.append(char(bytes.mid(i + 2, 2).toInt(nullptr, 16)));
            i += 3;
        } else {
            decoded.append(bytes[i]);
        }
    }
    return QString::fromUtf8(decoded);
}

// A name a device or medium gives itself. Readers cut port captions at parentheses, so
// those are replaced.
QString FreeText(QString text)
{
    return text.replace(u'(', u'[').replace(u')', u']');
}

QString UsbInstance(const TUdevRecord& usb)
{
    return UsbInstanceText(Attr(usb, "serial"), usb.DevPath);
}

QString UsbIds(const TUdevRecord& usb, QChar joint)
{
    // With idVendor abcd and idProduct 12ef, this gives VID_ABCD&PID_12EF when joint is '&', or
    // VID_ABCD+PID_12EF when it is '+'.
    return QStringLiteral("VID_%1%2PID_%3")
        .arg(Attr(usb, "idVendor").toUpper(), joint, Attr(usb, "idProduct").toUpper());
}

QString UsbDeviceId(const TUdevRecord& usb)
{
    return QStringLiteral("USB\\%1\\%2").arg(UsbIds(usb, u'&'), UsbInstance(usb));
}

struct TProperty {
    const char* Name;
    QString Value;
    bool Quoted = true;
};

// A value as it may stand in an answer: readers take one property a line and cut its value
// at double quotes, so line breaks and tabs become spaces and quotes single ones.
QString Cleaned(QString value)
{
    for (QChar& c : value) {
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
        else if (c == u'"')
            c = u'\'';
    }
    return value;
}

// The properties come in alphabetical order; one without a value is left out, as WMI does.
QString ObjectText(const char* className, const QList<TProperty>& properties)
{
    // Each text starts with a newline, so joined answers begin each object on its own line.
    QString text = QStringLiteral("\ninstance of %1\n{\n").arg(QLatin1String(className));
    for (const TProperty& p : properties)
        if (!p.Value.isEmpty()) {
            const QString value = Cleaned(p.Value);
            text += u'\t' + QLatin1String(p.Name) + QStringLiteral(" = ")
                    + (p.Quoted ? u'"' + Escaped(value) + u'"' : value) + QStringLiteral(";\n");
        }
    return text + QStringLiteral("};\n");
}

// A device as Windows lists it among its plug-and-play devices.
struct TPnPEntity {
    QString Caption;
    QString DeviceID; // also its PNPDeviceID
    QString Description;
    QString Manufacturer;
};

QList<TPnPEntity> UsbDevices(const TDeviceRecords& system)
{
    QList<TPnPEntity> devices;
    for (const TUdevRecord& usb : system.Devices) {
        // Only whole USB devices count; their interfaces do not.
        if (usb.Subsystem != u"usb" || usb.DevType != u"usb_device")
            continue;
        const QString product = FreeText(Attr(usb, "product"));
        const QString caption = product.isEmpty() ? QStringLiteral("USB Device") : product;
        devices.append({caption, UsbDeviceId(usb), caption, FreeText(Attr(usb, "manufacturer"))});
    }
    return devices;
}

// A port's id as Windows drivers give it: FTDI's own bus with the serial and the
// interface letter, the USB id for other adapters, the parent bus for built-in ports.
QString PortDeviceId(const TDeviceRecords& system, const TUdevRecord& tty, const TUdevRecord* usb)
{
    if (usb) {
        const TUdevRecord* usbInterface = Ancestor(system, tty, u"usb", u"usb_interface");
        const QString serial = Attr(*usb, "serial");
        // The bus form is used only when the tty sits under an interface bound to ftdi_sio and
        // UsbInstanceText returns the serial unchanged.
        if (usbInterface && usbInterface->Driver == u"ftdi_sio" && UsbInstanceText(serial, {}) == serial) {
            // bInterfaceNumber is hex in sysfs: 00 gives 'A', 01 gives 'B'. A missing value parses
            // as 0, which also gives 'A'.
            const QChar letter(u'A' + Attr(*usbInterface, "bInterfaceNumber").toInt(nullptr, 16));
            return QStringLiteral("FTDIBUS\\%1\\0000").arg(UsbIds(*usb, u'+') + u'+' + serial + letter);
        }
        return UsbDeviceId(*usb);
    }
    const TUdevRecord* parent = Ancestor(system, tty);
    const QString bus = parent ? parent->Subsystem.toUpper() : QStringLiteral("ROOT");
    const QString driver = parent ? parent->Driver.toUpper() : QString();
    return QStringLiteral("%1\\%2\\%3").arg(bus, driver.isEmpty() ? QStringLiteral("PORTS") : driver, SysName(tty));
}

QList<TPnPEntity> SerialPorts(const TDeviceRecords& system)
{
    QList<TPnPEntity> ports;
    for (const TUdevRecord& tty : system.Devices) {
        // A tty without a device node cannot be opened and is not listed.
        if (tty.Subsystem != u"tty" || tty.DevNode.isEmpty())
            continue;
        const TUdevRecord* usb = UsbParent(system, tty);
        const QString product = usb ? FreeText(Attr(*usb, "product")) : QString();
        const QString description = !product.isEmpty() ? product
                                    : usb              ? QStringLiteral("USB Serial Device")
                                                       : QStringLiteral("Communications Port");
        const QString manufacturer =
            usb ? FreeText(Attr(*usb, "manufacturer")) : QStringLiteral("(Standard port types)");
        // The caption carries the node in parentheses, as in "Product (/dev/ttyUSB0)". That is why
        // FreeText strips parentheses from the product name.
        ports.append({description + QStringLiteral(" (") + tty.DevNode + u')', PortDeviceId(system, tty, usb),
                      description, manufacturer});
    }
    return ports;
}

// USB devices first, as a walk of the device tree meets them before their ports.
QList<TPnPEntity> PnPEntities(const TDeviceRecords& system)
{
    return UsbDevices(system) + SerialPorts(system);
}

struct TDiskDrive {
    QString Caption;
    QString DeviceID; // its node
    QString PNPDeviceID;
};

QString DiskPnPDeviceId(const TUdevRecord& disk, const TUdevRecord* usb)
{
    // Spaces become underscores and letters are upper-cased; a missing field leaves an empty slot,
    // as in VEN_&PROD_.
    const auto field = [&](const char* name) { return Attr(disk, name).replace(u' ', u'_').toUpper(); };
    const QString ids = QStringLiteral("DISK&VEN_%1&PROD_%2&REV_%3")
                            .arg(field("device/vendor"), field("device/model"), field("device/rev"));
    if (usb)
        return QStringLiteral("USBSTOR\\%1\\%2&0").arg(ids, UsbInstance(*usb));
    return QStringLiteral("SCSI\\%1\\%2").arg(ids, SysName(disk));
}

// Disks whose medium is removable or that hang on USB: Windows' removable media and
// external hard disks. Loop and mapper devices are no drives.
QList<TDiskDrive> RemovableDisks(const TDeviceRecords& system)
{
    QList<TDiskDrive> disks;
    for (const TUdevRecord& disk : system.Devices) {
        // Disks under /virtual/ (loop, RAM and mapper devices) are skipped, and so is any disk
        // without a node.
        if (disk.Subsystem != u"block" || disk.DevType != u"disk" || disk.DevPath.contains(u"/virtual/")
            || disk.DevNode.isEmpty())
            continue;
        const TUdevRecord* usb = UsbParent(system, disk);
        // A disk qualifies if its removable attribute is 1 or if it has a USB ancestor.
        if (Attr(disk, "removable") != u"1" && !usb)
            continue;
        QString caption =
            (FreeText(Attr(disk, "device/vendor")) + u' ' + FreeText(Attr(disk, "device/model"))).trimmed();
        if (caption.isEmpty())
            caption = SysName(disk);
        if (usb)
            caption += QStringLiteral(" USB Device");
        disks.append({caption, disk.DevNode, DiskPnPDeviceId(disk, usb)});
    }
    return disks;
}

// One function per look-up, each the answer to its query.

QStringList PortLookUp(const TDeviceRecords& system, const QString& port, const QString& name)
{
    QStringList answer;
    for (const TPnPEntity& e : PnPEntities(system))
        if (e.Caption.contains(u'(' + port, Qt::CaseInsensitive) || e.DeviceID.contains(name, Qt::CaseInsensitive))
            answer.append(ObjectText("Win32_PnPEntity", {{"Caption", e.Caption},
                                                         {"Description", e.Description},
                                                         {"DeviceID", e.DeviceID},
                                                         {"Manufacturer", e.Manufacturer}}));
    return answer;
}

QStringList AllSerialPorts(const TDeviceRecords& system)
{
    QStringList answer;
    for (const TPnPEntity& port : SerialPorts(system))
        answer.append(
            ObjectText("Win32_PnPEntity",
                       {{"Caption", port.Caption}, {"DeviceID", port.DeviceID}, {"Manufacturer", port.Manufacturer}}));
    return answer;
}

// All properties, as the search asks for every one.
QStringList UsbAspSearch(const TDeviceRecords& system)
{
    QStringList answer;
    for (const TPnPEntity& e : PnPEntities(system))
        if (e.Caption.contains(u"USBASP", Qt::CaseInsensitive))
            answer.append(ObjectText("Win32_PnPEntity", {{"Caption", e.Caption},
                                                         {"Description", e.Description},
                                                         {"DeviceID", e.DeviceID},
                                                         {"Manufacturer", e.Manufacturer},
                                                         {"Name", e.Caption},
                                                         {"PNPDeviceID", e.DeviceID}}));
    return answer;
}

QStringList VolumeLookUp(const TDeviceRecords& system, const QString& name)
{
    QStringList answer;
    for (const TDiskDrive& disk : RemovableDisks(system))
        if (disk.PNPDeviceID.contains(name, Qt::CaseInsensitive))
            answer.append(ObjectText("Win32_DiskDrive", {{"Caption", disk.Caption}, {"DeviceID", disk.DeviceID}}));
    return answer;
}

QStringList AllRemovableDisks(const TDeviceRecords& system)
{
    QStringList answer;
    for (const TDiskDrive& disk : RemovableDisks(system))
        answer.append(
            ObjectText("Win32_DiskDrive",
                       {{"Caption", disk.Caption}, {"DeviceID", disk.DeviceID}, {"PNPDeviceID", disk.PNPDeviceID}}));
    return answer;
}

// A disk's partitions by their number; a disk without a partition table is its own one.
QStringList DiskPartitions(const TDeviceRecords& system, const QString& diskId)
{
    const TUdevRecord* disk = BlockByNode(system, u"disk", diskId);
    if (!disk)
        return {};
    QList<const TUdevRecord*> parts;
    for (const TUdevRecord& r : system.Devices)
        if (r.Subsystem == u"block" && r.DevType == u"partition" && r.DevPath.startsWith(disk->DevPath + u'/'))
            parts.append(&r);
    const auto number = [](const TUdevRecord* part) { return Attr(*part, "partition").toInt(); };
    // Partitions are ordered by number; the stable sort keeps udev's order among equal numbers,
    // and a missing number counts as 0.
    std::stable_sort(parts.begin(), parts.end(), [&](auto a, auto b) { return number(a) < number(b); });
    if (parts.isEmpty())
        parts.append(disk);
    QStringList answer;
    for (const TUdevRecord* part : std::as_const(parts))
        answer.append(ObjectText("Win32_DiskPartition", {{"Caption", part->DevNode},
                                                         {"DeviceID", part->DevNode},
                                                         {"Index", QString::number(qMax(0, number(part) - 1)), false},
                                                         {"Name", part->DevNode},
                                                         {"Size", QString::number(SectorBytes(*part))}}));
    return answer;
}

// The file system on a partition: sizes from the mount table when it is mounted.
QStringList PartitionLogicalDisks(const TDeviceRecords& system, const QString& partitionId)
{
    const TUdevRecord* block = BlockByNode(system, {}, partitionId);
    if (!block)
        return {};
    const TUdevRecord* disk = Ancestor(system, *block, u"block", u"disk");
    // Removability is read from the whole disk, or from the block itself when it has no disk
    // ancestor.
    const bool removable = Attr(disk ? *disk : *block, "removable") == u"1";
    // FAT and NTFS serial numbers read "ABCD-1234" under Linux and "ABCD1234" under Windows.
    const QString uuid = Decoded(block->Properties.value(QStringLiteral("ID_FS_UUID_ENC")));
    // A value longer than 17 characters, such as a 36-character UUID, gives an empty serial, so
    // the property is left out.
    const QString serial = uuid.size() <= 17 ? QString(uuid).remove(u'-').toUpper() : QString();
    const auto mount = std::find_if(system.Mounts.cbegin(), system.Mounts.cend(),
                                    [&](const TMountRecord& m) { return m.Device == partitionId; });
    const bool mounted = mount != system.Mounts.cend();
    return {ObjectText("Win32_LogicalDisk",
                       {{"Caption", partitionId},
                        {"DeviceID", partitionId},
                        {"DriveType", removable ? QStringLiteral("2") : QStringLiteral("3"), false},
                        {"FileSystem", mounted ? mount->FileSystem : QString()},
                        {"FreeSpace", mounted ? QString::number(mount->BytesFree) : QString()},
                        {"Name", partitionId},
                        {"Size", QString::number(mounted ? mount->BytesTotal : SectorBytes(*block))},
                        {"VolumeName", FreeText(Decoded(block->Properties.value(QStringLiteral("ID_FS_LABEL_ENC"))))},
                        {"VolumeSerialNumber", serial}})};
}

} // namespace

std::optional<QStringList> AnswerDeviceQuery(const QString& query, const TDeviceRecords& system)
{
    // The first form that matches wins; forms with parameters are tried by regular expression, the
    // rest by exact text.
    if (const std::optional<QStringList> values = ValuesIn(query, PortLookUpForm))
        return PortLookUp(system, values->at(0), values->at(1));
    if (query == AllSerialPortsQuery())
        return AllSerialPorts(system);
    if (query == UsbAspQuery())
        return UsbAspSearch(system);
    if (const std::optional<QStringList> values = ValuesIn(query, VolumeLookUpForm))
        return VolumeLookUp(system, values->at(0));
    if (query == AllRemovableDisksQuery())
        return AllRemovableDisks(system);
    if (const std::optional<QStringList> values = ValuesIn(query, DiskPartitionsForm))
        return DiskPartitions(system, values->at(0));
    if (const std::optional<QStringList> values = ValuesIn(query, PartitionLogicalDisksForm))
        return PartitionLogicalDisks(system, values->at(0));
    return std::nullopt;
}

// The system's side: libudev and the mount table.
namespace {

QString Text(const char* s)
{
    // A null pointer gives an empty string; surrounding spaces are trimmed.
    return s ? QString::fromUtf8(s).trimmed() : QString();
}

TUdevRecord ReadRecord(udev_device* device)
{
    TUdevRecord r{Text(udev_device_get_devpath(device)),
                  Text(udev_device_get_subsystem(device)),
                  Text(udev_device_get_devtype(device)),
                  Text(udev_device_get_driver(device)),
                  Text(udev_device_get_devnode(device)),
                  {},
                  {}};
    // Only non-empty values are stored, so Attr gives an empty string both for a missing value and
    // for a blank one.
    const auto read = [&](QHash<QString, QString>& into, const char* (*get)(udev_device*, const char*),
                          std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (const QString value = Text(get(device, name)); !value.isEmpty())
                into.insert(QString::fromLatin1(name), value);
    };
    // Only USB and block records get attributes; a tty has none, and the look-ups read its USB
    // parent's instead.
    if (r.Subsystem == u"usb")
        read(r.Attributes, udev_device_get_sysattr_value,
             {"serial", "idVendor", "idProduct", "product", "manufacturer", "bInterfaceNumber"});
    if (r.Subsystem == u"block") {
        read(r.Attributes, udev_device_get_sysattr_value,
             {"size", "removable", "partition", "device/vendor", "device/model", "device/rev"});
        read(r.Properties, udev_device_get_property_value, {"ID_FS_UUID_ENC", "ID_FS_LABEL_ENC"});
    }
    return r;
}

// Adds device after those of its ancestors not yet there.
void AddWithAncestors(TDeviceRecords& system, QSet<QString>& seen, udev_device* device)
{
    QList<udev_device*> line;
    for (udev_device* d = device; d; d = udev_device_get_parent(d))
        line.prepend(d);
    for (udev_device* d : std::as_const(line))
        if (const QString path = Text(udev_device_get_devpath(d)); !seen.contains(path)) {
            seen.insert(path);
            system.Devices.append(ReadRecord(d));
        }
}

void AddSubsystem(TDeviceRecords& system, QSet<QString>& seen, udev* context, const char* subsystem,
                  const char* devType = nullptr)
{
    ForEachUdevDevice(context, subsystem, [&](udev_device* device) {
        // The devtype filter compares against the trimmed text, just as ReadRecord stores it.
        if (!devType || Text(udev_device_get_devtype(device)) == QLatin1String(devType))
            AddWithAncestors(system, seen, device);
    });
}

// File systems on local devices only: asking a network share for its space can hang.
QList<TMountRecord> ReadMounts()
{
    QList<TMountRecord> mounts;
    FILE* table = setmntent("/proc/self/mounts", "r");
    if (!table)
        return mounts;
    mntent entry{};
    char buffer[4096];
    while (getmntent_r(table, &entry, buffer, sizeof buffer)) {
        struct statvfs space {};
        // Only sources under /dev/ are kept; file systems that statvfs cannot read or that report
        // zero blocks are skipped.
        if (!QByteArray(entry.mnt_fsname).startsWith("/dev/") || statvfs(entry.mnt_dir, &space) != 0
            || space.f_blocks == 0)
            continue;
        mounts.append({QString::fromLocal8Bit(entry.mnt_fsname), QString::fromLocal8Bit(entry.mnt_type),
                       qint64(space.f_bfree) * qint64(space.f_frsize),
                       qint64(space.f_blocks) * qint64(space.f_frsize)});
    }
    endmntent(table);
    return mounts;
}

TDeviceQuerySource& QuerySource()
{
    // The source starts empty, which sends queries to the system.
    static TDeviceQuerySource source;
    return source;
}

} // namespace

TDeviceRecords ReadDeviceRecords()
{
    TDeviceRecords system;
    udev* context = udev_new();
    // Without a udev context the records are empty, so every known query is answered with an empty
    // list.
    if (!context)
        return system;
    QSet<QString> seen;
    AddSubsystem(system, seen, context, "usb", "usb_device");
    // Only the terminals the system lists as serial ports.
    for (const TSerialCommEntry& port : ReadSerialCommMap())
        if (udev_device* tty =
                udev_device_new_from_subsystem_sysname(context, "tty", port.DeviceName.toUtf8().constData())) {
            AddWithAncestors(system, seen, tty);
            // ReadRecord has already copied everything into QStrings, so the device can be
            // released here.
            udev_device_unref(tty);
        }
    AddSubsystem(system, seen, context, "block");
    udev_unref(context);
    // The mount table is read without udev, after the context is released.
    system.Mounts = ReadMounts();
    return system;
}

void SetDeviceQuerySource(TDeviceQuerySource source)
{
    QuerySource() = std::move(source);
}

std::optional<QStringList> DeviceQuery(const QString& query)
{
    // A source set by SetDeviceQuerySource answers every query in place of the system.
    if (QuerySource())
        return QuerySource()(query);
    // Records are read fresh for every query and nothing is cached, so each call walks udev and
    // the mount table again.
    return AnswerDeviceQuery(query, ReadDeviceRecords());
}
