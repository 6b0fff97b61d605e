/*
 * Runs the USB detector's WMI look-ups against recorded answers. Each test fills wmi.Answers,
 * keyed by the query text the detector is expected to send, with object texts built by PnP, Drive,
 * Partition and LogicalDisk. It then announces a port or volume arrival, or calls a listing method
 * directly. A port arrival is looked up once for each name given earlier through UsbArrives, in
 * that order, and volumes are followed from removable drive to partitions to logical disks through
 * ASSOCIATORS queries. Results are read from the fixture's callback records, from the detector's
 * lists and counters, and from boxes, which collects message texts.
 */
#include "TestWait.h"
#include "wmi_answers_fixture.h"
#include "xw_usb_detector.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Builds one Win32_PnPEntity object text, with the lines always in the order Caption, DeviceID,
// Manufacturer; an empty deviceId or manufacturer leaves that line out, which lets a test shape a
// broken or bare answer.
QString PnP(const QString& caption, const QString& deviceId, const QString& manufacturer)
{
    // Order matters: the FtdiIdOfAnotherDevice test shows the detector reading these lines in turn
    // and stopping before Manufacturer once the id fails to match.
    QStringList lines{QStringLiteral("Caption = \"%1\"").arg(caption)};
    if (!deviceId.isEmpty())
        lines << QStringLiteral("DeviceID = \"%1\"").arg(deviceId);
    if (!manufacturer.isEmpty())
        lines << QStringLiteral("Manufacturer = \"%1\"").arg(manufacturer);
    return Object(QStringLiteral("Win32_PnPEntity"), lines);
}

// Written with doubled backslashes, the escaped form a property has inside object text, so the
// detector parses them just as it would a live answer.
const QString FtdiId = QStringLiteral(R"(FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000)");
const QString Ch340Id = QStringLiteral(R"(USB\\VID_1A86&PID_7523\\5&2C3D4E5F&0&2)");
const QString BluetoothId = QStringLiteral(
    R"(BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0000\\7&1D80ECB2&0&000000000000_00000000)");

// Pairs a caption test on "(port" with a PNPDeviceID test on the arrived name; answers are found
// by this exact text, so the double space before "or" is kept as written.
QString PortQuery(const QString& port, const QString& name)
{
    return QStringLiteral("SELECT Caption,Description,DeviceID,Manufacturer FROM Win32_PnPEntity WHERE Caption Like "
                          "\"%(%1%\"  or PNPDeviceID Like \"%%2%\"")
        .arg(port, name);
}

// Query for every port, filtered on whatever WmiPortCaptionMark returns; the trailing space is
// part of the key.
QString AllPortsQuery()
{
    return QStringLiteral("SELECT Caption,DeviceID,Manufacturer FROM Win32_PnPEntity WHERE Caption Like \"%%1%\" ")
        .arg(WmiPortCaptionMark());
}

// Shared tail of both drive queries; it starts at "from", so each caller puts its own select list
// in front.
const QString RemovableDrives = QStringLiteral(
    "from Win32_diskdrive where (MediaType Like \"Removable Media%\" or MediaType Like \"External hard disk%\") ");

QString VolumeQuery(const QString& name)
{
    // Narrows removable drives to the one whose PNPDeviceID contains the arrived name, and asks
    // only for Caption and DeviceID.
    return "select Caption,DeviceID  " + RemovableDrives + QStringLiteral("and PNPDeviceID Like \"%%1%\"").arg(name);
}

// Also selects PNPDeviceID, because the listing has no arrived name to take a serial from.
const QString AllDisksQuery = "select Caption,PNPDeviceID,DeviceID  " + RemovableDrives;

// Steps from a drive to its partitions; driveId is passed still escaped, as it stands in the
// drive's answer text.
QString PartitionsQuery(const QString& driveId)
{
    return QStringLiteral("ASSOCIATORS OF {Win32_DiskDrive.DeviceID=\"%1\"} WHERE AssocClass = "
                          "Win32_DiskDriveToDiskPartition ")
        .arg(driveId);
}

// Second step, from one partition to its logical disks.
QString LogicalDisksQuery(const QString& partitionId)
{
    return QStringLiteral("ASSOCIATORS OF {Win32_DiskPartition.DeviceID=\"%1\"} WHERE AssocClass = "
                          "Win32_LogicalDiskToPartition ")
        .arg(partitionId);
}

