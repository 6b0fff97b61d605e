/*
 * Feeds module answer lines straight into the main window's receive handler and checks the page
 * fields and TAPSTAconfig values they fill, and that parsing sends nothing back. Each ParseCase
 * gives a name, the lines in order and a check run after the last one, and ParseCases drives one
 * parameterised test per entry. NetworkListTest drives the command queue: a click queues commands,
 * NextLine takes the line written to the module, and Answer supplies the module's reply, which
 * lets the queue move on. Form, NextLine, Answer, ExpectNothingSent and ShowMainWindow come from
 * the fixtures in pages_fixture.h.
 */
#include "pages_fixture.h"

#include "frameTerminalU.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <functional>

namespace {

// One table row: name becomes the test's name, each entry of lines is fed with CR LF appended, and
// check then inspects the window.
struct ParseCase {
    const char* name;
    QStringList lines;
    std::function<void(TForm1&)> check;
};

// gtest finds this printer by argument-dependent lookup in the same unnamed namespace, so failure
// messages print the case name instead of the struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

// The station's DHCP and static-IP radios are checked as opposites, and the station IP edit is
// enabled only for a static address.
void ExpectStationDhcp(TForm1& f, bool dhcp, bool apDhcp)
{
    EXPECT_EQ(f.rbSTADHCP->isChecked(), dhcp);
    EXPECT_EQ(f.rbSTAstaticIP->isChecked(), !dhcp);
    EXPECT_EQ(f.edSTAip->isEnabled(), !dhcp);
    EXPECT_EQ(f.cbxAPdhcp->isChecked(), apDhcp);
}

const ParseCase ParseCases[] = {
    {"mode 2 selects AP", {"+CWMODE:2"}, [](TForm1& f) {
         EXPECT_EQ(f.cbxWorkMode->currentText(), "AP");
         // The stored mode is the reported one minus one: 2 gives cwmode 1.
         EXPECT_EQ(TAPSTAconfig.cwmode, 1);
     }},
    {"mode 0 selects APSTA", {"+CWMODE:0"}, [](TForm1& f) {
         // Mode 0 is treated like 3: the APSTA entry and cwmode 2.
         EXPECT_EQ(f.cbxWorkMode->currentText(), "APSTA");
         EXPECT_EQ(TAPSTAconfig.cwmode, 2);
     }},
    {"mode not a number selects APSTA", {"+CWMODE:abc"}, [](TForm1& f) {
         EXPECT_EQ(f.cbxWorkMode->currentText(), "APSTA");
     }},
    {"mode above 3 selects nothing", {"+CWMODE:1", "+CWMODE:5"}, [](TForm1& f) {
         // Mode 1 first selects STA, so index -1 shows that mode 5 clears the selection rather
         // than leaving the old one; cwmode is still 5 - 1 = 4.
         EXPECT_EQ(f.cbxWorkMode->currentIndex(), -1);
         EXPECT_EQ(TAPSTAconfig.cwmode, 4);
     }},
    {"mode of the smallest int selects APSTA", {"+CWMODE:-2147483648"}, [](TForm1& f) {
         EXPECT_EQ(f.cbxWorkMode->currentText(), "APSTA");
         // The smallest int takes the same path as 0, with no wrap in the minus one.
         EXPECT_EQ(TAPSTAconfig.cwmode, 2);
     }},
    {"mode of the largest int selects nothing", {"+CWMODE:2", "+CWMODE:2147483647"}, [](TForm1& f) {
         // At the top of the int range the minus one still holds: 2147483647 is stored as
         // 2147483646 while the box, set to AP first, is cleared.
         EXPECT_EQ(f.cbxWorkMode->currentIndex(), -1);
         EXPECT_EQ(TAPSTAconfig.cwmode, 2147483646);
     }},
    {"mode beyond int is not a number", {"+CWMODE:1", "+CWMODE:99999999999"}, [](TForm1& f) {
         // 99999999999 does not fit an int, so it is read like a non-number and gives APSTA
         // instead of keeping STA.
         EXPECT_EQ(f.cbxWorkMode->currentText(), "APSTA");
     }},
    {"access point with raw texts", {R"(+CWSAP_DEF:"Lab, "Q" AP","pa,ss"w\d1",6,4,2,0)"}, [](TForm1& f) {
         // Quotes, commas and a backslash inside a quoted field stay in the text, so the fields
         // are not cut at every comma or quote.
         EXPECT_EQ(f.edAPssid->text(), R"(Lab, "Q" AP)");
         EXPECT_EQ(f.edAPpass->text(), R"(pa,ss"w\d1)");
         EXPECT_EQ(f.cbAPchannel->currentText(), "6");
         // Encryption 4 in an access point answer shows as WPA_WPA2_PSK.
         EXPECT_EQ(f.cbAPencryption->currentText(), "WPA_WPA2_PSK");
         EXPECT_EQ(f.edAPmaxConn->text(), "2");
         EXPECT_EQ(TAPSTAconfig.apssid, R"(Lab, "Q" AP)");
     }},
    {"joined network with quotes and commas", {R"(+CWJAP:"Say "Hi", Bob","aa:bb:cc:dd:ee:ff",6,-61)"},
     [](TForm1& f) { EXPECT_EQ(f.edSSID->text(), R"(Say "Hi", Bob)"); }},
    {"answer behind the send prompt", {"> +CWMODE:1"}, [](TForm1& f) {
         // The "> " before the answer is passed over, so mode 1 still selects STA.
         EXPECT_EQ(f.cbxWorkMode->currentText(), "STA");
     }},
    {"scanned row with the smallest int signal", {R"(+CWLAP:(3,"Say "Hi", Bob",-2147483648,6))"}, [](TForm1& f) {
         ASSERT_EQ(f.ListView1->topLevelItemCount(), 1);
         EXPECT_EQ(f.ListView1->topLevelItem(0)->text(1), R"(Say "Hi", Bob)");
         // A signal of the smallest int gives picture 1.
         EXPECT_EQ(f.ListView1->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1);
         EXPECT_EQ(f.ListView1->topLevelItem(0)->text(3), "6");
     }},
    {"joined network", {"+CWJAP:\"Home Net\",\"aa:bb:cc:dd:ee:ff\",6,-61"}, [](TForm1& f) {
         EXPECT_EQ(f.edSSID->text(), "Home Net");
         EXPECT_EQ(TAPSTAconfig.stassid, "Home Net");
     }},
    {"failed join keeps the joined network", {"+CWJAP:\"Home Net\",\"aa:bb:cc:dd:ee:ff\",6,-61", "+CWJAP:2"},
     [](TForm1& f) {
         // The error answer "+CWJAP:2" changes neither the SSID edit nor the stored SSID.
         EXPECT_EQ(f.edSSID->text(), "Home Net");
         EXPECT_EQ(TAPSTAconfig.stassid, "Home Net");
     }},
    {"access point with WPA2_PSK", {"+CWSAP:\"MyAP\",\"secret12\",6,3,4,0"}, [](TForm1& f) {
         EXPECT_EQ(f.edAPssid->text(), "MyAP");
         EXPECT_EQ(f.edAPpass->text(), "secret12");
         EXPECT_EQ(f.cbAPchannel->currentText(), "6");
         EXPECT_EQ(f.cbAPencryption->currentText(), "WPA2_PSK");
         EXPECT_EQ(f.edAPmaxConn->text(), "4");
         EXPECT_FALSE(f.cbxAPhiddenSSID->isChecked());
         EXPECT_EQ(TAPSTAconfig.apssid, "MyAP");
         EXPECT_EQ(TAPSTAconfig.appass, "secret12");
         EXPECT_EQ(TAPSTAconfig.apmaxconn, 4);
         EXPECT_EQ(TAPSTAconfig.aphiddenssid, 0);
     }},
    {"access point with WEP number shows WPA_PSK", {"+CWSAP:\"A\",\"b\",11,1,2,1"}, [](TForm1& f) {
         // In an access point answer, 1 shows as WPA_PSK, while in the scan list below 1 reads
         // WEP.
         EXPECT_EQ(f.cbAPencryption->currentText(), "WPA_PSK");
         EXPECT_EQ(f.cbAPchannel->currentText(), "11");
         // The last field, 1, checks the hidden-SSID box.
         EXPECT_TRUE(f.cbxAPhiddenSSID->isChecked());
     }},
    {"access point with unknown channel and encryption", {"+CWSAP:\"A\",\"b\",6,3,x,y", "+CWSAP:\"A\",\"b\",14,9,4,0"},
     [](TForm1& f) {
         // The second line's channel 14 and encryption 9 have no entry in their boxes, so both
         // selections end at -1.
         EXPECT_EQ(f.cbAPchannel->currentIndex(), -1);
         EXPECT_EQ(f.cbAPencryption->currentIndex(), -1);
     }},
    {"access point with missing fields", {"+CWSAP:\"Only\""}, [](TForm1& f) {
         EXPECT_EQ(f.edAPssid->text(), "Only");
         EXPECT_EQ(f.edAPpass->text(), "");
         EXPECT_EQ(f.cbAPencryption->currentIndex(), -1);
         // Fields absent from the answer are stored as -1, and the password edit is left empty.
         EXPECT_EQ(TAPSTAconfig.apmaxconn, -1);
         EXPECT_EQ(TAPSTAconfig.aphiddenssid, -1);
     }},
    {"DHCP 3", {"+CWDHCP_DEF:3"}, [](TForm1& f) {
         // The DHCP value is read as bits: 2 for the station and 1 for the access point, so 3 sets
         // both.
         ExpectStationDhcp(f, true, true);
         // The worked cases: 1 gives a static station with access point DHCP, 2 gives a DHCP
         // station without it, and a non-number is stored as 255, which sets every bit.
         EXPECT_EQ(TAPSTAconfig.apstadhcp, 3);
     }},
    {"DHCP 1", {"+CWDHCP_DEF:1"}, [](TForm1& f) { ExpectStationDhcp(f, false, true); }},
    {"DHCP 2", {"+CWDHCP:2"}, [](TForm1& f) { ExpectStationDhcp(f, true, false); }},
    {"DHCP not a number", {"+CWDHCP:?"}, [](TForm1& f) {
         ExpectStationDhcp(f, true, true);
         EXPECT_EQ(TAPSTAconfig.apstadhcp, 255);
     }},
    {"DHCP range with lease 120", {"+CWDHCPS_DEF:120,\"192.168.4.20\",\"192.168.4.30\""}, [](TForm1& f) {
         EXPECT_EQ(f.edAPleaseTime->text(), "120");
         EXPECT_EQ(f.edAPDHCPFrom->text(), "192.168.4.20");
         EXPECT_EQ(f.edAPDHCPTo->text(), "192.168.4.30");
         // An explicit range with lease 120 leaves both the access point DHCP box and the
         // default-range box unchecked.
         EXPECT_FALSE(f.cbxAPdhcp->isChecked());
         EXPECT_FALSE(f.cbxAPdefaultRange->isChecked());
         EXPECT_EQ(TAPSTAconfig.apdhcpleasetime, 120);
         EXPECT_EQ(TAPSTAconfig.apdhcpfrom, "192.168.4.20");
     }},
    {"DHCP range from 0.0.0.0 shows the default range", {"+CWDHCPS_DEF:1,\"0.0.0.0\",\"0.0.0.0\""}, [](TForm1& f) {
         EXPECT_TRUE(f.cbxAPdefaultRange->isChecked());
         EXPECT_TRUE(f.cbxAPdhcp->isChecked());
         EXPECT_EQ(f.edAPDHCPFrom->text(), "192.168.4.10");
         EXPECT_EQ(f.edAPDHCPTo->text(), "192.168.4.15");
         EXPECT_EQ(f.edAPleaseTime->text(), "3");
         EXPECT_EQ(TAPSTAconfig.apdhcpfrom, "0.0.0.0");
     }},
    {"station addresses", {"+CIPSTA:ip:\"192.168.0.5\"", "+CIPSTA:gateway:\"192.168.0.1\"",
                           "+CIPSTA:netmask:\"255.255.255.0\""},
     [](TForm1& f) {
         // Each address comes on its own line, keyed by ip, gateway or netmask.
         EXPECT_EQ(f.edSTAip->text(), "192.168.0.5");
         EXPECT_EQ(f.edSTAgw->text(), "192.168.0.1");
         EXPECT_EQ(f.edSTAmask->text(), "255.255.255.0");
         EXPECT_EQ(TAPSTAconfig.staip, "192.168.0.5");
         EXPECT_EQ(TAPSTAconfig.stagw, "192.168.0.1");
         EXPECT_EQ(TAPSTAconfig.stamask, "255.255.255.0");
     }},
    {"access point addresses", {"+CIPAP:ip:\"192.168.4.1\"", "+CIPAP:gateway:\"192.168.4.2\"",
                                "+CIPAP:netmask:\"255.255.0.0\""},
     [](TForm1& f) {
         EXPECT_EQ(f.edAPip->text(), "192.168.4.1");
         EXPECT_EQ(f.edAPgw->text(), "192.168.4.2");
         EXPECT_EQ(f.edAPmask->text(), "255.255.0.0");
         EXPECT_EQ(TAPSTAconfig.apmask, "255.255.0.0");
     }},
    {"MAC addresses", {"+CIFSR:APIP,\"192.168.4.1\"", "+CIFSR:APMAC,\"1a:fe:34:00:00:01\"",
                       "+CIFSR:STAMAC,\"18:fe:34:00:00:02\""},
     [](TForm1& f) {
         // The APIP line is fed too, but only the MAC lines are checked.
         EXPECT_EQ(f.edAPmac->text(), "1a:fe:34:00:00:01");
         EXPECT_EQ(f.edSTAmac->text(), "18:fe:34:00:00:02");
         EXPECT_EQ(TAPSTAconfig.apmac, "1a:fe:34:00:00:01");
         EXPECT_EQ(TAPSTAconfig.stamac, "18:fe:34:00:00:02");
     }},
    {"wireless clients once each", {"+CWLIF:192.168.4.2,5c:cf:7f:00:00:03", "+CWLIF:192.168.4.2,5c:cf:7f:00:00:03",
                                    "+CWLIF:192.168.4.3,5c:cf:7f:00:00:04", "192.168.4.4,5c:cf:7f:00:00:05"},
     [](TForm1& f) {
         // Four lines give three rows: the repeated client is kept once, and a line without the
         // "+CWLIF:" prefix is still taken.
         ASSERT_EQ(f.ListBox1->count(), 3);
         // A row joins the IP and MAC with two spaces.
         EXPECT_EQ(f.ListBox1->item(2)->text(), "192.168.4.4  5c:cf:7f:00:00:05");
         EXPECT_EQ(f.ListBox1->item(0)->text(), "192.168.4.2  5c:cf:7f:00:00:03");
     }},
};

} // namespace

