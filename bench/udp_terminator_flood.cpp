// The UDP server with its own line end "#" while a loopback peer sends 60,000-byte
// datagrams without it every 5 ms (about 12 MB/s): how much the program's memory grows
// over 3 s, what reaches OnGetPacketUDP, how long STOP takes and when the port is free
// again for a new START, all while the peer goes on sending.

#include "../tests/support/UdpPorts.h"
#include "BenchSupport.h"
#include "Dialogs.h"
#include "EventWait.h"
#include "TUDPBlockSocket.h"
#include "XwUDPS.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kDatagramSize = 60000;
constexpr int kGapMs = 5;
constexpr int kMaxDatagrams = 2000; // the peer's bound: 10 s at most
constexpr int kFloodMs = 3000;      // memory is watched this long before STOP
constexpr int kPortDeadlineMs = 5000;

// The byte at offset k of everything the peer sends; a lost datagram shifts the pattern.
char PatternAt(qint64 k)
{
    // The letter changes every 7 bytes and cycles A to Z, a period of 182 bytes. Since 60000 mod
    // 182 is 122, each datagram starts at a different phase, so a missing one breaks the sequence.
    return char('A' + (k / 7) % 26);
}

double CurrentRssMiB()
{
    // The second field of statm is the resident size in pages; multiplying by the page size gives
    // bytes. Returns 0 when the file cannot be opened.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return double(fields.value(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class Flood {
public:
    // FThread is declared after FStop and FSent, so both are initialised before Run can read them.
    explicit Flood(const QString& port) : FThread([this, port] { Run(port); }) {}
    ~Flood()
    {
        // Run checks FStop before each datagram, so the join waits for at most one 5 ms sleep and
        // a send.
        FStop = true;
        FThread.join();
    }
    qint64 SentBytes() const { return FSent; }

private:
    void Run(const QString& port)
    {
        TUDPBlockSocket socket;
        socket.Bind(QStringLiteral("127.0.0.1"), QStringLiteral("0"));
        socket.Connect(QStringLiteral("127.0.0.1"), port);
        QByteArray datagram(kDatagramSize, '\0');
        const auto start = std::chrono::steady_clock::now();
        // Send times are absolute from the start; after kMaxDatagrams the peer stops on its own.
        for (int i = 0; i < kMaxDatagrams && !FStop; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(kGapMs * i));
            // The datagram's offset in the whole stream, so the pattern continues across
            // datagrams. Datagram 1 starts at byte 60000.
            const qint64 offset = qint64(i) * kDatagramSize;
            for (int j = 0; j < kDatagramSize; ++j)
                datagram[j] = PatternAt(offset + j);
            // Only complete sends count toward the bytes sent.
            if (socket.SendString(datagram) == kDatagramSize)
                FSent += kDatagramSize;
        }
    }

    std::atomic<bool> FStop{false};
    std::atomic<qint64> FSent{0};
    std::thread FThread;
};

struct Received {
    int pieces = 0;
    qint64 bytes = 0;
    qsizetype largest = 0;
    bool matches = true; // every piece continues what the peer sent, in order
};

// Runs events until the status handler has set the flag or the time is up, and returns the flag.
bool WaitForStatus(const bool& reported, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!reported && waited.elapsed() < timeoutMs)
        ProcessMessagesFor(5);
    return reported;
}

} // namespace

