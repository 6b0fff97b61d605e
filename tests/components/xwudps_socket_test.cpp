/*
 * Tests the UDP block socket between two loopback peers from the fixture. It covers terminated
 * reads that keep their leftover bytes buffered for later packet and line reads, the error codes
 * left by time-outs and bad addresses, and replies that go to the last sender. It also covers the
 * Fetch helper, which splits text at a delimiter. Send finishes before the receiving call starts,
 * so the datagram is already queued when a read begins.
 */
#include "xwudps_fixture.h"

namespace {

// The datagram socket under the UDP threads, between two loopback sockets.
class UdpSocketTest : public ::testing::Test {
protected:
    // Send addresses the receiver's own port, so every datagram lands on Receiver.Socket.
    void Send(const QByteArray& data) { Sender.SendTo(Receiver.Port(), data); }

    UdpPeer Receiver;
    UdpPeer Sender;
};

TEST_F(UdpSocketTest, TerminatedReceiveKeepsTheRestBuffered)
{
    Send("ab#cd");
    TUDPBlockSocket& socket = Receiver.Socket;
    // "ab#cd" arrives as one datagram. The read returns the bytes before the terminator, without
    // the terminator, and keeps "cd" buffered, so CanReadEx(0) reports data waiting even though
    // the socket queue is empty.
    EXPECT_EQ(socket.RecvTerminated(1000, "#"), QByteArray("ab"));
    EXPECT_EQ(socket.LastError(), 0);
    EXPECT_TRUE(socket.CanReadEx(0));

    // No terminator in time: empty, an error, and nothing lost. The rest still reads as
    // waiting, and the error stays for whoever looks after that.
    EXPECT_EQ(socket.RecvTerminated(20, "#"), QByteArray());
    EXPECT_EQ(socket.LastError(), int(WSAETIMEDOUT));
    EXPECT_FALSE(socket.LastErrorDesc().isEmpty());
    // CanReadEx counts the buffered bytes, and it leaves the time-out error in LastError instead
    // of clearing it.
    EXPECT_TRUE(socket.CanReadEx(0));
    EXPECT_EQ(socket.LastError(), int(WSAETIMEDOUT));
    Send("ef#");
    // The buffered "cd" joins "ef" from the new datagram, so the result is "cdef" and not "ef".
    EXPECT_EQ(socket.RecvTerminated(1000, "#"), QByteArray("cdef"));
    // The remote port is taken from the last datagram received, which SendsGoToTheLastSender
    // relies on.
    EXPECT_EQ(socket.GetRemoteSinPort(), Sender.Socket.GetLocalSinPort());
}

TEST_F(UdpSocketTest, PacketReceiveHandsOutTheBufferFirst)
{
    Send("a#rest");
    Send("next");
    TUDPBlockSocket& socket = Receiver.Socket;
    EXPECT_EQ(socket.RecvTerminated(1000, "#"), QByteArray("a"));
    // RecvPacket returns the buffered "rest" before it reads the socket, so the second datagram
    // "next" comes only on the following call.
    EXPECT_EQ(socket.RecvPacket(1000), QByteArray("rest"));
    EXPECT_EQ(socket.RecvPacket(1000), QByteArray("next"));
}

TEST_F(UdpSocketTest, EmptyDatagramIsConsumedAndATimeoutIsAnError)
{
    Send(QByteArray());
    TUDPBlockSocket& socket = Receiver.Socket;
    ASSERT_TRUE(socket.CanRead(1000));
    // A zero-length datagram counts as a successful read and is taken off the queue, so the later
    // CanRead(0) finds nothing.
    EXPECT_EQ(socket.RecvPacket(1000), QByteArray());
    EXPECT_EQ(socket.LastError(), 0);
    EXPECT_FALSE(socket.CanRead(0));
    EXPECT_EQ(socket.LastError(), 0); // a plain time-out of CanRead is no error
    // Unlike CanRead, a RecvPacket that times out does set WSAETIMEDOUT.
    EXPECT_EQ(socket.RecvPacket(10), QByteArray());
    EXPECT_EQ(socket.LastError(), int(WSAETIMEDOUT));
}

TEST_F(UdpSocketTest, ConvertedLineEndsAllEndALine)
{
    TUDPBlockSocket& socket = Receiver.Socket;
    // With ConvertLineEnd on, CR, LF, CRLF and LFCR each end exactly one line. For example,
    // "d\n\re" gives "d" then "e", with no empty line between them.
    socket.ConvertLineEnd = true;
    Send("a\rb\nc\r\nd\n\re\r");
    Send("\nf\r\n"); // the LF pairs with the CR that ended the last datagram
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines << QString::fromLatin1(socket.RecvString(1000));
    EXPECT_EQ(lines, (QStringList{"a", "b", "c", "d", "e", "f"}));
}

TEST_F(UdpSocketTest, SendsGoToTheLastSender)
{
    Send("ping");
    TUDPBlockSocket& socket = Receiver.Socket;
    socket.RecvPacket(1000);
    // SendString takes no address, so it goes to the remote address recorded by the preceding
    // RecvPacket, which is the sender.
    socket.SendString("pong");
    EXPECT_EQ(Sender.Socket.RecvPacket(1000), QByteArray("pong"));
}

TEST_F(UdpSocketTest, BadAddressesAndPortsAreErrors)
{
    const struct {
        QString ip;
        QString port;
        int error;
    } cases[] = {
        {"127.0.0.1", "abc", WSATYPE_NOT_FOUND},
        {"127.0.0.1", "65536", WSATYPE_NOT_FOUND},
        {"no.such.host.invalid", "1", WSAHOST_NOT_FOUND},
    };
    for (const auto& c : cases) {
        TUDPBlockSocket socket;
        // "abc" is not a port number, and 65536 is past the 16-bit port range, so both fail the
        // port lookup. A name under .invalid never resolves.
        socket.Connect(c.ip, c.port);
        EXPECT_EQ(socket.LastError(), c.error) << c.ip.toStdString() << ":" << c.port.toStdString();
        // After a failed Connect nothing is sent, and SendString reports 0 bytes.
        EXPECT_EQ(socket.SendString("x"), 0);
    }
}

// Only spaces go: line ends, tabs and other control characters next to a cut stay.
TEST(UdpFetchTest, CutsAtTheFirstDelimiterAndTrimsSpacesOnly)
{
    const struct {
        QString text;
        QString head;
        QString rest;
    } cases[] = {
        {" a , b , c ", "a", "b , c"},
        {"no delimiter ", "no delimiter", ""},
        {",x", "", "x"},
        {"x,", "x", ""},
        {"at+cwmode , \r\n", "at+cwmode", "\r\n"},
        {" \tkey\t ,\r\nvalue\x01 ", "\tkey\t", "\r\nvalue\x01"},
        {"OK\r\n", "OK\r\n", ""},
    };
    for (const auto& c : cases) {
        QString value = c.text;
        // Fetch returns the text before the first delimiter with spaces trimmed, and leaves the
        // trimmed rest in value. For example, " a , b , c " gives "a" and leaves "b , c".
        EXPECT_EQ(Fetch(value, QStringLiteral(",")), c.head) << c.text.toStdString();
        EXPECT_EQ(value, c.rest) << c.text.toStdString();
    }
    QString twoChars = QStringLiteral("x\",y");
    // A delimiter of several characters matches only as a whole, so the cut falls after the quote
    // and comma.
    EXPECT_EQ(Fetch(twoChars, QStringLiteral("\",")), QStringLiteral("x"));
    EXPECT_EQ(twoChars, QStringLiteral("y"));
    QString noDelimiter = QStringLiteral(" a,b ");
    // With an empty delimiter, the whole trimmed text is the head and value is emptied.
    EXPECT_EQ(Fetch(noDelimiter, QString()), QStringLiteral("a,b"));
    EXPECT_TRUE(noDelimiter.isEmpty());
}

} // namespace
