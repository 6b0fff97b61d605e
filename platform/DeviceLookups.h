#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The device look-ups the arrival detector makes, each answered straight from udev's device
// records and the mount table, in the object-text form of WMI: a class line, a brace, one
// "\tName = value;" line per property that has a value (alphabetical; text and 64-bit values
// quoted with backslashes doubled), a closing line. A value holds no line break, tab or
// double quote: those a device's own strings bring become spaces and single quotes.

// The query texts. port and name are inserted as they are; ids are taken as cut from an
// answer, backslashes still doubled.
QString PortLookUpQuery(const QString& port, const QString& name);
QString AllSerialPortsQuery();
QString UsbAspQuery();
QString VolumeLookUpQuery(const QString& name);
QString AllRemovableDisksQuery();
QString DiskPartitionsQuery(const QString& diskId);
QString PartitionLogicalDisksQuery(const QString& partitionId);

// How a serial port shows in a device caption: "(COM" on Windows; on Linux captions carry
// the device path, as in "FT232R USB UART (/dev/ttyUSB0)".
QString WmiPortCaptionMark();

// What udev tells of one device, as far as the look-ups read it.
struct TUdevRecord {
    QString DevPath; // below /sys; an ancestor's path leads the paths of its descendants
    QString Subsystem;
    QString DevType;
    QString Driver;
    QString DevNode;
    QHash<QString, QString> Attributes; // sysfs, spaces trimmed: "serial", "size", "device/model"
    QHash<QString, QString> Properties; // udev's database: "ID_FS_UUID_ENC", "ID_FS_LABEL_ENC"
};

// A file system mounted from a local device.
struct TMountRecord {
    QString Device; // as the mount table names it: /dev/sdb1
    QString FileSystem;
    qint64 BytesFree = 0;
    qint64 BytesTotal = 0;
};

struct TDeviceRecords {
    // In udev's order, each device after its ancestors: USB devices, the serial ports the
    // system lists, block devices.
    QList<TUdevRecord> Devices;
    QList<TMountRecord> Mounts; // in the mount table's order
};

// The system's records as they are now.
TDeviceRecords ReadDeviceRecords();

// The answer to one of the queries above, one object text per device that answers;
// nullopt for any other text.
std::optional<QStringList> AnswerDeviceQuery(const QString& query, const TDeviceRecords& system);

// Where queries go: the system's records unless a test put recorded answers in place.
using TDeviceQuerySource = std::function<std::optional<QStringList>(const QString& query)>;
void SetDeviceQuerySource(TDeviceQuerySource source); // empty: back to the system's
std::optional<QStringList> DeviceQuery(const QString& query);
