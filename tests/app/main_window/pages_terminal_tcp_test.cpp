/*
 * Runs the query buttons of the terminal page and the TCP/UDP page against the simulated module
 * from ModuleWindowTest. Input boxes are replaced through DialogHooks().InputQuery, which records
 * each caption, prompt and prefilled value into AskedCaptions and returns a set answer. ShiftClick
 * holds Shift through SetShiftDownOverride so that buttons ask for input instead of sending their
 * plain query. Both case tables run through PageCommandTest and RunCommandCase. The remaining
 * tests cover enabled state, colours, stored choices, the command queue and the window buttons.
 */
#include "pages_fixture.h"

#include "XwFormSR.h"
#include "frmRS232u.h"
#include "frmUDPTerminalu.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>

namespace {

// The input box answers with value (true: OK) and records what it was asked.
struct InputAnswer {
    // ok false stands for Cancel, and value is what the box returns on OK.
    bool ok;
    QString value;
};
// The list is global and survives between tests. Only the caption test clears it before use.
QStringList AskedCaptions;

void AnswerInputBox(const InputAnswer& answer)
{
    // The answer is captured by value, so the hook outlives the caller. It records the prefilled
    // value before it replaces it.
    DialogHooks().InputQuery = [answer](const QString& caption, const QString& prompt, QString& value) {
        AskedCaptions << caption + QStringLiteral("|") + prompt + QStringLiteral("|") + value;
        // On Cancel the prefilled value is left as it was.
        if (answer.ok)
            value = answer.value;
        return answer.ok;
    };
}

void ShiftClick(QPushButton* button, const InputAnswer& answer)
{
    // The override stays set after the click, so later clicks in the same test also see Shift
    // held.
    SetShiftDownOverride(true);
    AnswerInputBox(answer);
    button->click();
}

// The TCP / UDP page in normal mode, several connections, link 2, to 192.168.0.100:8888 from local port 4444.
void LinkSetup(TForm1& f, const QString& protocol)
{
    // Normal mode is chosen first because transparent mode resets and disables the
    // multi-connection and link boxes.
    Choose(f.cbCipMode, "0");
    Choose(f.cbCipmux, "1");
    Choose(f.cbLinkID, "2");
    Choose(f.cbTcpUdp, protocol);
    f.edDestIP->setText("192.168.0.100");
    f.edDestPort->setText("8888");
    f.edLocalPort->setText("4444");
}

// Plain clicks send a query each. Shift clicks and PING ask an input box first.
const CommandCase TerminalCases[] = {
    {"CWMODE", [](TForm1& f) { f.AdvGlowButton6->click(); }, {"AT+CWMODE?"}},
    {"CWDHCP", [](TForm1& f) { f.AdvGlowButton10->click(); }, {"AT+CWDHCP?"}},
    {"CIFSR", [](TForm1& f) { f.AdvGlowButton11->click(); }, {"AT+CIFSR"}},
    {"CWSAP plain", [](TForm1& f) { f.btnCWSAP->click(); }, {"AT+CWSAP?"}},
    {"CIPAP", [](TForm1& f) { f.AdvGlowButton2->click(); }, {"AT+CIPAP?"}},
    {"CWDHCPS plain", [](TForm1& f) { f.AdvGlowButton3->click(); }, {"AT+CWDHCPS_DEF?"}},
    {"CWLIF", [](TForm1& f) { f.AdvGlowButton4->click(); }, {"AT+CWLIF"}},
    {"CIPSTA", [](TForm1& f) { f.AdvGlowButton5->click(); }, {"AT+CIPSTA?"}},
    {"CWJAP", [](TForm1& f) { f.AdvGlowButton7->click(); }, {"AT+CWJAP?"}},
    {"CWAUTOCONN", [](TForm1& f) { f.AdvGlowButton19->click(); }, {"AT+CWAUTOCONN?"}},
    {"CWSAP shift", [](TForm1& f) { ShiftClick(f.btnCWSAP, {true, "\"N 1\",\"pw\",5,3"}); },
     {"AT+CWSAP=\"N 1\",\"pw\",5,3"}},
    {"CWSAP shift cancelled", [](TForm1& f) { ShiftClick(f.btnCWSAP, {false, "typed"}); }, {}},
    {"CWSAP shift blank", [](TForm1& f) { ShiftClick(f.btnCWSAP, {true, " \t "}); }, {}},
    {"CWDHCPS shift", [](TForm1& f) { ShiftClick(f.AdvGlowButton3, {true, "1,3,\"192.168.4.2\",\"192.168.4.9\""}); },
     {"AT+CWDHCPS_DEF=1,3,\"192.168.4.2\",\"192.168.4.9\""}},
    {"PING untrimmed", [](TForm1& f) { AnswerInputBox({true, " 10.0.0.1 "}); f.AdvGlowButton21->click(); },
     {"AT+PING= 10.0.0.1 "}},
    {"PING cancelled pings the default host",
     [](TForm1& f) { AnswerInputBox({false, "ignored"}); f.AdvGlowButton21->click(); },
     {"AT+PING=\"www.orvik.pl\""}},
    {"PING blank", [](TForm1& f) { AnswerInputBox({true, ""}); f.AdvGlowButton21->click(); }, {}},
};

// Cases where one click sends two lines check that the queue keeps their order.
const CommandCase TcpUdpCases[] = {
    {"CIPMODE normal", [](TForm1& f) { Choose(f.cbCipMode, "0"); f.AdvGlowButton16->click(); }, {"AT+CIPMODE=0"}},
    {"CIPMODE transparent is queued", [](TForm1& f) { Choose(f.cbCipMode, "1"); f.AdvGlowButton16->click(); },
     {"AT+CIPMUX=0", "AT+CIPMODE=1"}},
    {"CIPMUX", [](TForm1& f) { Choose(f.cbCipMode, "0"); Choose(f.cbCipmux, "1"); f.btnCipmux->click(); },
     {"AT+CIPMUX=1"}},
    {"CIPSTART UDP", [](TForm1& f) { LinkSetup(f, "UDP"); f.AdvGlowButton17->click(); },
     {"AT+CIPSTART=2,\"UDP\",\"192.168.0.100\",8888,4444,0"}},
    {"CIPSTART TCP", [](TForm1& f) { LinkSetup(f, "TCP"); f.AdvGlowButton17->click(); },
     {"AT+CIPSTART=2,\"TCP\",\"192.168.0.100\",8888,10"}},
    {"CIPSTART single link has no id",
     [](TForm1& f) { LinkSetup(f, "TCP"); Choose(f.cbCipmux, "0"); f.AdvGlowButton17->click(); },
     {"AT+CIPSTART=\"TCP\",\"192.168.0.100\",8888,10"}},
    {"CIPSTART transparent mode has no id",
     [](TForm1& f) { LinkSetup(f, "UDP"); Choose(f.cbCipMode, "1"); f.AdvGlowButton17->click(); },
     {"AT+CIPSTART=\"UDP\",\"192.168.0.100\",8888,4444,0"}},
    {"CIPSTART quote in address stays inside the parameter",
     [](TForm1& f) { LinkSetup(f, "TCP"); f.edDestIP->setText("h\",1,\"x\\"); f.AdvGlowButton17->click(); },
     {"AT+CIPSTART=2,\"TCP\",\"h\\\"\\,1\\,\\\"x\\\\\",8888,10"}},
    {"CIPSERVER", [](TForm1& f) { f.edServerPort->setText("3333"); f.btnCipServer->click(); },
     {"AT+CIPMUX=1", "AT+CIPSERVER=1,3333"}},
    {"close server", [](TForm1& f) { f.btnCloseServer->click(); }, {"AT+CIPSERVER=0"}},
    {"SAVETRANSLINK off", [](TForm1& f) { LinkSetup(f, "TCP"); f.AdvGlowButton22->click(); }, {"AT+SAVETRANSLINK=0"}},
    {"SAVETRANSLINK TCP",
     [](TForm1& f) { LinkSetup(f, "TCP"); Choose(f.cbSaveTransLink, "ON"); f.AdvGlowButton22->click(); },
     {"AT+SAVETRANSLINK=1,\"192.168.0.100\",8888,\"TCP\""}},
    {"SAVETRANSLINK UDP",
     [](TForm1& f) { LinkSetup(f, "UDP"); Choose(f.cbSaveTransLink, "ON"); f.AdvGlowButton22->click(); },
     {"AT+SAVETRANSLINK=1,\"192.168.0.100\",8888,\"UDP\",4444"}},
    {"CIPSEND empty single link",
     [](TForm1& f) {
         Choose(f.cbCipMode, "0");
         Choose(f.cbCipmux, "0");
         f.edDataToSend->setText("");
         // Empty data gives a length of 0, and the line is still sent.
         f.AdvGlowButton18->click();
     },
     {"AT+CIPSEND=0"}},
    {"CIPSEND with link id",
     [](TForm1& f) {
         LinkSetup(f, "TCP");
         f.edDataToSend->setText("hello");
         f.AdvGlowButton18->click();
     },
     {"AT+CIPSEND=2,5"}},
    {"CIPSEND counts the UTF-8 bytes on the wire",
     [](TForm1& f) {
         LinkSetup(f, "TCP");
         f.XwComPort1->SetUTF8(true);
         // UTF-8 bytes: z and a take one each, and ż ó ł ć take two each, so 10. The 8-bit case
         // counts 6 characters.
         f.edDataToSend->setText(QString::fromUtf8("zażółć"));
         f.AdvGlowButton18->click();
         EXPECT_EQ(f.edDataLength->text(), "10");
         // UTF-8 is switched back off so the setting does not leak into later use of this port.
         f.XwComPort1->SetUTF8(false);
     },
     {"AT+CIPSEND=2,10"}},
    {"CIPSEND counts characters in the 8-bit code page",
     [](TForm1& f) {
         LinkSetup(f, "TCP");
         f.edDataToSend->setText(QString::fromUtf8("zażółć"));
         f.AdvGlowButton18->click();
     },
     {"AT+CIPSEND=2,6"}},
    {"CIPSEND transparent", [](TForm1& f) { Choose(f.cbCipMode, "1"); f.AdvGlowButton18->click(); }, {"AT+CIPSEND"}},
    {"Send DATA", [](TForm1& f) { f.edDataToSend->setText("payload 1"); f.AdvGlowButton15->click(); }, {"payload 1"}},
    {"CIPCLOSE single", [](TForm1& f) { Choose(f.cbCipMode, "0"); Choose(f.cbCipmux, "0"); f.AdvGlowButton20->click(); },
     {"AT+CIPCLOSE"}},
    {"CIPCLOSE link", [](TForm1& f) { LinkSetup(f, "UDP"); Choose(f.cbLinkID, "4"); f.AdvGlowButton20->click(); },
     {"AT+CIPCLOSE=4"}},
};

} // namespace

