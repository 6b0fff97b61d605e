#include "SerialComm.h"

#include <QFile>
#include <QSerialPortInfo>

#include <sys/stat.h>

std::function<QList<TSerialCommEntry>()>& SerialCommMapHook()
{
    static std::function<QList<TSerialCommEntry>()> hook;
    return hook;
}

QList<TSerialCommEntry> ReadSerialCommMap()
{
    if (SerialCommMapHook())
        return SerialCommMapHook()();
    QList<TSerialCommEntry> entries;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        entries.append({info.portName(), info.systemLocation()});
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
