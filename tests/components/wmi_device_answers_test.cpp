/*
 * Tests that answer WMI-style device queries from a fixed set of udev records and check what the
 * USB detector makes of those answers. Machine() builds the records. AnswerDeviceQuery is checked
 * against expected object texts and against altered queries it must refuse. Through TRecordedWmi
 * and TXwUsbDetector it is also checked against device strings that carry line breaks, quotes and
 * property names. The odd-strings test drives the detector first through its listing calls, then
 * through announced arrivals, flushing posted messages so deferred look-ups run before the checks.
 * The SystemDevices tests use the real system's ports and disks instead of records.
 */
#include "DeviceLookups.h"
#include "SerialComm.h"
#include "XwWmiU.h"
#include "wmi_answers_fixture.h"
#include "xw_usb_detector.h"

#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Builds one udev record from its fields in order, with narrow strings read as Latin-1. Partitions
// keep their file-system UUID and label in the properties; every other value goes in the
// attributes, and the odd-strings test inserts values by the same split.
TUdevRecord Device(const char* devPath, const char* subsystem, const char* devType = "", const char* driver = "",
                   const char* devNode = "", QHash<QString, QString> attributes = {},
                   QHash<QString, QString> properties = {})
{
    // Positional braces, so the arguments must stay in TUdevRecord's field order; the two hashes
    // are moved rather than copied.
    return {QString::fromLatin1(devPath), QString::fromLatin1(subsystem), QString::fromLatin1(devType),
            QString::fromLatin1(driver),  QString::fromLatin1(devNode),   std::move(attributes),
            std::move(properties)};
}

// Shared by the stick's record and by the expected PNPDeviceID and volume look-up, so all three
// stay in step; one case lowercases it to show the look-up ignores letter case.
const QString StickSerial = QStringLiteral("4C530001230509117165");