class PageCommandTest : public ModuleWindowTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(PageCommandTest, SendsExactly)
{
    RunCommandCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Terminal, PageCommandTest, ::testing::ValuesIn(TerminalCases),
                         [](const auto& info) { return CaseName(info.param.name); });
INSTANTIATE_TEST_SUITE_P(TcpUdp, PageCommandTest, ::testing::ValuesIn(TcpUdpCases),
                         [](const auto& info) { return CaseName(info.param.name); });

using TcpUdpPageTest = ModuleWindowTest;

TEST_F(TcpUdpPageTest, InputBoxesAskWhatTheyShould)
{
    // Cleared because the list is global.
    AskedCaptions.clear();
    ShiftClick(Form->btnCWSAP, {false, {}});
    ShiftClick(Form->AdvGlowButton3, {false, {}});
    // Shift is released, yet the PING box still opens. The last hook answers Cancel, so the
    // default host is pinged.
    SetShiftDownOverride(false);
    Form->AdvGlowButton21->click();
    EXPECT_EQ(NextLine(), QByteArray("AT+PING=\"www.orvik.pl\""));
    ASSERT_EQ(AskedCaptions.size(), 3);
    EXPECT_EQ(AskedCaptions.at(0), "Change SSID|Set new SSID name|");
    EXPECT_TRUE(AskedCaptions.at(1).startsWith("Change DHCP IP range|"));
    // The PING box is prefilled with the default host, quotes included.
    EXPECT_EQ(AskedCaptions.at(2), "PING|Get IP or name:|\"www.orvik.pl\"");
}

