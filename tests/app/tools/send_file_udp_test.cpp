/*
 * Checks the UDP send-file window against a socket on 127.0.0.1. The fixture points the program's
 * UDP server at loopback with CRLF line ends, and points the UDP terminal's remote address at
 * Peer, so each datagram the window sends can be read back one at a time. The cases cover text and
 * hex splitting, the peer being read again for each datagram, stopped sends through the shared
 * CheckStoppedSend, a stopped server and the folder kept between dialogs.
 */
#include "script_tool_fixture.h"
#include "send_file_fixture.h"

#include "XwGauge.h"
#include "XwUDPS.h"
#include "frmUdpSendFileU.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUdpSocket>

namespace {

// A peer of the test on 127.0.0.1 that collects the datagrams it gets.
struct TUdpPeer {
    // Port 0 lets the system choose a free port; Port() reads back which one.
    TUdpPeer() { Socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0); }
    QString Port() const { return QString::number(Socket.localPort()); }
    // The next datagram; empty when none came in time.
    QByteArray Receive(int timeoutMs = 3000)
    {
        if (!WaitUntil([this] { return Socket.hasPendingDatagrams(); }, timeoutMs))
            return {};
        // Sized to the pending datagram, so each read takes exactly one whole datagram.
        QByteArray data(int(Socket.pendingDatagramSize()), '\0');
        Socket.readDatagram(data.data(), data.size());
        return data;
    }

    QUdpSocket Socket;
};

class UdpSendFileTest : public ToolFilesTest {
protected:
    void SetUp() override
    {
        ToolFilesTest::SetUp();
        ShowForm1();
        ASSERT_NE(UdpTerminalFrame, nullptr);
        TXwUDPS* udp = Form1->XwUDPS1;
        udp->SetUDPLocalIP(QStringLiteral("127.0.0.1"));
        // A temporary peer only finds a free port. Its socket closes when the temporary goes at
        // the end of this line, and the server then receives on that port.
        udp->SetUDPRxPort(TUdpPeer().Port());
        udp->SetUDPLineEndTx(QStringLiteral("CRLF"));
        udp->SetUDPActive(true);
        UdpTerminalFrame->edRemoteIP->setText(QStringLiteral("127.0.0.1"));
        UdpTerminalFrame->edRemotePort->setText(Peer.Port());
        ShowUdpSendFileWindow();
        Window = frmUdpSendFile;
        ASSERT_NE(Window, nullptr);
    }

    void Send(const QString& name, const QByteArray& bytes)
    {
        NextFile = WriteFile(name, bytes);
        Window->AdvGlowButton1->click();
    }

    TUdpPeer Peer;
    TfrmUdpSendFile* Window = nullptr;
};

