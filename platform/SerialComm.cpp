#include "SerialComm.h"

#include <QSerialPortInfo>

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
