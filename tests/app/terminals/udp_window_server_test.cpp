// The UDP terminal window and the main window's UDP handlers on 127.0.0.1: the server's
// start, stop and failed bind, sends as server and as client with each line end, received
// datagrams with and without their sender, the line ends kept between runs, and the search.
#include "form1_fixture.h"

#include "../../components/xwudps_fixture.h" // UdpPeer, FreeUdpPort

#include "XwBootLoad.h"
#include "XwUDPS.h"
#include "frmUdpSendFileU.h"
#include "unreadable_marker_cases.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

namespace {

// Expected Window colour of the lamp panel while the server runs and while it is stopped; Lamp()
// reads the same palette role to compare with these.
const QColor LampRunning(0x00, 0xFF, 0xFF);
const QColor LampStopped(0x00, 0x00, 0xFF);

// Helpers over the global UdpWindow, UdpTerminalFrame and Form1 that Form1Fixture sets up;
// ServerPort holds the port StartServer chose, so later steps of the same test send to it.
class UdpWindowTest : public Form1Fixture {
protected:
    TXwUDPS* Udp() const { return Form1->XwUDPS1; }
    QColor Lamp() const { return UdpWindow->pnlLED->palette().color(QPalette::Window); }
    // Both images must agree: Image1 shown and Image0 hidden; any mixed state counts as not
    // running.
    bool Running() const { return !UdpWindow->Image1->isHidden() && UdpWindow->Image0->isHidden(); }
    QString View() const { return UdpTerminalFrame->Memo1->toPlainText(); }

    // Starts the server on 127.0.0.1 through the window's controls; true once it runs.
    bool StartServer()
    {
        UdpWindow->ComboBox1->setEditText(QStringLiteral("127.0.0.1"));
        // A new free port on each start, stored in ServerPort before it goes into the port field.
        ServerPort = FreeUdpPort();
        UdpWindow->edLocalRxPort->setText(ServerPort);
        // The same handler starts and stops the server; the tests call it a second time to stop.
        UdpWindow->btnSrvStartClick();
        // The start is polled rather than assumed: false means Running() never became true before
        // WaitUntil's limit.
        return WaitUntil([this] { return Running(); });
    }

    // Every send of the frame goes to the peer.
    void Aim(const UdpPeer& peer, bool asServer)
    {
        // Sends both as server and as client take their target from these two fields.
        UdpTerminalFrame->edRemoteIP->setText(QStringLiteral("127.0.0.1"));
        UdpTerminalFrame->edRemotePort->setText(peer.Port());
        (asServer ? UdpTerminalFrame->rbSendAsServer : UdpTerminalFrame->rbSendAsClient)->setChecked(true);
    }

    // Goes the user's way, through the command box and the Send button, so the frame upper-cases
    // the command and adds the chosen send line end, e.g. "at+gmr?" with the default CR leaves as
    // "AT+GMR?\r".
    static void SendLine(const QString& text)
    {
        UdpTerminalFrame->cbATcmd->setEditText(text);
        UdpTerminalFrame->btnSendClick();
    }

    // Received datagrams reach the view asynchronously, so this polls until the text appears or
    // WaitUntil gives up.
    bool ViewContains(const QString& text) const
    {
        return WaitUntil([&] { return View().contains(text); });
    }