// The serial sits between the last backslash and "&0" of Drive's PNPDeviceID, and the volume tests
// expect exactly this segment back as PNPDeviceID.
const QString StickSerial = QStringLiteral("4C530001230509117165");
const QString DriveId = QStringLiteral(R"(\\\\.\\PHYSICALDRIVE1)");
const QString Drive = Object("Win32_DiskDrive", {R"(Caption = "SanDisk Cruzer Blade USB Device")",
                                                 R"(DeviceID = "\\\\.\\PHYSICALDRIVE1")",
                                                 R"(PNPDeviceID = "USBSTOR\\DISK&VEN_SANDISK&PROD_CRUZER_BLADE&REV_1.00\\)"
                                                     + StickSerial + R"(&0")"});

// DiskIndex has no quotes, like a numeric property; the index only changes the DeviceID, e.g. 1
// gives "Disk #1, Partition #1".
QString Partition(int index)
{
    return Object("Win32_DiskPartition", {QStringLiteral("BlockSize = \"512\""),
                                          QStringLiteral("DeviceID = \"Disk #1, Partition #%1\"").arg(index),
                                          QStringLiteral("DiskIndex = 1"), QStringLiteral("Size = \"8000000000\"")});
}

// The DeviceID line comes first, then the extra lines a test needs, such as FileSystem or
// FreeSpace.
QString LogicalDisk(const QString& letter, const QStringList& extra)
{
    return Object("Win32_LogicalDisk", QStringList{QStringLiteral("DeviceID = \"%1\"").arg(letter)} + extra);
}

class WmiLookUps : public ::testing::Test {
protected:
    // The callbacks only record: ports accumulate across events, while each volume event replaces
    // volInfo and bumps volEvents.
    WmiLookUps()
    {
        detector.OnNewComInfo = [this](TObject*, QList<TXwComInfo> info, int count) {
            // Appending keeps every event, so a port reported twice shows as two entries; only the
            // first count items are taken.
            comInfo.append(info.mid(0, count));
        };
        detector.OnNewVolInfo = [this](TObject*, QList<TXwVolInfo> info, int count) {
            // Assignment, not append: volInfo is the last event's list, so an event with count 0
            // leaves it empty.
            volInfo = info.mid(0, count);
            ++volEvents;
        };
        detector.OnUsbDetect = [this](TObject*, const QString& name, const QString&, const QString&, int) {
            usbNames.append(name);
        };
    }

    // Always sends DBT_DEVICEARRIVAL; mask defaults to 0 and is only set by the volume tests.
    static void Notify(unsigned type, const QString& name, quint32 mask = 0)
    {
        Announce(DBT_DEVICEARRIVAL, type, name, mask);
    }
    // comInfo is checked right after this returns, so FlushPosted runs before it does.
    void PortArrives(const QString& port)
    {
        Notify(DBT_DEVTYP_PORT, port);
        FlushPosted();
    }

    // Members are built in declaration order and torn down in reverse, so boxes and wmi exist
    // before the detector and outlive it.
    TBoxRecorder boxes;
    TRecordedWmi wmi;
    TXwUsbDetector detector{nullptr};
    QList<TXwComInfo> comInfo;
    QList<TXwVolInfo> volInfo;
    int volEvents = 0;
    QStringList usbNames;
};