// Combines the module window fixture with gtest's parameter interface so that each ParseCase runs
// as its own test.
class AnswerParsingTest : public ModuleWindowTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(AnswerParsingTest, FillsTheFieldsAndSendsNothing)
{
    // Each line goes in its own call, as a separate piece of received text.
    for (const QString& line : GetParam().lines)
        Form->XwComPort1RxString(Form->XwComPort1, line + "\r\n");
    GetParam().check(*Form);
    // Parsing an answer must not queue or write any command.
    ExpectNothingSent();
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerParsingTest, ::testing::ValuesIn(ParseCases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so "DHCP
                             // 3" becomes "DHCP_3".
                             return QString::fromLatin1(info.param.name).replace(' ', '_').replace('.', '_').toStdString();
                         });

using NetworkListTest = ModuleWindowTest;

TEST_F(NetworkListTest, ScannedRowsFillTheListWithSignalPictures)
{
    Form->btnSCAN->click();
    // The scan first sets the list options, and only the echo and OK that follow release AT+CWLAP.
    EXPECT_EQ(NextLine(), QByteArray("AT+CWLAPOPT=1,23"));
    Answer("AT+CWLAPOPT=1,23\r\r\n\r\nOK\r\n");
    EXPECT_EQ(NextLine(), QByteArray("AT+CWLAP"));
    // Grid lines are off while the list is empty.
    EXPECT_FALSE(Form->ListView1->property("gridLines").toBool());
    // Echo, rows and "OK" in one burst, as the module writes them.
    Answer("AT+CWLAP\r\r\n+CWLAP:(3,\"HomeNet\",-67,11)\r\n+CWLAP:(0,\"Cafe\",-95,1)\r\n"
           "+CWLAP:(7,\"Future\",-45,6)\r\n+CWLAP:(1,\"Old\",-10,3)\r\n\r\nOK\r\n");
    // QueueBusy drops once the OK after the rows has been handled, so the rows are all in by then.
    ASSERT_TRUE(WaitUntil([&] { return !QueueBusy; }));
    ASSERT_EQ(Form->ListView1->topLevelItemCount(), 4);
    EXPECT_TRUE(Form->ListView1->property("gridLines").toBool());
    const struct {
        int picture;
        const char* ssid;
        const char* security;
        const char* channel;
    } rows[] = {{4, "HomeNet", "WPA2_PSK", "11"}, {1, "Cafe", "OPEN", "1"}, {5, "Future", "7", "6"},
                {0, "Old", "WEP", "3"}};
    for (int i = 0; i < 4; ++i) {
        const QTreeWidgetItem* item = Form->ListView1->topLevelItem(i);
        EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), rows[i].picture) << i;
        // Column 0 carries no text; the picture shows there as an icon.
        EXPECT_EQ(item->text(0), "") << i;
        EXPECT_EQ(item->text(1), rows[i].ssid) << i;
        EXPECT_EQ(item->text(2), rows[i].security) << i;
        EXPECT_EQ(item->text(3), rows[i].channel) << i;
        EXPECT_FALSE(item->icon(0).isNull()) << i;
    }
    // A new scan starts from an empty list.
    Form->btnSCAN->click();
    // The clear happens at the click, before the module answers anything.
    EXPECT_EQ(Form->ListView1->topLevelItemCount(), 0);
}

