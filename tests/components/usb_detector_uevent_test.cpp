/*
 * Feeds Linux kernel device events (uevents) into TDeviceNotifier and checks which window-style
 * notifications come out. TNotificationLog registers a message window both as a top-level window
 * and for the USB interface class, and writes each message it gets as a short line. Kernel builds
 * a TUevent from plain strings and hands it to HandleUevent, which runs synchronously. The
 * notifier is a singleton that remembers devices by their devpath between calls, so tests send
 * each add with its matching remove. SnapshotChanges and the choice of event source are tested
 * directly.
 */
#include "DeviceNotifications.h"
#include "wmi_answers_fixture.h"
#include "xw_usb_detector.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <bit>

namespace {

// The class GUID text that ends each expected USB interface name.
const QString UsbGuid = QStringLiteral("{a5dcbf10-6530-11d2-901f-00c04fb951ed}");

// A window that takes every kind of notification and writes each one down.
class TNotificationLog {
public:
    TNotificationLog()
    {
        window.WndProc = [this](TMessage& m) {
            // Every message carries a TDevBroadcast in Obj. wParam tells arrival from removal, and
            // a volume is shown by the letter of its lowest mask bit.
            const auto record = std::static_pointer_cast<TDevBroadcast>(m.Obj);
            const QString event = m.WParam == DBT_DEVICEARRIVAL ? QStringLiteral("add") : QStringLiteral("remove");
            if (record->DeviceType == DBT_DEVTYP_VOLUME)
                seen.append(event + QStringLiteral(" volume ") + QChar(u'A' + std::countr_zero(record->UnitMask)));
            else
                seen.append(event + (record->DeviceType == DBT_DEVTYP_PORT ? QStringLiteral(" port ")
                                                                           : QStringLiteral(" usb "))
                            + record->Name);
        };
        // Adding the window as top-level lets it receive port and volume broadcasts; the
        // registration below adds USB interface notices.
        AddTopLevelWindow(window.Handle());
        DEV_BROADCAST_DEVICEINTERFACE filter;
        filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
        EXPECT_NE(RegisterDeviceNotification(window.Handle(), filter, DEVICE_NOTIFY_WINDOW_HANDLE), 0u);
    }

