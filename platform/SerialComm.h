#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One value of the system's serial-port map: the driver's device name and the port
// name a program opens (on Linux a device path such as /dev/ttyUSB0).
struct TSerialCommEntry {
    QString DeviceName;
    QString PortName;
};

// The serial ports the system knows now, read-only.
QList<TSerialCommEntry> ReadSerialCommMap();

// The serial ports a folder laid out as /sys/class/tty names, by name: terminals with a
// device behind them whose chip answered, and the Bluetooth, null-modem and gadget ports;
// no virtual consoles or pseudo-terminals.
QList<TSerialCommEntry> SerialCommMapOf(const QString& ttyClassFolder);

// True when the system lists the port or its path names a character device (links
// followed): a /dev/serial/by-id link or a pseudo-terminal is present though unlisted.
bool SerialPortPresent(const QString& PortName, const QStringList& Listed);

// Test hook for machines whose serial ports a test cannot choose: when set, it answers
// in place of the system. Set it before the ports are listed and clear it after.
std::function<QList<TSerialCommEntry>()>& SerialCommMapHook();
