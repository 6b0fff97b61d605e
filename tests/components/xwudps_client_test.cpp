#include "xwudps_fixture.h"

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

} // namespace
