/*
 * Tests how TXwUsbDetector reacts to device notifications sent through the TDeviceNotifier
 * singleton, plus two of its static text helpers. The fixture connects the detector's three
 * callbacks so that each call adds one line to events, while boxes collects the message-box texts
 * and wmi lists each query the detector asks for in Asked. Each notification is built as a
 * TDevBroadcast and passed to Broadcast, which reaches the detector synchronously. Port and volume
 * look-ups are only posted, so tests call FlushPosted before they check wmi.Asked.
 */
#include "TestWait.h"
#include "wmi_answers_fixture.h"
#include "xw_usb_detector.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// The class GUID in braces, which ends every USB interface name built below.
const QString UsbGuid = GUID_DEVINTERFACE_USB_DEVICE.toString(QUuid::WithBraces);

QString InterfaceName(const QString& ids, const QString& serial)
{
    // Builds a name such as \\?\USB#VID_1A86&PID_7523#<serial>#{guid}: the detector splits it at
    // '#' into ids and serial.
    return QStringLiteral("\\\\?\\USB#%1#%2#%3").arg(ids, serial, UsbGuid);
}

QString PortQuery(const QString& port, const QString& name)
{
    // Both queries must match the detector's text exactly, including the double space before "or".
    // QString::arg fills only %1 and %2, so the other % signs stay as WQL wildcards.
    return QStringLiteral("SELECT Caption,Description,DeviceID,Manufacturer FROM Win32_PnPEntity WHERE Caption Like "
                          "\"%(%1%\"  or PNPDeviceID Like \"%%2%\"")
        .arg(port, name);
}

QString VolumeQuery(const QString& name)
{
    return QStringLiteral("select Caption,DeviceID  from Win32_diskdrive where (MediaType Like \"Removable Media%\" "
                          "or MediaType Like \"External hard disk%\") and PNPDeviceID Like \"%%1%\"")
        .arg(name);
}

class UsbDetector : public ::testing::Test {
protected:
    UsbDetector()
    {
        // Only this callback checks the sender, so only OnComDetect is verified to pass the
        // detector itself.
        detector.OnComDetect = [this](TObject* sender, const QString& port, int inout) {
            EXPECT_EQ(sender, &detector);
            // Event lines read "com <port> <inout>", where inout is 1 on arrival and 0 on removal,
            // as the tests expect.
            events.append(QStringLiteral("com %1 %2").arg(port).arg(inout));
        };
        detector.OnVolumeDetect = [this](TObject*, const QString& volume, int inout) {
            events.append(QStringLiteral("vol %1 %2").arg(volume).arg(inout));
        };
        detector.OnUsbDetect = [this](TObject*, const QString& name, const QString& vid, const QString& pid,
                                      int inout) {
            events.append(QStringLiteral("usb %1|%2|%3 %4").arg(name, vid, pid).arg(inout));
        };
    }

    static void Notify(unsigned event, const TDevBroadcast& record)
    {
        // Broadcast goes to every detector that is alive at that moment, so each test's fixture
        // detector hears it synchronously.
        TDeviceNotifier::Instance().Broadcast(event, record);
    }
    // The record fields are device type, name, unit mask and class GUID; each helper fills only
    // the fields its device type uses.
    static void Port(unsigned event, const QString& name) { Notify(event, {DBT_DEVTYP_PORT, name, 0, {}}); }
    static void Volume(unsigned event, quint32 mask) { Notify(event, {DBT_DEVTYP_VOLUME, {}, mask, {}}); }
    static void Interface(unsigned event, const QString& name)
    {
        Notify(event, {DBT_DEVTYP_DEVICEINTERFACE, name, 0, GUID_DEVINTERFACE_USB_DEVICE});
    }
    static void Usb(unsigned event, const QString& serial)
    {
        // A fixed VID/PID pair, so tests that only care about the serial can pass just that.
        Interface(event, InterfaceName(QStringLiteral("VID_1A86&PID_7523"), serial));
    }

    TBoxRecorder boxes;
    TRecordedWmi wmi;
    // nullptr as the detector's owner: the fixture owns it, and it is destroyed before wmi and
    // boxes because members are destroyed in reverse order.
    TXwUsbDetector detector{nullptr};
    QStringList events;
};