TEST_F(NetworkListTest, ControlCharactersAroundAnAnswerStillAdvanceTheQueue)
{
    Form->btnReadAll->click();
    EXPECT_EQ(NextLine(), QByteArray("AT+CWMODE?"));
    // Control characters around the answer do not hide it from the queue.
    Answer(QByteArray("\x01OK\x02\r\n"));
    // After AT+CWMODE? is answered, the read-all sequence sends AT+CIFSR.
    EXPECT_EQ(NextLine(), QByteArray("AT+CIFSR"));
}

TEST_F(NetworkListTest, ReceivedControlBytesReachTheSerialTerminalAsNumbers)
{
    // The serial terminal frame exists only after the main window is shown.
    ShowMainWindow();
    ASSERT_NE(SerialTerminalFrame, nullptr);
    Answer(QByteArray("A\x01" "B\x1f" "C\r\n"));
    // Bytes 0x01 and 0x1F are shown as their decimal values in brackets.
    EXPECT_TRUE(WaitUntil([] { return SerialTerminalFrame->Memo1->toPlainText().contains("A(1)B(31)C"); }));
}

// The "> " prompt after AT+CIPSEND has no line end, so the module's next line arrives
// behind it in one block; the exit from transparent mode is still recognised.
TEST_F(NetworkListTest, TransparentModeOffBehindTheSendPromptIsRecognised)
{
    // Stopped here so that finding it active later proves the exit from transparent mode restarted
    // it.
    Form->plusTimer->stop();
    Answer("AT+CIPSEND\r\r\n\r\nOK\r\n\r\n> ");
    // Set by hand after the prompt, as if the window were waiting to leave transparent mode.
    TransparentExitPending = true;
    Answer("+TRANSPARENT MODE: OFF\r\n");
    EXPECT_TRUE(WaitUntil([] { return !TransparentExitPending; }));
    EXPECT_TRUE(Form->plusTimer->isActive());
    // Once out of transparent mode, the queue goes on with a plain AT.
    EXPECT_EQ(NextLine(), QByteArray("AT"));
}