TEST_F(TcpUdpPageTest, FixInputBoxCaptionRelabelsTheOpenBoxsCancelButton)
{
    QInputDialog box;
    // A real dialog with another Cancel label, shown modal, is what FixInputBoxCaption looks for.
    box.setCancelButtonText("Anuluj");
    box.setModal(true);
    box.show();
    // The relabel acts on the active modal widget, so it must be up first.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeModalWidget() == &box; }));
    Form->FixInputBoxCaption();
    QStringList captions;
    for (const QPushButton* button : box.findChildren<QPushButton*>())
        captions << button->text();
    EXPECT_TRUE(captions.contains("Cancel"));
    EXPECT_FALSE(captions.contains("Anuluj"));
}

TEST_F(TcpUdpPageTest, TransparentModeResetsAndDisablesTheLinkChoicesWithoutStoringThem)
{
    Choose(Form->cbCipMode, "0");
    Choose(Form->cbCipmux, "1");
    Choose(Form->cbLinkID, "3");
    Choose(Form->cbCipMode, "1");
    // The boxes show 0 while disabled, but the stored keys keep the earlier 1 and 3.
    EXPECT_EQ(Form->cbCipmux->currentText(), "0");
    EXPECT_EQ(Form->cbLinkID->currentText(), "0");
    for (QWidget* w : std::initializer_list<QWidget*>{Form->cbCipmux, Form->cbLinkID, Form->lbCipmux, Form->lbLinkID,
                                                      Form->btnCipmux})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(Form->XwFormSR1->ReadRegINI("+cipmode", -1), 1);
    EXPECT_EQ(Form->XwFormSR1->ReadRegINI("+cipmux", -1), 1);
    EXPECT_EQ(Form->XwFormSR1->ReadRegINI("+linkID", -1), 3);
    // Going back to normal mode enables the choices again.
    Choose(Form->cbCipMode, "0");
    EXPECT_TRUE(Form->cbCipmux->isEnabled());
}

