#include "SerialComm.h"

#include <QFile>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::function<QList<TSerialCommEntry>()>& SerialCommMapHook()
{
    static std::function<QList<TSerialCommEntry>()> hook;
    return hook;
}

QList<TSerialCommEntry> ReadSerialCommMap()
{
    if (SerialCommMapHook())
        return SerialCommMapHook()();
    return SerialCommMapOf(QStringLiteral("/sys/class/tty"));
}

namespace {

// Terminals with no device of their own that are serial ports all the same: Bluetooth,
// null-modem pairs and the USB gadget's port.
bool IsVirtualSerialPort(const QString& name)
{
    return name.startsWith(u"rfcomm") || name.startsWith(u"tnt") || name.startsWith(u"ttyGS");
}

// A serial-core port reports type 0 when no chip answered at its address.
bool HasNoChip(const QString& portFolder)
{
    QFile type(portFolder + QLatin1String("/type"));
    return type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "0";
}

} // namespace

// Names and links only: reading each terminal's records through udev costs tens of
// milliseconds, and the map needs no more than the name.
QList<TSerialCommEntry> SerialCommMapOf(const QString& ttyClassFolder)
{
    QList<TSerialCommEntry> entries;
    DIR* folder = ::opendir(QFile::encodeName(ttyClassFolder).constData());
    if (!folder)
        return entries;
    while (const dirent* entry = ::readdir(folder)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name.startsWith(u'.'))
            continue;
        const QByteArray deviceLink = QByteArray(entry->d_name) + "/device";
        const bool hasDevice = ::faccessat(::dirfd(folder), deviceLink.constData(), F_OK, 0) == 0;
        if (hasDevice ? HasNoChip(ttyClassFolder + u'/' + name) : !IsVirtualSerialPort(name))
            continue;
        // sysfs writes "/" in a device name as "!".
        entries.append({name, QStringLiteral("/dev/") + QString(name).replace(u'!', u'/')});
    }
    ::closedir(folder);
    std::sort(entries.begin(), entries.end(),
              [](const TSerialCommEntry& a, const TSerialCommEntry& b) { return a.DeviceName < b.DeviceName; });
    return entries;
}

bool SerialPortPresent(const QString& PortName, const QStringList& Listed)
{
    if (PortName.isEmpty())
        return false;
    if (Listed.contains(PortName))
        return true;
    struct stat info {};
    return ::stat(QFile::encodeName(PortName).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}