// A small machine as udev sees it: a root hub with an FTDI adapter, a CH340 adapter without
// a serial number and a USBasp; a built-in port; a USB stick with two partitions (listed out of
// order), a fixed disk and a DVD drive.
TDeviceRecords Machine()
{
    // The devices are unsorted, and children follow their parents only loosely: sdb2 comes before
    // sdb1 to prove the partition answer sorts by number.
    TDeviceRecords m;
    // Each adapter is a usb_device with a usb_interface child and a tty node below it. The ports
    // are found by walking these paths, so moving a record's path would move its port.
    m.Devices = {
        Device("/devices/pci0000:00/0000:00:14.0", "pci", "", "xhci_hcd"),
        Device("/devices/pci0000:00/0000:00:14.0/usb1", "usb", "usb_device", "usb", "/dev/bus/usb/001/001",
               {{"idVendor", "1d6b"},
                {"idProduct", "0002"},
                {"product", "xHCI Host Controller"},
                {"manufacturer", "Linux 6.1.0 xhci-hcd"},
                {"serial", "0000:00:14.0"}}),
        Device("/devices/pci0000:00/0000:00:14.0/usb1/1-1", "usb", "usb_device", "usb", "/dev/bus/usb/001/002",
               {{"idVendor", "0403"},
                {"idProduct", "6001"},
                {"product", "FT232R USB UART"},
                {"manufacturer", "FTDI"},
                {"serial", "A50285BI"}}),
        Device("/devices/pci0000:00/0000:00:14.0/usb1/1-2", "usb", "usb_device", "usb", "/dev/bus/usb/001/003",
               {{"idVendor", "1a86"}, {"idProduct", "7523"}, {"product", "USB2.0-Serial (CH340)"}}),
        Device("/devices/pci0000:00/0000:00:14.0/usb1/1-3", "usb", "usb_device", "usb", "/dev/bus/usb/001/004",
               {{"idVendor", "16c0"},
                {"idProduct", "05dc"},
                {"product", "USBasp"},
                {"manufacturer", "www.fischl.de"},
                {"serial", "0001"}}),
        Device("/devices/pci0000:00/0000:00:14.0/usb2", "usb", "usb_device", "usb", "/dev/bus/usb/002/001",
               {{"idVendor", "1d6b"},
                {"idProduct", "0003"},
                {"product", "xHCI Host Controller"},
                {"serial", "0000:00:14.0"}}),
        Device("/devices/pci0000:00/0000:00:14.0/usb2/2-1", "usb", "usb_device", "usb", "/dev/bus/usb/002/002",
               {{"idVendor", "0781"},
                {"idProduct", "5567"},
                {"product", "Cruzer Blade"},
                {"manufacturer", "SanDisk"},
                {"serial", StickSerial}}),
        Device("/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0", "usb", "usb_interface", "ftdi_sio", "",
               {{"bInterfaceNumber", "00"}}),
        Device("/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0", "usb-serial", "", "ftdi_sio"),
        Device("/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0", "tty", "", "", "/dev/ttyUSB0"),
        Device("/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "usb", "usb_interface", "ch341", "",
               {{"bInterfaceNumber", "00"}}),
        Device("/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB1", "usb-serial", "", "ch341-uart"),
        Device("/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB1/tty/ttyUSB1", "tty", "", "", "/dev/ttyUSB1"),
        Device("/devices/pnp0/00:05", "pnp", "", "serial"),
        Device("/devices/pnp0/00:05/tty/ttyS0", "tty", "", "", "/dev/ttyS0"),
        Device("/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0", "scsi", "scsi_device", "sd"),
        Device("/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", "block", "disk", "",
               "/dev/sda",
               {{"size", "500118192"},
                {"removable", "0"},
                {"device/vendor", "ATA"},
                {"device/model", "Samsung SSD 860"},
                {"device/rev", "4B6Q"}}),
        Device("/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1", "block", "partition",
               "", "/dev/sda1", {{"size", "500115456"}, {"partition", "1"}},
               {{"ID_FS_UUID_ENC", "0b9c2f7e-2f4d-4a1e-9b8e-3f1b2c4d5e6f"}}),
        Device("/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0", "usb", "usb_interface", "usb-storage", "",
               {{"bInterfaceNumber", "00"}}),
        Device("/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0", "scsi", "scsi_device",
               "sd"),
        Device("/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "block", "disk",
               "", "/dev/sdb",
               {{"size", "15633408"},
                {"removable", "1"},
                {"device/vendor", "SanDisk"},
                {"device/model", "Cruzer Blade"},
                {"device/rev", "1.00"}}),
        Device("/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb2", "block",
               "partition", "", "/dev/sdb2", {{"size", "2048"}, {"partition", "2"}},
               {{"ID_FS_UUID_ENC", "a1b2c3d4-0000-4000-8000-00805f9b34fb"}}),
        Device("/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1", "block",
               "partition", "", "/dev/sdb1", {{"size", "15629312"}, {"partition", "1"}},
               {{"ID_FS_UUID_ENC", "1234-abcd"}, {"ID_FS_LABEL_ENC", "MY\\x20STICK\\x20\\x28A\\x29"}}),
        Device("/devices/pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sr0", "block", "disk", "",
               "/dev/sr0",
               {{"size", "2097151"},
                {"removable", "1"},
                {"device/vendor", "HL-DT-ST"},
                {"device/model", "DVDRAM GH24NSD1"},
                {"device/rev", "LG00"}}),
        Device("/devices/virtual/block/loop0", "block", "disk", "", "/dev/loop0", {{"size", "0"}, {"removable", "1"}}),
    };
    // Only sda1 and sdb1 are mounted; sdb2 has no mount, so its answer falls back to its sector
    // count. The third and fourth fields show up in answers as FreeSpace and Size.
    m.Mounts = {{QStringLiteral("/dev/sda1"), QStringLiteral("ext4"), 100, 200},
                {QStringLiteral("/dev/sdb1"), QStringLiteral("vfat"), 1000, 8000000000}};
    return m;
}