TEST_F(UsbDetector, PortArrivalAndRemovalAreReportedWithTheirName)
{
    // A port's name is kept in ComPort on removal as well as on arrival. The 0x8001 event raises
    // nothing, and the name is cut at its first NUL, so "COM9\0junk" is reported as COM9.
    EXPECT_EQ(detector.Version(), u"1.7");
    Port(DBT_DEVICEARRIVAL, QStringLiteral("COM3"));
    EXPECT_EQ(detector.ComPort, "COM3");
    Port(DBT_DEVICEREMOVECOMPLETE, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(detector.ComPort, "/dev/ttyUSB0");
    Port(0x8001 /* query remove */, QStringLiteral("COM4"));
    Port(DBT_DEVICEARRIVAL, QStringLiteral("COM9") + QChar(0) + QStringLiteral("junk"));
    EXPECT_EQ(events, QStringList({"com COM3 1", "com /dev/ttyUSB0 0", "com COM9 1"}));
}

TEST_F(UsbDetector, PortNotificationDropsItsEntryFromTheFtdiList)
{
    for (const char* port : {"COM3", "COM4", "COM5"})
        detector.Ft232RList.append(TFT232RLIST{QString::fromLatin1(port)});
    // The count is set by hand because the list was filled directly, not by the detector.
    detector.Ft232Rcount = 3;

    // Removing by swapping with the last entry: [COM3, COM4, COM5] loses COM3 and becomes [COM5,
    // COM4], with count 2.
    Port(DBT_DEVICEARRIVAL, QStringLiteral("COM3")); // the last entry takes the found slot
    ASSERT_EQ(detector.Ft232Rcount, 2);
    EXPECT_EQ(detector.Ft232RList[0].sPort, u"COM5");
    EXPECT_EQ(detector.Ft232RList[1].sPort, u"COM4");

    Port(DBT_DEVICEREMOVECOMPLETE, QStringLiteral("COM4"));
    // "com5" differs from "COM5" in letter case and removes nothing, so the list ends as [COM5]
    // with size and count both 1.
    Port(DBT_DEVICEREMOVECOMPLETE, QStringLiteral("com5")); // exact names only
    ASSERT_EQ(detector.Ft232Rcount, 1);
    EXPECT_EQ(detector.Ft232RList.size(), 1);
    EXPECT_EQ(detector.Ft232RList[0].sPort, u"COM5");
}

TEST_F(UsbDetector, PortLookUpIsPostedOnlyForArrivalsAfterAUsbDevice)
{
    Port(DBT_DEVICEARRIVAL, QStringLiteral("COM3"));
    // FlushPosted runs the posted look-ups; without it, Asked would stay empty even where a query
    // is due.
    FlushPosted();
    EXPECT_TRUE(wmi.Asked.isEmpty()) << "no device arrived: nothing to look up";

    // The serial arrives as the device's name; the later port look-up puts it into the PnPDeviceID
    // pattern.
    Usb(DBT_DEVICEARRIVAL, QStringLiteral("A50285BI"));
    Port(DBT_DEVICEREMOVECOMPLETE, QStringLiteral("COM3"));
    FlushPosted();
    EXPECT_TRUE(wmi.Asked.isEmpty()) << "a removal never looks anything up";

    Port(DBT_DEVICEARRIVAL, QStringLiteral("COM3"));
    EXPECT_TRUE(wmi.Asked.isEmpty()) << "the look-up waits for the message loop";
    FlushPosted();
    EXPECT_EQ(wmi.Asked, QStringList{PortQuery("COM3", "A50285BI")});
}

TEST_F(UsbDetector, VolumeIsNamedByTheLowestLetterOfItsMask)
{
    // The lowest set bit gives the letter: bit 25 gives Z, bits 4 and 5 give E, bit 0 gives A. A
    // zero mask and bit 26, which is past Z, raise nothing.
    Volume(DBT_DEVICEARRIVAL, 1u << 25);
    Volume(DBT_DEVICEARRIVAL, (1u << 4) | (1u << 5));
    Volume(DBT_DEVICEREMOVECOMPLETE, 1u);
    Volume(DBT_DEVICEARRIVAL, 0); // no letter: nothing to report
    Volume(DBT_DEVICEARRIVAL, 1u << 26);
    EXPECT_EQ(events, QStringList({"vol Z 1", "vol E 1", "vol A 0"}));
    // No USB device has arrived here, so no volume look-up is posted.
    FlushPosted();
    EXPECT_TRUE(wmi.Asked.isEmpty());
}

TEST_F(UsbDetector, VolumeLookUpTakesTheOldestNameOnArrivalAndRemoval)
{
    Usb(DBT_DEVICEARRIVAL, QStringLiteral("OLDEST"));
    Usb(DBT_DEVICEARRIVAL, QStringLiteral("NEWER"));
    Volume(DBT_DEVICEREMOVECOMPLETE, 1u << 4);
    Volume(DBT_DEVICEARRIVAL, 1u << 5);
    FlushPosted();
    // Both the removal and the arrival query with OLDEST, the first name still listed, and never
    // with NEWER.
    EXPECT_EQ(wmi.Asked, QStringList({VolumeQuery("OLDEST"), VolumeQuery("OLDEST")}));
}

TEST_F(UsbDetector, DeviceInterfacesAreNamedFromTheirSerialText)
{
    // A case-sensitive match: only the exact serial text gets its own name, while the upper-cased
    // serial falls back to the same name as an empty serial.
    const QString upperMaker = MakerProgrammerSerial.toUpper();
    struct {
        QString interfaceName;
        QString expected;
    } cases[] = {
        {InterfaceName("VID_16C0&PID_05DC", MakerProgrammerSerial), "usb Orvik-USBASP|VID_16C0|PID_05DC 1"},
        {InterfaceName("VID_16C0&PID_05DC", upperMaker), "usb USBasp clone|VID_16C0|PID_05DC 1"},
        {InterfaceName("VID_16C0&PID_05DC", ""), "usb USBasp clone|VID_16C0|PID_05DC 1"},
        {InterfaceName("VID_0403&PID_6001", "A50285BI"), "usb A50285BI|VID_0403|PID_6001 1"},
        {"prefix#VID_0403", "usb |VID_0403| 1"},
        {"\\\\?\\USB#VID_0403&PID_6001&MI_00#7&1#x" + QString(QChar(0)) + "tail", "usb 7&1|VID_0403|PID_6001 1"},
    };
    // The last two cases show that missing parts give empty fields, that the segment after an
    // extra &MI_00 id is still taken as the name, and that text after a NUL is ignored.
    for (const auto& c : cases) {
        events.clear();
        Interface(DBT_DEVICEARRIVAL, c.interfaceName);
        EXPECT_EQ(events, QStringList{c.expected}) << c.interfaceName.toStdString();
    }
    EXPECT_TRUE(boxes.Texts.isEmpty());
}

TEST_F(UsbDetector, InterfaceNameWithoutHashIsReportedAndStillRaised)
{
    Interface(DBT_DEVICEARRIVAL, QStringLiteral("VID_1234&PID_5678"));
    Interface(DBT_DEVICEREMOVECOMPLETE, QString());
    // Each name without a '#' shows the error text once, yet the event is still raised with
    // whatever could be parsed, all empty for an empty name.
    EXPECT_EQ(boxes.Texts, QStringList({"Debug error #1", "Debug error #1"}));
    EXPECT_EQ(events, QStringList({"usb |VID_1234|PID_5678 1", "usb || 0"}));
}

TEST_F(UsbDetector, RemovalDeletesOnlyTheFirstEqualArrivalName)
{
    Usb(DBT_DEVICEARRIVAL, QStringLiteral("SAME"));
    Usb(DBT_DEVICEARRIVAL, QStringLiteral("OTHER"));
    Usb(DBT_DEVICEARRIVAL, QStringLiteral("SAME"));
    // The removal ignores letter case and deletes only the first SAME. NEVER-ARRIVED matches
    // nothing, so OTHER and the later SAME remain.
    Usb(DBT_DEVICEREMOVECOMPLETE, QStringLiteral("same")); // letter case ignored
    Usb(DBT_DEVICEREMOVECOMPLETE, QStringLiteral("NEVER-ARRIVED"));
    Port(DBT_DEVICEARRIVAL, QStringLiteral("COM7"));
    // One port query is posted per remaining name.
    FlushPosted();
    // The look-up walks the names left, oldest first.
    EXPECT_EQ(wmi.Asked, QStringList({PortQuery("COM7", "OTHER"), PortQuery("COM7", "SAME")}));
}

TEST_F(UsbDetector, DestroyedDetectorHearsNothingMore)
{
    int heard = 0;
    {
        TXwUsbDetector gone(nullptr);
        gone.OnComDetect = [&](TObject*, const QString&, int) { ++heard; };
        // While gone exists it hears the broadcast. Its destructor must unregister it, or the
        // second broadcast would reach a destroyed object.
        Port(DBT_DEVICEARRIVAL, QStringLiteral("COM3"));
    }
    Port(DBT_DEVICEARRIVAL, QStringLiteral("COM3"));
    EXPECT_EQ(heard, 1);
}

TEST(UsbDetectorText, SplitStrKeepsEveryPiece)
{
    struct {
        QString source, delimiter;
        QStringList pieces;
    } cases[] = {
        {"a#b#", "#", {"a", "b", ""}},
        {"abc", "#", {"abc"}},
        {"", "#", {""}},
        {"#", "#", {"", ""}},
        {"FTDIBUS\\\\VID\\\\0000", "\\\\", {"FTDIBUS", "VID", "0000"}},
        {"ab" + QString(QChar(0)) + "c:d", ":", {"ab"}},
        {"ab" + QString(QChar(0)) + "cd", QString(QChar(0)), {"ab"}},
        {"abc", "", {"abc"}},
    };
    // pieces starts with stale content, so each case also proves that SplitStr replaces the list
    // instead of appending to it.
    for (const auto& c : cases) {
        QStringList pieces{"stale"};
        TXwUsbDetector::SplitStr(c.source, c.delimiter, pieces);
        EXPECT_EQ(pieces, c.pieces) << c.source.toStdString();
    }
}

TEST(UsbDetectorText, ComPortsOfTheMapAreNamedNumberedAndSorted)
{
    const QList<TSerialCommEntry> map = {
        {"\\Device\\VCP0", "COM7"},        {"\\Device\\Serial0", "COM1"}, {"\\Device\\BthModem0", "COM10"},
        {"\\Device\\ProlificSerial0", "COM2"}, {"\\Device\\cdcacm1", "COM123"}, {"\\Device\\Odd", "COMX"},
        {"\\Device\\Zero", "COM0"},          {"\\Device\\Nul", "COM4" + QString(QChar(0)) + "9"},
    };
    // true names ports by their device path. The COM name is padded to seven characters, an
    // unknown device keeps its path, COMX and COM0 are dropped, text after a NUL is cut, and
    // entries are sorted as text, so COM10 comes before COM2.
    const QList<TComPortEntry> named = TXwUsbDetector::ComPortsOfMap(map, true);
    QStringList texts;
    QList<int> numbers;
    for (const TComPortEntry& e : named) {
        texts.append(e.Text);
        numbers.append(e.Number);
    }
    EXPECT_EQ(texts, QStringList({"COM1   Serial com port", "COM10  Bluetooth com port", "COM123 \\Device\\cdcacm1",
                                  "COM2   Serial com port", "COM4   \\Device\\Nul", "COM7   Virtual com port"}));
    EXPECT_EQ(numbers, QList<int>({1, 10, 123, 2, 4, 7}));

    // false keeps the value as the text; ttyS0 still gets number 1.
    const QList<TComPortEntry> plain = TXwUsbDetector::ComPortsOfMap({{"ttyS0", "/dev/ttyS0"}, {"x", "COM7"}}, false);
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0].Text, u"/dev/ttyS0");
    EXPECT_EQ(plain[0].Number, 1) << "ttyS0 is the first port";
    EXPECT_EQ(plain[1].Text, u"COM7");
}

} // namespace