TEST_F(WmiLookUps, FtdiPortIsDescribedAndListedOnce)
{
    // The FTDI id ends its serial field with "A50285BIA"; the expected Serial is "A50285BI",
    // without the final character.
    UsbArrives("A50285BI");
    wmi.Answers[PortQuery("/dev/ttyUSB0", "A50285BI")] = {
        PnP("USB Serial Port (/dev/ttyUSB0)", FtdiId, "FTDI"),
    };
    PortArrives("/dev/ttyUSB0");

    ASSERT_EQ(comInfo.size(), 1);
    const TXwComInfo& port = comInfo[0];
    EXPECT_EQ(port.sPort, u"/dev/ttyUSB0");
    EXPECT_EQ(port.iPort, 1);
    EXPECT_EQ(port.PortType, u"USB Serial Port");
    // VID and PID are cut from the "+"-separated FTDI id; PID_6001 is what yields the chip name
    // FT232R here.
    EXPECT_EQ(port.VID, u"VID_0403");
    EXPECT_EQ(port.PID, u"PID_6001");
    EXPECT_EQ(port.Serial, u"A50285BI");
    EXPECT_EQ(port.Manufacturer, u"FTDI");
    EXPECT_EQ(port.Chip, u"FT232R");

    // Listing all ports sees the same adapter again: still one entry.
    wmi.Answers[AllPortsQuery()] = {PnP("USB Serial Port (COM3)", FtdiId, "FTDI")};
    // Listing twice with the same adapter under another caption checks that the FT232R list
    // neither doubles nor grows.
    EXPECT_EQ(detector.GetAvailableComPortsEx(), 1);
    EXPECT_EQ(detector.GetAvailableComPortsEx(), 1);
    // One FT232R entry, carrying the serial and chip of the arrival above.
    ASSERT_EQ(detector.Ft232Rcount, 1);
    ASSERT_EQ(detector.Ft232RList.size(), 1);
    EXPECT_EQ(detector.Ft232RList[0].Serial, u"A50285BI");
    EXPECT_EQ(detector.Ft232RList[0].Chip, u"FT232R");
    // No message box was raised anywhere on this path.
    EXPECT_TRUE(boxes.Texts.isEmpty());
}

TEST_F(WmiLookUps, PlainUsbIdFillsVendorAndProductWithoutChip)
{
    // For a plain USB id the serial is the segment after the last backslash, "5&2C3D4E5F&0&2",
    // separators included.
    UsbArrives("5&2C3D4E5F&0&2");
    wmi.Answers[PortQuery("COM4", "5&2C3D4E5F&0&2")] = {PnP("USB-SERIAL CH340 (COM4)", Ch340Id, "wch.cn")};
    PortArrives("COM4");

    ASSERT_EQ(comInfo.size(), 1);
    EXPECT_EQ(comInfo[0].sPort, u"COM4");
    EXPECT_EQ(comInfo[0].iPort, 4);
    EXPECT_EQ(comInfo[0].PortType, u"USB-SERIAL CH340");
    EXPECT_EQ(comInfo[0].VID, u"VID_1A86");
    EXPECT_EQ(comInfo[0].PID, u"PID_7523");
    EXPECT_EQ(comInfo[0].Serial, u"5&2C3D4E5F&0&2");
    EXPECT_EQ(comInfo[0].Manufacturer, u"wch.cn");
    // Vendor 1A86 gives no chip name, and the FT232R counter stays at zero.
    EXPECT_TRUE(comInfo[0].Chip.isEmpty());
    EXPECT_EQ(detector.Ft232Rcount, 0);
}

TEST_F(WmiLookUps, PortWhoseNameOnlyStartsAlikeEndsThatAnswer)
{
    UsbArrives("FIRST");
    UsbArrives("SECOND");
    // COM10 comes first for COM1: the rest of this answer is not read.
    wmi.Answers[PortQuery("COM1", "FIRST")] = {PnP("USB Serial Port (COM10)", Ch340Id, "wch.cn"),
                                               PnP("USB Serial Port (COM1)", Ch340Id, "wch.cn")};
    wmi.Answers[PortQuery("COM1", "SECOND")] = {PnP("USB Serial Port (COM1)", Ch340Id, "wch.cn")};
    PortArrives("COM1");

    // "%(COM1%" also matches "(COM10)", and the first answer ends at that object, so the lookup
    // moves on to SECOND, which is asked after FIRST.
    EXPECT_EQ(wmi.Asked, QStringList({PortQuery("COM1", "FIRST"), PortQuery("COM1", "SECOND")}));
    ASSERT_EQ(comInfo.size(), 1);
    EXPECT_EQ(comInfo[0].sPort, u"COM1");
    EXPECT_EQ(comInfo[0].Serial, u"SECOND");
}