    QString ServerPort;
};

// A clean start: no receive line end, CR as send line end, port 2300, the address equal to the
// component's pcIP and the receive choices shown, not the send ones.
TEST_F(UdpWindowTest, FirstRunShowsAStoppedServerAndDefaultLineEnds)
{
    ShowForm1();
    EXPECT_EQ(Udp()->UDPLineEndRx(), QString());
    EXPECT_EQ(Udp()->UDPLineEndTx(), QStringLiteral("CR"));
    EXPECT_TRUE(UdpWindow->rbLERxNone->isChecked());
    EXPECT_TRUE(UdpWindow->rbLETxCR->isChecked());
    // The own receive line end edit is enabled only while its radio button is the choice, as the
    // test of rbOwnerLineEndRx shows.
    EXPECT_FALSE(UdpWindow->edOwnerLERx->isEnabled());
    EXPECT_TRUE(UdpWindow->gbLETx->isHidden());
    EXPECT_EQ(UdpWindow->edLocalRxPort->text(), QStringLiteral("2300"));
    EXPECT_EQ(UdpWindow->ComboBox1->currentText(), Udp()->pcIP());
    EXPECT_EQ(UdpWindow->btnSrvStart->text(), QStringLiteral("S&TART"));
    EXPECT_EQ(Lamp(), LampStopped);
    EXPECT_FALSE(Running());
    EXPECT_TRUE(UdpWindowShown);
    EXPECT_TRUE(UdpWindow->windowTitle().startsWith(QStringLiteral("UDP Terminal   ver: ")));
    EXPECT_EQ(UdpWindow->GroupBox2->title(), QStringLiteral("         UDP SERWER "));
}

TEST_F(UdpWindowTest, StartAndStopShowTheServerState)
{
    ShowForm1();
    ASSERT_TRUE(StartServer());
    EXPECT_EQ(UdpWindow->btnSrvStart->text(), QStringLiteral("S&TOP"));
    EXPECT_EQ(Lamp(), LampRunning);
    EXPECT_FALSE(UdpWindow->ComboBox1->isEnabled());
    EXPECT_FALSE(UdpWindow->edLocalRxPort->isEnabled());
    EXPECT_EQ(Udp()->UDPRxPort(), ServerPort);

    // A second click on the same button stops the server.
    UdpWindow->btnSrvStartClick();
    EXPECT_FALSE(Udp()->UDPActive());
    EXPECT_EQ(UdpWindow->btnSrvStart->text(), QStringLiteral("S&TART"));
    EXPECT_FALSE(Running());
    EXPECT_EQ(Lamp(), LampStopped);
    EXPECT_TRUE(UdpWindow->ComboBox1->isEnabled());
    EXPECT_TRUE(UdpWindow->edLocalRxPort->isEnabled());
    // The port being free again shows the socket itself was closed, not only the controls reset.
    EXPECT_TRUE(UdpPortFree(QStringLiteral("127.0.0.1"), ServerPort));
}

// A peer already bound to the port makes the bind fail; the window only goes back to its stopped
// look, with no message box.
TEST_F(UdpWindowTest, PortHeldElsewhereOnlyTurnsTheButtonBack)
{
    ShowForm1();
    UdpPeer holder;
    UdpWindow->ComboBox1->setEditText(QStringLiteral("127.0.0.1"));
    UdpWindow->edLocalRxPort->setText(holder.Port());
    UdpWindow->btnSrvStartClick();
    // The failed bind is seen after the click returns, so both the caption and UDPActive are
    // awaited.
    ASSERT_TRUE(WaitUntil([] { return UdpWindow->btnSrvStart->text() == QStringLiteral("S&TART"); }));
    ASSERT_TRUE(WaitUntil([this] { return !Udp()->UDPActive(); }));
    // Boxes holds the message boxes the fixture caught; empty means the failure showed nothing to
    // the user.
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_FALSE(Running());
    EXPECT_EQ(Lamp(), LampStopped);
    EXPECT_TRUE(UdpWindow->ComboBox1->isEnabled());
    EXPECT_TRUE(UdpWindow->edLocalRxPort->isEnabled());
}

TEST_F(UdpWindowTest, ServerSendsWithEachLineEnd)
{
    ShowForm1();
    ASSERT_TRUE(StartServer());
    UdpPeer peer;
    Aim(peer, true);
    // Set before the loop so that the last case, rbOwnerLineEndTx, appends this text.
    UdpWindow->edOwnerLETx->setText(QStringLiteral("*END*"));
    const struct {
        QRadioButton* Choice;
        QByteArray Expected;
    } cases[] = {
        {UdpWindow->rbLETxNone, "AT"},
        {UdpWindow->rbLETxCR, "AT\r"},
        {UdpWindow->rbLETxCRLF, "AT\r\n"},
        {UdpWindow->rbOwnerLineEndTx, "AT*END*"},
    };
    // One datagram per case, in order, so each Receive pairs with the send just made.
    for (const auto& c : cases) {
        c.Choice->setChecked(true);
        SendLine(QStringLiteral("AT"));
        EXPECT_EQ(peer.Receive(), c.Expected) << c.Choice->text().toStdString();
    }
    // Enabled because the last case left rbOwnerLineEndTx chosen.
    EXPECT_TRUE(UdpWindow->edOwnerLETx->isEnabled());
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(UdpWindowTest, ClientSendNeedsNoServerAndShowsTheAnswer)
{
    ShowForm1();
    UdpPeer peer;
    Aim(peer, false);
    SendLine(QStringLiteral("at+gmr?"));
    ASSERT_EQ(peer.Receive(), QByteArray("AT+GMR?\r"));
    // The peer answers to the address and port its last datagram came from, i.e. the client socket
    // of the frame; the answer must still show in the view with no server running.
    peer.Socket.SendTo(peer.Socket.GetRemoteSinIP(), QString::number(peer.Socket.GetRemoteSinPort()), "1.7.4 OK");
    EXPECT_TRUE(ViewContains(QStringLiteral("1.7.4 OK")));
    EXPECT_FALSE(Udp()->UDPActive());
}

TEST_F(UdpWindowTest, KeysGoOutAsDatagramsWithTheSendLineEnd)
{
    ShowForm1();
    UdpPeer peer;
    Aim(peer, false);
    UdpWindow->rbLETxNone->setChecked(true);
    // Each key press leaves as a datagram of its own, with the send line end after it.
    UdpTerminalFrame->Memo1KeyPress(QStringLiteral("k"));
    EXPECT_EQ(peer.Receive(), QByteArray("k"));
    UdpWindow->rbLETxCRLF->setChecked(true);
    // A typed CR is data too: with CRLF chosen it leaves as CR followed by CR LF.
    UdpTerminalFrame->Memo1KeyPress(QStringLiteral("\r"));
    EXPECT_EQ(peer.Receive(), QByteArray("\r\r\n"));
}

TEST_F(UdpWindowTest, SendAsServerWithTheServerStoppedShowsABoxAndSendsNothing)
{
    ShowForm1();
    UdpPeer peer;
    Aim(peer, true);
    SendLine(QStringLiteral("AT+LOST"));
    // Exactly one box, and the peer gets nothing from this send.
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral(" BŁĄD !"));
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("UDP Server not started, use \"send as client\" option instead"));
    // The refused command still goes first into the recent commands.
    EXPECT_EQ(*UdpTerminalFrame->RecentCommands->begin(), QStringLiteral("AT+LOST"));

