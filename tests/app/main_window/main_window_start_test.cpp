// Start-up of the main window: the terminal windows of the first show, their placements,
// the keys read at create and at the first show.
#include "form1_fixture.h"

#include "XwUDPS.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

namespace {

// Integer division truncates: a frame 401 wide gives 200. The expected terminal x is the main
// window's x, a 10-pixel gap, and this half width.
int HalfWidth(QWidget* window)
{
    return window->frameGeometry().width() / 2;
}

// Where a window placed at x ends up: never partly off the screen.
int OnScreenX(QWidget* window, int x)
{
    // availableGeometry is the screen without the space held by panels, so the clamp keeps the
    // whole frame inside the usable area.
    const QRect area = window->screen()->availableGeometry();
    // Worked numbers: with an area at left 0 and width 1920 and a frame 600 wide, x -310 gives 0,
    // x 1500 gives 1320 and x 500 stays 500. A frame wider than the area gets the area's left
    // edge, because max is taken last.
    return std::max(area.left(), std::min(x, area.left() + area.width() - window->frameGeometry().width()));
}

// Texts in index order, so comparing with a QStringList checks the order as well as the contents.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

using MainWindowStart = Form1Fixture;

// The first show has no stored places, so each terminal goes beside the main window, clamped by
// OnScreenX. The tag keys then read "1". The second half moves all three windows to places the
// beside-main rule would not give. After the restart they come back exactly, so the stored places
// win over that rule.
TEST_F(MainWindowStart, FirstStartPlacesTerminalsBesideMainWindowAndSecondStartKeepsPlaces)
{
    ShowForm1();
    ASSERT_NE(RS232Window, nullptr);
    ASSERT_NE(UdpWindow, nullptr);
    EXPECT_TRUE(RS232Window->isVisible());
    EXPECT_TRUE(UdpWindow->isVisible());
    // Worked numbers: with the main window at x 800 and a serial frame 600 wide, the wanted x is
    // 800 - 10 - 300 = 490, before clamping.
    EXPECT_EQ(RS232Window->x(), OnScreenX(RS232Window, Form1->x() - 10 - HalfWidth(RS232Window)));
    EXPECT_EQ(UdpWindow->x(), OnScreenX(UdpWindow, Form1->x() + 10 + HalfWidth(UdpWindow)));
    EXPECT_EQ(ReadString(QStringLiteral("rs232frm_tag")), QStringLiteral("1"));
    EXPECT_EQ(ReadString(QStringLiteral("udpfrm_tag")), QStringLiteral("1"));

    RS232Window->move(40, 30);
    UdpWindow->move(100, 60);
    Form1->move(120, 90);
    RestartForm1();
    EXPECT_EQ(Form1->pos(), QPoint(120, 90));
    EXPECT_EQ(RS232Window->pos(), QPoint(40, 30));
    EXPECT_EQ(UdpWindow->pos(), QPoint(100, 60));
}

// The view's choices belong to the user also while the window stays hidden: the close stores
// them again, so they must have been read.
TEST_F(MainWindowStart, HiddenSerialWindowTakesStoredViewChoicesAndCloseKeepsThem)
{
    // The keys are written before ShowForm1 because the view choices are read while the windows
    // are built.
    WriteSetting(QStringLiteral("rs232_term_visible"), false);
    WriteSetting(QStringLiteral("rs232_term_autoscroll"), false);
    WriteSetting(QStringLiteral("rs232_term_timestamps"), true);
    ShowForm1();
    EXPECT_FALSE(RS232Window->isVisible());
    EXPECT_TRUE(UdpWindow->isVisible());
    EXPECT_FALSE(RS232Window->cbxAutoscroll->isChecked());
    EXPECT_TRUE(RS232Window->cbxTimeStamps->isChecked());
    // The hidden window was never placed, so its tag key is never written.
    EXPECT_FALSE(ReadString(QStringLiteral("rs232frm_tag")).has_value());

    ASSERT_TRUE(CloseForm1());
    EXPECT_EQ(ReadBool(QStringLiteral("rs232_term_visible")), false);
    EXPECT_EQ(ReadBool(QStringLiteral("rs232_term_autoscroll")), false);
    EXPECT_EQ(ReadBool(QStringLiteral("rs232_term_timestamps")), true);
}

TEST_F(MainWindowStart, ShiftHeldCentresAllWindowsThenPlacesTerminalsBesideMain)
{
    // The tags and the per-window Left/Top sections make a normal start reuse these places. Only
    // the held Shift can make the windows centre instead.
    WriteSetting(QStringLiteral("rs232frm_tag"), 1);
    WriteSetting(QStringLiteral("udpfrm_tag"), 1);
    for (const QString& window : {QStringLiteral("Form1"), QStringLiteral("frmRS232"), QStringLiteral("frmUDPTerminal")}) {
        WriteSetting(QStringLiteral("Left"), 7, window);
        WriteSetting(QStringLiteral("Top"), 9, window);
    }
    SetShiftDownOverride(true);
    ShowForm1();

    // The whole screen geometry is used here, not the available area, and the centring is of the
    // client size, unlike the frame-based OnScreenX.
    const QRect screen = Form1->screen()->geometry();
    // Worked numbers: on a 1080-pixel-high screen, a window 400 high is expected at 540 - 200 =
    // 340.
    auto centredTop = [&](QWidget* w) { return screen.height() / 2 - w->height() / 2; };
    // Centred as client areas, the places' frame of reference.
    EXPECT_EQ(Form1->geometry().x(), screen.width() / 2 - Form1->width() / 2);
    EXPECT_EQ(Form1->geometry().y(), centredTop(Form1));
    EXPECT_EQ(RS232Window->x(), OnScreenX(RS232Window, Form1->x() - 10 - HalfWidth(RS232Window)));
    EXPECT_EQ(RS232Window->geometry().y(), centredTop(RS232Window));
    EXPECT_EQ(UdpWindow->x(), OnScreenX(UdpWindow, Form1->x() + 10 + HalfWidth(UdpWindow)));
    EXPECT_EQ(UdpWindow->geometry().y(), centredTop(UdpWindow));
    // The fixture flag shows that the reset branch ran, not just that the numbers happen to match.
    EXPECT_TRUE(PlacementResetDone);
}

TEST_F(MainWindowStart, WindowStoredOnMissingMonitorComesBackCentred)
{
    // The stored place lies far outside the screen. The expected place is the primary screen's
    // centre in frame size: screen x 0, width 1920 and frame width 800 give x 560.
    WriteSetting(QStringLiteral("Left"), 5000, QStringLiteral("Form1"));
    WriteSetting(QStringLiteral("Top"), 4000, QStringLiteral("Form1"));
    ShowForm1();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(Form1->x(), screen.x() + (screen.width() - Form1->frameGeometry().width()) / 2);
    EXPECT_EQ(Form1->y(), screen.y() + (screen.height() - Form1->frameGeometry().height()) / 2);
}

TEST_F(MainWindowStart, LocalAddressListStartsWithAnyThenLoopback)
{
    ShowForm1();
    // Expected order: the any-address entry, then loopback, then every address pcIPs reports, in
    // its order.
    QStringList expected{QStringLiteral("0.0.0.0"), QStringLiteral("127.0.0.1")};
    expected += Form1->XwUDPS1->pcIPs();
    EXPECT_EQ(Items(UdpWindow->ComboBox1), expected);
    // The selection is the address pcIP reports, not the first item of the list.
    EXPECT_EQ(UdpWindow->ComboBox1->currentText(), Form1->XwUDPS1->pcIP());
}

TEST_F(MainWindowStart, KeysReadAtCreateAndFirstShow)
{
    // All keys are written before the first show, since some are read at create and others at
    // first show.
    WriteSetting(QStringLiteral("last_at_cust_button_name"), QStringLiteral("mine.txt"));
    WriteSetting(QStringLiteral("comport"), QStringLiteral("/dev/ttyUSB3"));
    WriteSetting(QStringLiteral("baudrate"), QStringLiteral("921600"));
    WriteSetting(QStringLiteral("udp_RX_port"), QStringLiteral("2400"));
    WriteSetting(QStringLiteral("udp_remote_ip"), QStringLiteral("127.0.0.9"));
    WriteSetting(QStringLiteral("udp_remote_port"), QStringLiteral("5555"));
    WriteSetting(QStringLiteral("udp_send_as_server"), false);
    WriteSetting(QStringLiteral("cbxATcmd"), true);
    ShowForm1();

    EXPECT_EQ(CustomProfileName, QStringLiteral("mine.txt"));
    // The path always ends with a separator, so a profile name can be appended directly.
    EXPECT_EQ(CustomProfilePath, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    EXPECT_EQ(Form1->PC->currentIndex(), 0);
    EXPECT_EQ(RS232Window->cbComPort->currentText(), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(RS232Window->ComboBox1->currentText(), QStringLiteral("921600"));
    EXPECT_EQ(UdpWindow->edLocalRxPort->text(), QStringLiteral("2400"));
    EXPECT_EQ(UdpTerminalFrame->edRemoteIP->text(), QStringLiteral("127.0.0.9"));
    // A stored false for udp_send_as_server selects the client radio button.
    EXPECT_TRUE(UdpTerminalFrame->rbSendAsClient->isChecked());
    // "AT cmd" ticked fixes the port of the modules' AT commands.
    EXPECT_TRUE(UdpTerminalFrame->cbxAtcmd->isChecked());
    // The stored 5555 does not show: the ticked box replaces the remote port.
    EXPECT_EQ(UdpTerminalFrame->edRemotePort->text(), QStringLiteral("48899"));
}

TEST_F(MainWindowStart, SecondShowCreatesNothingNew)
{
    // The same pointers after hide and show prove the second showEvent builds no new windows or
    // frames.
    ShowForm1();
    TfrmRS232* serial = RS232Window;
    TframeTerminal* frame = SerialTerminalFrame;
    TfrmUDPTerminal* udp = UdpWindow;
    Form1->hide();
    Form1->show();
    EXPECT_EQ(RS232Window, serial);
    EXPECT_EQ(SerialTerminalFrame, frame);
    EXPECT_EQ(UdpWindow, udp);
}

// The main window comes on screen first; the hidden tool windows and the terminal windows
// follow right after its first frame.
TEST_F(MainWindowStart, OtherWindowsFollowTheMainWindowsFirstFrame)
{
    // The windows are created without a show, so no tool window exists yet.
    CreateProgramWindows();
    EXPECT_EQ(frmComPortSettings, nullptr);
    Form1->show();
    EXPECT_EQ(RS232Window, nullptr);
    // StartupPending stays true from the show until the deferred start has run.
    EXPECT_TRUE(Form1->StartupPending());
    // WaitUntil keeps processing events, which lets the main window's first frame arrive and the
    // deferred start run.
    ASSERT_TRUE(WaitUntil([] { return RS232Window && UdpWindow; }));
    EXPECT_TRUE(Form1->windowHandle()->isExposed());
    EXPECT_TRUE(RS232Window->isVisible());
    EXPECT_TRUE(UdpWindow->isVisible());
    // The terminal windows come up behind it: the main window stays in front and active.
    EXPECT_TRUE(WaitUntil([] { return QApplication::activeWindow() == Form1; }));
    // All five tool windows are built by the deferred start, and each stays hidden.
    for (QWidget* tool : std::initializer_list<QWidget*>{frmComPortSettings, frm_reklama, frmEditCustomButtons,
                                                         frmWiFiList, frmATcommandsScript}) {
        ASSERT_NE(tool, nullptr);
        EXPECT_FALSE(tool->isVisible());
    }
    EXPECT_FALSE(Form1->StartupPending());
}

// A click that comes before the other windows finds them built.
TEST_F(MainWindowStart, ClickBeforeTheOtherWindowsCameFindsThemBuilt)
{
    // The stored false means a visible window after the click was shown by the click itself.
    WriteSetting(QStringLiteral("rs232_term_visible"), false);
    CreateProgramWindows();
    Form1->show();
    ASSERT_EQ(RS232Window, nullptr);
    // The click comes before any event processing that could run the deferred start.
    QTest::mouseClick(Form1->AdvGlowButton1, Qt::LeftButton);
    // Checked straight after the click with no wait, so the click built the windows itself and
    // ended the pending start.
    ASSERT_NE(RS232Window, nullptr);
    EXPECT_TRUE(RS232Window->isVisible());
    EXPECT_NE(SerialTerminalFrame, nullptr);
    EXPECT_NE(frmComPortSettings, nullptr);
    EXPECT_FALSE(Form1->StartupPending());
}

// Closed before its first frame: no other window is built later, no terminal key is stored.
TEST_F(MainWindowStart, CloseBeforeTheOtherWindowsCameBuildsNone)
{
    WriteSetting(QStringLiteral("rs232_term_visible"), false);
    CreateProgramWindows();
    Form1->show();
    ASSERT_TRUE(CloseForm1());
    // Three passes give any queued start the chance to run before the pointers are checked.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(RS232Window, nullptr);
    EXPECT_EQ(UdpWindow, nullptr);
    EXPECT_EQ(frmWiFiList, nullptr);
    EXPECT_FALSE(Form1->StartupPending());
    EXPECT_EQ(ReadBool(QStringLiteral("rs232_term_visible")), false);
}

// ---- The remote-name hint of the UDP frame ----

struct THintCase {
    // The stored name hint and the stored remote address, and whether the frame should show the
    // hint.
    const char* Hint;
    const char* RemoteIP;
    bool Shown;
};

// Each case runs on a fresh main window from Form1Fixture with its own settings.
class RemoteNameHint : public Form1Fixture, public ::testing::WithParamInterface<THintCase> {};

TEST_P(RemoteNameHint, ShownOnlyForItsOwnAddress)
{
    const THintCase& c = GetParam();
    WriteSetting(QStringLiteral("remote_ip_name_hint"), QString::fromUtf8(c.Hint));
    WriteSetting(QStringLiteral("udp_remote_ip"), QString::fromUtf8(c.RemoteIP));
    ShowForm1();
    EXPECT_EQ(UdpTerminalFrame->RemoteIPHintShown(), c.Shown);
    EXPECT_EQ(UdpTerminalFrame->RemoteIPHint(), QString::fromUtf8(c.Hint));
    const QString view = UdpTerminalFrame->Memo1->toPlainText();
    if (c.Shown)
        EXPECT_TRUE(view.contains(QStringLiteral("IP selected: ") + QString::fromUtf8(c.Hint).trimmed())) << view.toStdString();
    else
        EXPECT_FALSE(view.contains(QStringLiteral("IP selected:"))) << view.toStdString();

    // The close stores the hint as it stands, shown or not.
    ASSERT_TRUE(CloseForm1());
    EXPECT_EQ(ReadString(QStringLiteral("remote_ip_name_hint")), QString::fromUtf8(c.Hint));
}

// Cases: a hint for the stored address, the same hint with another address, a bare address hint,
// an empty hint with no address, and an empty hint with loopback.
INSTANTIATE_TEST_SUITE_P(Cases, RemoteNameHint,
                         ::testing::Values(THintCase{"127.0.0.7 - ESP_Kitchen", "127.0.0.7", true},
                                           THintCase{"127.0.0.7 - ESP_Kitchen", "127.0.0.8", false},
                                           THintCase{"127.0.0.7", "127.0.0.7", true},
                                           THintCase{"", "", true},
                                           THintCase{"", "127.0.0.1", false}));
