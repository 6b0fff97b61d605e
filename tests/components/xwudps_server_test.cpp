#include "xwudps_fixture.h"

#include "TForm.h"
#include "XwUDPThreads.h"

#include <chrono>
#include <thread>

namespace {

using UdpServerTest = XwUdpsTest;

// Receive framing by UDPLineEndRx: what one datagram gives the handler.
struct FramingCase {
    // datagram is sent as one datagram; packet and hexView are the expected Packet and Hex of the
    // first event, with hexView empty when hex is off.
    const char* name;
    QString lineEndRx;
    bool hex;
    QByteArray datagram;
    QString packet;
    QString hexView;
};

// gtest prints a failing parameter through this overload, so a failure shows only the case name.
void PrintTo(const FramingCase& c, std::ostream* os)
{
    *os << c.name;
}

class UdpServerFraming : public XwUdpsTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(UdpServerFraming, DeliversTheFramedDatagram)
{
    const FramingCase& c = GetParam();
    Udp->SetUDPLineEndRx(c.lineEndRx);
    Udp->SetGetDataAsHex(c.hex);
    StartServer();
    UdpPeer peer;
    peer.SendTo(ServerPort, c.datagram);
    ASSERT_TRUE(WaitForPackets(1));
    EXPECT_EQ(Packets[0].Packet, c.packet);
    EXPECT_EQ(Packets[0].Hex, c.hexView);
    EXPECT_EQ(Packets[0].PeerIP, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Packets[0].PeerPort, peer.Port());
}

// In "CRLF" mode the line end is added to the datagram, not stripped, and the hex view covers all
// 6 bytes; with the literal "#" the terminators are removed and "ab#cd#" joins into "abcd";
// lowercase "cr" is accepted too.
INSTANTIATE_TEST_SUITE_P(
    Modes, UdpServerFraming,
    ::testing::Values(
        FramingCase{"CrLfAppendedBeforeTheHexView", "CRLF", true, "OK\r\n", "OK\r\n\r\n", "HEX(6) 4F4B0D0A0D0A\r\n"},
        FramingCase{"CrAppended", "cr", false, "OK", "OK\r", ""},
        FramingCase{"LfAppendedOnTheServer", "LF", false, "x", "x\n", ""},
        FramingCase{"DatagramAsItCame", "", true, "abc", "abc", "HEX(3) 616263\r\n"},
        FramingCase{"TerminatorJoinsTheBurst", "#", false, "ab#cd#", "abcd", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty datagram is skipped in line-end mode and delivered in datagram mode.
TEST_F(UdpServerTest, EmptyDatagramFollowsTheMode)
{
    // In CRLF mode the empty datagram yields no event and "B" arrives with CRLF added; in datagram
    // mode (empty lineEndRx) it yields an empty event ahead of "B".
    const struct {
        QString lineEndRx;
        QStringList events;
    } cases[] = {{QStringLiteral("CRLF"), {QStringLiteral("B\r\n")}}, {QString(), {QString(), QStringLiteral("B")}}};
    for (const auto& c : cases) {
        Packets.clear();
        Udp->SetUDPLineEndRx(c.lineEndRx);
        StartServer();
        UdpPeer peer;
        peer.SendTo(ServerPort, QByteArray());
        peer.SendTo(ServerPort, "B");
        // The absence of an event cannot be waited for, so the wait is for "B", which was sent
        // after the empty datagram.
        ASSERT_TRUE(WaitUntil([&] { return !Packets.empty() && Packets.back().Packet.startsWith('B'); }));
        QStringList events;
        for (const auto& p : Packets)
            events << p.Packet;
        EXPECT_EQ(events, c.events) << c.lineEndRx.toStdString();
        // Stopping lets the next round start a fresh server on a new free port with the next mode.
        Udp->SetUDPActive(false);
    }
}

TEST_F(UdpServerTest, TerminatorWaitsForTheRestOfASplitText)
{
    Udp->SetUDPLineEndRx(QStringLiteral("#"));
    // With a 20 ms receive timeout the 80 ms pause spans several timeouts, showing the unended
    // "ab" is kept across them.
    Udp->SetUDPRxTimeout(20);
    StartServer();
    UdpPeer peer;
    peer.SendTo(ServerPort, "ab");
    ProcessMessagesFor(80); // several receive tries time out meanwhile
    peer.SendTo(ServerPort, "cd#");
    ASSERT_TRUE(WaitForPackets(1));
    peer.SendTo(ServerPort, "z#");
    ASSERT_TRUE(WaitForPackets(2));
    // Exactly two events: "ab" was never handed on alone.
    ASSERT_EQ(Packets.size(), 2u);
    EXPECT_EQ(Packets[0].Packet, QStringLiteral("abcd"));
    EXPECT_EQ(Packets[1].Packet, QStringLiteral("z"));
}

// Of ab#cd, ab goes on at once while cd waits for its terminator; the handler's reply and
// a queued send go out meanwhile, ef# completes cdef, and a stop ends the wait for gh.
TEST_F(UdpServerTest, EndedPieceGoesOnWhileTheRestWaits)
{
    Udp->SetUDPLineEndRx(QStringLiteral("#"));
    StartServer();
    UdpPeer peer;
    // The handler's reply goes back to the sender with the receive terminator added, giving "OK#".
    OnPacket = [](QString& response) { response = QStringLiteral("OK"); };
    peer.SendTo(ServerPort, "ab#cd");
    ASSERT_TRUE(WaitForPackets(1));
    EXPECT_EQ(Packets[0].Packet, QStringLiteral("ab"));
    EXPECT_EQ(peer.Receive(), QByteArray("OK#"));
    // The queued send goes out while "cd" still waits for its terminator, so the wait does not
    // block sending.
    Udp->UDPServerSendTo(QStringLiteral("127.0.0.1"), peer.Port(), "queued");
    EXPECT_EQ(peer.Receive(), QByteArray("queued"));

    // "ef" ends the waiting "cd" as "cdef"; "gh" is left waiting for a terminator that never
    // comes.
    peer.SendTo(ServerPort, "ef#gh");
    ASSERT_TRUE(WaitForPackets(2));
    EXPECT_EQ(Packets[1].Packet, QStringLiteral("cdef"));
    EXPECT_EQ(peer.Receive(), QByteArray("OK#"));

    // The stop must end the wait for "gh" and free the port without a box.
    Udp->SetUDPActive(false);
    EXPECT_FALSE(Udp->UDPActive());
    EXPECT_TRUE(WaitUntil([&] { return UdpPortFree(QStringLiteral("127.0.0.1"), ServerPort); }));
    EXPECT_TRUE(Boxes.isEmpty());
}

// Text that keeps coming, ended or not, goes on in pieces no larger than the bound, in the
// order sent; a stop ends the server while the peer goes on, and the port serves again.
TEST_F(UdpServerTest, FloodGoesOnInBoundedPiecesAndAStopEndsTheServer)
{
    // Without a terminator the server must cut the stream itself; with one, each 8000-byte
    // datagram ends but the joins must still stay within kUdpMaxRxPiece.
    for (const bool terminated : {false, true}) {
        SCOPED_TRACE(terminated ? "each datagram ended" : "no terminator");
        Packets.clear();
        Udp->SetUDPLineEndRx(QStringLiteral("#"));
        StartServer();
        constexpr int kChunk = 8000;
        const auto datagram = [terminated](int i) {
            const QByteArray text = StreamText(qint64(i) * kChunk, kChunk);
            return terminated ? text + '#' : text;
        };
        UdpPeer peer;
        // Connecting gives SendString in PacedSender its destination.
        peer.Socket.Connect(QStringLiteral("127.0.0.1"), ServerPort);
        // 20000 datagrams one per millisecond outlast the test, so the flood is still running when
        // the server is stopped.
        auto flood = std::make_unique<PacedSender>(peer.Socket, QStringLiteral("127.0.0.1"), ServerPort, 20000,
                                                   std::chrono::milliseconds(1), datagram);
        // Three events show the flood is being handed on before the stop.
        ASSERT_TRUE(WaitForPackets(3, 20000));

        const size_t statusesBefore = Statuses.size();
        Udp->SetUDPActive(false);
        EXPECT_FALSE(Udp->UDPActive());
        // The server ends on its own: given up on, it would not report its end.
        ASSERT_TRUE(WaitUntil([&] { return Statuses.size() > statusesBefore; }));
        EXPECT_FALSE(Statuses.back().Active);
        // Only events taken before the restart are checked; a new server would pick up the flood
        // in the middle of the stream.
        const size_t handedOn = Packets.size();
        ASSERT_TRUE(WaitUntil([&] { return UdpPortFree(QStringLiteral("127.0.0.1"), ServerPort); }));
        // Restarting on the same port while the flood goes on shows the port was fully released.
        StartServer(ServerPort);
        flood.reset();
        Udp->SetUDPActive(false);

        // offset walks the streamed text from its start, so the pieces joined must equal it byte
        // for byte: nothing lost, repeated or reordered; StreamTextAt gives only letters, so a "#"
        // never shows up.
        qint64 offset = 0;
        for (size_t i = 0; i < handedOn; ++i) {
            const QByteArray piece = Packets[i].Packet.toLatin1();
            EXPECT_LE(piece.size(), kUdpMaxRxPiece) << i;
            for (qsizetype j = 0; j < piece.size(); ++j, ++offset)
                ASSERT_EQ(piece[j], StreamTextAt(offset)) << "piece " << i << ", byte " << j;
        }
    }
}

TEST_F(UdpServerTest, TerminatorModeSendsTheHandlersReply)
{
    Udp->SetUDPLineEndRx(QStringLiteral("#"));
    StartServer();
    UdpPeer peer;
    OnPacket = [](QString& response) { response = QStringLiteral("OK"); };
    peer.SendTo(ServerPort, "ab#");
    ASSERT_TRUE(WaitForPackets(1));
    EXPECT_EQ(peer.Receive(), QByteArray("OK#"));

    // An empty reply sends nothing: the next datagram the peer sees is a queued send.
    OnPacket = nullptr;
    peer.SendTo(ServerPort, "cd#");
    ASSERT_TRUE(WaitForPackets(2));
    Udp->UDPServerSendTo(QStringLiteral("127.0.0.1"), peer.Port(), "queued");
    EXPECT_EQ(peer.Receive(), QByteArray("queued"));
}

// A client answer handled while the server still has to send its reply must not take
// that reply away.
TEST_F(UdpServerTest, ReplySurvivesAClientAnswerHandledMeanwhile)
{
    Udp->SetUDPLineEndRx(QStringLiteral("#"));
    StartServer();
    UdpPeer peer;
    UdpPeer module;
    Udp->UDPClientSendTo(QStringLiteral("127.0.0.1"), module.Port(), "AT");
    ASSERT_EQ(module.Receive(), QByteArray("AT"));
    // Only the peer's event acts; the module's answer to the earlier client send is sent and the
    // handler sleeps, so the client's answer is queued while this delivery still has to reply.
    OnPacket = [&](QString& response) {
        if (Packets.back().PeerPort != peer.Port())
            return;
        response = QStringLiteral("OK");
        // The client's answer is queued for the main thread behind this delivery.
        module.Socket.SendString("late#");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    peer.SendTo(ServerPort, "ab#");
    // The reply survives the client answer handled in between.
    EXPECT_EQ(peer.Receive(), QByteArray("OK#"));
    ASSERT_TRUE(WaitForPackets(2));
    EXPECT_EQ(Packets[1].Packet, QStringLiteral("late"));
}

TEST_F(UdpServerTest, RxTimeoutBelowOneIsRaisedWhenUsed)
{
    // Both 0 and -5 read back as 1 once the server has handled a packet.
    for (int timeout : {0, -5}) {
        Udp->SetUDPRxTimeout(timeout);
        StartServer();
        UdpPeer peer;
        const size_t before = Packets.size();
        peer.SendTo(ServerPort, "x");
        ASSERT_TRUE(WaitForPackets(before + 1));
        EXPECT_EQ(Udp->UDPRxTimeout(), 1) << timeout;
        Udp->SetUDPActive(false);
    }
}

TEST_F(UdpServerTest, Utf8ConvertsBothWays)
{
    Udp->SetUTF8(true);
    Udp->SetGetDataAsHex(true);
    Udp->SetUDPLineEndTx(QStringLiteral("CRLF"));
    StartServer();
    UdpPeer peer;
    peer.SendTo(ServerPort, "\xC4\x85");
    ASSERT_TRUE(WaitForPackets(1));
    EXPECT_EQ(Packets[0].Packet, QStringLiteral("ą"));
    EXPECT_EQ(Packets[0].Hex, QStringLiteral("HEX(2) C485\r\n"));

    Udp->UDPServerSendTo(QStringLiteral("127.0.0.1"), peer.Port(), QStringLiteral(u"ą"));
    EXPECT_EQ(peer.Receive(), QByteArray("\xC4\x85\r\n"));
    // The queued send comes from the server's bound port, not from a socket of its own.
    EXPECT_EQ(peer.Socket.GetRemoteSinPort(), ServerPort.toInt()); // from the bound socket
}

// Received bytes, the handler's reply and a queued send, each in the link's encoding.
TEST_F(UdpServerTest, TextCrossesInTheLinksEncoding)
{
    // UDPLineEndTx applies to queued sends, while the reply keeps the receive terminator "#".
    Udp->SetUDPLineEndRx(QStringLiteral("#")); // the mode that replies
    Udp->SetUDPLineEndTx(QStringLiteral("CRLF"));
    StartServer();
    UdpPeer peer;
    for (const WireText& c : kWireTexts) {
        Udp->SetUTF8(c.Utf8);
        Packets.clear();
        // The reply is the text itself, so it must reach the peer encoded exactly as the wire
        // form.
        OnPacket = [&](QString& response) { response = c.Text; };
        peer.SendTo(ServerPort, c.Wire + "#");
        ASSERT_TRUE(WaitForPackets(1)) << c.Name;
        EXPECT_EQ(Packets[0].Packet, c.Read) << c.Name;
        EXPECT_EQ(peer.Receive(), c.Wire + "#") << c.Name;
        Udp->UDPServerSendTo(QStringLiteral("127.0.0.1"), peer.Port(), c.Text);
        EXPECT_EQ(peer.Receive(), c.Wire + "\r\n") << c.Name;
    }
}

TEST_F(UdpServerTest, QueuedSendsKeepOrderAndSkipUnresolvableDestinations)
{
    Udp->SetUDPLineEndTx(QStringLiteral("LF"));
    StartServer();
    UdpPeer peer;
    Udp->UDPServerSendTo(QStringLiteral("127.0.0.1"), peer.Port(), "1");
    Udp->UDPServerSendTo(QStringLiteral("no.such.host.invalid"), peer.Port(), "lost");
    // Port 70000 is out of range; like the unresolvable host it is skipped without a box and
    // without disturbing order.
    Udp->UDPServerSendTo(QStringLiteral("127.0.0.1"), QStringLiteral("70000"), "lost");
    Udp->UDPServerSendTo(QStringLiteral("127.0.0.1"), peer.Port(), "2");
    // On sending, "LF" is added as the two letters, unlike receiving, where "LF" gives a newline.
    EXPECT_EQ(peer.Receive(), QByteArray("1LF"));
    EXPECT_EQ(peer.Receive(), QByteArray("2LF"));
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(UdpServerTest, BroadcastSendNeedsUdpBroadcast)
{
    UdpPeer listener(QStringLiteral("127.255.255.255"));
    // A zero error shows the listener bound the broadcast address.
    ASSERT_EQ(listener.Socket.LastError(), 0);
    UdpPeer direct;
    StartServer();
    // Each direct send comes after a broadcast, so once it is in, the broadcast has been tried.
    Udp->UDPServerSendTo(QStringLiteral("127.255.255.255"), listener.Port(), "refused");
    Udp->UDPServerSendTo(QStringLiteral("127.0.0.1"), direct.Port(), "1");
    EXPECT_EQ(direct.Receive(), QByteArray("1"));
    Udp->SetUDPBroadcast(true);
    Udp->UDPServerSendTo(QStringLiteral("127.255.255.255"), listener.Port(), "allowed");
    Udp->UDPServerSendTo(QStringLiteral("127.0.0.1"), direct.Port(), "2");
    EXPECT_EQ(direct.Receive(), QByteArray("2"));
    EXPECT_EQ(listener.Receive(), QByteArray("allowed"));
}

TEST_F(UdpServerTest, SendWithoutServerIsDropped)
{
    // With no server running the send is dropped quietly.
    Udp->UDPServerSendTo(QStringLiteral("127.0.0.1"), FreeUdpPort(), "x");
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(UdpServerTest, StartAndStopReportTheirStatus)
{
    StartServer();
    // A second activation reports nothing, so exactly two statuses follow.
    Udp->SetUDPActive(true); // already running: nothing happens
    Udp->SetUDPActive(false);
    ASSERT_TRUE(WaitUntil([&] { return Statuses.size() >= 2; }));
    ASSERT_EQ(Statuses.size(), 2u);
    EXPECT_TRUE(Statuses[0].Active);
    EXPECT_EQ(Statuses[0].Error, 0);
    EXPECT_TRUE(Statuses[0].ErrorDesc.isEmpty());
    EXPECT_FALSE(Statuses[1].Active);
    EXPECT_EQ(Statuses[1].Error, 0);
    EXPECT_FALSE(Udp->UDPActive());
    EXPECT_TRUE(Boxes.isEmpty());

    // Restart on the same port.
    StartServer(ServerPort);
    UdpPeer peer;
    peer.SendTo(ServerPort, "again");
    ASSERT_TRUE(WaitForPackets(1));
}

struct BindCase {
    const char* name;
    QString ip;
    // The empty port makes the test use the port held by its own socket.
    QString port; // empty: a port the test holds
};

void PrintTo(const BindCase& c, std::ostream* os)
{
    *os << c.name;
}

class UdpServerBindFailure : public XwUdpsTest, public ::testing::WithParamInterface<BindCase> {};

TEST_P(UdpServerBindFailure, ReportsTwiceWithoutABox)
{
    const BindCase& c = GetParam();
    // holder keeps a port bound, so the PortInUse case fails to bind.
    UdpPeer holder;
    Udp->SetUDPLocalIP(c.ip);
    Udp->SetUDPRxPort(c.port.isEmpty() ? holder.Port() : c.port);
    Udp->SetUDPActive(true);
    // UDPActive reads true at once; it turns false only after the thread reports the failure.
    EXPECT_TRUE(Udp->UDPActive());
    // A bind failure is reported twice, both times inactive with the same nonzero error and a
    // description.
    ASSERT_TRUE(WaitUntil([&] { return Statuses.size() >= 2; }));
    for (const UdpStatusEvent& status : Statuses) {
        EXPECT_FALSE(status.Active);
        EXPECT_NE(status.Error, 0);
        EXPECT_FALSE(status.ErrorDesc.isEmpty());
    }
    EXPECT_EQ(Statuses[0].Error, Statuses[1].Error);
    EXPECT_FALSE(Udp->UDPActive());
    EXPECT_TRUE(Boxes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Inputs, UdpServerBindFailure,
                         ::testing::Values(BindCase{"PortInUse", "127.0.0.1", ""},
                                           BindCase{"PortNotANumber", "127.0.0.1", "abc"},
                                           BindCase{"PortTooLarge", "127.0.0.1", "70000"},
                                           BindCase{"AddressNotOurs", "203.0.113.7", "0"},
                                           BindCase{"AddressUnresolvable", "no.such.host.invalid", "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UdpServerTest, HandlerFailureShowsABoxAndTheServerGoesOn)
{
    StartServer();
    // The exception is shown in a box naming the message procedure, and the server keeps serving
    // "2".
    OnPacket = [](QString&) { throw std::runtime_error("boom"); };
    UdpPeer peer;
    peer.SendTo(ServerPort, "1");
    ASSERT_TRUE(WaitForPackets(1));
    OnPacket = nullptr;
    peer.SendTo(ServerPort, "2");
    ASSERT_TRUE(WaitForPackets(2));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("procedure TXwUDPS.WndProc(var msg: TMessage); ---> ERROR: boom")});
}

// A server held up inside a delivery cannot end: it is given up on, never reaches the
// component again, and a new server starts at once.
TEST_F(UdpServerTest, AbandonedServerLetsANewOneStart)
{
    StartServer();
    const QString oldPort = ServerPort;
    UdpPeer peer;
    bool stopped = false;
    // Stopping from inside the delivery means the server is waited for while it is held up, so it
    // is given up on with the box below.
    OnPacket = [&](QString&) {
        if (!stopped) {
            stopped = true;
            Udp->SetUDPActive(false);
        }
    };
    peer.SendTo(oldPort, "hold");
    ASSERT_TRUE(WaitUntil([&] { return stopped; }));
    EXPECT_FALSE(Udp->UDPActive());
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("Wait for thread end!")});

    OnPacket = nullptr;
    const size_t statusesBefore = Statuses.size();
    StartServer();
    // Exactly one new status: the new server's start.
    ASSERT_EQ(Statuses.size(), statusesBefore + 1);
    // The old server runs out and lets its port go, without a word to the component.
    ASSERT_TRUE(WaitUntil([&] { return UdpPortFree(QStringLiteral("127.0.0.1"), oldPort); }));
    // Within 100 ms the old server neither reports nor clears UDPActive.
    EXPECT_FALSE(WaitUntil([&] { return Statuses.size() > statusesBefore + 1 || !Udp->UDPActive(); }, 100));
    peer.SendTo(ServerPort, "new");
    ASSERT_TRUE(WaitUntil([&] { return !Packets.empty() && Packets.back().Packet == QStringLiteral("new"); }));
}

TEST_F(UdpServerTest, ServerOutlivingItsComponentStops)
{
    StartServer();
    Udp.reset();
    // Destroying the component must stop its server and free the port.
    EXPECT_TRUE(WaitUntil([&] { return UdpPortFree(QStringLiteral("127.0.0.1"), ServerPort); }));
}

// The form owns the component; OnClose is set before the component is created so the component can
// run it inside its own close handling.
class HostForm : public TForm {
public:
    explicit HostForm(TCloseEvent own)
    {
        OnClose = std::move(own);
        BeginLayout();
        Udp = new TXwUDPS(this);
        EndLayout();
    }
    TXwUDPS* Udp;
};

TEST_F(UdpServerTest, OwnerCloseStopsTheServerAfterTheOwnersHandler)
{
    QStringList calls;
    TXwUDPS* udp = nullptr;
    // The handler records whether the server was still running when the owner's handler ran.
    HostForm form([&](TObject*, TCloseAction&) { calls << (udp && udp->UDPActive() ? "active" : "idle"); });
    udp = form.Udp;
    Watch(*udp);
    udp->SetUDPLocalIP(QStringLiteral("127.0.0.1"));
    udp->SetUDPActive(true);
    ASSERT_TRUE(WaitUntil([&] { return !Statuses.empty(); }));

    form.Close();
    // The owner's handler ran first, while the server was active, and the server stopped
    // afterwards.
    EXPECT_EQ(calls, QStringList{"active"});
    EXPECT_FALSE(udp->UDPActive());
    EXPECT_FALSE(Statuses.back().Active);

    // Freed, the component gives the owner its own handler back.
    delete udp;
    udp = nullptr;
    TCloseAction action = TCloseAction::caHide;
    // After the delete, OnClose runs the owner's handler directly, which now sees no component.
    form.OnClose(&form, action);
    EXPECT_EQ(calls, (QStringList{"active", "idle"}));
}

} // namespace
