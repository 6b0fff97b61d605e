/*
 * Translates Linux device events into Windows-style WM_DEVICECHANGE notifications for serial
 * ports, partitions shown as drive-letter volumes, and USB device interfaces. A single
 * TDeviceNotifier starts its event source when the first window registers. The source is a udev
 * netlink monitor read through a socket notifier when one can be opened, otherwise a one-second
 * rescan that diffs snapshots of present devices. Both paths yield TUevent records that
 * HandleUevent dispatches by kind. The USB and block handlers keep per-devpath names and letters
 * so a removal is reported under the same identity as its arrival, and Broadcast delivers each
 * record to the registered windows whose filter matches.
 */
#include "DeviceNotifications.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <libudev.h>
#include <utility>

namespace {

// Period of the fallback rescan; a device that comes and goes between two looks is never reported.
constexpr int RescanIntervalMs = 1000;
constexpr int FirstRemovableLetter = 3; // D: A to C are never handed to removable volumes
// Letter indexes run 0 (A) to 25 (Z); HandleBlock searches 3 to 25, so at most 23 volumes hold
// letters at once.
constexpr int LetterCount = 26;

QString Text(const char* s)
{
    // libudev getters return null for a missing attribute, which becomes an empty string here.
    return s ? QString::fromUtf8(s) : QString();
}

// Windows drops serial numbers it cannot put into an instance id; so do we. "#" would
// split the interface name in the wrong place, quotes and backslashes the device ids.
bool UsableSerial(const QString& serial)
{
    // An empty serial counts as none, so the bus position is used instead.
    if (serial.isEmpty())
        return false;
    // Only printable ASCII from 0x21 to 0x7E passes, minus the four listed characters; "AB 12"
    // fails on its space.
    for (QChar c : serial)
        if (c.unicode() <= 0x20 || c.unicode() > 0x7E || c == u',' || c == u'#' || c == u'"' || c == u'\\')
            return false;
    return true;
}

bool IsUsbDevice(const TUevent& e)
{
    // Only whole devices pass; the interfaces of a USB device have another devtype.
    return e.Subsystem == u"usb" && e.DevType == u"usb_device";
}

// Partitions of loop and mapper devices are no media that came or went.
bool IsPartition(const TUevent& e)
{
    return e.Subsystem == u"block" && e.DevType == u"partition" && !e.DevPath.contains(u"/virtual/");
}

// Virtual terminals and pseudo-terminals are no serial ports.
bool IsSerialPort(const TUevent& e)
{
    return e.Subsystem == u"tty" && !e.DevNode.isEmpty() && !e.DevPath.contains(u"/virtual/");
}

std::function<bool()>& UdevDaemonCheck()
{
    // A function-local static exists before its first use whatever the static initialisation
    // order; empty means ask libudev.
    static std::function<bool()> check;
    return check;
}

bool UdevDaemonRuns()
{
    // A check set by a test wins over the real query.
    if (UdevDaemonCheck())
        return UdevDaemonCheck()();
    udev* context = udev_new();
    if (!context)
        return false;
    udev_queue* queue = udev_queue_new(context);
    // Context and queue are released on every path before the answer is returned.
    const bool runs = queue && udev_queue_get_udev_is_active(queue);
    if (queue)
        udev_queue_unref(queue);
    udev_unref(context);
    return runs;
}

} // namespace

void SetUdevDaemonCheck(std::function<bool()> check)
{
    UdevDaemonCheck() = std::move(check);
}

const char* DeviceEventSource()
{
    // These are libudev's netlink source names: "udev" delivers events after rule processing,
    // "kernel" raw ones.
    return UdevDaemonRuns() ? "udev" : "kernel";
}

QString UsbInstanceText(const QString& serial, const QString& devPath)
{
    // Serial "ABC123" with path ".../1-1.2" gives "ABC123"; serial "AB C" gives "1-1.2".
    return UsableSerial(serial) ? serial : devPath.section(u'/', -1);
}