TEST_F(UdpSendFileTest, EachLineGoesAsOneDatagramWithTheServersLineEnd)
{
    // Bytes above 127 pass through unchanged, and each line's own ending, CRLF or LF, is replaced
    // by the server's CRLF.
    Send(QStringLiteral("lines.txt"), "one\r\ntwo\nza\xBF\xF3\xB3\xE6\n");
    EXPECT_EQ(Peer.Receive(), QByteArray("one\r\n"));
    EXPECT_EQ(Peer.Receive(), QByteArray("two\r\n"));
    EXPECT_EQ(Peer.Receive(), QByteArray("za\xBF\xF3\xB3\xE6\r\n"));
    ASSERT_TRUE(WaitUntil([this] { return !Window->Sending(); }));
    EXPECT_EQ(Window->bar->Progress(), 3);
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(UdpSendFileTest, HexChunksGoAsOneDatagramEach)
{
    QByteArray bytes;
    for (int i = 0; i < 70; ++i)
        bytes += char(255 - i);
    Window->rbAsHex->click();
    Send(QStringLiteral("seventy.bin"), bytes);
    // Each hex datagram holds 32 bytes as 64 upper-case digits; 70 bytes give datagrams of 32, 32
    // and 6 bytes.
    EXPECT_EQ(Peer.Receive(), bytes.left(32).toHex().toUpper() + "\r\n");
    EXPECT_EQ(Peer.Receive(), bytes.mid(32, 32).toHex().toUpper() + "\r\n");
    EXPECT_EQ(Peer.Receive(), bytes.mid(64).toHex().toUpper() + "\r\n");
}

TEST_F(UdpSendFileTest, EachDatagramGoesToThePeerTheTerminalShowsAtThatMoment)
{
    TUdpPeer other;
    // Ticks far enough apart that the port changes between two of them.
    Window->cbxDelay->click();
    // The box is ticked, with 300 ms between lines.
    Window->edDelay->setText(QStringLiteral("300"));
    Send(QStringLiteral("paced.txt"), "a\nb\nc\n");
    ASSERT_TRUE(WaitUntil([this] { return Window->bar->Progress() >= 1; }));
    // Changed after the first line went. Lines b and c must go to the new port, so the address is
    // read again for each datagram.
    UdpTerminalFrame->edRemotePort->setText(other.Port());
    EXPECT_EQ(Peer.Receive(), QByteArray("a\r\n"));
    EXPECT_EQ(other.Receive(), QByteArray("b\r\n"));
    EXPECT_EQ(other.Receive(), QByteArray("c\r\n"));
    EXPECT_FALSE(Peer.Socket.hasPendingDatagrams());
}

class UdpSendStopTest : public UdpSendFileTest, public ::testing::WithParamInterface<TStopCase> {};

TEST_P(UdpSendStopTest, EndsAfterTheDatagramGoingOutAndLeavesOtherDatagramsQueued)
{
    TStopPeer peer;
    peer.Take = [this] {
        QByteArrayList lines;
        while (Peer.Socket.hasPendingDatagrams()) {
            QByteArray data(int(Peer.Socket.pendingDatagramSize()), '\0');
            Peer.Socket.readDatagram(data.data(), data.size());
            // Every datagram carries the server's CRLF, which is cut off before the datagram is
            // compared as a line.
            EXPECT_TRUE(data.endsWith("\r\n")) << data.constData();
            lines << data.chopped(2);
        }
        return lines;
    };
    // A line typed in the UDP terminal goes to the same peer through the same server.
    peer.SendCommand = [this](const QString& line) {
        Form1->XwUDPS1->UDPServerSendTo(QStringLiteral("127.0.0.1"), Peer.Port(), line.toLatin1());
    };
    peer.SendFile = [this](const QByteArray& bytes) { Send(QStringLiteral("big.bin"), bytes); };
    CheckStoppedSend(GetParam(), Window, peer);
}

INSTANTIATE_TEST_SUITE_P(Sends, UdpSendStopTest,
                         ::testing::Values(TStopCase{"HexClosed", true, nullptr, true},
                                           TStopCase{"TextStopped", false, nullptr, false},
                                           TStopCase{"PacedWithoutDelayStopped", false, "0", false}),
                         StopCaseName);

TEST_F(UdpSendFileTest, StoppedServerRefusesBeforeTheDialog)
{
    // With the server stopped, the window refuses with a box and opens no dialog.
    Form1->XwUDPS1->SetUDPActive(false);
    Send(QStringLiteral("lines.txt"), "x\n");
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("UDP Server not Active !   "));
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral(" BŁĄD !"));
    EXPECT_TRUE(Dialogs.isEmpty());
}

TEST_F(UdpSendFileTest, ChosenFolderIsKeptUnderTheKeyBothKindsShare)
{
    Send(QStringLiteral("first.txt"), "x\n");
    EXPECT_EQ(Peer.Receive(), QByteArray("x\r\n"));
    Send(QStringLiteral("second.txt"), "y\n");
    EXPECT_EQ(Peer.Receive(), QByteArray("y\r\n"));
    const QString folder = QDir::toNativeSeparators(Folder() + QLatin1Char('/'));
    ASSERT_EQ(Dialogs.size(), 2);
    EXPECT_EQ(Dialogs[0].Dir, QDir::homePath());
    // The second dialog starts in the folder the first file came from.
    EXPECT_EQ(Dialogs[1].Dir, folder);
    EXPECT_EQ(ReadString(QStringLiteral("uart_send_file")), folder);
}

} // namespace
