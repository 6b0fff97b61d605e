#pragma once

#include "TMessageWindow.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <initializer_list>
#include <optional>

// Device-change message, events and device types with their Windows values.
constexpr unsigned WM_DEVICECHANGE = 0x0219;
constexpr unsigned DBT_DEVICEARRIVAL = 0x8000;
constexpr unsigned DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr unsigned DBT_DEVTYP_VOLUME = 2;
constexpr unsigned DBT_DEVTYP_PORT = 3;
constexpr unsigned DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr unsigned DEVICE_NOTIFY_WINDOW_HANDLE = 0;

inline const QUuid GUID_DEVINTERFACE_USB_DEVICE{QStringLiteral("{A5DCBF10-6530-11D2-901F-00C04FB951ED}")};

// What a WM_DEVICECHANGE message carries in its Obj: the port name (port), the
// drive-letter mask (volume: bit 0 = A) or the interface name and class (device interface).
struct TDevBroadcast {
    unsigned DeviceType = 0;
    QString Name;
    quint32 UnitMask = 0;
    QUuid ClassGuid;
};

// The filter a window registers for device-interface notifications.
struct DEV_BROADCAST_DEVICEINTERFACE {
    quint32 dbcc_size = 32;
    quint32 dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    quint32 dbcc_reserved = 0;
    QUuid dbcc_classguid;
    QString dbcc_name;
};

using HDEVNOTIFY = quintptr;

// Port and volume notifications go to every top-level window; a hidden window joins
// that broadcast here. The window leaves it by going away.
void AddTopLevelWindow(const TMessageTarget& window);

// Device-interface notifications of one class for one window; 0 when the filter is not
// a device-interface filter of 32 bytes. The registration ends with the window.
HDEVNOTIFY RegisterDeviceNotification(const TMessageTarget& window, const DEV_BROADCAST_DEVICEINTERFACE& filter,
                                      unsigned flags);

// One device event as the monitor or a rescan sees it. Attributes that the
// kernel does not put into the event (a USB serial number) are read from sysfs.
struct TUevent {
    QString Action; // "add" or "remove"
    QString Subsystem; // "tty", "block", "usb"
    QString DevType; // "usb_device", "partition", "disk"
    QString DevPath; // kernel path below /sys
    QString DevNode; // /dev/...
    QString Product; // usb: "vid/pid/bcd" in hex without leading zeros
    QString Serial; // usb: serial number, empty when the device has none
};

// Calls fn with each device of a subsystem that udev lists; fn must not keep the device.
void ForEachUdevDevice(struct udev* context, const char* subsystem, const std::function<void(struct udev_device*)>& fn);

// Whether the udev daemon runs; tests put their own answer in place (empty: libudev's).
void SetUdevDaemonCheck(std::function<bool()> check);

// The events the monitor listens to: udev's, once its rules have run (properties complete,
// permissions set), when its daemon runs; else the kernel's own.
const char* DeviceEventSource();

// Turns device events into the notification records, keeps what a removal needs
// (the interface name of a USB device, the drive letter of a volume) and sends
// WM_DEVICECHANGE to the windows that asked for it. Lives on the main thread.
class TDeviceNotifier : public QObject {
    Q_OBJECT
public:
    static TDeviceNotifier& Instance();

    void AddWindow(const TMessageTarget& window);
    HDEVNOTIFY AddInterfaceWindow(const TMessageTarget& window, const QUuid& classGuid);

    // Sends one notification to the windows that take its kind; tests inject through it.
    void Broadcast(unsigned event, const TDevBroadcast& record);
    // Runs one device event through the monitor's path; tests inject raw events here.
    void HandleUevent(const TUevent& uevent);

private:
    explicit TDeviceNotifier(QObject* parent);
    ~TDeviceNotifier() override;

    struct TListener {
        std::weak_ptr<TMessageChannel> Window;
        std::optional<QUuid> InterfaceClass; // none: port and volume broadcasts
    };

    void EnsureSource();
    void ReadMonitor();
    // What is present now of those subsystems, in their order.
    QList<TUevent> Snapshot(std::initializer_list<const char*> subsystems) const;
    void Rescan();
    void HandleUsbDevice(bool arrival, const TUevent& uevent);
    void HandleBlock(bool arrival, const TUevent& uevent);
    static std::optional<TUevent> ReadDevice(struct udev_device* device, const QString& action);

    QList<TListener> FListeners;
    HDEVNOTIFY FNextHandle = 1;
    QHash<QString, QString> FUsbNames; // devpath -> interface name
    QHash<QString, int> FDriveLetters; // devpath -> letter index (0 = A)
    QList<TUevent> FPresent; // what the last rescan saw, in arrival order
    bool FRescanned = false;
    struct udev* FUdev = nullptr;
    struct udev_monitor* FMonitor = nullptr;
    bool FSourceStarted = false;
};

// What a rescan reports between two looks (each in arrival order): removals last-first,
// then arrivals.
QList<TUevent> SnapshotChanges(const QList<TUevent>& before, const QList<TUevent>& now);

// The instance part of a USB device's names: its serial number when Windows would take
// it, else its bus position (the last part of its kernel path, such as 1-1.2).
QString UsbInstanceText(const QString& serial, const QString& devPath);

// A USB device's interface name in the Windows form: "\\?\USB#VID_xxxx&PID_yyyy#serial#{class}".
// The serial part is the device's serial number, or its bus position when it has none.
QString UsbInterfaceName(const TUevent& uevent);