    // The first datagram the peer sees is the next one, sent as client.
    UdpTerminalFrame->rbSendAsClient->setChecked(true);
    SendLine(QStringLiteral("AT+NEXT"));
    // The trailing CR is the default send line end.
    EXPECT_EQ(peer.Receive(), QByteArray("AT+NEXT\r"));
}

// A click on the progress bar's groove with the server stopped: the refusing box takes the
// mouse release, so as far as the bar knows the button stays down. It moves one page, asks
// once and stays there.
TEST_F(UdpWindowTest, ProgressGrooveClickWithTheServerStoppedMovesOnceAndShowsOneBox)
{
    ShowForm1();
    UdpWindow->show();
    UdpPeer peer;
    Aim(peer, true);
    QSlider* bar = UdpTerminalFrame->TrackBar1;
    QList<int> moves;
    // Every value change of the bar is recorded, so a second page step would show as a second
    // entry.
    QObject::connect(bar, &QSlider::valueChanged, [&](int value) { moves << value; });

    // Press and release at the same point, three quarters across the groove and halfway down.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    // The slider's own repeat would start after half a second and page on every 50 ms.
    EXPECT_FALSE(WaitUntil([&] { return moves.size() > 1 || Boxes.size() > 1; }, 1500));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));

    // A single change, whose value equals one pageStep.
    EXPECT_EQ(moves, QList<int>{bar->pageStep()});
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral(" BŁĄD !"));
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("UDP Server not started, use \"send as client\" option instead"));
    // Receive with a 200 ms limit returning empty shows nothing reached the peer.
    EXPECT_EQ(peer.Receive(200), QByteArray());
}