QString UsbInterfaceName(const TUevent& uevent)
{
    // Product "1a/2b/100" gives vid 0x1A and pid 0x2B; the third part is not used.
    const QStringList ids = uevent.Product.split(u'/');
    bool vidOk = false, pidOk = false;
    const uint vid = ids.value(0).toUInt(&vidOk, 16);
    const uint pid = ids.value(1).toUInt(&pidOk, 16);
    // Without both ids no name is built, and the caller then drops the event.
    if (!vidOk || !pidOk)
        return {};
    const QString instance = UsbInstanceText(uevent.Serial, uevent.DevPath);
    // Vid 0x1A and pid 0x2B become "VID_001A&PID_002B". toUpper runs before the last arg, so the
    // serial and the braced GUID keep their case.
    return QStringLiteral("\\\\?\\USB#VID_%1&PID_%2#%3#%4")
        .arg(vid, 4, 16, QChar(u'0'))
        .arg(pid, 4, 16, QChar(u'0'))
        .toUpper()
        .arg(instance, GUID_DEVINTERFACE_USB_DEVICE.toString(QUuid::WithBraces));
}

void AddTopLevelWindow(const TMessageTarget& window)
{
    TDeviceNotifier::Instance().AddWindow(window);
}

HDEVNOTIFY RegisterDeviceNotification(const TMessageTarget& window, const DEV_BROADCAST_DEVICEINTERFACE& filter,
                                      unsigned flags)
{
    // Only window handles with a device-interface filter whose size field is 32 are accepted;
    // anything else returns 0 as the failure handle.
    if (!window || flags != DEVICE_NOTIFY_WINDOW_HANDLE || filter.dbcc_size != 32
        || filter.dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return 0;
    return TDeviceNotifier::Instance().AddInterfaceWindow(window, filter.dbcc_classguid);
}

TDeviceNotifier& TDeviceNotifier::Instance()
{
    // Owned by the application, so the socket notifier goes before the event loop does.
    static QPointer<TDeviceNotifier> instance;
    // QPointer turns null once the application deletes the notifier, so a later call builds a new
    // one rather than returning a deleted object.
    if (!instance)
        instance = new TDeviceNotifier(QCoreApplication::instance());
    return *instance;
}

TDeviceNotifier::TDeviceNotifier(QObject* parent) : QObject(parent)
{
}

TDeviceNotifier::~TDeviceNotifier()
{
    // The monitor is released before the context it was created from.
    if (FMonitor)
        udev_monitor_unref(FMonitor);
    if (FUdev)
        udev_unref(FUdev);
}

void TDeviceNotifier::AddWindow(const TMessageTarget& window)
{
    // The first listener of either kind starts the event source.
    EnsureSource();
    FListeners.append({window, std::nullopt});
}

HDEVNOTIFY TDeviceNotifier::AddInterfaceWindow(const TMessageTarget& window, const QUuid& classGuid)
{
    EnsureSource();
    FListeners.append({window, classGuid});
    // Handles count up from 1, so 0 stays free to mean failure; the handle is not stored with the
    // listener.
    return FNextHandle++;
}

void TDeviceNotifier::Broadcast(unsigned event, const TDevBroadcast& record)
{
    // Pruning expired weak pointers is how a destroyed window leaves the list.
    FListeners.removeIf([](const TListener& l) { return l.Window.expired(); });
    const bool isInterface = record.DeviceType == DBT_DEVTYP_DEVICEINTERFACE;
    // A handler may add or drop windows; walk a copy.
    const QList<TListener> listeners = FListeners;
    for (const TListener& listener : listeners) {
        // Interface records go only to listeners of the same class; port and volume records go
        // only to listeners without a class.
        if (isInterface ? listener.InterfaceClass != record.ClassGuid : listener.InterfaceClass.has_value())
            continue;
        if (TMessageTarget window = listener.Window.lock())
            SendMessage(window, WM_DEVICECHANGE, event, 0, std::make_shared<TDevBroadcast>(record));
    }
}

void TDeviceNotifier::HandleUevent(const TUevent& uevent)
{
    const bool arrival = uevent.Action == u"add";
    // Other udev actions such as "change" or "bind" are ignored.
    if (!arrival && uevent.Action != u"remove")
        return;
    const unsigned event = arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    if (IsSerialPort(uevent))
        Broadcast(event, {DBT_DEVTYP_PORT, uevent.DevNode, 0, {}});
    else if (IsUsbDevice(uevent))
        HandleUsbDevice(arrival, uevent);
    else if (IsPartition(uevent))
        HandleBlock(arrival, uevent);
}

void TDeviceNotifier::HandleUsbDevice(bool arrival, const TUevent& uevent)
{
    // The serial number is gone from sysfs by the time a removal comes: use the arrival's name.
    QString name = arrival ? QString() : FUsbNames.take(uevent.DevPath);
    // On arrival, or on a removal that was never seen arriving, the name is built from the event
    // itself.
    if (name.isEmpty())
        name = UsbInterfaceName(uevent);
    if (name.isEmpty())
        return;
    if (arrival)
        FUsbNames.insert(uevent.DevPath, name);
    Broadcast(arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
              {DBT_DEVTYP_DEVICEINTERFACE, name, 0, GUID_DEVINTERFACE_USB_DEVICE});
}

void TDeviceNotifier::HandleBlock(bool arrival, const TUevent& uevent)
{
    // A known path keeps its letter, so a removal reports the letter it arrived under.
    int letter = FDriveLetters.value(uevent.DevPath, -1);
    if (letter < 0) {
        const QList<int> taken = FDriveLetters.values();
        // Picks the lowest free letter from D upward; with D and E taken, the new partition gets F
        // (index 5).
        for (int i = FirstRemovableLetter; i < LetterCount && letter < 0; ++i)
            if (!taken.contains(i))
                letter = i;
        if (letter < 0)
            return; // every letter is in use: nothing to report it under
    }
    // A removal frees the letter for the next volume.
    if (arrival)
        FDriveLetters.insert(uevent.DevPath, letter);
    else
        FDriveLetters.remove(uevent.DevPath);
    Broadcast(arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
              {DBT_DEVTYP_VOLUME, {}, quint32(1) << letter, {}});
}

std::optional<TUevent> TDeviceNotifier::ReadDevice(udev_device* device, const QString& action)
{
    if (!device)
        return std::nullopt;
    TUevent e;
    e.Action = action;
    e.Subsystem = Text(udev_device_get_subsystem(device));
    e.DevType = Text(udev_device_get_devtype(device));
    e.DevPath = Text(udev_device_get_devpath(device));
    e.DevNode = Text(udev_device_get_devnode(device));
    if (IsUsbDevice(e)) {
        e.Product = Text(udev_device_get_property_value(device, "PRODUCT"));
        // The serial is read only on "add"; a removal uses the name stored at arrival.
        if (action == u"add")
            e.Serial = Text(udev_device_get_sysattr_value(device, "serial")).trimmed();
    }
    return e;
}

void TDeviceNotifier::EnsureSource()
{
    // Runs once; if udev_new fails no source exists and it is not retried.
    if (FSourceStarted)
        return;
    FSourceStarted = true;
    FUdev = udev_new();
    if (!FUdev)
        return;

    // libudev opens the monitor non-blocking. Listening before looking: nothing is missed.
    FMonitor = udev_monitor_new_from_netlink(FUdev, DeviceEventSource());
    if (FMonitor) {
        // The filters apply in the socket, so only ttys, partitions and whole USB devices wake the
        // notifier.
        udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "tty", nullptr);
        udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "block", "partition");
        udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "usb", "usb_device");
    }
    // A failure to enable receiving or to get a descriptor falls through to polling.
    if (FMonitor && udev_monitor_enable_receiving(FMonitor) >= 0 && udev_monitor_get_fd(FMonitor) >= 0) {
        // Parented to the notifier, so the socket notifier is destroyed along with it.
        auto* notifier = new QSocketNotifier(udev_monitor_get_fd(FMonitor), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &TDeviceNotifier::ReadMonitor);
        // Only a USB device present now needs its name for a later removal; ports and
        // volumes are known by their event.
        for (const TUevent& e : Snapshot({"usb"}))
            FUsbNames.insert(e.DevPath, UsbInterfaceName(e));
        return;
    }
    if (FMonitor) {
        udev_monitor_unref(FMonitor);
        FMonitor = nullptr;
    }
    Rescan(); // what is present now: names for later removals, and the fallback's base
    // Parented timer that rescans every RescanIntervalMs for the notifier's lifetime.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TDeviceNotifier::Rescan);
    timer->start(RescanIntervalMs);
}