// Expected object texts, with backslashes doubled as in WMI output. The adapter's caption and id
// come from its product, manufacturer, ids and serial.
const QString Ftdi =
    Object("Win32_PnPEntity", {R"(Caption = "FT232R USB UART")", R"(Description = "FT232R USB UART")",
                               R"(DeviceID = "USB\\VID_0403&PID_6001\\A50285BI")", R"(Manufacturer = "FTDI")"});
// The port object shows the FTDI bus form of the id, with the serial followed by an extra "A" and
// an instance number.
const QString FtdiPort = Object(
    "Win32_PnPEntity", {R"x(Caption = "FT232R USB UART (/dev/ttyUSB0)")x", R"(Description = "FT232R USB UART")",
                        R"(DeviceID = "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000")", R"(Manufacturer = "FTDI")"});
// The CH340 has no serial, so its id ends in its bus position "1-2", and round brackets in its
// product appear as square ones.
const QString Ch340 =
    Object("Win32_PnPEntity", {R"(Caption = "USB2.0-Serial [CH340]")", R"(Description = "USB2.0-Serial [CH340]")",
                               R"(DeviceID = "USB\\VID_1A86&PID_7523\\1-2")"});
// Its port answer reuses the USB device's id rather than a separate bus id.
const QString Ch340Port = Object("Win32_PnPEntity", {R"x(Caption = "USB2.0-Serial [CH340] (/dev/ttyUSB1)")x",
                                                     R"(Description = "USB2.0-Serial [CH340]")",
                                                     R"(DeviceID = "USB\\VID_1A86&PID_7523\\1-2")"});
// Only Caption and DeviceID appear, as the volume look-up asks for no more; the caption joins the
// udev vendor and model with " USB Device".
const QString Stick =
    Object("Win32_DiskDrive", {R"(Caption = "SanDisk Cruzer Blade USB Device")", R"(DeviceID = "/dev/sdb")"});