TEST_F(TcpUdpPageTest, ProtocolEnablesServerOrLocalPort)
{
    Choose(Form->cbTcpUdp, "TCP");
    EXPECT_TRUE(Form->btnCipServer->isEnabled());
    EXPECT_TRUE(Form->edServerPort->isEnabled());
    EXPECT_TRUE(Form->btnCloseServer->isEnabled());
    EXPECT_FALSE(Form->edLocalPort->isEnabled());
    EXPECT_FALSE(Form->lbLocalPort->isEnabled());
    // TCP tints the server port box, and UDP tints the local port box.
    EXPECT_EQ(Form->edServerPort->palette().color(QPalette::Base), QColor(232, 243, 255));
    // The protocol is stored as 0 for TCP and 1 for UDP on each change.
    EXPECT_EQ(Form->XwFormSR1->ReadRegINI("cip_tcp_udp", -1), 0);
    Choose(Form->cbTcpUdp, "UDP");
    EXPECT_FALSE(Form->btnCipServer->isEnabled());
    EXPECT_TRUE(Form->edLocalPort->isEnabled());
    EXPECT_EQ(Form->edLocalPort->palette().color(QPalette::Base), QColor(255, 235, 225));
    EXPECT_EQ(Form->XwFormSR1->ReadRegINI("cip_tcp_udp", -1), 1);
}