void TDeviceNotifier::ReadMonitor()
{
    // Drains every queued event per activation; on the non-blocking socket, receive returns null
    // once it is empty, which ends the loop.
    while (udev_device* device = udev_monitor_receive_device(FMonitor)) {
        const std::optional<TUevent> e = ReadDevice(device, Text(udev_device_get_action(device)));
        // The device is released right after being copied, so the handlers see only Qt strings.
        udev_device_unref(device);
        if (e)
            HandleUevent(*e);
    }
}

QList<TUevent> TDeviceNotifier::Snapshot(std::initializer_list<const char*> subsystems) const
{
    QList<TUevent> devices;
    for (const char* subsystem : subsystems)
        ForEachUdevDevice(FUdev, subsystem, [&devices](udev_device* device) {
            // Present devices are read as "add", so a snapshot also reads the USB serial like an
            // arrival does.
            const std::optional<TUevent> e = ReadDevice(device, QStringLiteral("add"));
            // Subsystem enumeration also lists disks, USB interfaces and virtual terminals; the
            // same tests as the monitor path drop them.
            if (e && (IsSerialPort(*e) || IsUsbDevice(*e) || IsPartition(*e)))
                devices.append(*e);
        });
    return devices;
}

void ForEachUdevDevice(udev* context, const char* subsystem, const std::function<void(udev_device*)>& fn)
{
    udev_enumerate* enumerate = udev_enumerate_new(context);
    if (!enumerate)
        return;
    udev_enumerate_add_match_subsystem(enumerate, subsystem);
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
    {
        udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        // A device that vanished since the scan cannot be opened and is skipped.
        if (!device)
            continue;
        fn(device);
        // Each device is released right after fn returns, which is why fn must not keep it.
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
}

QList<TUevent> SnapshotChanges(const QList<TUevent>& before, const QList<TUevent>& now)
{
    // Devices are matched by devpath alone, so changed attributes under the same path are no
    // change.
    QSet<QString> nowPaths, beforePaths;
    for (const TUevent& e : now)
        nowPaths.insert(e.DevPath);
    for (const TUevent& e : before)
        beforePaths.insert(e.DevPath);
    QList<TUevent> changes;
    // Leaving goes the other way round: volumes and ports before their USB device.
    for (auto it = before.crbegin(); it != before.crend(); ++it) {
        if (nowPaths.contains(it->DevPath))
            continue;
        changes.append(*it);
        changes.last().Action = QStringLiteral("remove");
        // Cleared like a real removal, which carries no serial; HandleUsbDevice then uses the
        // stored name.
        changes.last().Serial.clear();
    }
    // Arrivals keep the order of now.
    for (const TUevent& e : now)
        if (!beforePaths.contains(e.DevPath))
            changes.append(e);
    return changes;
}

// Compares what is present now with the last look; the first look only sets the base.
void TDeviceNotifier::Rescan()
{
    // Listed in arrival order: a USB device before its port and its volumes.
    const QList<TUevent> now = Snapshot({"usb", "tty", "block"});
    // The first look only records names and the base; devices already present are not announced.
    if (!FRescanned) {
        FRescanned = true;
        for (const TUevent& e : now)
            if (IsUsbDevice(e))
                FUsbNames.insert(e.DevPath, UsbInterfaceName(e));
        FPresent = now;
        return;
    }
    // std::exchange stores now as the new base and hands the old list in as before.
    for (const TUevent& e : SnapshotChanges(std::exchange(FPresent, now), now))
        HandleUevent(e);
}
