/*
 * Drives the module list window, frmWiFiList, through the messages the bootloader component gets
 * from its workers. Post delivers one to the component's window handle and flushes posted events,
 * so the rows, labels, progress bar, cursor and UDP terminal view can be checked right after.
 * Discovery is aimed at the loopback broadcast address on an unused port, where TModuleSim
 * instances answer in the cases that run a real search or check. A row's picture is 1 when it
 * shows the connected module. Double-clicking a row makes that module the UDP peer and starts its
 * check.
 */
#include "form1_fixture.h"

#include "../../bootload/module_sim_fixture.h"
#include "XwBootLoad.h"
#include "TypeKeys.h"
#include "frmUDPTerminalu.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

namespace {

// Columns of the module list.
enum : int { colMark, colIP, colPort, colName, colBaud };

// A module list line as the discovery reports it.
QString ModuleLine(const char* ip, const char* name, const char* baud = "115200")
{
    return QStringLiteral("%1,8899,UDP,Server,%2,:E1S2P3:,%3").arg(QLatin1String(ip), QLatin1String(baud),
                                                                     QLatin1String(name));
}

class WiFiListTest : public Form1Fixture {
protected:
    void TearDown() override
    {
        Form1Fixture::TearDown();
        // Override cursors stack, so each one a case set is undone until none is left, which keeps
        // the hourglass out of the next case.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    // The program started; with the main window shown the UDP frame exists.
    void Start(bool show = true)
    {
        // Without showing the main window the UDP frame does not exist, which one case needs.
        show ? ShowForm1() : CreateForm1();
        Boot = Form1->XwBootload1;
        // Every module check of these tests stays on the loopback network.
        Boot->SetDiscoveryTarget(QStringLiteral("127.255.255.255:%1").arg(Port));
    }

    // Hands a message to the bootloader component as its workers do, and lets it run.
    void Post(unsigned msg, const QString& text, qintptr lParam)
    {
        PostText(Boot->WindowHandle(), msg, text, lParam);
        QCoreApplication::sendPostedEvents();
    }
    // The lines are joined by CRLF, and their count goes as the message's lParam.
    void PostList(const QStringList& lines) { Post(WM_BL_WIFI_LIST, lines.join(QStringLiteral("\r\n")), lines.size()); }

    // A connected module, as after a successful check.
    void Connect(const QString& ip)
    {
        Boot->SetRemoteIP(ip);
        PostChosenModuleCheck(*Boot, WM_BL_WIFI_CONNECT, WIFI_CONNECT_PASSED);
        // Flushes the posted check result so the module counts as connected before the next step.
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(Boot->WiFiActive());
    }

    static QTreeWidget* List() { return frmWiFiList->ListView1; }
    static QList<int> Pictures()
    {
        QList<int> pictures;
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            pictures << TfrmWiFiList::RowPicture(List()->topLevelItem(i));
        return pictures;
    }
    static QString UdpView() { return UdpTerminalFrame->Memo1->toPlainText(); }
    static void Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    static bool DefaultCursor() { return QApplication::overrideCursor() == nullptr; }

    // The user double-clicks a row of the list, or empty space below the rows (row -1).
    static void DoubleClick(int row)
    {
        frmWiFiList->show();
        // Row -1 clicks a 4 by 4 square at the bottom left of the viewport, which is below the
        // rows as long as they do not fill it.
        const QRect rect = row < 0 ? QRect(0, List()->viewport()->height() - 4, 4, 4)
                                   : List()->visualItemRect(List()->topLevelItem(row));
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, rect.center());
        QCoreApplication::sendPostedEvents();
    }

    // A module on the loopback network, answering its check on the test's command port.
    TModuleSimConfig ModuleAt(const char* address, TModuleKind kind) const
    {
        TModuleSimConfig config;
        config.Address = QLatin1String(address);
        config.Port = Port;
        config.Kind = kind;
        return config;
    }

