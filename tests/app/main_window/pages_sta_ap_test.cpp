/*
 * Runs the station and access point pages of the main window against the simulated module of
 * ModuleWindowTest. Each StaApCases row is a user action plus the exact lines the module must
 * receive. RunCommandCase performs the action, reads each line, answers it with echo and OK, waits
 * for the queue to empty, and then uses ExpectNothingSent to prove no extra line went out. The
 * remaining tests check widget state that sends nothing or little: lease clamping, the default
 * DHCP range, enabled boxes, the scan list, the moving work-mode box, length limits and echo mode.
 * They also check how the station password is kept in the settings and read back by a second
 * window.
 */
#include "pages_fixture.h"

#include "DataProtection.h"
#include "XwFormSR.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// The access point page filled as in the module's usual answer.
void ApSetup(TForm1& f, const QString& encryption, const QString& channel)
{
    // The SSID, password and max connections are always set. Empty arguments leave the encryption
    // and channel boxes as they are.
    f.edAPssid->setText("MyAP");
    f.edAPpass->setText("secret12");
    // A text that is not in the box makes findText return -1, so the box ends with no selection.
    if (!encryption.isEmpty())
        f.cbAPencryption->setCurrentIndex(f.cbAPencryption->findText(encryption));
    if (!channel.isEmpty())
        f.cbAPchannel->setCurrentIndex(f.cbAPchannel->findText(channel));
    f.edAPmaxConn->setText("4");
}

void SetLease(TForm1& f, const QString& lease)
{
    f.edAPleaseTime->setText(lease);
    // The lease only goes out through this button, so every lease case is this click plus the one
    // CWDHCPS_DEF line it sends.
    f.AdvGlowButton14->click();
}

// Cases with an empty line list must send nothing. ExpectNothingSent then finds the known query as
// the very next line.
const CommandCase StaApCases[] = {
    {"work mode STA", [](TForm1& f) { Choose(f.cbxWorkMode, "STA"); }, {"AT+CWMODE=1"}},
    {"work mode AP", [](TForm1& f) { Choose(f.cbxWorkMode, "AP"); }, {"AT+CWMODE=2"}},
    {"work mode APSTA", [](TForm1& f) { Choose(f.cbxWorkMode, "APSTA"); }, {"AT+CWMODE=3"}},
    {"work mode set by code", [](TForm1& f) { f.cbxWorkMode->setCurrentIndex(1); }, {}},
    {"scan", [](TForm1& f) { f.btnSCAN->click(); }, {"AT+CWLAPOPT=1,23", "AT+CWLAP"}},
    {"connect",
     [](TForm1& f) {
         f.edSSID->setText("My Net");
         f.edSTApass->setText("pw 1");
         f.AdvGlowButton8->click();
     },
     {"AT+CWJAP_DEF=\"My Net\",\"pw 1\""}},
    {"connect escapes quote comma backslash",
     [](TForm1& f) {
         f.edSSID->setText("a,b");
         f.edSTApass->setText("p\"\\");
         f.AdvGlowButton8->click();
     },
     {"AT+CWJAP_DEF=\"a\\,b\",\"p\\\"\\\\\""}},
    {"connect with blank SSID",
     [](TForm1& f) {
         // An empty SSID is still sent, unlike the access point page, which drops a blank SSID.
         f.edSSID->setText("");
         f.edSTApass->setText("x");
         f.AdvGlowButton8->click();
     },
     {"AT+CWJAP_DEF=\"\",\"x\""}},
    {"station static address",
     [](TForm1& f) {
         f.rbSTAstaticIP->setChecked(true);
         f.edSTAip->setText("192.168.0.50");
         f.edSTAgw->setText("192.168.0.1");
         f.edSTAmask->setText("255.255.255.0");
         f.AdvGlowButton9->click();
     },
     {"AT+CIPSTA_DEF=\"192.168.0.50\",\"192.168.0.1\",\"255.255.255.0\""}},
    // The firmware reads <mode>,<enable>: mode 1 is the station, whatever the access point has.
    {"station DHCP before any answer",
     [](TForm1& f) {
         f.rbSTADHCP->setChecked(true);
         f.AdvGlowButton9->click();
         // Both DHCP cases send the same line. They differ only in the apstadhcp value kept
         // afterwards: 2 with no answer yet, 3 after the parsed answer.
         EXPECT_EQ(TAPSTAconfig.apstadhcp, 2);
     },
     {"AT+CWDHCP_DEF=1,1"}},
    {"station DHCP after access point DHCP was read",
     [](TForm1& f) {
         f.ParseModuleAnswer("+CWDHCP_DEF:1");
         f.rbSTADHCP->setChecked(true);
         f.AdvGlowButton9->click();
         EXPECT_EQ(TAPSTAconfig.apstadhcp, 3);
     },
     {"AT+CWDHCP_DEF=1,1"}},
    {"station set with no choice", [](TForm1& f) { f.AdvGlowButton9->click(); }, {}},
    {"access point WPA2_PSK hidden",
     [](TForm1& f) {
         // Encryption maps to the fourth field: OPEN 0, WPA_PSK 2, WPA2_PSK 3, WPA2_Enterprise 5.
         // The hidden-SSID box gives the last field 1.
         ApSetup(f, "WPA2_PSK", "6");
         f.cbxAPhiddenSSID->setChecked(true);
         f.AdvGlowButton12->click();
     },
     {"AT+CWSAP_DEF=\"MyAP\",\"secret12\",6,3,4,1"}},
    {"access point OPEN", [](TForm1& f) { ApSetup(f, "OPEN", "1"); f.AdvGlowButton12->click(); },
     {"AT+CWSAP_DEF=\"MyAP\",\"secret12\",1,0,4,0"}},
    {"access point WPA_PSK", [](TForm1& f) { ApSetup(f, "WPA_PSK", "11"); f.AdvGlowButton12->click(); },
     {"AT+CWSAP_DEF=\"MyAP\",\"secret12\",11,2,4,0"}},
    {"access point WPA2_Enterprise", [](TForm1& f) { ApSetup(f, "WPA2_Enterprise", "3"); f.AdvGlowButton12->click(); },
     {"AT+CWSAP_DEF=\"MyAP\",\"secret12\",3,5,4,0"}},
    {"access point without channel and encryption", [](TForm1& f) { ApSetup(f, "", ""); f.AdvGlowButton12->click(); },
     {"AT+CWSAP_DEF=\"MyAP\",\"secret12\",,-1,4,0"}},
    {"access point SSID untrimmed and escaped",
     [](TForm1& f) {
         // The SSID keeps its spaces and is only escaped.
         ApSetup(f, "OPEN", "1");
         f.edAPssid->setText(" A\"P ");
         f.AdvGlowButton12->click();
     },
     {"AT+CWSAP_DEF=\" A\\\"P \",\"secret12\",1,0,4,0"}},
    {"access point password read from the module goes back whole",
     [](TForm1& f) {
         // The parsed password has 36 characters, more than the 20 the box accepts when typed, and
         // the command still carries all 36.
         f.ParseModuleAnswer("+CWSAP:\"MyAP\",\"0123456789abcdefghijKLMNOPQRSTUVWXYZ\",6,3,4,0");
         f.AdvGlowButton12->click();
     },
     {"AT+CWSAP_DEF=\"MyAP\",\"0123456789abcdefghijKLMNOPQRSTUVWXYZ\",6,3,4,0"}},
    {"access point blank SSID",
     [](TForm1& f) {
         // A whitespace-only SSID sends nothing at all.
         ApSetup(f, "OPEN", "1");
         f.edAPssid->setText("  ");
         f.AdvGlowButton12->click();
     },
     {}},
    {"access point address",
     [](TForm1& f) {
         f.edAPip->setText("192.168.4.1");
         f.edAPgw->setText("192.168.4.254");
         f.edAPmask->setText("255.255.255.0");
         f.AdvGlowButton13->click();
     },
     {"AT+CIPAP_DEF=\"192.168.4.1\",\"192.168.4.254\",\"255.255.255.0\""}},
    {"refresh clients", [](TForm1& f) { f.BitBtn3->click(); }, {"AT+CWLIF"}},
    {"DHCP Enabled ticked by the user", [](TForm1& f) { f.cbxAPdhcp->click(); },
     {"AT+CWDHCPS_DEF=1,3,\"192.168.4.10\",\"192.168.4.15\""}},
    {"DHCP Enabled cleared by the user",
     [](TForm1& f) {
         f.cbxAPdhcp->setChecked(true);
         f.cbxAPdhcp->click();
     },
     {"AT+CWDHCPS_DEF=0"}},
    {"DHCP Enabled changed by the parsing",
     [](TForm1& f) {
         f.ParseModuleAnswer("+CWDHCP:3");
         f.ParseModuleAnswer("+CWDHCPS_DEF:120,\"192.168.4.2\",\"192.168.4.3\"");
         f.ParseModuleAnswer("+CWDHCP_DEF:1");
     },
     {}},
    {"lease 0", [](TForm1& f) { SetLease(f, "0"); }, {"AT+CWDHCPS_DEF=1,10,\"192.168.4.10\",\"192.168.4.15\""}},
    {"lease -5", [](TForm1& f) { SetLease(f, "-5"); }, {"AT+CWDHCPS_DEF=1,10,\"192.168.4.10\",\"192.168.4.15\""}},
    {"lease abc", [](TForm1& f) { SetLease(f, "abc"); }, {"AT+CWDHCPS_DEF=1,10,\"192.168.4.10\",\"192.168.4.15\""}},
    {"lease 2881", [](TForm1& f) { SetLease(f, "2881"); }, {"AT+CWDHCPS_DEF=1,2880,\"192.168.4.10\",\"192.168.4.15\""}},
    {"lease 2880", [](TForm1& f) { SetLease(f, "2880"); }, {"AT+CWDHCPS_DEF=1,2880,\"192.168.4.10\",\"192.168.4.15\""}},
    {"lease 1", [](TForm1& f) { SetLease(f, "1"); }, {"AT+CWDHCPS_DEF=1,1,\"192.168.4.10\",\"192.168.4.15\""}},
    {"range typed",
     [](TForm1& f) {
         // The typed range goes out as it stands, only escaped: the stray quote becomes \".
         f.edAPDHCPFrom->setText("192.168.4.100");
         f.edAPDHCPTo->setText("192.168.4.1\"");
         SetLease(f, "60");
     },
     {"AT+CWDHCPS_DEF=1,60,\"192.168.4.100\",\"192.168.4.1\\\"\""}},
    {"default range wins over edited boxes",
     [](TForm1& f) {
         // After the default range is ticked, the send puts back the default boxes and lease 3,
         // overriding the later edits.
         f.cbxAPdefaultRange->click();
         f.edAPDHCPFrom->setText("10.0.0.1");
         SetLease(f, "77");
         EXPECT_EQ(f.edAPDHCPFrom->text(), "192.168.4.10");
         EXPECT_EQ(f.edAPleaseTime->text(), "3");
     },
     {"AT+CWDHCPS_DEF=1,3,\"192.168.4.10\",\"192.168.4.15\""}},
};

// Every file under the test's private settings folder.
QByteArray AllSettingsFiles()
{
    // The raw bytes of every readable file are joined, so contains finds a value in any file.
    // Files that fail to open are skipped.
    QByteArray all;
    // Hidden files and subfolders are included, so no settings file is missed.
    QDirIterator it(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

} // namespace

// Each CommandCase becomes one test on its own connected window.
class StaApCommandTest : public ModuleWindowTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(StaApCommandTest, SendsExactly)
{
    RunCommandCase(GetParam());
}

// CaseName turns each description into an identifier for the test name.
INSTANTIATE_TEST_SUITE_P(StaAp, StaApCommandTest, ::testing::ValuesIn(StaApCases),
                         [](const auto& info) { return CaseName(info.param.name); });

using StaApPageTest = ModuleWindowTest;

TEST_F(StaApPageTest, LeaseClampShowsInTheBox)
{
    // Pairs of typed text and the text the box shows after the click.
    const std::pair<const char*, const char*> cases[] = {{"0", "10"},    {"-5", "10"},     {"abc", "10"},
                                                         {"2881", "2880"}, {"2880", "2880"}, {"1", "1"}};
    for (const auto& [typed, shown] : cases) {
        SetLease(*Form, typed);
        EXPECT_EQ(Form->edAPleaseTime->text(), shown) << typed;
        // Drains the line this click sent, so it does not carry over into the next round.
        NextLine();
    }
}

TEST_F(StaApPageTest, DefaultRangeFillsTheBoxesWhenTickedAndClearingChangesNothing)
{
    // Ticking copies the defaults into all three boxes. Clearing leaves whatever is typed.
    Form->edAPDHCPFrom->setText("1.1.1.1");
    Form->edAPDHCPTo->setText("1.1.1.2");
    Form->edAPleaseTime->setText("9");
    Form->cbxAPdefaultRange->click();
    EXPECT_EQ(Form->edAPDHCPFrom->text(), "192.168.4.10");
    EXPECT_EQ(Form->edAPDHCPTo->text(), "192.168.4.15");
    EXPECT_EQ(Form->edAPleaseTime->text(), "3");
    Form->edAPDHCPFrom->setText("1.1.1.1");
    Form->cbxAPdefaultRange->click();
    EXPECT_EQ(Form->edAPDHCPFrom->text(), "1.1.1.1");
}

TEST_F(StaApPageTest, StaticAddressGroupFollowsTheRadioButtons)
{
    Form->rbSTAstaticIP->click();
    EXPECT_TRUE(Form->edSTAip->isEnabled());
    EXPECT_TRUE(Form->edSTAgw->isEnabled());
    Form->rbSTADHCP->click();
    EXPECT_FALSE(Form->edSTAip->isEnabled());
    EXPECT_FALSE(Form->edSTAmask->isEnabled());
    // A parsed answer can re-enable a box the DHCP radio had disabled.
    Form->ParseModuleAnswer("+CWDHCP:1");
    EXPECT_TRUE(Form->edSTAmask->isEnabled());
}

TEST_F(StaApPageTest, DoubleClickedNetworkFillsTheSsidAndTheEncryption)
{
    Form->cbAPencryption->setCurrentIndex(0);
    // The scan answers go through the serial receive handler as raw lines. That handler fills
    // ListView1 in order.
    Form->XwComPort1RxString(Form->XwComPort1, "+CWLAP:(4,\"Shared\",-50,6)\r\n");
    Form->XwComPort1RxString(Form->XwComPort1, "+CWLAP:(1,\"OldNet\",-70,3)\r\n");
    Form->ListView1->setCurrentItem(Form->ListView1->topLevelItem(0));
    Form->ListView1DblClick();
    EXPECT_EQ(Form->edSSID->text(), "Shared");
    // The first network's encryption value selects WPA_WPA2_PSK, and the second's leaves the box
    // with no selection.
    EXPECT_EQ(Form->cbAPencryption->currentText(), "WPA_WPA2_PSK");
    Form->ListView1->setCurrentItem(Form->ListView1->topLevelItem(1));
    Form->ListView1DblClick();
    EXPECT_EQ(Form->edSSID->text(), "OldNet");
    EXPECT_EQ(Form->cbAPencryption->currentIndex(), -1);
    Form->ListView1->clearSelection();
    Form->edSSID->setText("kept");
    // With nothing selected, the double click changes nothing.
    Form->ListView1DblClick();
    EXPECT_EQ(Form->edSSID->text(), "kept");
    // The double clicks only fill boxes; no command goes out.
    ExpectNothingSent();
}

TEST_F(StaApPageTest, WorkModeBoxMovesWithThePage)
{
    // The box sits beside its group's "Work mode:" label, on the label's row.
    const auto besideLabel = [this](QGroupBox* group) {
        for (QLabel* label : group->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Work mode:")) {
                // Events are processed first so the move to the new group is laid out before the
                // geometries are read.
                QCoreApplication::processEvents();
                const QRect box = Form->cbxWorkMode->geometry();
                // The box must start right of the label and overlap its rows vertically.
                return box.left() > label->geometry().right() && box.top() < label->geometry().bottom()
                       && box.bottom() > label->geometry().top();
            }
        return false;
    };
    Form->show();
    // A page is found through the parent of its group.
    Form->PC->setCurrentIndex(Form->PC->indexOf(Form->grSTAconfig->parentWidget()));
    EXPECT_EQ(Form->cbxWorkMode->parentWidget(), Form->grSTAconfig);
    EXPECT_TRUE(besideLabel(Form->grSTAconfig));
    Form->PC->setCurrentIndex(Form->PC->indexOf(Form->grAPconfig->parentWidget()));
    EXPECT_EQ(Form->cbxWorkMode->parentWidget(), Form->grAPconfig);
    EXPECT_TRUE(besideLabel(Form->grAPconfig));
    // Page 0 has no work-mode label, so the box stays in the last group.
    Form->PC->setCurrentIndex(0);
    EXPECT_EQ(Form->cbxWorkMode->parentWidget(), Form->grAPconfig);
}

TEST_F(StaApPageTest, TypingStopsAtTheBoxLimits)
{
    const std::pair<QLineEdit*, int> limits[] = {{Form->edSSID, 32}, {Form->edAPpass, 20}};
    for (const auto& [edit, limit] : limits) {
        edit->clear();
        // Five characters more than the limit are typed. The box stops at its maximum length, and
        // the tooltip names the box in a failure.
        QTest::keyClicks(edit, QString(limit + 5, QLatin1Char('x')));
        EXPECT_EQ(edit->text().size(), limit) << edit->toolTip().toStdString();
    }
}

TEST_F(StaApPageTest, ShowPasswordSwitchesTheEchoMode)
{
    EXPECT_EQ(Form->edSTApass->echoMode(), QLineEdit::Password);
    // The style must mask with '*' so the hidden text reads the same on every platform.
    EXPECT_EQ(Form->edSTApass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, Form->edSTApass),
              '*');
    Form->CheckBox5->click();
    EXPECT_EQ(Form->edSTApass->echoMode(), QLineEdit::Normal);
    Form->CheckBox5->click();
    EXPECT_EQ(Form->edSTApass->echoMode(), QLineEdit::Password);
}

TEST_F(StaApPageTest, StationPasswordIsStoredOnlyInProtectedForm)
{
    const QString password = QStringLiteral("Pl41n-S3cret-Wifi");
    Form->edSSID->setText("Home");
    Form->edSTApass->setText(password);
    Form->AdvGlowButton8->click();
    EXPECT_EQ(NextLine(), QByteArray("AT+CWJAP_DEF=\"Home\",\"Pl41n-S3cret-Wifi\""));

    // Neither the plain password nor its base64 form may appear in any settings file.
    EXPECT_FALSE(AllSettingsFiles().contains(password.toUtf8()));
    EXPECT_FALSE(AllSettingsFiles().contains(password.toUtf8().toBase64()));
    const QString stored = Form->XwFormSR1->ReadRegINI("sta_pass", QString());
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_NE(stored, password);
    EXPECT_EQ(Form->XwFormSR1->ReadRegINI("sta_ssid", QString()), "Home");

    // A second window reads the protected value back to the original text.
    const std::unique_ptr<TForm1> next = SecondForm1();
    EXPECT_EQ(next->edSTApass->text(), password);
    EXPECT_EQ(next->edSSID->text(), "Home");
}

TEST_F(StaApPageTest, DamagedStoredPasswordGivesAnEmptyBox)
{
    // A stored value that cannot be opened leaves the box empty. The encryption key, stored as
    // index 2, still loads as WPA2_PSK.
    Form->XwFormSR1->SaveRegINI("sta_pass", QStringLiteral("not a sealed value"));
    Form->XwFormSR1->SaveRegINI("sta_encryption", 2);
    const std::unique_ptr<TForm1> next = SecondForm1();
    EXPECT_EQ(next->edSTApass->text(), "");
    EXPECT_EQ(next->cbAPencryption->currentText(), "WPA2_PSK");
}
