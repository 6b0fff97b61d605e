// Text through the UDP terminal on 127.0.0.1, end to end: what a peer's datagrams show as
// lines with and without "IP Info" and each receive line end, the exact bytes a typed
// command line puts on the wire with each send line end, one datagram for each Return typed,
// and every way text leaves the terminal with and without UTF-8.
#include "script_tool_fixture.h"

#include "../../components/xwudps_fixture.h" // UdpPeer, FreeUdpPort, kWireTexts

#include "TypeKeys.h"
#include "XwUDPS.h"
#include "frmUdpSendFileU.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class UdpTerminalTextTest : public ToolFilesTest {
protected:
    void SetUp() override
    {
        ToolFilesTest::SetUp();
        ShowForm1();
    }

    bool StartServer()
    {
        UdpWindow->ComboBox1->setEditText(QStringLiteral("127.0.0.1"));
        ServerPort = FreeUdpPort();
        UdpWindow->edLocalRxPort->setText(ServerPort);
        UdpWindow->btnSrvStartClick();
        return WaitUntil([] { return !UdpWindow->Image1->isHidden(); }); // shown once the server is bound
    }

    static QString View() { return UdpTerminalFrame->Memo1->toPlainText(); }

    QString ServerPort;
};

// The lines a peer's two answers show: one line per datagram, the sender in front with
// "IP Info", whether the module ends its lines itself or the receive line end adds CR LF.
TEST_F(UdpTerminalTextTest, EachDatagramShowsAsItsOwnLine)
{
    UdpPeer peer;
    const QString sender = QStringLiteral("[127.0.0.1:%1]").arg(peer.Port());
    const struct {
        const char* Name;
        QRadioButton* RxLineEnd;
        bool IpInfo;
        QByteArray First;
        QByteArray Second;
        QString Lines;
    } cases[] = {
        {"own CR LF", UdpWindow->rbLERxNone, true, "OK\r\n", "OK\r\n", sender + "OK\n" + sender + "OK\n"},
        {"own CR LF, no sender", UdpWindow->rbLERxNone, false, "OK\r\n", "OK\r\n", "OK\nOK\n"},
        {"answer prefix and marker", UdpWindow->rbLERxNone, true, "+CWMODE:1\r\n", "x[0x41]\r\n",
         sender + "+CWMODE:1\n" + sender + "x.\n"},
        {"receive line end CRLF", UdpWindow->rbLERxCRLF, true, "+CWMODE:2", "[@65]", sender + "+CWMODE:2\n" + sender + "A\n"},
        {"receive line end CR", UdpWindow->rbLERxCR, true, "a", "b", sender + "a\n" + sender + "b\n"},
    };
    for (const auto& c : cases) {
        // The server takes the receive line end for a burst of datagrams when it begins: each
        // case starts a server of its own.
        UdpTerminalFrame->btnOpenHexClick();
        c.RxLineEnd->setChecked(true);
        UdpTerminalFrame->cbxShowIpInfo->setChecked(c.IpInfo);
        ASSERT_TRUE(StartServer()) << c.Name;
        peer.SendTo(ServerPort, c.First);
        peer.SendTo(ServerPort, c.Second);
        EXPECT_TRUE(WaitUntil([&] { return View() == c.Lines; })) << c.Name << ": " << View().toStdString();
        UdpWindow->btnSrvStartClick();
        ASSERT_TRUE(WaitUntil([] { return UdpWindow->Image1->isHidden(); })) << c.Name;
    }
}

// The typed escapes "\r" and "\n" go out as CR and LF, also after the "?" or "=" that the
// command is cut at; the send line end follows them.
TEST_F(UdpTerminalTextTest, TypedCommandLineGoesOutByteForByte)
{
    UdpPeer peer;
    UdpTerminalFrame->edRemoteIP->setText(QStringLiteral("127.0.0.1"));
    UdpTerminalFrame->edRemotePort->setText(peer.Port());
    UdpTerminalFrame->rbSendAsClient->setChecked(true);
    const struct {
        QRadioButton* TxLineEnd;
        const char* Typed;
        QByteArray Sent;
    } cases[] = {
        {UdpWindow->rbLETxNone, "at+cwmode?\\r\\n", "AT+CWMODE?\r\n"},
        {UdpWindow->rbLETxNone, "at+cwmode=1\\r\\n", "AT+CWMODE=1\r\n"},
        {UdpWindow->rbLETxNone, "at+cwmode ? \\r", "AT+CWMODE?\r"},
        {UdpWindow->rbLETxNone, "at+x=\\n\tb\\r\\n", "AT+X=\n\tb\r\n"},
        {UdpWindow->rbLETxNone, "hello\\n", "hello\n"},
        {UdpWindow->rbLETxCR, "at+gmr?\\r\\n", "AT+GMR?\r\n\r"},
        {UdpWindow->rbLETxCRLF, "at+rst", "at+rst\r\n"},
    };
    for (const auto& c : cases) {
        c.TxLineEnd->setChecked(true);
        UdpTerminalFrame->cbATcmd->setEditText(QString::fromUtf8(c.Typed));
        UdpTerminalFrame->btnSendClick();
        EXPECT_EQ(peer.Receive(), c.Sent) << c.Typed;
    }
}

