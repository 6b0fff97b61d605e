#include "xwudps_fixture.h"

#include "XwUDPThreads.h"

#include <chrono>

namespace {

// The test's peer plays the module: it takes the client's datagram and answers its sender.
class UdpClientTest : public XwUdpsTest {
protected:
    // Sends data from a client thread and returns what the module got.
    QByteArray ClientSend(const QString& data)
    {
        Udp->UDPClientSendTo(QStringLiteral("127.0.0.1"), Module.Port(), data);
        return Module.Receive();
    }
    void Answer(const QByteArray& data) { Module.Socket.SendString(data); }
    // The port of the client thread that sent what the module got last.
    QString ClientPort() const { return QString::number(Module.Socket.GetRemoteSinPort()); }
    // What was handed on, as one text: the events in order, with separator between them.
    QByteArray Received(const QByteArray& separator = {}) const
    {
        QByteArrayList events;
        for (const UdpPacketEvent& p : Packets)
            events << p.Packet.toLatin1();
        return events.join(separator);
    }
    qsizetype ReceivedSize(const QByteArray& separator = {}) const
    {
        qsizetype size = Packets.empty() ? 0 : -separator.size();
        for (const UdpPacketEvent& p : Packets)
            size += p.Packet.size() + separator.size();
        return size;
    }