TEST_F(WmiLookUps, FtdiIdOfAnotherDeviceMatchesNothing)
{
    UsbArrives("OTHER");
    // The FTDI id lacks the name OTHER, so nothing is reported even though the caption matches the
    // port.
    wmi.Answers[PortQuery("COM3", "OTHER")] = {PnP("USB Serial Port (COM3)", FtdiId, "FTDI")};
    PortArrives("COM3");
    EXPECT_TRUE(comInfo.isEmpty());
    EXPECT_EQ(detector.Ft232Rcount, 0) << "the walk stopped before the Manufacturer line";
}

TEST_F(WmiLookUps, BrokenAnswerIsReportedAndTheNextNameTried)
{
    UsbArrives("BROKEN");
    UsbArrives("GOOD");
    wmi.Answers[PortQuery("COM5", "BROKEN")] = {PnP("Port (COM5)", "no separator & here", "")};
    wmi.Answers[PortQuery("COM5", "GOOD")] = {PnP("Port (COM5)", Ch340Id, "")};
    PortArrives("COM5");

    // The broken id raises one box with this exact text, and the lookup still goes on to the GOOD
    // name.
    EXPECT_EQ(boxes.Texts, QStringList{"#err0041 GetNewComInfo Exception : List index out of bounds (1)"});
    ASSERT_EQ(comInfo.size(), 1);
    EXPECT_EQ(comInfo[0].Serial, u"GOOD");
}

TEST_F(WmiLookUps, AllPortsAreListedWithBluetoothAndChips)
{
    // Three kinds of id: FTDI with "+" separators, Bluetooth, and a built-in ACPI port.
    wmi.Answers[AllPortsQuery()] = {
        PnP("USB Serial Port (COM12)", R"(FTDIBUS\\VID_0403+PID_6015+DN01ABCDA\\0000)", "FTDI"),
        PnP("Standard Serial over Bluetooth link (COM5)", BluetoothId, "Microsoft"),
        PnP("Communications Port (COM1)", R"(ACPI\\PNP0501\\0)", "(Standard port types)"),
    };
    ASSERT_EQ(detector.GetAvailableComPortsEx(), 3);
    ASSERT_EQ(detector.XwComInfo.size(), 3);

    // A Bluetooth entry gets the type "Bluetooth" rather than its caption text, and its serial is
    // the id's last backslash segment.
    const TXwComInfo& bt = detector.XwComInfo[1];
    EXPECT_EQ(bt.sPort, u"COM5");
    EXPECT_EQ(bt.iPort, 5);
    EXPECT_EQ(bt.PortType, u"Bluetooth");
    EXPECT_EQ(bt.Serial, u"7&1D80ECB2&0&000000000000_00000000");
    EXPECT_EQ(bt.Manufacturer, u"Microsoft");

    // PID_6015 maps to FT231X, and the serial again drops the final character of "DN01ABCDA".
    const TXwComInfo& ftdi = detector.XwComInfo[0];
    EXPECT_EQ(ftdi.VID, u"VID_0403");
    EXPECT_EQ(ftdi.PID, u"PID_6015");
    EXPECT_EQ(ftdi.Serial, u"DN01ABCD");
    EXPECT_EQ(ftdi.Chip, u"FT231X");

    // The ACPI id has no VID, and its serial is the middle segment "PNP0501", not the trailing
    // "0".
    const TXwComInfo& builtIn = detector.XwComInfo[2];
    EXPECT_EQ(builtIn.PortType, u"Communications Port");
    EXPECT_TRUE(builtIn.VID.isEmpty());
    EXPECT_EQ(builtIn.Serial, u"PNP0501");
    // The count is 1 although the only FTDI entry is an FT231X, not an FT232R.
    EXPECT_EQ(detector.Ft232Rcount, 1);

    // A later, shorter listing leaves nothing of the earlier records in its slots.
    wmi.Answers[AllPortsQuery()] = {PnP("USB-SERIAL CH340 (COM7)", Ch340Id, "wch.cn")};
    // A shorter listing shrinks XwComInfo to its own size, and the one slot left holds no chip
    // carried over from the earlier FTDI entry.
    ASSERT_EQ(detector.GetAvailableComPortsEx(), 1);
    ASSERT_EQ(detector.XwComInfo.size(), 1);
    EXPECT_TRUE(detector.XwComInfo[0].Chip.isEmpty());
}

