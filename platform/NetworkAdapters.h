#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// One network adapter as the adapter query describes it; address fields are dotted
// decimal, "0.0.0.0" where the adapter has none.
struct TAdapterInfo {
    QString Description;
    QString AdapterName;
    QByteArray Address; // hardware address bytes
    QString IpAddress = QStringLiteral("0.0.0.0");
    QString IpMask = QStringLiteral("0.0.0.0");
    QString Gateway = QStringLiteral("0.0.0.0");
    bool DhcpEnabled = false;
    QString DhcpServer;
};

// Result codes of the adapter query, with their Windows values.
enum : int {
    ERROR_SUCCESS = 0,
    ERROR_NOT_SUPPORTED = 50,
    ERROR_NO_DATA = 232,
};

struct TAdapterQuery {
    int Error = ERROR_SUCCESS;
    QList<TAdapterInfo> Adapters;
};

using TAdapterSource = std::function<TAdapterQuery()>;

// The computer's IPv4 adapters (the loopback one left out), gateways from the routing
// table, DHCP facts from the leases of systemd-networkd or NetworkManager where present.
TAdapterQuery SystemAdapters();

// The query the program uses: the system's, unless a test has put a source in its place.
TAdapterQuery QueryAdapters();
// An empty source restores the system's.
void SetAdapterSource(TAdapterSource source);