// Each case pairs a query, built by the production query builders, with the exact object texts
// expected, in order.
TEST(DeviceAnswers, EachLookUpAnswersFromTheDeviceRecords)
{
    // A const machine: these look-ups read the records and never change them.
    const TDeviceRecords machine = Machine();
    // what labels the failure message; an empty answer means the query was understood but matched
    // nothing.
    struct {
        const char* what;
        QString query;
        QStringList answer;
    } cases[] = {
        {"port by its caption and its USB device by name",
         PortLookUpQuery("/dev/ttyUSB0", "A50285BI"),
         {Ftdi, FtdiPort}},
        {"device name in any letter case, in the FTDI port's id too",
         PortLookUpQuery("/dev/ttyUSB9", "a50285bi"),
         {Ftdi, FtdiPort}},
        {"adapter without serial number goes by its bus position",
         PortLookUpQuery("/dev/ttyUSB1", "1-2"),
         {Ch340, Ch340Port}},
        {"quotes in a name cannot widen the look-up",
         PortLookUpQuery("/dev/ttyX", R"(x%"  or PNPDeviceID Like "%)"),
         {}},
        {"all serial ports",
         AllSerialPortsQuery(),
         {Object("Win32_PnPEntity",
                 {R"x(Caption = "FT232R USB UART (/dev/ttyUSB0)")x",
                  R"(DeviceID = "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000")", R"(Manufacturer = "FTDI")"}),
          Object("Win32_PnPEntity", {R"x(Caption = "USB2.0-Serial [CH340] (/dev/ttyUSB1)")x",
                                     R"(DeviceID = "USB\\VID_1A86&PID_7523\\1-2")"}),
          Object("Win32_PnPEntity",
                 {R"x(Caption = "Communications Port (/dev/ttyS0)")x", R"(DeviceID = "PNP\\SERIAL\\ttyS0")",
                  R"x(Manufacturer = "(Standard port types)")x"})}},
        {"USBasp with every property",
         UsbAspQuery(),
         {Object("Win32_PnPEntity",
                 {R"(Caption = "USBasp")", R"(Description = "USBasp")", R"(DeviceID = "USB\\VID_16C0&PID_05DC\\0001")",
                  R"(Manufacturer = "www.fischl.de")", R"(Name = "USBasp")",
                  R"(PNPDeviceID = "USB\\VID_16C0&PID_05DC\\0001")"})}},
        {"stick by its serial", VolumeLookUpQuery(StickSerial.toLower()), {Stick}},
        {"fixed disk is no volume", VolumeLookUpQuery("SAMSUNG"), {}},
        {"removable and external disks",
         AllRemovableDisksQuery(),
         {Object("Win32_DiskDrive",
                 {R"(Caption = "SanDisk Cruzer Blade USB Device")", R"(DeviceID = "/dev/sdb")",
                  R"(PNPDeviceID = "USBSTOR\\DISK&VEN_SANDISK&PROD_CRUZER_BLADE&REV_1.00\\)" + StickSerial + R"(&0")"}),
          Object("Win32_DiskDrive",
                 {R"(Caption = "HL-DT-ST DVDRAM GH24NSD1")", R"(DeviceID = "/dev/sr0")",
                  R"(PNPDeviceID = "SCSI\\DISK&VEN_HL-DT-ST&PROD_DVDRAM_GH24NSD1&REV_LG00\\sr0")"})}},
        {"partitions by number",
         DiskPartitionsQuery("/dev/sdb"),
         {Object("Win32_DiskPartition", {R"(Caption = "/dev/sdb1")", R"(DeviceID = "/dev/sdb1")", "Index = 0",
                                         R"(Name = "/dev/sdb1")", R"(Size = "8002207744")"}),
          Object("Win32_DiskPartition", {R"(Caption = "/dev/sdb2")", R"(DeviceID = "/dev/sdb2")", "Index = 1",
                                         R"(Name = "/dev/sdb2")", R"(Size = "1048576")"})}},
        {"disk without partition table is its own partition",
         DiskPartitionsQuery("/dev/sr0"),
         {Object("Win32_DiskPartition", {R"(Caption = "/dev/sr0")", R"(DeviceID = "/dev/sr0")", "Index = 0",
                                         R"(Name = "/dev/sr0")", R"(Size = "1073741312")"})}},
        {"partition is no disk", DiskPartitionsQuery("/dev/sdb1"), {}},
        {"mounted file system",
         PartitionLogicalDisksQuery("/dev/sdb1"),
         {Object("Win32_LogicalDisk",
                 {R"(Caption = "/dev/sdb1")", R"(DeviceID = "/dev/sdb1")", "DriveType = 2", R"(FileSystem = "vfat")",
                  R"(FreeSpace = "1000")", R"(Name = "/dev/sdb1")", R"(Size = "8000000000")",
                  R"(VolumeName = "MY STICK [A]")", R"(VolumeSerialNumber = "1234ABCD")"})}},
        {"unmounted partition: its size, no long serial",
         PartitionLogicalDisksQuery("/dev/sdb2"),
         {Object("Win32_LogicalDisk", {R"(Caption = "/dev/sdb2")", R"(DeviceID = "/dev/sdb2")", "DriveType = 2",
                                       R"(Name = "/dev/sdb2")", R"(Size = "1048576")"})}},
        {"fixed disk's file system",
         PartitionLogicalDisksQuery("/dev/sda1"),
         {Object("Win32_LogicalDisk",
                 {R"(Caption = "/dev/sda1")", R"(DeviceID = "/dev/sda1")", "DriveType = 3", R"(FileSystem = "ext4")",
                  R"(FreeSpace = "100")", R"(Name = "/dev/sda1")", R"(Size = "200")"})}},
        {"no such partition", PartitionLogicalDisksQuery("/dev/sdz1"), {}},
    };
    // One answer per case, without a recorded layer or the detector in between.
    for (const auto& c : cases) {
        // AnswerDeviceQuery signals a refused query with no value and a known query that matches
        // nothing with an empty list.
        const std::optional<QStringList> answer = AnswerDeviceQuery(c.query, machine);
        // ASSERT stops at the first refused query, since comparing an empty optional would say
        // nothing useful.
        ASSERT_TRUE(answer.has_value()) << c.what;
        // Worked sizes from the expectations above: sdb1 has 15629312 sectors × 512 = 8002207744
        // bytes, and sr0 has 2097151 × 512 = 1073741312. Index is the partition number minus one.
        EXPECT_EQ(*answer, c.answer) << c.what;
    }
}

