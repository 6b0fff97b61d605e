/*
 * Describes every non-loopback interface from QNetworkInterface, gateways from /proc/net/route and
 * DHCP lease files. QueryAdapters answers through a replaceable source kept under a mutex, and
 * falls back to SystemAdapters when none is set.
 */
#include "NetworkAdapters.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QNetworkInterface>
#include <QTextStream>
#include <arpa/inet.h>

namespace {

constexpr unsigned kRouteGatewayFlag = 0x2; // RTF_GATEWAY

QString AddressFromRouteHex(const QString& hex)
{
    bool ok = false;
    in_addr address{};
    // The value is stored as read; on a little-endian machine "0101A8C0" yields 192.168.1.1.
    address.s_addr = hex.toUInt(&ok, 16); // the kernel prints the address in memory order
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    // Unparsable hex gives 0.0.0.0.
    return ok ? QString::fromLatin1(text) : QStringLiteral("0.0.0.0");
}

// Interface name -> its gateway, a default route's before any other.
QHash<QString, QString> GatewaysFromRoutes()
{
    QHash<QString, QString> gateways;
    QFile file(QStringLiteral("/proc/net/route"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return gateways;
    QTextStream routes(&file);
    routes.readLine(); // header
    QHash<QString, QString> others;
    while (!routes.atEnd()) {
        const QStringList fields = routes.readLine().split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        // The columns are interface, destination, gateway and flags; a route without the gateway
        // flag is skipped.
        if (fields.size() < 4 || (fields[3].toUInt(nullptr, 16) & kRouteGatewayFlag) == 0)
            continue;
        const QString iface = fields[0].trimmed();
        const QString gateway = AddressFromRouteHex(fields[2]);
        // Destination 0 is a default route; the first one per interface is kept.
        if (fields[1].toUInt(nullptr, 16) == 0 && !gateways.contains(iface))
            gateways.insert(iface, gateway);
        else if (!others.contains(iface))
            others.insert(iface, gateway);
    }
    // Other gateways only fill interfaces that have no default route.
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        if (!gateways.contains(it.key()))
            gateways.insert(it.key(), it.value());
    return gateways;
}

// The lease file of the DHCP client that configured the interface: systemd-networkd keeps
// one per interface index, NetworkManager's own client one per connection and interface.
QString LeaseFile(const QNetworkInterface& iface)
{
    // networkd names the file by interface index, such as /run/systemd/netif/leases/3.
    const QString networkd = QStringLiteral("/run/systemd/netif/leases/%1").arg(iface.index());
    if (QFile::exists(networkd))
        return networkd;
    const QDir networkManager(QStringLiteral("/var/lib/NetworkManager"));
    const QStringList leases =
        networkManager.entryList({QStringLiteral("internal-*-%1.lease").arg(iface.name())}, QDir::Files);
    // With several matches the first listed file is used.
    return leases.isEmpty() ? QString() : networkManager.filePath(leases.first());
}

// Both clients write KEY=value lines; SERVER_ADDRESS is the DHCP server.
void ReadDhcpLease(const QNetworkInterface& iface, TAdapterInfo& adapter)
{
    QFile file(LeaseFile(iface));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // A readable lease marks DHCP as on even if no server line follows.
    adapter.DhcpEnabled = true;
    QTextStream lease(&file);
    while (!lease.atEnd()) {
        const QString line = lease.readLine();
        if (line.startsWith(QLatin1String("SERVER_ADDRESS=")))
            adapter.DhcpServer = line.section(QLatin1Char('='), 1).trimmed();
    }
}

QByteArray HardwareBytes(const QString& text)
{
    // "aa:bb:cc:dd:ee:ff" gives six bytes; an empty address gives an empty array.
    return QByteArray::fromHex(text.toLatin1().replace(':', QByteArray()));
}

TAdapterInfo DescribeInterface(const QNetworkInterface& iface, const QHash<QString, QString>& gateways)
{
    TAdapterInfo adapter;
    adapter.Description = iface.humanReadableName();
    adapter.AdapterName = iface.name();
    adapter.Address = HardwareBytes(iface.hardwareAddress());
    // Only the first IPv4 entry is taken.
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
        if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        adapter.IpAddress = entry.ip().toString();
        adapter.IpMask = entry.netmask().toString();
        break;
    }
    // An interface without a gateway reports 0.0.0.0.
    adapter.Gateway = gateways.value(iface.name(), QStringLiteral("0.0.0.0"));
    ReadDhcpLease(iface, adapter);
    return adapter;
}

QMutex sourceLock;
TAdapterSource& Source()
{
    static TAdapterSource source;
    return source;
}

} // namespace

TAdapterQuery SystemAdapters()
{
    TAdapterQuery query;
    const QHash<QString, QString> gateways = GatewaysFromRoutes();
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (iface.type() == QNetworkInterface::Loopback)
            continue;
        query.Adapters.append(DescribeInterface(iface, gateways));
    }
    return query;
}

TAdapterQuery QueryAdapters()
{
    TAdapterSource source;
    {
        QMutexLocker lock(&sourceLock);
        // The source is copied under the lock and called outside it, so a slow source never holds
        // the lock.
        source = Source();
    }
    return source ? source() : SystemAdapters();
}

void SetAdapterSource(TAdapterSource source)
{
    QMutexLocker lock(&sourceLock);
    Source() = std::move(source);
}