TEST_F(WmiLookUps, NoPortLeavesTheListAlone)
{
    // An empty answer returns 0 and keeps the previous list untouched.
    detector.XwComInfo = {TXwComInfo{QStringLiteral("COM9"), 9}};
    EXPECT_EQ(detector.GetAvailableComPortsEx(), 0);
    ASSERT_EQ(detector.XwComInfo.size(), 1);
    EXPECT_EQ(detector.XwComInfo[0].sPort, u"COM9");

    // An answer whose caption has no port in parentheses also returns 0, but it raises an error
    // box as well.
    wmi.Answers[AllPortsQuery()] = {PnP("Caption without a port", "", "")};
    EXPECT_EQ(detector.GetAvailableComPortsEx(), 0);
    EXPECT_EQ(boxes.Texts, QStringList{"#error in: GetAvailableComPortsEx()"});
}

TEST_F(WmiLookUps, StickWithTwoPartitionsGivesTheFirstPartitionsVolume)
{
    wmi.Answers[AllDisksQuery] = {Drive};
    // Two partitions are offered, yet only partition #0 is followed.
    wmi.Answers[PartitionsQuery(DriveId)] = {Partition(0), Partition(1)};
    wmi.Answers[LogicalDisksQuery("Disk #1, Partition #0")] = {
        LogicalDisk("E:", {R"(FileSystem = "FAT32")", R"(FreeSpace = "1000")", R"(Size = "8000000000")",
                           R"(VolumeName = "STICK")", R"(VolumeSerialNumber = "ABCD1234")"})};
    wmi.Answers[LogicalDisksQuery("Disk #1, Partition #1")] = {LogicalDisk("F:", {})};

    ASSERT_EQ(detector.GetAvailableVolumens(), 1);
    // Partition #1's logical disk is never asked for, not merely ignored.
    EXPECT_FALSE(wmi.Asked.contains(LogicalDisksQuery("Disk #1, Partition #1")));
    ASSERT_EQ(detector.XwAllVolInfo.size(), 1);
    const TXwVolInfo& volume = detector.XwAllVolInfo[0];
    EXPECT_EQ(volume.DeviceID, u"E:");
    EXPECT_EQ(volume.FileSystem, u"FAT32");
    EXPECT_EQ(volume.FreeSpace, 1000);
    // 8000000000 exceeds 2147483647, so Size must be kept as a 64-bit value.
    EXPECT_EQ(volume.Size, 8000000000LL);
    EXPECT_EQ(volume.VolName, u"STICK");
    EXPECT_EQ(volume.VolSerial, u"ABCD1234");
    // FulName comes from the drive's Caption, and PNPDeviceID is only the serial segment of the
    // drive's id.
    EXPECT_EQ(volume.FulName, u"SanDisk Cruzer Blade USB Device");
    EXPECT_EQ(volume.PNPDeviceID, StickSerial);
    EXPECT_TRUE(boxes.Texts.isEmpty());
}

TEST_F(WmiLookUps, FreeSpaceMissingOrNotANumber)
{
    wmi.Answers[AllDisksQuery] = {Drive};
    wmi.Answers[PartitionsQuery(DriveId)] = {Partition(0)};
    struct {
        QStringList lines;
        qint64 freeSpace, size;
    } cases[] = {
        {{R"(FreeSpace = "lots")", R"(Size = "")"}, -1, -1},
        {{R"(Size = "42")"}, 0, 42},
    };
    // The same detector runs both cases, with the logical-disk answer replaced each time: a value
    // that is not a number, or an empty one, reads as -1, and a missing FreeSpace reads as 0.
    for (const auto& c : cases) {
        wmi.Answers[LogicalDisksQuery("Disk #1, Partition #0")] = {LogicalDisk("E:", c.lines)};
        ASSERT_EQ(detector.GetAvailableVolumens(), 1);
        EXPECT_EQ(detector.XwAllVolInfo[0].FreeSpace, c.freeSpace);
        EXPECT_EQ(detector.XwAllVolInfo[0].Size, c.size);
    }
}