int main(int argc, char** argv)
{
    UseOffscreenUnlessSet();
    const TPrivateHome home;
    QApplication app(argc, argv);
    QStringList boxes;
    // Every message box is recorded and answered with OK at once, so nothing can block the loop
    // waiting for a click.
    DialogHooks().MessageBox = [&](const QString& text, const QString&, unsigned) {
        boxes << text;
        return int(IDOK);
    };

    TXwUDPS udp(nullptr);
    const QString port = FreeUdpPort();
    bool reported = false;
    bool active = false;
    QString bindError;
    udp.OnUDPStatus = [&](TObject*, bool isActive, qint32, const QString& desc) {
        reported = true;
        active = isActive;
        bindError = desc;
    };
    Received received;
    udp.OnGetPacketUDP = [&](TObject*, const QString& packet, const QString&, const QString&, const QString&,
                             QString&) {
        const QByteArray bytes = packet.toLatin1();
        for (qsizetype j = 0; j < bytes.size() && received.matches; ++j)
            received.matches = bytes[j] == PatternAt(received.bytes + j);
        ++received.pieces;
        received.bytes += bytes.size();
        received.largest = std::max(received.largest, bytes.size());
    };
    // "#" never occurs in the pattern, which holds only A to Z, so no line end is ever found in
    // what the peer sends.
    udp.SetUDPLineEndRx(QStringLiteral("#"));
    udp.SetUDPLocalIP(QStringLiteral("127.0.0.1"));
    udp.SetUDPRxPort(port);
    udp.SetUDPActive(true);
    if (!WaitForStatus(reported, 5000) || !active) {
        std::printf("udp_terminator_flood: the server did not start\n");
        return 1;
    }
    // A short settle before the memory baseline is taken.
    ProcessMessagesFor(200);

    const double rssBefore = CurrentRssMiB();
    double rssMost = rssBefore;
    auto flood = std::make_unique<Flood>(port);
    QElapsedTimer clock;
    clock.start();
    // For 3 s, events run in 20 ms slices, and the largest resident size seen is kept.
    while (clock.elapsed() < kFloodMs) {
        ProcessMessagesFor(20);
        rssMost = std::max(rssMost, CurrentRssMiB());
    }
    const qint64 sentBeforeStop = flood->SentBytes();

    // STOP while the peer goes on sending.
    QElapsedTimer stopping;
    stopping.start();
    udp.SetUDPActive(false);
    // This is the time of the STOP call alone, while datagrams keep coming.
    const qint64 stopMs = stopping.elapsed();
    // Pieces handed on after STOP are no longer counted.
    udp.OnGetPacketUDP = nullptr;
    qint64 portFreeMs = -1;
    // Probes every ~1 ms until the port can be bound; -1 means it was still held after 5 s.
    while (stopping.elapsed() < kPortDeadlineMs) {
        if (UdpPortFree(QStringLiteral("127.0.0.1"), port)) {
            portFreeMs = stopping.elapsed();
            break;
        }
        ProcessMessagesFor(1);
    }
    // Cleared, so that WaitForStatus waits for a new report instead of the old one.
    reported = false;
    udp.SetUDPActive(true);
    const bool restarted = WaitForStatus(reported, 5000) && active;
    // The peer is stopped only after the restart attempt, so START is tried under the flood.
    flood.reset();
    udp.SetUDPActive(false);

    std::printf("peer sent %.1f MB in %d ms before STOP (%.1f MB/s)\n", double(sentBeforeStop) / 1e6, kFloodMs,
                double(sentBeforeStop) / 1e3 / kFloodMs);
    std::printf("memory: %.1f MiB before, at most %.1f MiB during the flood: grew %.1f MiB\n", rssBefore, rssMost,
                rssMost - rssBefore);
    std::printf("handed on: %d pieces, %.1f MB, largest %lld bytes, %s\n", received.pieces,
                double(received.bytes) / 1e6, qlonglong(received.largest),
                received.matches ? "in order as sent" : "NOT AS SENT");
    std::printf("STOP took %lld ms%s\n", qlonglong(stopMs),
                boxes.isEmpty() ? "" : qPrintable(QStringLiteral(", boxes: ") + boxes.join(QStringLiteral(" | "))));
    if (portFreeMs >= 0)
        std::printf("port free %lld ms after STOP began\n", qlonglong(portFreeMs));
    else
        std::printf("port still held %d ms after STOP began\n", kPortDeadlineMs);
    std::printf("START on the same port: %s\n", restarted ? "works" : qPrintable(QStringLiteral("failed: ") + bindError));
    return 0;
}