TEST_F(UdpWindowTest, ReceivedDatagramsWithAndWithoutTheirSender)
{
    ShowForm1();
    ASSERT_TRUE(StartServer());
    UdpPeer peer;
    peer.SendTo(ServerPort, "hello");
    ASSERT_TRUE(ViewContains(QStringLiteral("hello")));
    // With IP Info off, no sender tag and so no bracket may appear.
    EXPECT_FALSE(View().contains(QLatin1Char('[')));

    UdpTerminalFrame->cbxShowIpInfo->setChecked(true);
    const QString sender = QStringLiteral("[127.0.0.1:%1]").arg(peer.Port());
    peer.SendTo(ServerPort, "AB");
    ASSERT_TRUE(ViewContains(sender + QStringLiteral("AB")));

    // The hex view of the component, after the sender.
    UdpTerminalFrame->DisplayasHEX->trigger();
    EXPECT_TRUE(Udp()->GetDataAsHex());
    peer.SendTo(ServerPort, "AB");
    // Hex view: the sender tag, then the byte count in HEX(), then the bytes as hex digits, two
    // per byte for "AB".
    ASSERT_TRUE(ViewContains(sender + QStringLiteral("HEX(2) 4142")));

    // Unticked again, the component stops building it and the plain text comes back.
    UdpTerminalFrame->DisplayasHEX->trigger();
    EXPECT_FALSE(Udp()->GetDataAsHex());
    peer.SendTo(ServerPort, "CD");
    EXPECT_TRUE(ViewContains(sender + QStringLiteral("CD")));
}

TEST_F(UdpWindowTest, Utf8BoxConvertsBothWays)
{
    ShowForm1();
    ASSERT_TRUE(StartServer());
    UdpPeer peer;
    Aim(peer, true);
    UdpTerminalFrame->cbxUtf8->setChecked(true);
    EXPECT_TRUE(Udp()->UTF8());
    SendLine(QStringLiteral("ą"));
    // The UTF-8 bytes of the character followed by the default CR.
    EXPECT_EQ(peer.Receive(), QByteArray("\xc4\x85\r"));
    peer.SendTo(ServerPort, QByteArray("\xc5\xbc\xc3\xb3\xc5\x82w"));
    EXPECT_TRUE(ViewContains(QStringLiteral("żółw")));
}