// Each Return, and each Enter of the keypad, in the command line sends it as one datagram: a
// probe sent after it from the same server comes next.
TEST_F(UdpTerminalTextTest, EachReturnOrKeypadEnterSendsOneDatagram)
{
    UdpPeer peer;
    ASSERT_TRUE(StartServer());
    UdpWindow->rbLETxNone->setChecked(true);
    UdpTerminalFrame->rbSendAsServer->setChecked(true);
    UdpTerminalFrame->edRemoteIP->setText(QStringLiteral("127.0.0.1"));
    UdpTerminalFrame->edRemotePort->setText(peer.Port());
    for (const bool keypadEnter : {false, true}) {
        TypeCommand(UdpTerminalFrame->cbATcmd, QStringLiteral("at+gmr?"), keypadEnter);
        UdpTerminalFrame->FTerminalUdpSendCallback(QStringLiteral("AT+PROBE"));
        EXPECT_EQ(peer.Receive(), QByteArray("AT+GMR?")) << (keypadEnter ? "Enter" : "Return");
        EXPECT_EQ(peer.Receive(), QByteArray("AT+PROBE")) << (keypadEnter ? "Enter" : "Return");
    }
    EXPECT_TRUE(Boxes.isEmpty());
}

// Each way a text leaves the UDP terminal, as client or from the server: the peer gets the
// link's encoding of the whole text.
class UdpTextToPeer : public UdpTerminalTextTest, public ::testing::WithParamInterface<WireText> {
protected:
    void SetUp() override
    {
        UdpTerminalTextTest::SetUp();
        UdpTerminalFrame->cbxUtf8->setChecked(GetParam().Utf8);
        UdpWindow->rbLETxNone->setChecked(true);
        UdpTerminalFrame->edRemoteIP->setText(QStringLiteral("127.0.0.1"));
        UdpTerminalFrame->edRemotePort->setText(Peer.Port());
    }

    const QString& Text() const { return GetParam().Text; }
    const QByteArray& Wire() const { return GetParam().Wire; }

    UdpPeer Peer;
};

TEST_P(UdpTextToPeer, TypedCommandLineAsClient)
{
    UdpTerminalFrame->rbSendAsClient->setChecked(true);
    TypeCommand(UdpTerminalFrame->cbATcmd, QStringLiteral("AT+CWSAP_CUR=\"") + Text() + QLatin1Char('"'));
    EXPECT_EQ(Peer.Receive(), "AT+CWSAP_CUR=\"" + Wire() + '"');
}

TEST_P(UdpTextToPeer, TypedCommandLineFromTheServer)
{
    ASSERT_TRUE(StartServer());
    UdpTerminalFrame->rbSendAsServer->setChecked(true);
    TypeCommand(UdpTerminalFrame->cbATcmd, QStringLiteral("AT+CWSAP_CUR=\"") + Text() + QLatin1Char('"'));
    EXPECT_EQ(Peer.Receive(), "AT+CWSAP_CUR=\"" + Wire() + '"');
}

// One datagram per key; the server keeps their order.
TEST_P(UdpTextToPeer, KeysTypedIntoTheView)
{
    ASSERT_TRUE(StartServer());
    UdpTerminalFrame->rbSendAsServer->setChecked(true);
    TypeText(UdpTerminalFrame->Memo1, Text());
    QByteArray received;
    for (qsizetype i = 0; i < Text().size(); ++i)
        received += Peer.Receive();
    EXPECT_EQ(received, Wire());
}

TEST_P(UdpTextToPeer, FileSentAsText)
{
    ASSERT_TRUE(StartServer());
    ShowUdpSendFileWindow();
    ASSERT_NE(frmUdpSendFile, nullptr);
    NextFile = WriteFile(QStringLiteral("send.txt"), (Text() + QStringLiteral("\r\n")).toUtf8());
    frmUdpSendFile->AdvGlowButton1->click();
    EXPECT_EQ(Peer.Receive(), Wire());
}

INSTANTIATE_TEST_SUITE_P(Texts, UdpTextToPeer, ::testing::ValuesIn(kWireTexts),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