    // The same port is both the discovery target and the command port each TModuleSim listens on.
    const quint16 Port = UnusedUdpPort();
    TXwBootload* Boot = nullptr;
};

TEST_F(WiFiListTest, ListShowsTheModulesAndMarksTheConnectedOne)
{
    Start();
    Connect(QStringLiteral("127.0.0.2"));
    // The hourglass is set before the list so the test can see that the list ends it.
    Hourglass();
    PostList({ModuleLine("127.0.0.2", "Esp"), ModuleLine("127.0.0.3", "Other", "9600"),
              ModuleLine("127.0.0.2", "Twin")});

    ASSERT_EQ(List()->topLevelItemCount(), 3);
    const QTreeWidgetItem* row = List()->topLevelItem(1);
    EXPECT_EQ(row->text(colIP), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(row->text(colPort), QStringLiteral("8899"));
    EXPECT_EQ(row->text(colName), QStringLiteral("Other"));
    EXPECT_EQ(row->text(colBaud), QStringLiteral("9600"));
    // The connected module listed twice is marked twice.
    EXPECT_EQ(Pictures(), QList<int>({1, 0, 1}));
    EXPECT_TRUE(List()->isVisibleTo(frmWiFiList));
    EXPECT_TRUE(DefaultCursor());

    // A later mark goes to the first row of that address only.
    frmWiFiList->DeselectAllIp();
    // Marking again after DeselectAllIp goes only to the first row with that address.
    frmWiFiList->ZaznaczIP();
    EXPECT_EQ(Pictures(), QList<int>({1, 0, 0}));

    // The next list replaces the rows.
    PostList({ModuleLine("127.0.0.4", "New")});
    ASSERT_EQ(List()->topLevelItemCount(), 1);
    EXPECT_EQ(Pictures(), QList<int>({0}));
}

TEST_F(WiFiListTest, ModulesAreUnmarkedWhileNoCheckHasPassed)
{
    Start();
    Boot->SetRemoteIP(QStringLiteral("127.0.0.2"));
    // A remote address alone does not earn the mark; it needs a passed check.
    PostList({ModuleLine("127.0.0.2", "Esp")});
    EXPECT_EQ(Pictures(), QList<int>({0}));
}

TEST_F(WiFiListTest, WithoutTheUdpFrameTheSearchEventsChangeNothing)
{
    Start(false);
    Hourglass();
    PostList({ModuleLine("127.0.0.2", "Esp")});
    // A search end and a connect event are also ignored while the frame is missing.
    Boot->OnActionEnd(Boot, _wifi_list, 0);
    Boot->OnWiFiConnect(Boot, true);
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    EXPECT_FALSE(List()->isVisibleTo(frmWiFiList));
    EXPECT_FALSE(frmWiFiList->Label1->text().contains(QStringLiteral("Not found")));
    EXPECT_FALSE(DefaultCursor());

    // The status still updates the window and ends the hourglass.
    Post(WM_BL_STATUS, QStringLiteral("Get WiFi modules list - Timeout"), -200);
    EXPECT_TRUE(frmWiFiList->lbErrorSearchWiFi->isVisibleTo(frmWiFiList));
    EXPECT_TRUE(DefaultCursor());
}

TEST_F(WiFiListTest, SearchWithoutModulesShowsNotFound)
{
    Start();
    Hourglass();
    // Status 0 for the list action with no rows is the not-found case: a red label, a line in the
    // UDP view and the default cursor.
    Boot->OnActionEnd(Boot, _wifi_list, 0);
    EXPECT_EQ(frmWiFiList->Label1->text(), QStringLiteral("WiFi\nNot found !"));
    EXPECT_EQ(frmWiFiList->Label1->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(UdpView().endsWith(QStringLiteral("WiFi not found")));
    EXPECT_TRUE(DefaultCursor());
}

TEST_F(WiFiListTest, OtherActionEndsLeaveTheWindowAlone)
{
    Start();
    const QString label = frmWiFiList->Label1->text();
    const QString view = UdpView();
    // Status -1 or 2 for the list action, and any status for another action, leave the label and
    // view as they were; only the hourglass ends.
    for (const auto& [action, status] : {std::pair{_wifi_list, -1}, std::pair{_wifi_list, 2}, std::pair{_check_bls, 0}}) {
        Hourglass();
        Boot->OnActionEnd(Boot, action, status);
        EXPECT_EQ(frmWiFiList->Label1->text(), label) << action << status;
        EXPECT_EQ(UdpView(), view);
        EXPECT_TRUE(DefaultCursor());
    }
}

TEST_F(WiFiListTest, FailedSearchOrCheckShowsTheError)
{
    Start();
    frmWiFiList->pbar->show();
    Hourglass();
    // This text with code -200 is the failed search: the bar goes, the error label shows and the
    // UDP view gets the error line.
    Post(WM_BL_STATUS, QStringLiteral("Get WiFi modules list - Timeout"), -200);
    EXPECT_FALSE(frmWiFiList->pbar->isVisibleTo(frmWiFiList));
    EXPECT_FALSE(frmWiFiList->pbar->isEnabled());
    EXPECT_TRUE(frmWiFiList->lbErrorSearchWiFi->isVisibleTo(frmWiFiList));
    EXPECT_TRUE(UdpView().endsWith(QStringLiteral("ERROR! Can't find any WiFi/SSID")));
    EXPECT_TRUE(DefaultCursor());
}

TEST_F(WiFiListTest, OtherStatusesOnlyEndTheHourglass)
{
    Start();
    frmWiFiList->pbar->show();
    const QString view = UdpView();
    // Code -200 with the text 'connecting' is among these, so the error case depends on the text
    // as well as the code.
    const QList<std::pair<QString, int>> statuses{{"WiFi Disconnected", -215}, {"WiFi Connected Success", 0},
                                                  {"connecting", 999},         {"connecting", -200},
                                                  {"Thread is Active, try again", -250}};
    for (const auto& [text, code] : statuses) {
        Hourglass();
        Post(WM_BL_STATUS, text, code);
        EXPECT_TRUE(DefaultCursor()) << code;
        EXPECT_TRUE(frmWiFiList->pbar->isVisibleTo(frmWiFiList)) << code;
        EXPECT_FALSE(frmWiFiList->lbErrorSearchWiFi->isVisibleTo(frmWiFiList)) << code;
        EXPECT_EQ(UdpView(), view) << code;
    }
}

TEST_F(WiFiListTest, LateModulesAreNotedBesideTheList)
{
    Start();
    frmWiFiList->pbar->show();
    Hourglass();
    const QString late = QStringLiteral("Get WiFi modules list - some modules did not answer in time");
    // Late modules are noted in the UDP view but are not an error, so the error label stays
    // hidden.
    Post(WM_BL_STATUS, late, BL_MODULES_LATE);
    EXPECT_TRUE(UdpView().endsWith(late));
    EXPECT_FALSE(frmWiFiList->lbErrorSearchWiFi->isVisibleTo(frmWiFiList));
    EXPECT_TRUE(DefaultCursor());
}

TEST_F(WiFiListTest, DoubleClickMakesTheModuleTheUdpPeer)
{
    Start();
    Connect(QStringLiteral("127.0.0.2"));
    PostList({ModuleLine("127.0.0.2", "Esp"), ModuleLine("127.0.0.3", "Other")});
    // Port 4444 is set first, to show that the row's port, 8899, replaces it.
    UdpTerminalFrame->edRemotePort->setText(QStringLiteral("4444"));
    DoubleClick(1);

    EXPECT_EQ(UdpTerminalFrame->edRemoteIP->text(), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(UdpTerminalFrame->edRemoteIP->selectedText(), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(UdpTerminalFrame->edRemotePort->text(), QStringLiteral("8899"));
    EXPECT_EQ(UdpTerminalFrame->RemoteIPHint(), QStringLiteral(" 127.0.0.3 - Other "));
    EXPECT_TRUE(UdpTerminalFrame->RemoteIPHintShown());
    EXPECT_TRUE(UdpView().endsWith(QStringLiteral("Selected IP: 127.0.0.3\nModule name: Other")));
    // Both keys are stored, and the name key gets the address.
    EXPECT_EQ(ReadString(QStringLiteral("wifi_ip_port")), QStringLiteral("127.0.0.3:8899"));
    EXPECT_EQ(ReadString(QStringLiteral("wifi_name")), QStringLiteral("127.0.0.3"));
    // The old module is dropped and the chosen one is being checked.
    EXPECT_EQ(Pictures(), QList<int>({0, 0}));
    // The chosen row's address and port go to the bootloader component for its check.
    EXPECT_EQ(Boot->RemoteIP(), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(Boot->RemotePort(), QStringLiteral("8899"));
}

TEST_F(WiFiListTest, AChosenModuleThatDoesNotAnswerLeavesTheListUnmarked)
{
    Start();
    Connect(QStringLiteral("127.0.0.2"));
    PostList({ModuleLine("127.0.0.2", "Esp"), ModuleLine("127.0.0.3", "Mute")});
    DoubleClick(1);
    ASSERT_TRUE(WaitUntil([] { return frmWiFiList->lbErrorSearchWiFi->isVisibleTo(frmWiFiList); }, 15000));
    EXPECT_TRUE(UdpView().endsWith(QStringLiteral("ERROR! Can't find any WiFi/SSID")));
    EXPECT_FALSE(Boot->WiFiActive());
    EXPECT_EQ(Pictures(), QList<int>({0, 0}));
    EXPECT_TRUE(List()->isVisible());
}

TEST_F(WiFiListTest, InAtCommandModeTheChoiceKeepsTheCommandPort)
{
    Start();
    // AT command mode sets the terminal's port field to 48899. The choice leaves it there, while
    // the component still gets the row's 8899.
    UdpTerminalFrame->cbxAtcmd->setChecked(true);
    ASSERT_EQ(UdpTerminalFrame->edRemotePort->text(), QStringLiteral("48899"));
    PostList({ModuleLine("127.0.0.3", "Other")});
    DoubleClick(0);
    EXPECT_EQ(UdpTerminalFrame->edRemoteIP->text(), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(UdpTerminalFrame->edRemotePort->text(), QStringLiteral("48899"));
    EXPECT_EQ(Boot->RemotePort(), QStringLiteral("8899"));
}

TEST_F(WiFiListTest, DoubleClickWithoutASelectedRowDoesNothing)
{
    Start();
    PostList({ModuleLine("127.0.0.3", "Other")});
    List()->clearSelection();
    const QString ip = UdpTerminalFrame->edRemoteIP->text();
    // With nothing selected and a click below the rows, no field, setting or remote address
    // changes.
    DoubleClick(-1);
    EXPECT_EQ(UdpTerminalFrame->edRemoteIP->text(), ip);
    EXPECT_FALSE(ReadString(QStringLiteral("wifi_ip_port")).has_value());
    EXPECT_TRUE(Boot->RemoteIP().isEmpty());
}

TEST_F(WiFiListTest, SearchAndChoiceWithAModuleOnTheNetwork)
{
    TModuleSimConfig config = ModuleAt("127.0.0.2", TModuleKind::Esp);
    config.Name = "Esp";
    TModuleSim module(config);
    ASSERT_TRUE(module.Bound());
    Start();

    UdpWindow->ComboBox1->setEditText(QStringLiteral("0.0.0.0"));
    UdpTerminalFrame->AdvGlowButton2Click();
    EXPECT_TRUE(frmWiFiList->isVisible());
    EXPECT_TRUE(frmWiFiList->pbar->isVisible());
    EXPECT_FALSE(List()->isVisible());
    ASSERT_TRUE(WaitUntil([] { return List()->topLevelItemCount() == 1; }, 15000));
    EXPECT_TRUE(List()->isVisible());
    EXPECT_TRUE(DefaultCursor());
    EXPECT_EQ(List()->topLevelItem(0)->text(colIP), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(List()->topLevelItem(0)->text(colName), QStringLiteral("Esp"));
    // The search has ended before the choice.
    ASSERT_TRUE(WaitUntil([&] { return bool(Boot->XwBootCanClose); }, 15000));

    Hourglass();
    DoubleClick(0);
    // The chosen module's check must pass against TModuleSim, which marks its row and ends the
    // hourglass.
    ASSERT_TRUE(WaitUntil([&] { return Boot->WiFiActive() && Pictures() == QList<int>({1}); }, 15000));
    EXPECT_TRUE(DefaultCursor());
}

// The user chooses module A, then module B while A's check still runs.
struct TOvertakenCase {
    const char* name;
    bool aPasses;
    bool bPasses;
    bool aEndsLast; // A's check ends after B's, else while B's still runs
};

void PrintTo(const TOvertakenCase& c, std::ostream* os)
{
    *os << c.name;
}

class WiFiListOvertakenCheck : public WiFiListTest, public ::testing::WithParamInterface<TOvertakenCase> {};

TEST_P(WiFiListOvertakenCheck, OnlyTheCheckOfTheChosenModuleShows)
{
    const TOvertakenCase& c = GetParam();
    // A answers when released, as the ESP type or with an answer of neither type.
    TModuleSimConfig configA = ModuleAt("127.0.0.2", TModuleKind::Esp);
    // A's answer is held until Release, so its check ends exactly when the test chooses.
    configA.HoldAnswers = true;
    if (!c.aPasses)
        configA.EspAnswer = "busy";
    // B fails on a foreign firmware; it answers slowly when A is to end first.
    TModuleSimConfig configB = ModuleAt("127.0.0.3", TModuleKind::AtCommand);
    if (!c.bPasses)
        configB.CidAnswer = "+ok=HF-LPB100";
    if (!c.aEndsLast)
        configB.ReplyDelayMs = 500;
    TModuleSim moduleA(configA);
    TModuleSim moduleB(configB);
    ASSERT_TRUE(moduleA.Bound() && moduleB.Bound());
    Start();
    PostList({ModuleLine("127.0.0.2", "A"), ModuleLine("127.0.0.3", "B")});

    // A is chosen, then B while A's answer is held, so the component's remote address must now be
    // B's.
    DoubleClick(0);
    DoubleClick(1);
    ASSERT_EQ(Boot->RemoteIP(), QStringLiteral("127.0.0.3"));
    if (c.aEndsLast) {
        // When A is to end last, the test first waits for B's result to show, so that A's answer
        // comes after it.
        const bool bShown = WaitUntil([&] {
            return c.bPasses ? Pictures() == QList<int>({0, 1})
                             : frmWiFiList->lbErrorSearchWiFi->isVisibleTo(frmWiFiList);
        });
        ASSERT_TRUE(bShown);
    }
    moduleA.Release();
    // Waiting for A's single answer and for the threads makes sure A's check has ended before the
    // outcome is read.
    ASSERT_TRUE(WaitUntil([&] { return moduleA.AnswersSent() == 1; }));
    ASSERT_TRUE(ThreadsEnded());

    // Only B's outcome shows. In a_passes_after_b_failed, A's pass still leaves pictures {0, 0},
    // the module unconnected and the error line in the view once.
    EXPECT_EQ(Pictures(), QList<int>({0, c.bPasses ? 1 : 0}));
    EXPECT_EQ(Boot->WiFiActive(), c.bPasses);
    EXPECT_EQ(frmWiFiList->lbErrorSearchWiFi->isVisibleTo(frmWiFiList), !c.bPasses);
    EXPECT_EQ(UdpView().count(QStringLiteral("ERROR! Can't find any WiFi/SSID")), c.bPasses ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Checks, WiFiListOvertakenCheck,
                         ::testing::Values(TOvertakenCase{"a_passes_after_b_failed", true, false, true},
                                           TOvertakenCase{"a_fails_after_b_passed", false, true, true},
                                           TOvertakenCase{"a_passes_while_b_fails_later", true, false, false},
                                           TOvertakenCase{"a_fails_while_b_passes_later", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WiFiListTest, EscHidesTheWindowAndKeepsItsPlace)
{
    Start();
    frmWiFiList->show();
    // setGeometry places the client area, so the stored Left is 40.
    frmWiFiList->setGeometry(QRect({40, 50}, frmWiFiList->size())); // places are the client area's
    frmWiFiList->activateWindow();
    ASSERT_TRUE(WaitUntil([] { return QApplication::activeWindow() == frmWiFiList; }));
    PressKey(frmWiFiList, Qt::Key_Escape);
    EXPECT_FALSE(frmWiFiList->isVisible());
    // Esc only hides this window; the object is kept.
    EXPECT_NE(frmWiFiList, nullptr);
    EXPECT_EQ(ReadString(QStringLiteral("Left"), QStringLiteral("frmWiFiList")), QStringLiteral("40"));
}

} // namespace