    TMessageWindow window;
    QStringList seen;
};

// The serial is read as UTF-8 so that non-ASCII serials such as "Ä1" survive; the other fields are
// plain ASCII.
void Kernel(const char* action, const char* subsystem, const char* devtype, const char* devpath,
            const char* devnode = "", const char* product = "", const char* serial = "")
{
    TDeviceNotifier::Instance().HandleUevent({QString::fromLatin1(action), QString::fromLatin1(subsystem),
                                              QString::fromLatin1(devtype), QString::fromLatin1(devpath),
                                              QString::fromLatin1(devnode), QString::fromLatin1(product),
                                              QString::fromUtf8(serial)});
}

TEST(KernelEvents, UsbDeviceKeepsItsInterfaceNameUntilItLeaves)
{
    TNotificationLog log;
    TXwUsbDetector detector(nullptr);
    QStringList detected;
    detector.OnUsbDetect = [&](TObject*, const QString& name, const QString& vid, const QString& pid, int inout) {
        detected.append(QStringLiteral("%1 %2 %3 %4").arg(name, vid, pid).arg(inout));
    };

    // The product value is hex vendor/product/version: 403 and 6001 become VID_0403 and PID_6001,
    // padded to four digits and upper-cased.
    Kernel("add", "usb", "usb_device", "/devices/pci0000:00/usb1/1-1", "/dev/bus/usb/001/002", "403/6001/600",
           "A50285BI");
    // The serial number is gone from sysfs when the removal comes.
    Kernel("remove", "usb", "usb_device", "/devices/pci0000:00/usb1/1-1", "/dev/bus/usb/001/002", "403/6001/600");
    const QString name = "\\\\?\\USB#VID_0403&PID_6001#A50285BI#" + UsbGuid;
    EXPECT_EQ(log.seen, QStringList({"add usb " + name, "remove usb " + name}));
    EXPECT_EQ(detected, QStringList({"A50285BI VID_0403 PID_6001 1", "A50285BI VID_0403 PID_6001 0"}));
}

TEST(KernelEvents, UnusableSerialGivesWayToTheBusPosition)
{
    TNotificationLog log;
    struct {
        const char* serial;
        const char* devpath;
        QString instance;
    } cases[] = {
        {"", "/devices/usb1/1-2", "1-2"},
        {"AB#12", "/devices/usb1/1-3", "1-3"},
        {"A B", "/devices/usb1/1-4", "1-4"},
        {"Ä1", "/devices/usb1/1-5", "1-5"},
        {"x\"y", "/devices/usb1/1-6", "1-6"},
        {"0001", "/devices/usb1/1-7.1", "0001"},
    };
    for (const auto& c : cases) {
        log.seen.clear();
        Kernel("add", "usb", "usb_device", c.devpath, "", "16c0/5dc/102", c.serial);
        Kernel("remove", "usb", "usb_device", c.devpath, "", "16c0/5dc/102");
        const QString name = "\\\\?\\USB#VID_16C0&PID_05DC#" + c.instance + u'#' + UsbGuid;
        EXPECT_EQ(log.seen, QStringList({"add usb " + name, "remove usb " + name})) << c.serial;
    }
}

TEST(KernelEvents, OnlyRealPortsAndWholeUsbDevicesAreReported)
{
    TNotificationLog log;
    // Only this tty, which lies under a USB device and has a devnode, is reported, and the
    // matching remove below. The virtual tty, the tty without a devnode, the usb_interface, the
    // device whose product cannot be parsed, and the bind and change actions all stay silent.
    Kernel("add", "tty", "", "/devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0", "/dev/ttyUSB0");
    Kernel("add", "tty", "", "/devices/virtual/tty/tty5", "/dev/tty5");
    Kernel("add", "tty", "", "/devices/platform/serial8250/tty/ttyS9");
    Kernel("add", "usb", "usb_interface", "/devices/usb1/1-1/1-1:1.0", "", "403/6001/600");
    Kernel("add", "usb", "usb_device", "/devices/usb1/1-9", "", "not an id");
    Kernel("bind", "usb", "usb_device", "/devices/usb1/1-1", "", "403/6001/600", "X");
    Kernel("change", "tty", "", "/devices/pnp0/00:05/tty/ttyS0", "/dev/ttyS0");
    Kernel("remove", "tty", "", "/devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0", "/dev/ttyUSB0");
    EXPECT_EQ(log.seen, QStringList({"add port /dev/ttyUSB0", "remove port /dev/ttyUSB0"}));
}

TEST(KernelEvents, PartitionsGetTheLowestFreeLetterFromD)
{
    TNotificationLog log;
    // Letters are handed out from D, always the lowest free one: sdx1 gets D and sdx2 gets E.
    // After D is freed, sdy1 takes D again.
    Kernel("add", "block", "partition", "/devices/usb1/sdx/sdx1", "/dev/sdx1");
    Kernel("add", "block", "partition", "/devices/usb1/sdx/sdx2", "/dev/sdx2");
    Kernel("remove", "block", "partition", "/devices/usb1/sdx/sdx1", "/dev/sdx1");
    Kernel("add", "block", "partition", "/devices/usb1/sdy/sdy1", "/dev/sdy1");
    // A partition never seen arriving is reported with the lowest free letter, F here, since D and
    // E are taken. The whole disk and the loop partition below add nothing.
    Kernel("remove", "block", "partition", "/devices/usb1/sdz/sdz1", "/dev/sdz1"); // never seen arriving
    Kernel("remove", "block", "partition", "/devices/usb1/sdx/sdx2", "/dev/sdx2");
    Kernel("remove", "block", "partition", "/devices/usb1/sdy/sdy1", "/dev/sdy1");
    Kernel("add", "block", "disk", "/devices/usb1/sdw", "/dev/sdw");
    Kernel("add", "block", "partition", "/devices/virtual/block/loop0/loop0p1", "/dev/loop0p1");
    EXPECT_EQ(log.seen, QStringList({"add volume D", "add volume E", "remove volume D", "add volume D",
                                     "remove volume F", "remove volume E", "remove volume D"}));
}

TEST(KernelEvents, RegistrationNeedsADeviceInterfaceFilterAndHonoursItsClass)
{
    TMessageWindow window;
    int heard = 0;
    window.WndProc = [&](TMessage&) { ++heard; };
    DEV_BROADCAST_DEVICEINTERFACE filter;
    filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
    // A filter smaller than 32 bytes is refused, and so is a port-type filter; a device-interface
    // filter of any class is accepted.
    filter.dbcc_size = 16;
    EXPECT_EQ(RegisterDeviceNotification(window.Handle(), filter, DEVICE_NOTIFY_WINDOW_HANDLE), 0u);
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = DBT_DEVTYP_PORT;
    EXPECT_EQ(RegisterDeviceNotification(window.Handle(), filter, DEVICE_NOTIFY_WINDOW_HANDLE), 0u);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = QUuid::createUuid();
    EXPECT_NE(RegisterDeviceNotification(window.Handle(), filter, DEVICE_NOTIFY_WINDOW_HANDLE), 0u);

    Kernel("add", "usb", "usb_device", "/devices/usb1/1-8", "", "1a86/7523/254", "S1");
    Kernel("add", "tty", "", "/devices/pnp0/00:05/tty/ttyS3", "/dev/ttyS3");
    // The window asked for another class and was never added as top-level, so neither the USB
    // device nor the serial port reaches it.
    EXPECT_EQ(heard, 0) << "another class, and no broadcasts asked for";
    // Removes the device added above, so the singleton does not keep 1-8 for later tests.
    Kernel("remove", "usb", "usb_device", "/devices/usb1/1-8", "", "1a86/7523/254");
}

TEST(KernelEvents, RescanReportsWhatCameAndWentInDeviceOrder)
{
    const auto device = [](const char* subsystem, const char* devtype, const char* devpath) {
        return TUevent{QStringLiteral("add"), QString::fromLatin1(subsystem), QString::fromLatin1(devtype),
                       QString::fromLatin1(devpath), {}, QStringLiteral("403/6001/600"), QStringLiteral("S")};
    };
    const TUevent oldUsb = device("usb", "usb_device", "/u/1-1");
    const TUevent oldPort = device("tty", "", "/u/1-1/ttyUSB0");
    const TUevent kept = device("tty", "", "/p/ttyS0");
    const TUevent newUsb = device("usb", "usb_device", "/u/1-2");
    const TUevent newPart = device("block", "partition", "/u/1-2/sdb1");

    // Removals come first, in reverse device order so a child goes before its parent, and they
    // carry no serial. Additions follow in list order. Devices present in both lists are left out,
    // so equal lists give no changes.
    const QList<TUevent> changes = SnapshotChanges({oldUsb, kept, oldPort}, {newUsb, kept, newPart});
    QStringList seen;
    for (const TUevent& e : changes)
        seen.append(e.Action + u' ' + e.DevPath + (e.Serial.isEmpty() ? QString() : u' ' + e.Serial));
    EXPECT_EQ(seen, QStringList({"remove /u/1-1/ttyUSB0", "remove /u/1-1", "add /u/1-2 S", "add /u/1-2/sdb1 S"}));
    EXPECT_TRUE(SnapshotChanges({kept}, {kept}).isEmpty());
}

// Without the udev daemon nothing comes on udev's source; the kernel's own events do.
TEST(KernelEvents, MonitorTakesUdevsEventsOnlyWhileItsDaemonRuns)
{
    for (const bool runs : {true, false}) {
        // The check is replaced so both answers can be tried; an empty function restores the real
        // check.
        SetUdevDaemonCheck([runs] { return runs; });
        EXPECT_STREQ(DeviceEventSource(), runs ? "udev" : "kernel");
    }
    SetUdevDaemonCheck({});
    // The real check only gives "kernel" where no udev control socket exists, so the test skips
    // elsewhere.
    if (QFileInfo::exists(QStringLiteral("/run/udev/control")))
        GTEST_SKIP() << "a udev daemon runs here";
    EXPECT_STREQ(DeviceEventSource(), "kernel");
}

} // namespace
