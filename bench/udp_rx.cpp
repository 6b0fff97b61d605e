// Receive rate of the UDP server in datagram mode: a loopback sender sends 64-byte
// datagrams at rising rates and every one must reach OnGetPacketUDP.

#include "../tests/support/UdpPorts.h"
#include "BenchSupport.h"
#include "EventWait.h"
#include "TUDPBlockSocket.h"
#include "XwUDPS.h"

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kDatagramSize = 64;
constexpr double kSecondsPerStep = 1.0;
constexpr int kQuietMs = 1000; // a step ends this long after the last delivery

// The outcome of one rate step. sent is the number scheduled; delivered counts distinct, valid
// sequences that arrived.
struct StepResult {
    int sent = 0;
    int delivered = 0;
    bool inOrderAndComplete = false;
    double deliveredPerSecond = 0;
};

QByteArray Datagram(int sequence)
{
    // The sequence fills the first 10 characters, zero-padded, and 'x' pads the rest to 64 bytes.
    // For example, 42 gives "0000000042" followed by 54 'x'. The handler reads these 10 characters
    // back.
    QByteArray data = QByteArray::number(sequence).rightJustified(10, '0');
    data.append(kDatagramSize - data.size(), 'x');
    return data;
}

void SendAtRate(const QString& port, int rate, int count)
{
    TUDPBlockSocket socket;
    socket.Bind(QStringLiteral("127.0.0.1"), QStringLiteral("0"));
    socket.Connect(QStringLiteral("127.0.0.1"), port);
    const auto start = std::chrono::steady_clock::now();
    const std::chrono::duration<double> gap(1.0 / rate);
    for (int i = 0; i < count; ++i) {
        // Each send is timed from the start, not from the previous send, so a late send does not
        // push later ones back. At 20000/s the gap is 50 µs, so datagram 3 goes at 150 µs.
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(gap * i));
        socket.SendString(Datagram(i));
    }
}

StepResult RunStep(TXwUDPS& udp, const QString& port, int rate)
{
    StepResult result;
    // One second's worth at the offered rate, and at least one datagram.
    result.sent = std::max(1, int(rate * kSecondsPerStep));
    std::vector<bool> seen(size_t(result.sent), false);
    int expected = 0;
    bool ordered = true;
    QElapsedTimer clock;
    qint64 lastDelivery = 0;
    udp.OnGetPacketUDP = [&](TObject*, const QString& packet, const QString&, const QString&, const QString&, QString&) {
        const int sequence = packet.left(10).toInt();
        // Wrong sizes, sequences out of range and duplicates are dropped, so they count neither as
        // deliveries nor against the order.
        if (packet.size() != kDatagramSize || sequence < 0 || sequence >= result.sent || seen[size_t(sequence)])
            return;
        seen[size_t(sequence)] = true;
        // Order holds only while each accepted sequence is exactly the one after the last
        // accepted; a gap or a swap clears it for the rest of the step.
        ordered = ordered && sequence == expected;
        expected = sequence + 1;
        ++result.delivered;
        lastDelivery = clock.elapsed();
    };

    clock.start();
    std::thread sender(SendAtRate, port, rate, result.sent);
    // Ends when everything has arrived, or after 1000 ms without a delivery. If nothing arrives at
    // all, that is 1000 ms from the start, since lastDelivery stays 0.
    while (result.delivered < result.sent && clock.elapsed() - lastDelivery < kQuietMs)
        ProcessMessagesFor(5);
    // The sender is joined before the handler is cleared, because the loop may end while it is
    // still sending.
    sender.join();
    // The handler captures this function's locals by reference, so it must not outlive the call.
    udp.OnGetPacketUDP = nullptr;

    result.inOrderAndComplete = ordered && result.delivered == result.sent;
    // The rate is measured up to the last delivery. For example, 5000 delivered with the last at
    // 1000 ms gives 5000/s; with no delivery the rate is 0.
    result.deliveredPerSecond = lastDelivery > 0 ? result.delivered * 1000.0 / double(lastDelivery) : 0;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    UseOffscreenUnlessSet();
    const TPrivateHome home;
    QApplication app(argc, argv);

    TXwUDPS udp(nullptr);
    const QString port = FreeUdpPort();
    bool bound = false;
    udp.OnUDPStatus = [&](TObject*, bool active, qint32, const QString&) { bound = active; };
    udp.SetUDPLocalIP(QStringLiteral("127.0.0.1"));
    udp.SetUDPRxPort(port);
    udp.SetUDPActive(true);
    QElapsedTimer waited;
    waited.start();
    // Waits up to 5 s for the status event to report the server bound.
    while (!bound && waited.elapsed() < 5000)
        ProcessMessagesFor(5);
    if (!bound) {
        std::printf("udp_rx: the server did not start\n");
        return 1;
    }

    double best = 0;
    // Steps stop at the first one that loses or reorders anything, so best is the rate of the last
    // complete step.
    for (int rate : {1000, 2000, 5000, 10000, 20000, 40000, 80000}) {
        const StepResult step = RunStep(udp, port, rate);
        std::printf("offered %6d/s: %6d of %6d delivered, %s, %.0f datagrams/s\n", rate, step.delivered, step.sent,
                    step.inOrderAndComplete ? "none lost" : "LOST OR REORDERED", step.deliveredPerSecond);
        std::fflush(stdout);
        if (!step.inOrderAndComplete)
            break;
        best = step.deliveredPerSecond;
    }
    udp.SetUDPActive(false);
    std::printf("udp_rx: %.0f datagrams/s delivered without loss\n", best);
    return 0;
}
