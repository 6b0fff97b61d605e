// The serial-port map read from a folder laid out as /sys/class/tty.
#include "SerialComm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TTerminal {
    const char* Name;
    bool HasDevice; // a "device" link, as a terminal with hardware behind it has
    const char* Type; // the serial core's "type" attribute; nullptr: none
};

TEST(SerialCommMap, ListsTerminalsWithADeviceAndAChip)
{
    const TTerminal terminals[] = {
        {"ttyS0", true, "4"}, // a 16550A that answered
        {"ttyS1", true, "0"}, // an address where no chip answered
        {"ttyUSB0", true, nullptr}, // USB adapters have no serial-core type
        {"ttyACM0", true, nullptr},
        {"tty5", false, nullptr}, // a virtual console
        {"console", false, nullptr},
        {"ptmx", false, nullptr},
        {"rfcomm0", false, nullptr}, // Bluetooth, null-modem and gadget ports are virtual yet ports
        {"tnt0", false, nullptr},
        {"ttyGS0", false, nullptr},
        {"serial!port1", true, nullptr}, // "/" in a device name
    };
    QTemporaryDir sys;
    const QDir devices(sys.filePath(QStringLiteral("devices")));
    const QDir ttyClass(sys.filePath(QStringLiteral("class/tty")));
    ASSERT_TRUE(QDir().mkpath(devices.path()) && QDir().mkpath(ttyClass.path()));
    for (const TTerminal& t : terminals) {
        const QString name = QLatin1String(t.Name);
        const QString folder = devices.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        if (t.HasDevice) {
            ASSERT_TRUE(QDir().mkpath(devices.filePath(name + QStringLiteral("-hw"))));
            ASSERT_TRUE(QFile::link(devices.filePath(name + QStringLiteral("-hw")), folder + QStringLiteral("/device")));
        }
        if (t.Type) {
            QFile type(folder + QStringLiteral("/type"));
            ASSERT_TRUE(type.open(QIODevice::WriteOnly));
            type.write(QByteArray(t.Type) + '\n');
        }
        ASSERT_TRUE(QFile::link(folder, ttyClass.filePath(name)));
    }

    QStringList listed;
    for (const TSerialCommEntry& entry : SerialCommMapOf(ttyClass.path()))
        listed.append(entry.DeviceName + u' ' + entry.PortName);
    EXPECT_EQ(listed, (QStringList{"rfcomm0 /dev/rfcomm0", "serial!port1 /dev/serial/port1", "tnt0 /dev/tnt0",
                                   "ttyACM0 /dev/ttyACM0", "ttyGS0 /dev/ttyGS0", "ttyS0 /dev/ttyS0",
                                   "ttyUSB0 /dev/ttyUSB0"}));
    EXPECT_TRUE(SerialCommMapOf(sys.filePath(QStringLiteral("missing"))).isEmpty());
}

} // namespace