// A peer's markers whose number is not a decimal integer show as they came, each datagram on
// its line, and open no box: a box would hold up the server until it is answered.
TEST_F(UdpWindowTest, UnreadableMarkersShowAsTheyCameWithoutABox)
{
    ShowForm1();
    ASSERT_TRUE(StartServer());
    UdpPeer peer;
    QString expected;
    // Each case goes as its own datagram ending in CR LF and is expected as its Shown text on one
    // line; "next" at the end shows the markers did not stop the processing of what follows.
    for (const TUnreadableMarkerCase& c : kUnreadableMarkers) {
        peer.SendTo(ServerPort, QByteArray(c.Received) + "\r\n");
        expected += QString::fromLatin1(c.Shown) + "\n";
    }
    peer.SendTo(ServerPort, "next\r\n");
    expected += "next\n";
    // The whole view is compared, so a missing, doubled or extra line fails as well.
    EXPECT_TRUE(WaitUntil([&] { return View() == expected; })) << View().toStdString();
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(UdpWindowTest, FirstDatagramShowsAWindowNeverShown)
{
    // Stored as not visible, so the window starts hidden and only a datagram can show it.
    WriteSetting(QStringLiteral("udp_term_visible"), false);
    ShowForm1();
    ASSERT_FALSE(UdpWindow->isVisible());
    ASSERT_TRUE(StartServer());
    UdpPeer peer;
    peer.SendTo(ServerPort, "wake");
    EXPECT_TRUE(WaitUntil([] { return UdpWindow->isVisible(); }));
    EXPECT_TRUE(ViewContains(QStringLiteral("wake")));
}

TEST_F(UdpWindowTest, ClosedWindowKeepsTheServerAndStaysHidden)
{
    ShowForm1();
    ASSERT_TRUE(StartServer());
    // Closing only hides: the window object and the running server both stay.
    ASSERT_TRUE(UdpWindow->Close());
    ASSERT_NE(UdpWindow, nullptr);
    EXPECT_FALSE(UdpWindow->isVisible());
    EXPECT_TRUE(Udp()->UDPActive());
    UdpPeer peer;
    peer.SendTo(ServerPort, "still here");
    ASSERT_TRUE(ViewContains(QStringLiteral("still here")));
    EXPECT_FALSE(UdpWindow->isVisible());

    // The program's close stops it, frees the hidden window and stores its line ends.
    ASSERT_TRUE(CloseForm1());
    EXPECT_EQ(UdpWindow, nullptr);
    // Stored as true because CR, the default send line end, was still chosen.
    EXPECT_EQ(ReadBool(QStringLiteral("udp_le_cr_tx")), true);
    EXPECT_FALSE(Udp()->UDPActive());
    EXPECT_TRUE(UdpPortFree(QStringLiteral("127.0.0.1"), ServerPort));
}

TEST_F(UdpWindowTest, OwnReceiveLineEndIsTakenWhenChosenAndKeptForTheNextRun)
{
    ShowForm1();
    UdpWindow->edOwnerLERx->setText(QStringLiteral("*END*"));
    UdpWindow->rbOwnerLineEndRx->setChecked(true);
    EXPECT_EQ(Udp()->UDPLineEndRx(), QStringLiteral("*END*"));
    EXPECT_TRUE(UdpWindow->edOwnerLERx->isEnabled());
    // Editing the text alone changes nothing until a choice is made again.
    UdpWindow->edOwnerLERx->setText(QStringLiteral("*E*"));
    EXPECT_EQ(Udp()->UDPLineEndRx(), QStringLiteral("*END*"));
    UdpWindow->edOwnerLERx->setText(QStringLiteral("*END*"));
    // A send choice is changed too, to check it also survives the restart.
    UdpWindow->rbLETxCRLF->setChecked(true);

    // Closes Form1 with its settings saved and builds the windows again from them.
    RestartForm1();
    EXPECT_TRUE(UdpWindow->rbOwnerLineEndRx->isChecked());
    EXPECT_EQ(UdpWindow->edOwnerLERx->text(), QStringLiteral("*END*"));
    EXPECT_TRUE(UdpWindow->edOwnerLERx->isEnabled());
    EXPECT_EQ(Udp()->UDPLineEndRx(), QStringLiteral("*END*"));
    EXPECT_TRUE(UdpWindow->rbLETxCRLF->isChecked());
    EXPECT_EQ(Udp()->UDPLineEndTx(), QStringLiteral("CRLF"));
}

TEST_F(UdpWindowTest, FrameAndPeerSettingsSurviveARestart)
{
    ShowForm1();
    UdpTerminalFrame->edRemoteIP->setText(QStringLiteral("127.0.0.3"));
    UdpTerminalFrame->edRemotePort->setText(QStringLiteral("4555"));
    UdpTerminalFrame->rbSendAsClient->setChecked(true);
    UdpTerminalFrame->cbxShowIpInfo->setChecked(true);
    UdpWindow->edLocalRxPort->setText(QStringLiteral("2444"));
    // The send puts AT+KEEP into the command history, which the restart must keep as its first
    // item.
    SendLine(QStringLiteral("AT+KEEP"));

    RestartForm1();
    EXPECT_EQ(UdpTerminalFrame->edRemoteIP->text(), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(UdpTerminalFrame->edRemotePort->text(), QStringLiteral("4555"));
    EXPECT_TRUE(UdpTerminalFrame->rbSendAsClient->isChecked());
    EXPECT_TRUE(UdpTerminalFrame->cbxShowIpInfo->isChecked());
    EXPECT_EQ(UdpWindow->edLocalRxPort->text(), QStringLiteral("2444"));
    EXPECT_EQ(UdpTerminalFrame->cbATcmd->itemText(0), QStringLiteral("AT+KEEP"));
}

TEST_F(UdpWindowTest, DirectionSwitchShowsTheSendChoicesOverTheReceiveOnes)
{
    ShowForm1();
    // The direction choice switches which line end group is shown and the colours of Label7, green
    // for receive and blue for send.
    UdpWindow->rbLETX->setChecked(true);
    EXPECT_FALSE(UdpWindow->gbLETx->isHidden());
    EXPECT_EQ(UdpWindow->Label7->palette().color(QPalette::Window), QColor(0x00, 0x80, 0xFF));
    EXPECT_EQ(UdpWindow->Label7->palette().color(QPalette::WindowText), QColor(0xE8, 0xF3, 0xFF));
    UdpWindow->rbLERX->setChecked(true);
    EXPECT_TRUE(UdpWindow->gbLETx->isHidden());
    EXPECT_EQ(UdpWindow->Label7->palette().color(QPalette::Window), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(UdpWindow->Label7->palette().color(QPalette::WindowText), QColor(0xCA, 0xFF, 0xE4));
}

TEST_F(UdpWindowTest, AddressDropDownListsAnyLoopbackAndTheAdapters)
{
    ShowForm1();
    UdpWindow->ComboBox1->setEditText(QStringLiteral("127.0.0.9"));
    UdpWindow->ComboBox1DropDown();
    ASSERT_GE(UdpWindow->ComboBox1->count(), 2);
    EXPECT_EQ(UdpWindow->ComboBox1->itemText(0), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(UdpWindow->ComboBox1->itemText(1), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(UdpWindow->ComboBox1->currentText(), Udp()->pcIP());
}

TEST_F(UdpWindowTest, SendFileOpensFromTheMenuAndGoesWithTheWindow)
{
    ShowForm1();
    UdpTerminalFrame->SendFile1->trigger();
    ASSERT_NE(UdpSendFileWindow(), nullptr);
    EXPECT_TRUE(UdpSendFileWindow()->isVisible());
    UdpWindow->hide();
    // Hiding the terminal takes the send-file window with it, seen later, either as no window at
    // all or as a hidden one.
    EXPECT_TRUE(WaitUntil([] { return !UdpSendFileWindow() || !UdpSendFileWindow()->isVisible(); }));
}

// The search broadcasts from the window's local address; here the broadcast goes to the
// loopback network, where a socket of the test listens.
TEST_F(UdpWindowTest, WiFiSearchBroadcastsFromTheLocalAddress)
{
    ShowForm1();
    const QString port = FreeUdpPort();
    TUDPBlockSocket listener;
    // Reuse is set before Bind, which is when the socket option takes effect.
    listener.EnableReuse(true);
    listener.Bind(QStringLiteral("127.255.255.255"), port);
    // Zero means the bind worked; otherwise the listener could never see the broadcast.
    ASSERT_EQ(listener.LastError(), 0);
    // The search broadcast goes to the listener's address and port instead of its usual target.
    Form1->XwBootload1->SetDiscoveryTarget(QStringLiteral("127.255.255.255:") + port);
    UdpWindow->ComboBox1->setEditText(QStringLiteral("127.0.0.1"));

    UdpTerminalFrame->AdvGlowButton2Click();
    // The click takes the local address from ComboBox1.
    EXPECT_EQ(Form1->XwBootload1->LocalIP(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(frmWiFiList->isVisible());
    EXPECT_FALSE(frmWiFiList->pbar->isHidden());
    EXPECT_TRUE(frmWiFiList->ListView1->isHidden());
    EXPECT_TRUE(frmWiFiList->lbErrorSearchWiFi->isHidden());
    // CanReadEx(0) checks without blocking, so WaitUntil polls it until the broadcast arrives.
    EXPECT_TRUE(WaitUntil([&] { return listener.CanReadEx(0); }));
    // Waits up to 30 s for the search to end, so the test does not tear down while it still runs.
    EXPECT_TRUE(WaitUntil([] { return bool(Form1->XwBootload1->XwBootCanClose); }, 30000));
    // Pops every override cursor pushed during the search, so none is left for the tests after
    // this one.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace
