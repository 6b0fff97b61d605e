// The main window against a module double that answers as AT firmware 1.x does: echo,
// answer and "OK" in one burst (and, to compare, byte by byte or in random pieces), texts
// printed raw. Every control the answers name is filled, rows keep the module's order,
// and every set command reaches the module as the bytes it reads back.

#include "AtModuleDouble.h"
#include "AtText.h"
#include "form1_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <functional>

namespace {

using TDelivery = AtModuleDouble::TDelivery;

// The eleven commands Read All must send, in order; Run compares the double's received list with
// this one exactly, so a command sent out of order, twice or extra fails the test.
const QList<QByteArray> ReadAllCommands{"AT+CWMODE?", "AT+CIFSR",   "AT+CWSAP?",      "AT+CIPAP?",
                                        "AT+CWDHCPS_DEF?", "AT+CWLIF", "AT+CWJAP?", "AT+CIPSTA?",
                                        "AT+CWDHCP_DEF?", "AT+CWLAPOPT=1,23", "AT+CWLAP"};

// Latin-1 maps each byte to one character, so quotes, commas, backslashes and spaces in the
// double's fields compare with the control texts byte for byte.
QString Text(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

class ModuleDoubleTest : public Form1Fixture {
protected:
    // Each step asserts, so a closed pseudo-terminal, a missing serial view or a failed link stops
    // the test before any click; the double is created later by StartModule, because each test
    // picks its own delivery.
    void SetUp() override
    {
        Form1Fixture::SetUp();
        ASSERT_TRUE(Module.IsOpen());
        Form = ShowForm1();
        ASSERT_NE(SerialTerminalFrame, nullptr);
        ASSERT_TRUE(ConnectLink(Form, Module.SlavePath()));
    }

    void TearDown() override
    {
        // The window lets go of the link before the double that answers on it is destroyed.
        DisconnectLink(Form);
        Double.reset();
        Form1Fixture::TearDown();
        RestoreCursors();
    }

    // Must run before Run or any other use of Double, which stays null until then; a second call
    // replaces the double that was answering.
    void StartModule(TDelivery delivery) { Double = std::make_unique<AtModuleDouble>(Module, delivery); }

    // Clicks and waits until the module has received exactly these commands and the
    // window has handled the answer of the last one, which ends with the line last.
    bool Run(const std::function<void()>& click, const QList<QByteArray>& commands, int timeoutMs = 10000,
             const char* last = "OK")
    {
        // Cleared first so the comparison below sees only the commands this click caused.
        Double->ClearCommands();
        // The view's length before the click: the end check looks only at text printed after it,
        // so an earlier answer that also ended in OK cannot satisfy it.
        const qsizetype shown = SerialView().size();
        click();
        // Waits only for the count to be reached; the comparison on the next line then catches
        // commands that are wrong or extra.
        const bool received = WaitUntil([&] { return Double->Commands().size() >= commands.size(); }, timeoutMs);
        // Non-fatal, so a wrong command marks the test failed but Run still waits for the answer
        // and the next test starts from an idle queue.
        EXPECT_EQ(Double->Commands(), commands);
        // Short-circuits: if the commands never arrived, Run returns false without waiting again;
        // otherwise it waits until the queue is idle and the new text ends with last, such as
        // "FAIL" for a refused join.
        return received && WaitUntil(
                   [&] { return !QueueBusy && SerialView().mid(shown).trimmed().endsWith(QLatin1String(last)); },
                   timeoutMs);
    }

    // The network list as "ssid|security|channel|picture" rows.
    QStringList NetworkRows() const
    {
        QStringList rows;
        // Column 0 carries only the picture number in its user data; columns 1 to 3 hold the
        // texts, so the double's first network gives the row `Say "Hi", Bob|WPA2_PSK|6|5`.
        for (int i = 0; i < Form->ListView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = Form->ListView1->topLevelItem(i);
            rows << item->text(1) + '|' + item->text(2) + '|' + item->text(3) + '|' +
                        QString::number(item->data(0, Qt::UserRole).toInt());
        }
        return rows;
    }

    // The rows of the double's default networks, in its order.
    static QStringList DefaultRows()
    {
        // The SSIDs hold commas, quotes, a backslash, and leading and trailing spaces, so a match
        // shows every SSID was kept exactly as the module printed it.
        return {R"(Say "Hi", Bob|WPA2_PSK|6|5)", "Cafe|OPEN|1|4", R"(a\b,"c"|WPA_WPA2_PSK|11|3)",
                " spaced |WPA_PSK|3|2"};
    }

    void ExpectPagesShow(const AtModuleDouble::TState& s)
    {
        // The literal values such as "APSTA", "6" and "120" are what the window shows for the
        // double's default answers; they are not read from s.
        EXPECT_EQ(Form->cbxWorkMode->currentText(), "APSTA");
        EXPECT_EQ(Form->edAPmac->text(), Text(s.ApMac));
        EXPECT_EQ(Form->edSTAmac->text(), Text(s.StaMac));
        EXPECT_EQ(Form->edAPssid->text(), Text(s.ApSsid));
        EXPECT_EQ(Form->edAPpass->text(), Text(s.ApPassword));
        EXPECT_EQ(Form->cbAPchannel->currentText(), "6");
        EXPECT_EQ(Form->cbAPencryption->currentText(), "WPA_WPA2_PSK");
        EXPECT_EQ(Form->edAPmaxConn->text(), "2");
        EXPECT_FALSE(Form->cbxAPhiddenSSID->isChecked());
        EXPECT_EQ(Form->edAPip->text(), Text(s.ApIp));
        EXPECT_EQ(Form->edAPgw->text(), Text(s.ApGateway));
        EXPECT_EQ(Form->edAPmask->text(), Text(s.ApNetmask));
        EXPECT_EQ(Form->edAPleaseTime->text(), "120");
        EXPECT_EQ(Form->edAPDHCPFrom->text(), Text(s.DhcpFrom));
        EXPECT_EQ(Form->edAPDHCPTo->text(), Text(s.DhcpTo));
        EXPECT_FALSE(Form->cbxAPdefaultRange->isChecked());
        // Asserted, so item(0) is never read from an empty list.
        ASSERT_EQ(Form->ListBox1->count(), 1);
        EXPECT_EQ(Form->ListBox1->item(0)->text(), "192.168.4.2  5c:cf:7f:00:00:03");
        EXPECT_EQ(Form->edSSID->text(), Text(s.JoinedSsid));
        EXPECT_EQ(Form->edSTAip->text(), Text(s.StaIp));
        EXPECT_EQ(Form->edSTAgw->text(), Text(s.StaGateway));
        EXPECT_EQ(Form->edSTAmask->text(), Text(s.StaNetmask));
        // DHCP 1: the access point's on, the station's off.
        EXPECT_TRUE(Form->rbSTAstaticIP->isChecked());
        EXPECT_TRUE(Form->cbxAPdhcp->isChecked());
        // The cache keeps the module's numbers, so these checks see the parsed values and not the
        // text in the controls.
        EXPECT_EQ(TAPSTAconfig.apstadhcp, 1);
        EXPECT_EQ(TAPSTAconfig.cwmode, 2);
        EXPECT_EQ(TAPSTAconfig.appass, Text(s.ApPassword));
        EXPECT_EQ(TAPSTAconfig.stassid, Text(s.JoinedSsid));
        EXPECT_EQ(NetworkRows(), DefaultRows());
    }

    TForm1* Form = nullptr;
    std::unique_ptr<AtModuleDouble> Double;
};

// Each TEST_P of this suite runs once per delivery listed in the instantiation below, so every
// parsing check is repeated for each delivery.
class ModuleDeliveryTest : public ModuleDoubleTest, public ::testing::WithParamInterface<TDelivery> {};

TEST_P(ModuleDeliveryTest, ReadAllFillsEveryControlTheAnswersName)
{
    StartModule(GetParam());
    // Given 30 s instead of Run's default 10 s, since all eleven answers must arrive under every
    // delivery before the window is idle.
    ASSERT_TRUE(Run([&] { Form->btnReadAll->click(); }, ReadAllCommands, 30000));
    ExpectPagesShow(Double->State());
    // The view shows every row too, once each.
    EXPECT_EQ(SerialView().count("+CWLAP:("), 4);
}

TEST_P(ModuleDeliveryTest, ScanListsTheRowsInTheModulesOrder)
{
    StartModule(GetParam());
    AtModuleDouble::TState state = Double->State();
    state.Networks.clear();
    // Thirty networks with varied fields; for example, i = 7 gives SSID `net, "7"`, encryption 2,
    // RSSI -47, MAC aa:bb:cc:dd:ee:17 and channel 8.
    for (int i = 0; i < 30; ++i)
        state.Networks << AtModuleDouble::TNetwork{i % 5, "net, \"" + QByteArray::number(i) + '"', -40 - i,
                                                   "aa:bb:cc:dd:ee:" + QByteArray::number(10 + i), 1 + i % 11};
    Double->SetState(state);
    ASSERT_TRUE(Run([&] { Form->btnSCAN->click(); }, {"AT+CWLAPOPT=1,23", "AT+CWLAP"}));
    QStringList expected;
    for (const auto& network : state.Networks)
        expected << Text(network.Ssid) + '|' + EncryptionName(network.Ecn) + '|' + QString::number(network.Channel);
    QStringList shown;
    for (const QString& row : NetworkRows())
        shown << row.section('|', 0, 2);
    EXPECT_EQ(shown, expected);
}

// The button is a pointer to member, so the table can be built before any form exists; check gets
// the form and the double's state as read before the clicks.
struct QueryCase {
    const char* name;
    QPushButton* TForm1::*button;
    QByteArray command;
    std::function<void(TForm1&, const AtModuleDouble::TState&)> check;
};

const QueryCase QueryCases[] = {
    {"work mode", &TForm1::AdvGlowButton6, "AT+CWMODE?",
     [](TForm1& f, const auto&) { EXPECT_EQ(f.cbxWorkMode->currentText(), "APSTA"); }},
    {"DHCP", &TForm1::AdvGlowButton10, "AT+CWDHCP?",
     [](TForm1& f, const auto&) {
         EXPECT_TRUE(f.rbSTAstaticIP->isChecked());
         EXPECT_TRUE(f.cbxAPdhcp->isChecked());
     }},
    {"addresses", &TForm1::AdvGlowButton11, "AT+CIFSR",
     [](TForm1& f, const auto& s) {
         EXPECT_EQ(f.edAPmac->text(), Text(s.ApMac));
         EXPECT_EQ(f.edSTAmac->text(), Text(s.StaMac));
     }},
    {"access point", &TForm1::btnCWSAP, "AT+CWSAP?",
     [](TForm1& f, const auto& s) {
         EXPECT_EQ(f.edAPssid->text(), Text(s.ApSsid));
         EXPECT_EQ(f.edAPpass->text(), Text(s.ApPassword));
         EXPECT_EQ(f.cbAPchannel->currentText(), "6");
         EXPECT_EQ(f.cbAPencryption->currentText(), "WPA_WPA2_PSK");
         EXPECT_EQ(f.edAPmaxConn->text(), "2");
     }},
    {"access point address", &TForm1::AdvGlowButton2, "AT+CIPAP?",
     [](TForm1& f, const auto& s) {
         EXPECT_EQ(f.edAPip->text(), Text(s.ApIp));
         EXPECT_EQ(f.edAPgw->text(), Text(s.ApGateway));
         EXPECT_EQ(f.edAPmask->text(), Text(s.ApNetmask));
     }},
    {"DHCP range", &TForm1::AdvGlowButton3, "AT+CWDHCPS_DEF?",
     [](TForm1& f, const auto& s) {
         EXPECT_EQ(f.edAPleaseTime->text(), "120");
         EXPECT_EQ(f.edAPDHCPFrom->text(), Text(s.DhcpFrom));
         EXPECT_EQ(f.edAPDHCPTo->text(), Text(s.DhcpTo));
     }},
    {"clients", &TForm1::AdvGlowButton4, "AT+CWLIF",
     [](TForm1& f, const auto&) { EXPECT_EQ(f.ListBox1->count(), 1); }},
    {"station address", &TForm1::AdvGlowButton5, "AT+CIPSTA?",
     [](TForm1& f, const auto& s) {
         EXPECT_EQ(f.edSTAip->text(), Text(s.StaIp));
         EXPECT_EQ(f.edSTAgw->text(), Text(s.StaGateway));
         EXPECT_EQ(f.edSTAmask->text(), Text(s.StaNetmask));
     }},
    {"joined network", &TForm1::AdvGlowButton7, "AT+CWJAP?",
     [](TForm1& f, const auto& s) { EXPECT_EQ(f.edSSID->text(), Text(s.JoinedSsid)); }},
};

TEST_P(ModuleDeliveryTest, QueryButtonsFillTheirControls)
{
    StartModule(GetParam());
    const AtModuleDouble::TState state = Double->State();
    // All cases share one form, so a case may find controls already filled by an earlier one; a
    // failed Run assertion skips the remaining cases.
    for (const QueryCase& c : QueryCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Run([&] { (Form->*c.button)->click(); }, {c.command}));
        c.check(*Form, state);
    }
}

// A join the network refuses answers "+CWJAP:<reason>" and "FAIL": the SSID the user typed
// stays in the box, the one the module last reported in the cache; the query still fills both.
TEST_P(ModuleDeliveryTest, FailedJoinKeepsTheTypedSsid)
{
    StartModule(GetParam());
    AtModuleDouble::TState state = Double->State();
    // First fills the cache with the joined SSID, so each failure below has a known value to keep.
    ASSERT_TRUE(Run([&] { Form->AdvGlowButton7->click(); }, {"AT+CWJAP?"}));
    EXPECT_EQ(TAPSTAconfig.stassid, Text(state.JoinedSsid));

    const struct {
        int reason;
        QByteArray ssid, password;
    } failures[] = {{1, "Far Away", "secret12"}, {2, "HomeNet", "wrong"}, {3, "No Such Net", "x"}, {4, "2", "y"}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.reason);
        state.JoinFailure = f.reason;
        Double->SetState(state);
        // Taken before each attempt; after the FAIL the cache must still equal it.
        const QString stored = TAPSTAconfig.stassid;
        Form->edSSID->setText(Text(f.ssid));
        Form->edSTApass->setText(Text(f.password));
        ASSERT_TRUE(Run([&] { Form->AdvGlowButton8->click(); },
                        {"AT+CWJAP_DEF=\"" + f.ssid + "\",\"" + f.password + '"'}, 10000, "FAIL"));
        EXPECT_TRUE(SerialView().contains(QStringLiteral("+CWJAP:%1").arg(f.reason)));
        EXPECT_EQ(Form->edSSID->text(), Text(f.ssid));
        EXPECT_EQ(TAPSTAconfig.stassid, stored);
    }