    UdpPeer Module;
};

TEST_F(UdpClientTest, SendsWithTheLineEndAndDeliversTheAnswer)
{
    Udp->SetUDPLineEndTx(QStringLiteral("CRLF"));
    Udp->SetGetDataAsHex(true);
    EXPECT_EQ(ClientSend("AT"), QByteArray("AT\r\n"));
    Answer("OK");
    ASSERT_TRUE(WaitForPackets(1));
    EXPECT_EQ(Packets[0].Packet, QStringLiteral("OK"));
    EXPECT_EQ(Packets[0].Hex, QStringLiteral("HEX(2) 4F4B\r\n"));
    EXPECT_EQ(Packets[0].PeerIP, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Packets[0].PeerPort, Module.Port());
}

TEST_F(UdpClientTest, CrLfAnswerOverSeveralDatagramsIsOneEvent)
{
    Udp->SetUDPLineEndRx(QStringLiteral("CRLF"));
    ClientSend("AT");
    Answer("A\r\n");
    Answer("B\r\n");
    ASSERT_TRUE(WaitForPackets(1));
    Answer("C\r\n"); // a later answer is an event of its own
    ASSERT_TRUE(WaitForPackets(2));
    EXPECT_EQ(Packets[0].Packet, QStringLiteral("A\r\nB"));
    EXPECT_EQ(Packets[1].Packet, QStringLiteral("C"));
}

TEST_F(UdpClientTest, LfIsTwoLettersOnTheClient)
{
    Udp->SetUDPLineEndRx(QStringLiteral("LF"));
    Udp->SetUDPLineEndTx(QStringLiteral("lf"));
    EXPECT_EQ(ClientSend("x"), QByteArray("xlf"));
    Answer("yLF");
    ASSERT_TRUE(WaitForPackets(1));
    EXPECT_EQ(Packets[0].Packet, QStringLiteral("y"));
}

TEST_F(UdpClientTest, Utf8ConvertsBothWays)
{
    Udp->SetUTF8(true);
    EXPECT_EQ(ClientSend(QStringLiteral(u"ą")), QByteArray("\xC4\x85"));
    Answer("\xC4\x85");
    ASSERT_TRUE(WaitForPackets(1));
    EXPECT_EQ(Packets[0].Packet, QStringLiteral("ą"));
}

TEST_F(UdpClientTest, TextCrossesInTheLinksEncoding)
{
    for (const WireText& c : kWireTexts) {
        Udp->SetUTF8(c.Utf8);
        Packets.clear();
        EXPECT_EQ(ClientSend(c.Text), c.Wire) << c.Name;
        Answer(c.Wire);
        ASSERT_TRUE(WaitForPackets(1)) << c.Name;
        EXPECT_EQ(Packets[0].Packet, c.Read) << c.Name;
    }
}

// The last piece of an answer never gets its line end: the lines before it come at once,
// the piece itself when the client gives up, and the thread ends.
TEST_F(UdpClientTest, UnterminatedLastPieceDoesNotHoldTheClient)
{
    Udp->SetUDPLineEndRx(QStringLiteral("CR"));
    ClientSend("AT");
    const QString clientPort = QString::number(Module.Socket.GetRemoteSinPort());
    Answer("A\r");
    Answer("B");
    ASSERT_TRUE(WaitForPackets(2, 15000));
    EXPECT_EQ(Packets[0].Packet, QStringLiteral("A"));
    EXPECT_EQ(Packets[1].Packet, QStringLiteral("B"));
    EXPECT_TRUE(WaitUntil([&] { return UdpPortFree(QStringLiteral("0.0.0.0"), clientPort); }, 5000));
}

TEST_F(UdpClientTest, NothingIsSentForEmptyDataOrAnUnresolvableDestination)
{
    Udp->UDPClientSendTo(QStringLiteral("127.0.0.1"), Module.Port(), QByteArray());
    Udp->UDPClientSendTo(QStringLiteral("no.such.host.invalid"), Module.Port(), "lost");
    EXPECT_EQ(ClientSend("only"), QByteArray("only"));
    EXPECT_FALSE(Module.Socket.CanRead(50));
    EXPECT_TRUE(Boxes.isEmpty());
}

// Broadcast is allowed when the destination text holds "255"; 127.255.255.255 refuses
// any sender without it.
TEST_F(UdpClientTest, DestinationWith255IsSentAsBroadcast)
{
    UdpPeer listener(QStringLiteral("127.255.255.255"));
    ASSERT_EQ(listener.Socket.LastError(), 0);
    Udp->UDPClientSendTo(QStringLiteral("127.255.255.255"), listener.Port(), "hello");
    EXPECT_EQ(listener.Receive(), QByteArray("hello"));
}

TEST_F(UdpClientTest, ClientOutlivingItsComponentEndsQuietly)
{
    ClientSend("AT");
    const QString clientPort = QString::number(Module.Socket.GetRemoteSinPort());
    Udp.reset();
    Answer("late");
    EXPECT_TRUE(WaitUntil([&] { return UdpPortFree(QStringLiteral("0.0.0.0"), clientPort); }, 5000));
    EXPECT_TRUE(Packets.empty());
}

using namespace std::chrono_literals;

struct StreamCase {
    const char* name;
    QString lineEndRx;
    QByteArray T;
};

const StreamCase kStreamCases[] = {{"literal line end", QStringLiteral("#"), "#"},
                                   {"CR LF", QStringLiteral("CRLF"), "\r\n"}};

// A module streams text without the line end, 20,000 bytes every few ms, and ends it at last:
// the client hands it on while it comes, in pieces no larger than the bound, all of it in order.
TEST_F(UdpClientTest, UnendedStreamGoesOnInBoundedPieces)
{
    constexpr int kDatagrams = 100;
    constexpr int kSize = 20000;
    for (const StreamCase& c : kStreamCases) {
        SCOPED_TRACE(c.name);
        Packets.clear();
        Udp->SetUDPLineEndRx(c.lineEndRx);
        ClientSend("AT");
        const PacedSender stream(Module.Socket, QStringLiteral("0.0.0.0"), ClientPort(), kDatagrams + 1, 5ms, [&](int i) {
            return i < kDatagrams ? StreamText(qint64(i) * kSize, kSize) : c.T;
        });
        const QByteArray sent = StreamText(0, qint64(kDatagrams) * kSize);
        ASSERT_TRUE(WaitUntil([&] { return ReceivedSize() >= sent.size(); }, 30000));
        for (size_t i = 0; i < Packets.size(); ++i)
            EXPECT_LE(Packets[i].Packet.size(), kUdpMaxRxPiece) << i;
        EXPECT_TRUE(Received() == sent) << ReceivedSize() << " bytes in " << Packets.size() << " pieces";
    }
}

// Short ended lines, a few in each datagram every couple of ms, never pause: they go on
// joined by the line end as ever, each join ending with a whole line before the bound.
TEST_F(UdpClientTest, EndedLinesThatNeverPauseGoOnInBoundedJoins)
{
    constexpr int kDatagrams = 600;
    constexpr int kLinesEach = 5;
    const auto line = [](int k) { return "line" + QByteArray::number(k) + '-' + StreamText(k, k * 37 % 90); };
    for (const StreamCase& c : kStreamCases) {
        SCOPED_TRACE(c.name);
        Packets.clear();
        Udp->SetUDPLineEndRx(c.lineEndRx);
        ClientSend("AT");
        const PacedSender stream(Module.Socket, QStringLiteral("0.0.0.0"), ClientPort(), kDatagrams, 2ms, [&](int i) {
            QByteArray datagram;
            for (int k = i * kLinesEach; k < (i + 1) * kLinesEach; ++k)
                datagram += line(k) + c.T;
            return datagram;
        });
        QByteArrayList lines;
        for (int k = 0; k < kDatagrams * kLinesEach; ++k)
            lines << line(k);
        const QByteArray sent = lines.join(c.T);
        ASSERT_TRUE(WaitUntil([&] { return ReceivedSize(c.T) >= sent.size(); }, 30000));
        for (size_t i = 0; i < Packets.size(); ++i)
            EXPECT_LE(Packets[i].Packet.size(), kUdpMaxRxPiece) << i;
        // A join that cut a line would show here as a line end inside that line.
        EXPECT_TRUE(Received(c.T) == sent) << ReceivedSize(c.T) << " bytes in " << Packets.size() << " joins";
    }
}

// The program's close destroys the component while a module streams a line that would take
// many seconds to reach the bound: the client lets its port go at once all the same, within
// the time the program's end waits for running threads.
TEST_F(UdpClientTest, ClientEndsWithItsComponentWhileAModuleStreams)
{
    Udp->SetUDPLineEndRx(QStringLiteral("#"));
    ClientSend("AT");
    const QString clientPort = ClientPort();
    const PacedSender stream(Module.Socket, QStringLiteral("0.0.0.0"), clientPort, 1000, 20ms, [](int i) { return StreamText(i, 100); });
    ASSERT_TRUE(WaitUntil([&] { return stream.Sent() >= 10; }));
    Udp.reset();
    EXPECT_TRUE(WaitUntil([&] { return UdpPortFree(QStringLiteral("0.0.0.0"), clientPort); }, 5000));
    EXPECT_TRUE(Packets.empty());
}

} // namespace
