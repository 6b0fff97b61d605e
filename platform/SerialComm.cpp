#include "SerialComm.h"

#include <QSerialPortInfo>

QList<TSerialCommEntry> ReadSerialCommMap()
{
    QList<TSerialCommEntry> entries;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        entries.append({info.portName(), info.systemLocation()});
    return entries;
}
