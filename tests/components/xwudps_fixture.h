#pragma once

// Helpers of the UDP component tests: loopback peers and a component whose events are recorded.

#include "Dialogs.h"
#include "TUDPBlockSocket.h"
#include "TestWait.h"
#include "UdpPorts.h"
#include "WireTexts.h"
#include "XwUDPS.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// A socket of the test on 127.0.0.1 (or another loopback address), on a port of its own.
struct UdpPeer {
    explicit UdpPeer(const QString& ip = QStringLiteral("127.0.0.1")) { Socket.Bind(ip, QStringLiteral("0")); }
    QString Port() const { return QString::number(Socket.GetLocalSinPort()); }
    void SendTo(const QString& port, const QByteArray& data) { Socket.SendTo(QStringLiteral("127.0.0.1"), port, data); }
    // Waits, processing events, for one datagram.
    QByteArray Receive(int timeoutMs = 3000)
    {
        WaitUntil([this] { return Socket.CanReadEx(0); }, timeoutMs);
        return Socket.RecvPacket(0);
    }

    TUDPBlockSocket Socket;
};

// Bytes the kernel holds unread for the UDP socket bound to ip:port (its rx_queue in
// /proc/net/udp; a client thread's socket is bound to 0.0.0.0); -1 when no such socket is
// listed.
inline int UdpBytesUnreadOn(const QString& ip, const QString& port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    // The table writes the address with its first byte last.
    quint32 address = 0;
    const QStringList bytes = ip.split(QLatin1Char('.'));
    for (int i = 0; i < bytes.size(); ++i)
        address |= bytes[i].toUInt() << (8 * i);
    const QByteArray local = QByteArray::number(address, 16).toUpper().rightJustified(8, '0') + ':'
        + QByteArray::number(port.toInt(), 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' '); // sl local remote st tx:rx ...
        if (fields.size() > 4 && fields[1] == local)
            return fields[4].split(':').value(1).toInt(nullptr, 16);
    }
    return -1;
}

inline int UdpBytesUnread(const QString& port)
{
    return UdpBytesUnreadOn(QStringLiteral("127.0.0.1"), port);
}

// The letter at offset k of a streamed test text; never a line end of the tests.
inline char StreamTextAt(qint64 k)
{
    return char('A' + (k / 7) % 26);
}

inline QByteArray StreamText(qint64 from, qint64 size)
{
    QByteArray text(size, '\0');
    for (qint64 k = 0; k < size; ++k)
        text[k] = StreamTextAt(from + k);
    return text;
}

// Sends through socket (to where it last sent or the sender it heard last) on a thread of its
// own: datagram i is Datagram(i), one every gap, for count datagrams, at most kMaxMs, until
// it is destroyed. It sends only while the receiving socket at ip:port holds little unread,
// so the system drops nothing and the receiver takes in all that is sent.
class PacedSender {
public:
    PacedSender(TUDPBlockSocket& socket, const QString& ip, const QString& port, int count,
                std::chrono::milliseconds gap, std::function<QByteArray(int i)> Datagram)
        : FThread([=, this, &socket] { Run(socket, ip, port, count, gap, Datagram); })
    {
    }
    ~PacedSender()
    {
        FStop = true;
        FThread.join();
    }
    int Sent() const { return FSent; }

private:
    static constexpr int kMaxMs = 20000;
    static constexpr int kUnreadLimit = 64 * 1024;

    void Run(TUDPBlockSocket& socket, const QString& ip, const QString& port, int count, std::chrono::milliseconds gap,
             const std::function<QByteArray(int i)>& Datagram)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxMs);
        while (FSent < count && !FStop && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(gap); // a steady rate, not a wait for the receiver
            if (UdpBytesUnreadOn(ip, port) >= kUnreadLimit)
                continue;
            socket.SendString(Datagram(FSent));
            ++FSent;
        }
    }

    std::atomic<bool> FStop{false};
    std::atomic<int> FSent{0};
    std::thread FThread;
};

struct UdpPacketEvent {
    QString Packet;
    QString Hex;
    QString PeerIP;
    QString PeerPort;
};

struct UdpStatusEvent {
    bool Active;
    int Error;
    QString ErrorDesc;
};

class XwUdpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DialogHooks().MessageBox = [this](const QString& text, const QString&, unsigned) {
            Boxes << text;
            return int(IDOK);
        };
        Udp = std::make_unique<TXwUDPS>(nullptr);
        Watch(*Udp);
    }

    void TearDown() override
    {
        if (Udp)
            Udp->SetUDPActive(false);
        Udp.reset();
        DialogHooks().MessageBox = nullptr;
    }

    void Watch(TXwUDPS& udp)
    {
        udp.OnGetPacketUDP = [this](TObject*, const QString& packet, const QString& hex, const QString& ip,
                                    const QString& port, QString& response) {
            Packets.push_back({packet, hex, ip, port});
            if (OnPacket)
                OnPacket(response);
        };
        udp.OnUDPStatus = [this](TObject*, bool active, qint32 error, const QString& desc) {
            Statuses.push_back({active, error, desc});
        };
    }

    // Starts the server on 127.0.0.1 and waits for its bind report.
    void StartServer(const QString& port = FreeUdpPort())
    {
        ServerPort = port;
        Udp->SetUDPLocalIP(QStringLiteral("127.0.0.1"));
        Udp->SetUDPRxPort(port);
        const size_t before = Statuses.size();
        Udp->SetUDPActive(true);
        ASSERT_TRUE(WaitUntil([&] { return Statuses.size() > before; }));
        ASSERT_TRUE(Statuses.back().Active) << Statuses.back().ErrorDesc.toStdString();
    }

    bool WaitForPackets(size_t count, int timeoutMs = 5000)
    {
        return WaitUntil([&] { return Packets.size() >= count; }, timeoutMs);
    }

    std::unique_ptr<TXwUDPS> Udp;
    QString ServerPort;
    std::vector<UdpPacketEvent> Packets;
    std::vector<UdpStatusEvent> Statuses;
    QStringList Boxes;
    std::function<void(QString& response)> OnPacket;
};