    // Unjoined, the query answers "No AP" and changes nothing; joined, it names the network.
    ASSERT_TRUE(Run([&] { Form->AdvGlowButton7->click(); }, {"AT+CWJAP?"}));
    // The box still holds "2", typed for the last failure, so the "No AP" answer left it
    // untouched.
    EXPECT_EQ(Form->edSSID->text(), "2");
    // Fetched again so that the change starts from the double's current state rather than from the
    // copy kept through the failures.
    state = Double->State();
    state.JoinFailure = 0;
    state.JoinedSsid = R"(Lab, "Q" AP)";
    Double->SetState(state);
    ASSERT_TRUE(Run([&] { Form->AdvGlowButton7->click(); }, {"AT+CWJAP?"}));
    EXPECT_EQ(Form->edSSID->text(), Text(state.JoinedSsid));
    EXPECT_EQ(TAPSTAconfig.stassid, Text(state.JoinedSsid));
}

std::string DeliveryName(const ::testing::TestParamInfo<TDelivery>& info)
{
    // Indexed by the enum's value, which assumes Burst to Delayed are 0 to 3 in the order they are
    // listed in the instantiation below.
    static const char* const names[] = {"Burst", "ByteByByte", "RandomSplits", "Delayed"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Deliveries, ModuleDeliveryTest,
                         ::testing::Values(TDelivery::Burst, TDelivery::ByteByByte, TDelivery::RandomSplits,
                                           TDelivery::Delayed),
                         DeliveryName);

// What the pages read from the module goes back unchanged: the module reads the escaped
// texts of a set command as the texts it printed.
TEST_F(ModuleDoubleTest, SetCommandsReachTheModuleAsTheRightBytes)
{
    StartModule(TDelivery::Burst);
    const AtModuleDouble::TState before = Double->State();
    // Read All first, so every page holds the module's own texts before the set commands send them
    // back.
    ASSERT_TRUE(Run([&] { Form->btnReadAll->click(); }, ReadAllCommands));

    ASSERT_TRUE(Run([&] { Form->AdvGlowButton12->click(); },
                    {R"(AT+CWSAP_DEF="Lab\, \"Q\" AP","pa\,ss\"w\\d1",6,4,2,0)"}));
    // The double's stored texts are unchanged, so it unescaped the command back to the exact bytes
    // it had printed.
    EXPECT_EQ(Double->State().ApSsid, before.ApSsid);
    EXPECT_EQ(Double->State().ApPassword, before.ApPassword);

    // The station's DHCP on; the access point's stays as it was.
    Form->rbSTADHCP->click();
    ASSERT_TRUE(Run([&] { Form->AdvGlowButton9->click(); }, {"AT+CWDHCP_DEF=1,1"}));
    // Both the double and the cache move from 1 to 3.
    EXPECT_EQ(Double->State().Dhcp, 3);
    EXPECT_EQ(TAPSTAconfig.apstadhcp, 3);

    ASSERT_TRUE(Run([&] { Form->AdvGlowButton13->click(); },
                    {R"(AT+CIPAP_DEF="192.168.4.1","192.168.4.1","255.255.255.0")"}));
    ASSERT_TRUE(Run([&] { Form->AdvGlowButton14->click(); },
                    {R"(AT+CWDHCPS_DEF=1,120,"192.168.4.2","192.168.4.101")"}));

    Form->edSTApass->setText(R"(p,w"\)");
    // The SSID comes from the box that Read All filled with the joined network; the typed password
    // is escaped with the same rule.
    ASSERT_TRUE(Run([&] { Form->AdvGlowButton8->click(); }, {R"(AT+CWJAP_DEF="Say \"Hi\"\, Bob","p\,w\"\\")"}));
    EXPECT_EQ(Double->State().JoinedSsid, before.JoinedSsid);
    EXPECT_EQ(Double->State().JoinedPassword, R"(p,w"\)");

    Form->rbSTAstaticIP->click();
    ASSERT_TRUE(Run([&] { Form->AdvGlowButton9->click(); },
                    {R"(AT+CIPSTA_DEF="192.168.0.57","192.168.0.1","255.255.255.0")"}));

    ASSERT_TRUE(Run(
        [&] {
            Form->cbxWorkMode->setCurrentIndex(0);
            // In Qt, setCurrentIndex does not emit activated, so the test emits it to act as the
            // user's choice; index 0 sends AT+CWMODE=1.
            emit Form->cbxWorkMode->activated(0);
        },
        {"AT+CWMODE=1"}));
    EXPECT_EQ(Double->State().Mode, 1);

    // Read back, the pages show what they sent.
    ASSERT_TRUE(Run([&] { Form->btnCWSAP->click(); }, {"AT+CWSAP?"}));
    EXPECT_EQ(Form->edAPssid->text(), Text(before.ApSsid));
    EXPECT_EQ(Form->edAPpass->text(), Text(before.ApPassword));
}

// A click while the scan keeps the module busy gets "busy p...", which neither ends the
// scan's command nor costs a row.
TEST_F(ModuleDoubleTest, BusyAnswerDuringTheScanLosesNothing)
{
    StartModule(TDelivery::Burst);
    // Keeps the module busy for 1500 ms after it receives AT+CWLAP, long enough for the next click
    // to arrive during the scan.
    Double->SetBusy("AT+CWLAP", 1500);
    Form->btnSCAN->click();
    ASSERT_TRUE(WaitUntil([&] { return Double->Commands().contains("AT+CWLAP"); }));
    // Sends AT+CWMODE? while the scan is running; the module answers it with "busy p...".
    Form->AdvGlowButton6->click();
    ASSERT_TRUE(SerialViewContains("busy p..."));
    EXPECT_TRUE(QueueBusy);
    ASSERT_TRUE(WaitUntil([&] { return !QueueBusy; }));
    // The query appears exactly once after the scan's two commands, and the scan's rows below are
    // all still present.
    EXPECT_EQ(Double->Commands(), (QList<QByteArray>{"AT+CWLAPOPT=1,23", "AT+CWLAP", "AT+CWMODE?"}));
    EXPECT_EQ(NetworkRows(), DefaultRows());
    // Index -1 shows the busy answer did not set a mode.
    EXPECT_EQ(Form->cbxWorkMode->currentIndex(), -1);
}

} // namespace