TEST_F(WmiLookUps, NewStickIsDescribedUnderItsDeviceName)
{
    UsbArrives(StickSerial);
    // This drive answer has no PNPDeviceID line, so the expected PNPDeviceID can only come from
    // the name given to UsbArrives.
    wmi.Answers[VolumeQuery(StickSerial)] = {
        Object("Win32_DiskDrive", {R"(Caption = "SanDisk Cruzer Blade USB Device")",
                                   R"(DeviceID = "\\\\.\\PHYSICALDRIVE1")"})};
    wmi.Answers[PartitionsQuery(DriveId)] = {Partition(0)};
    wmi.Answers[LogicalDisksQuery("Disk #1, Partition #0")] = {LogicalDisk("E:", {R"(FileSystem = "exFAT")"})};
    Notify(DBT_DEVTYP_VOLUME, {}, 1u << 4);
    // The volume result arrives through OnNewVolInfo, so the test waits for the event counter and
    // does not read volInfo at once.
    ASSERT_TRUE(WaitUntil([&] { return volEvents == 1; }));
    ASSERT_EQ(volInfo.size(), 1);
    EXPECT_EQ(volInfo[0].DeviceID, u"E:");
    EXPECT_EQ(volInfo[0].FileSystem, u"exFAT");
    EXPECT_EQ(volInfo[0].PNPDeviceID, StickSerial);
    EXPECT_EQ(volInfo[0].FulName, u"SanDisk Cruzer Blade USB Device");
}

TEST_F(WmiLookUps, DiskWithoutLogicalDiskRaisesCountZero)
{
    UsbArrives(StickSerial);
    wmi.Answers[VolumeQuery(StickSerial)] = {
        Object("Win32_DiskDrive", {R"(Caption = "Card Reader")", R"(DeviceID = "\\\\.\\PHYSICALDRIVE1")"})};
    // With no partitions answer, the event still fires, but with an empty list.
    Notify(DBT_DEVTYP_VOLUME, {}, 1u << 4);
    ASSERT_TRUE(WaitUntil([&] { return volEvents == 1; }));
    EXPECT_TRUE(volInfo.isEmpty());

    // No disk at all: no event.
    wmi.Answers.clear();
    // With no answers at all, not even a drive, no event is raised, so after flushing the count
    // stays at 1.
    Notify(DBT_DEVTYP_VOLUME, {}, 1u << 4);
    FlushPosted();
    EXPECT_EQ(volEvents, 1);
}

TEST_F(WmiLookUps, NoRemovableDiskLeavesTheVolumesAlone)
{
    // No removable drive returns 0 and keeps the earlier volume list.
    detector.XwAllVolInfo = {TXwVolInfo{QStringLiteral("G:")}};
    EXPECT_EQ(detector.GetAvailableVolumens(), 0);
    ASSERT_EQ(detector.XwAllVolInfo.size(), 1);
    EXPECT_EQ(detector.XwAllVolInfo[0].DeviceID, u"G:");
}

TEST_F(WmiLookUps, UsbAspIsFoundWhateverTheLetterCaseOfTheMakersSerial)
{
    // The vendor and product ids are written escaped, as in object text; each case appends only
    // the serial.
    const QString usbasp = QStringLiteral("USB\\\\VID_16C0&PID_05DC\\\\");
    struct {
        QString serial;
        QStringList expected;
    } cases[] = {
        {MakerProgrammerSerial.toUpper(), {"Orvik-USBASP"}},
        {MakerProgrammerSerial, {"Orvik-USBASP"}},
        {"0001", {"USBasp clone"}},
    };
    const QString query = QStringLiteral("SELECT *  FROM Win32_PnPEntity WHERE Caption Like \"%USBASP%\"");
    // The maker's serial is found whether it is upper-cased or left as given; any other serial is
    // reported under the clone name.
    for (const auto& c : cases) {
        usbNames.clear();
        wmi.Answers[query] = {PnP("USBasp", usbasp + c.serial, "www.fischl.de")};
        detector.CheckUSBasp();
        EXPECT_EQ(usbNames, c.expected) << c.serial.toStdString();
    }
    usbNames.clear();
    wmi.Answers.clear();
    // With no answer, no name is reported and no box is raised.
    detector.CheckUSBasp();
    EXPECT_TRUE(usbNames.isEmpty());
    EXPECT_TRUE(boxes.Texts.isEmpty());
}

} // namespace