// One property a line, its value quoted without a quote inside, or a line of the object's frame.
bool IsObjectTextLine(const QString& line)
{
    // Static, so it compiles once. It accepts an empty line (from the leading and trailing line
    // breaks), "instance of" plus a word, "{", "};", or a tabbed "name = value;" whose value is
    // quoted without an inner quote or is unquoted, with no CR, LF or tab in either.
    static const QRegularExpression form(
        QStringLiteral(R"(^(|instance of \w+|\{|\};|\t\w+ = ("[^"\r\n\t]*"|[^"\r\n\t]*);)$)"));
    // A partial match is enough because the pattern is anchored with ^ and $.
    return form.match(line).hasMatch();
}

// Returns the first record whose DevPath ends with the given suffix, so suffixes like "/usb1/1-1"
// must not also end a child's path.
TUdevRecord& RecordEndingWith(TDeviceRecords& machine, const char* devPath)
{
    // The reference points into machine.Devices and stays valid only while that list is not
    // resized.
    const auto found = std::find_if(machine.Devices.begin(), machine.Devices.end(),
                                    [&](const TUdevRecord& r) { return r.DevPath.endsWith(QLatin1String(devPath)); });
    // A mistyped suffix throws instead of silently editing nothing, which would let the case pass
    // untested.
    if (found == machine.Devices.end())
        throw std::invalid_argument(devPath);
    return *found;
}

// Fields joined with '|', so a case's shown text can pin a whole field by including its bounding
// bars, as "|FT232R USB UART|" does.
QString Described(const TXwComInfo& port)
{
    return QStringList{port.sPort, port.PortType, port.Serial, port.Manufacturer}.join(u'|');
}

// Same for volumes; the order is DeviceID, VolName, FulName, PNPDeviceID.
QString Described(const TXwVolInfo& volume)
{
    return QStringList{volume.DeviceID, volume.VolName, volume.FulName, volume.PNPDeviceID}.join(u'|');
}

// Strings a USB device or a medium names itself with: line breaks, tabs, quotes and the
// names of properties. Every look-up answers one property a line, and every reader finds
// all ports and volumes, describes each with its string and shows no box.
TEST(DeviceAnswers, OddDeviceStringsKeepEveryLookUpAndReaderWhole)
{
    // shown is looked for as a substring of one described port or volume; an empty shown skips
    // that check, and the case then only checks counts, boxes and line form.
    const struct {
        const char* what;
        const char* devPath;
        const char* attribute; // sysfs; udev's database for the label
        QString value;
        QString shown;
    } cases[] = {
        {"line break in a product", "/usb1/1-1", "product", "FT232R\nUSB UART", "|FT232R USB UART|"},
        {"CR LF in a manufacturer", "/usb1/1-1", "manufacturer", "FT\r\nDI", "|FT  DI"},
        {"property name in a manufacturer", "/usb1/1-1", "manufacturer", "DeviceID+x", "|DeviceID+x"},
        {"answer line in a manufacturer", "/usb1/1-2", "manufacturer", R"x(Caption = "x (COM9)";)x",
         "|Caption = 'x [COM9]';"},
        {"quotes and tab in a product", "/usb1/1-2", "product", "Say \"Hi\"\tBob", "|Say 'Hi' Bob|"},
        {"line break in a serial number", "/usb1/1-1", "serial", "A502\n85BI",
         "/dev/ttyUSB0|FT232R USB UART|1-1|"},
        {"line breaks around a property name in a label", "sdb1", "ID_FS_LABEL_ENC", "x\\x0aSize\\x0ay",
         "/dev/sdb1|x Size y|"},
        {"property name as a label", "sdb1", "ID_FS_LABEL_ENC", "DeviceID", "/dev/sdb1|DeviceID|"},
        {"quotes in a label", "sdb1", "ID_FS_LABEL_ENC", "My \\x22Stick\\x22", "|My 'Stick'|"},
        {"quote in a disk's vendor", "/block/sdb", "device/vendor", "San\"Disk",
         "|San'Disk Cruzer Blade USB Device|"},
        {"line break in a disk's model", "/block/sdb", "device/model", "Cruzer\r\nBlade",
         "|SanDisk Cruzer  Blade USB Device|"},
        {"property names in a disk's model", "/block/sdb", "device/model", "FreeSpace Size\nVolumeName",
         "|SanDisk FreeSpace Size VolumeName USB Device|"},
        {"quote and line break in a disk's revision", "/block/sdb", "device/rev", "1\"0\n0", "|" + StickSerial},
        {"line break in the programmer's product", "/usb1/1-3", "product", "USBasp\n\"v2\"", ""},
    };
    // Each case gets fresh recorders and a fresh machine, so one case's odd value cannot leak into
    // the next.
    for (const auto& c : cases) {
        // Tags every failure inside this iteration with the case label.
        SCOPED_TRACE(c.what);
        // Declared before wmi so it is destroyed after it; both destructors clear their hooks at
        // the end of each iteration.
        TBoxRecorder boxes;
        TRecordedWmi wmi;
        // With no recorded Answers, every query the detector asks is answered from these records.
        wmi.Machine = Machine();
        // Partitions take the value into Properties, where udev keeps the label; every other
        // record takes it into its sysfs Attributes.
        TUdevRecord& odd = RecordEndingWith(*wmi.Machine, c.devPath);
        (odd.Subsystem == u"block" && odd.DevType == u"partition" ? odd.Properties : odd.Attributes)
            .insert(QLatin1String(c.attribute), c.value);

        // A null parent; the detector lives only for this case.
        TXwUsbDetector detector(nullptr);
        QStringList described;
        QStringList programmers;
        // Only the first count entries are new, so the rest of the passed list is ignored.
        detector.OnNewComInfo = [&](TObject*, QList<TXwComInfo> info, int count) {
            for (const TXwComInfo& port : info.mid(0, count))
                described.append(Described(port));
        };
        detector.OnNewVolInfo = [&](TObject*, QList<TXwVolInfo> info, int count) {
            for (const TXwVolInfo& volume : info.mid(0, count))
                described.append(Described(volume));
        };
        // Collects only the name each detected programmer is reported under.
        detector.OnUsbDetect = [&](TObject*, const QString& name, const QString&, const QString&, int) {
            programmers.append(name);
        };

        // Three ports in the records: ttyUSB0, ttyUSB1 and ttyS0.
        EXPECT_EQ(detector.GetAvailableComPortsEx(), 3);
        // The listed ports are read back from the detector's own list after the call.
        for (const TXwComInfo& port : std::as_const(detector.XwComInfo))
            described.append(Described(port));
        // Two volumes are expected whatever the odd value is.
        EXPECT_EQ(detector.GetAvailableVolumens(), 2);
        for (const TXwVolInfo& volume : std::as_const(detector.XwAllVolInfo))
            described.append(Described(volume));
        // Expects one report under the name "USBasp clone", even when the programmer's product
        // string is altered.
        detector.CheckUSBasp();
        // An odd product string must not change the reported name or add a second report.
        EXPECT_EQ(programmers, QStringList{"USBasp clone"});

        // Plugged in: the stick's volume, then each adapter's port, looked up under the
        // name its device arrived with.
        const auto instance = [&](const char* usb) {
            // The instance text is built from the record's current serial (the odd value too, if
            // the case changed it) and the path suffix, so the arrival name matches what the
            // look-ups will find.
            return UsbInstanceText(RecordEndingWith(*wmi.Machine, usb).Attributes.value("serial"), usb);
        };
        // The stick's interface arrives, then its volume with a unit mask, and the flush lets the
        // deferred volume look-ups run before the removal is announced.
        UsbArrives(instance("/usb2/2-1"));
        Announce(DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, {}, 1u << 4);
        FlushPosted();
        // The stick is removed before the adapters arrive, so the later flush only runs the ports'
        // look-ups.
        Announce(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, UsbInterfaceOf(instance("/usb2/2-1")));
        UsbArrives(instance("/usb1/1-1"));
        UsbArrives(instance("/usb1/1-2"));
        // Port arrivals name the tty paths directly, matching the captions built from the records.
        for (const char* port : {"/dev/ttyUSB0", "/dev/ttyUSB1"})
            Announce(DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT, QLatin1String(port));
        // Runs the deferred port look-ups before the counts are checked.
        FlushPosted();
        // Listed: 3 ports, 2 volumes; plugged in: the stick's 2 partitions (its look-up asks
        // for no PNPDeviceID, which would end the stick at its first), 2 ports.
        EXPECT_EQ(described.size(), 3 + 2 + 2 + 2) << described.join(u'\n').toStdString();

        // Any box text in the failure message shows which odd string produced an error.
        EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(u'\n').toStdString();
        // Cases with an empty shown rely only on the checks around this one.
        if (!c.shown.isEmpty()) {
            EXPECT_FALSE(described.filter(c.shown).isEmpty()) << described.join(u'\n').toStdString();
        }
        // Re-asks exactly the queries the detector made and checks every line of every answer
        // against the object form, so no odd value can split or add a property.
        for (const QString& query : std::as_const(wmi.Asked))
            for (const QString& object : AnswerDeviceQuery(query, *wmi.Machine).value_or(QStringList()))
                for (const QString& line : object.split(u'\n'))
                    EXPECT_TRUE(IsObjectTextLine(line)) << line.toStdString();
    }
}

// Only the exact query texts the builders produce are answered; any change yields no value.
TEST(DeviceAnswers, UnknownQueriesAreRefused)
{
    // The same records as the first test, so a refusal here cannot come from an empty machine.
    const TDeviceRecords machine = Machine();
    // The base for a variant below that keeps the query but collapses its double space before
    // "or".
    const QString port = PortLookUpQuery("/dev/ttyUSB0", "A50285BI");
    // Covered variants: an empty query, an unknown class, a DELETE, a single space for a double
    // one, lowercase, trimmed, a trailing space, a renamed association class, and a device path
    // carrying quotes and "or".
    for (const QString& query : {
             QString(),
             QStringLiteral("SELECT Caption FROM Win32_Processor"),
             QStringLiteral("DELETE FROM Win32_PnPEntity"),
             QString(port).replace(QStringLiteral("  or"), QStringLiteral(" or")),
             AllSerialPortsQuery().toLower(),
             AllSerialPortsQuery().trimmed(),
             UsbAspQuery() + u' ',
             QString(DiskPartitionsQuery("/dev/sdb"))
                 .replace(QStringLiteral("DiskDriveToDiskPartition"), QStringLiteral("DiskDriveToPartition")),
             PartitionLogicalDisksQuery(R"(/dev/sdb1" or "x)"),
         })
        EXPECT_FALSE(AnswerDeviceQuery(query, machine).has_value()) << query.toStdString();
    // The system's side refuses alike, and the query list stays as it was.
    EXPECT_FALSE(DeviceQuery(QStringLiteral("SELECT Name FROM Win32_Processor")).has_value());
}

// TRecordedWmi supplies the answer to "q"; other queries get none.
TEST(WmiQueryToList, AppendsEveryLineOfEveryObjectAndFailsSilently)
{
    TRecordedWmi wmi;
    // The first text is LF-separated with a leading blank line; the second is CRLF-separated with
    // none.
    wmi.Answers[QStringLiteral("q")] = {QStringLiteral("\ninstance of A\n{\n\tX = 1;\n};\n"),
                                        QStringLiteral("instance of B\r\n{\r\n};")};
    // The existing entry shows that results are appended, not replacing the list.
    QStringList list{QStringLiteral("kept")};
    // Lines split on LF or CRLF; the trailing break after the first "};" adds no empty line.
    WmiQueryToList(QStringLiteral("q"), list);
    // One kept line, five lines from A and three from B make 9.
    EXPECT_EQ(list, QStringList({"kept", "", "instance of A", "{", "\tX = 1;", "};", "instance of B", "{", "};"}));
    // An unanswered query adds nothing and raises no error.
    WmiQueryToList(QStringLiteral("unknown"), list);
    // Still 9 after the unanswered query.
    EXPECT_EQ(list.size(), 9);

    // A non-local server is refused outright.
    EXPECT_FALSE(CoSWbemLocator::Create().ConnectServer("remote", "root\\cimv2", {}, {}, {}, {}, 0).has_value());
    const std::optional<ISWbemServices> local =
        CoSWbemLocator::Create().ConnectServer(".", "root\\cimv2", {}, {}, {}, {}, 0);
    // The local namespace connects, as the next check needs a live service object.
    ASSERT_TRUE(local.has_value());
    // The test expects ExecQuery on the local service to return no value for "q".
    EXPECT_FALSE(local->ExecQuery(QStringLiteral("q"), QStringLiteral("SQL"), 0).has_value());
}

// Collects the quoted value of each "\tCaption" line across all answer objects.
QStringList Captions(const QStringList& answer)
{
    // Answers without a Caption line add nothing to the list.
    QStringList captions;
    for (const QString& text : answer)
        for (const QString& line : text.split(u'\n'))
            if (line.startsWith(QStringLiteral("\tCaption")))
                captions.append(line.section(u'"', 1, 1));
    // The captions come back in answer order.
    return captions;
}

// On any machine: every serial port the system lists answers the all-ports query, its
// device path in the caption, and the disk queries read.
TEST(SystemDevices, PortsAndDisksAnswerInObjectTextForm)
{
    // The query is run for real here, with no recorder installed.
    const std::optional<QStringList> ports = DeviceQuery(AllSerialPortsQuery());
    // A refusal would leave nothing to compare, so the test stops.
    ASSERT_TRUE(ports.has_value());
    // Joined so each port name can be searched across all captions at once.
    const QString captions = Captions(*ports).join(u'\n');
    // Each port name must appear in parentheses in some caption, as the port answers in the first
    // test show.
    for (const TSerialCommEntry& port : ReadSerialCommMap())
        EXPECT_TRUE(captions.contains(u'(' + port.PortName + u')')) << port.PortName.toStdString();

    // Passes on a machine with no removable disks, since an empty answer loops zero times.
    const std::optional<QStringList> disks = DeviceQuery(AllRemovableDisksQuery());
    // The query must be understood even if nothing matches.
    ASSERT_TRUE(disks.has_value());
    // Each disk must start with the object header followed straight away by its Caption line.
    for (const QString& disk : *disks)
        EXPECT_TRUE(disk.startsWith(u"\ninstance of Win32_DiskDrive\n{\n\tCaption = ")) << disk.toStdString();
}

// The detector's listing and the system's serial map must agree in count and in names.
TEST(SystemDevices, EveryListedPortReadsBackThroughTheLookUps)
{
    // Any box raised while listing is recorded rather than shown.
    TBoxRecorder boxes;
    // A null parent; the detector lives only for this test.
    TXwUsbDetector detector(nullptr);
    // Read once, so the count and the names are checked against the same map.
    const QList<TSerialCommEntry> map = ReadSerialCommMap();
    // Compares the count the call returns, not the size of the detector's list.
    EXPECT_EQ(detector.GetAvailableComPortsEx(), map.size());
    // Filled with the port names the detector listed.
    QStringList found;
    // Only the first map.size() entries are compared.
    for (const TXwComInfo& port : detector.XwComInfo.mid(0, map.size()))
        found.append(port.sPort);
    // Every mapped name must be among the listed ports, in any order.
    for (const TSerialCommEntry& port : map)
        EXPECT_TRUE(found.contains(port.PortName)) << port.PortName.toStdString();
    // Listing the real ports must raise no box.
    EXPECT_TRUE(boxes.Texts.isEmpty());
}

} // namespace