TEST_F(TcpUdpPageTest, ServerSelectsMultipleConnectionsButKeepsTheStoredChoice)
{
    Choose(Form->cbCipmux, "0");
    Form->edServerPort->setText("4321");
    Form->btnCipServer->click();
    // The box switches to multiple connections, while the stored +cipmux stays 0.
    EXPECT_EQ(Form->cbCipmux->currentText(), "1");
    EXPECT_EQ(Form->XwFormSR1->ReadRegINI("+cipmux", -1), 0);
    EXPECT_EQ(Form->XwFormSR1->ReadRegINI("server_port", QString()), "4321");
}

TEST_F(TcpUdpPageTest, ButtonsStoreTheirBoxes)
{
    LinkSetup(*Form, "TCP");
    Form->edDestIP->setText("10.1.2.3");
    Form->AdvGlowButton17->click();
    Form->edDataToSend->setText("xyz");
    Form->AdvGlowButton15->click();
    EXPECT_EQ(Form->XwFormSR1->ReadRegINI("edDestIP", QString()), "10.1.2.3");
    EXPECT_EQ(Form->XwFormSR1->ReadRegINI("edDestPort", QString()), "8888");
    EXPECT_EQ(Form->XwFormSR1->ReadRegINI("edLocalPort", QString()), "4444");
    EXPECT_EQ(Form->XwFormSR1->ReadRegINI("edDataToSend", QString()), "xyz");

    // A second window reloads the stored boxes and choices.
    const std::unique_ptr<TForm1> second = SecondForm1();
    EXPECT_EQ(second->edDestIP->text(), "10.1.2.3");
    EXPECT_EQ(second->edDataToSend->text(), "xyz");
    EXPECT_EQ(second->cbTcpUdp->currentText(), "TCP");
    EXPECT_EQ(second->cbLinkID->currentText(), "2");
}

TEST_F(TcpUdpPageTest, ReadAllBehindARunningQueueDoesNotRestartIt)
{
    Form->edServerPort->setText("3333");
    Form->btnCipServer->click();
    // The server click queues two lines, and only the first goes out before any answer.
    EXPECT_EQ(NextLine(), QByteArray("AT+CIPMUX=1"));
    Form->btnReadAll->click();
    // With a queue already running, Read All adds its queries behind it and does not start the
    // timer.
    EXPECT_FALSE(Form->atTimer->isActive());
    EXPECT_EQ(CommandQueue.first(), "AT+CIPSERVER=1,3333");
    // The queue holds the waiting server line first, then the Read All queries, 12 lines in all.
    EXPECT_EQ(CommandQueue.size(), 12);
}

TEST_F(TcpUdpPageTest, ReadAllConnectsFirstWhenTheLinkIsClosed)
{
    // The serial window must exist, because its port and baud boxes supply the connection.
    ShowMainWindow();
    ASSERT_NE(RS232Window, nullptr);
    Form->XwComPort1->SetConnected(false);
    Form->XwComPort1->SetActive(false);
    ASSERT_TRUE(WaitUntil([&] { return !Form->XwComPort1->Connected(); }));
    RS232Window->cbComPort->setEditText(Pty.SlavePath());
    RS232Window->ComboBox1->setEditText("115200");
    // The button is disabled after a disconnection and enabled only at start; run its handler.
    Form->btnReadAllClick();
    EXPECT_TRUE(WaitUntil([&] { return Form->XwComPort1->Connected(); }));
    // The first Read All query goes out only once the link is open again.
    EXPECT_EQ(NextLine(), QByteArray("AT+CWMODE?"));
}

TEST_F(TcpUdpPageTest, WindowButtonsShowTheTerminals)
{
    // Both terminals are hidden first, so each visible window proves its own button showed it.
    ShowMainWindow();
    ASSERT_NE(RS232Window, nullptr);
    ASSERT_NE(UdpWindow, nullptr);
    RS232Window->hide();
    UdpWindow->hide();
    Form->AdvGlowButton1->click();
    EXPECT_TRUE(RS232Window->isVisible());
    Form->AdvGlowButton23->click();
    EXPECT_TRUE(UdpWindow->isVisible());
}
