#pragma once

// Loopback UDP ports for tests and benchmarks. Header-only so the benchmarks can use
// it without the test library.

#include "TUDPBlockSocket.h"

#include <QString>

// A UDP port nobody on 127.0.0.1 uses right now.
inline quint16 UnusedUdpPort()
{
    TUDPBlockSocket probe;
    probe.Bind(QStringLiteral("127.0.0.1"), QStringLiteral("0"));
    return quint16(probe.GetLocalSinPort());
}

// The same as text, the way the UDP component takes its ports.
inline QString FreeUdpPort()
{
    return QString::number(UnusedUdpPort());
}

// True once nothing holds ip:port any more.
inline bool UdpPortFree(const QString& ip, const QString& port)
{
    TUDPBlockSocket probe;
    probe.Bind(ip, port);
    return probe.LastError() == 0;
}
