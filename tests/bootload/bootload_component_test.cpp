/*
 * Exercises TXwBootload through its posted window messages, setters and events, with no real
 * device. Most tests post a message with PostText or PostChosenModuleCheck. They then let the
 * event loop deliver it through WaitUntil and compare what TBootEvents recorded. Expectations
 * cover progress capping, module list and connection reports, the reading of bootloader
 * information under a dialect, and refusals while busy or while a module connection is active.
 * They also cover settings read from the registry at construction and the close handshake with an
 * owning form. A serial check on a port that does not exist gives a worker that runs for about a
 * second and then fails.
 */
#include "Dialogs.h"
#include "TRegistry.h"
#include "TestWait.h"
#include "XwBootLoad.h"
#include "boot_events_fixture.h"
#include "module_sim_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Boot is owned by Owner and destroyed with it. Events is attached in SetUp, once every member
// exists.
class BootloadComponentTest : public ::testing::Test {
protected:
    void SetUp() override { Events.Attach(*Boot); }

    void Post(unsigned msg, const QString& text, qintptr lParam) { PostText(Boot->WindowHandle(), msg, text, lParam); }
    void PostCheck(unsigned msg, qintptr lParam) { PostChosenModuleCheck(*Boot, msg, lParam); }

    // A worker that runs for about a second: a serial bootloader check on a port that
    // is not there (three opening attempts 500 ms apart).
    void StartShortWorker()
    {
        // A file name inside a fresh temporary directory never exists, so every opening attempt
        // fails.
        Boot->SetComPort(FMissing.filePath(QStringLiteral("ttyNone")));
        Boot->CheckBLS();
    }

    QTemporaryDir FMissing;
    QObject Owner;
    TXwBootload* Boot = new TXwBootload(&Owner);
    TBootEvents Events;
};

TEST_F(BootloadComponentTest, Defaults)
{
    EXPECT_FALSE(Boot->UseQuarvel_WIFI());
    EXPECT_TRUE(Boot->UseSoftRST());
    EXPECT_TRUE(Boot->UseCRafterSoftRST());
    EXPECT_EQ(Boot->SoftRSTCommand(), QStringLiteral("AT+RST?"));
    EXPECT_EQ(Boot->Version(), QStringLiteral("1.1"));
    EXPECT_EQ(Boot->DiscoveryTarget(), QStringLiteral("255.255.255.255:48899"));
    EXPECT_EQ(Boot->DiscoveryHost(), QStringLiteral("255.255.255.255"));
    EXPECT_EQ(Boot->ModulePort(), QStringLiteral("48899"));
    EXPECT_EQ(Boot->SearchKeyword(), QStringLiteral("WE-V56IPGAFGGOQBO"));
    // XwBootCanClose is true whenever no worker is running.
    EXPECT_TRUE(Boot->XwBootCanClose);
    EXPECT_TRUE(Boot->GetOwnerHeader().isEmpty());
}

TEST_F(BootloadComponentTest, ProgressAboveHundredIsPassedAsHundred)
{
    Post(WM_BL_PROGRESS, QStringLiteral("00 m 01 s 000 ms"), 150);
    // Posted messages are handled later by the event loop, so the test waits instead of checking
    // straight after Post.
    ASSERT_TRUE(WaitUntil([&] { return !Events.Progress.isEmpty(); }));
    EXPECT_EQ(Events.Progress.first(), 100);
    EXPECT_EQ(Events.ProgressTimes.first(), QStringLiteral("00 m 01 s 000 ms"));
}

TEST_F(BootloadComponentTest, EmptyModuleList)
{
    // An empty text with count 0 still gives one list event, holding no items.
    Post(WM_BL_WIFI_LIST, QString(), 0);
    ASSERT_TRUE(WaitUntil([&] { return !Events.Lists.isEmpty(); }));
    EXPECT_TRUE(Events.Lists.first().isEmpty());
    EXPECT_EQ(Events.ListCounts.first(), 0);
}

TEST_F(BootloadComponentTest, FailedCheckReportsProblemThenDisconnect)
{
    PostCheck(WM_BL_WIFI_CONNECT, WIFI_CONNECT_STARTED);
    PostCheck(WM_BL_WIFI_CONNECT, WIFI_CONNECT_FAILED);
    // Expected order: the "connecting" status with code 999 from the start message. On failure
    // come the problem status, then the connect event with false, then the disconnect status.
    ASSERT_TRUE(WaitUntil([&] { return Events.Order.size() == 4; }));
    EXPECT_EQ(Events.Order, QStringList({"status", "status", "connect", "status"}));
    EXPECT_EQ(Events.Statuses,
              QList<TBootEvents::TStatus>({{"connecting", 999}, {"WIFI Connection problem", -200}, {"WiFi Disconnected", -215}}));
    EXPECT_EQ(Events.Connects, QList<bool>({false}));
    EXPECT_FALSE(Boot->WiFiActive());
}

TEST_F(BootloadComponentTest, PassedCheckWithoutConnectHandlerOnlySetsActive)
{
    Boot->OnWiFiConnect = nullptr;
    // WM_BL_IS_ESP with 1 marks the chosen module as an ESP8266 before the pass is reported.
    PostCheck(WM_BL_IS_ESP, 1);
    PostCheck(WM_BL_WIFI_CONNECT, WIFI_CONNECT_PASSED);
    ASSERT_TRUE(WaitUntil([&] { return Boot->WiFiActive(); }));
    EXPECT_TRUE(Boot->IsESP8266());
    EXPECT_TRUE(Events.Statuses.isEmpty());

    Boot->SetWiFiActive(false); // no handler: no event at all
    EXPECT_FALSE(Boot->WiFiActive());
    EXPECT_TRUE(Events.Order.isEmpty());
}

TEST_F(BootloadComponentTest, DeactivatingWithHandlerReportsDisconnect)
{
    PostCheck(WM_BL_WIFI_CONNECT, WIFI_CONNECT_PASSED);
    ASSERT_TRUE(WaitUntil([&] { return Boot->WiFiActive(); }));
    // With a handler, going inactive adds connect false and the disconnect status after the true
    // and success status left by the pass.
    Boot->SetWiFiActive(false);
    EXPECT_EQ(Events.Connects, QList<bool>({true, false}));
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{"WiFi Connected Success", 0}, {"WiFi Disconnected", -215}}));
}

TEST_F(BootloadComponentTest, InformationIsReadWithTheDialect)
{
    // Default header: the start text "&" is found after "BL", so page size 256 and "m328" are
    // read.
    Post(WM_BL_INFO, QStringLiteral("BL&256,0x7000,m328,16M,2"), _check_bls);
    Boot->SetOwnerHeader(QStringLiteral("I,#,;"));
    // Read with the default "&" start, this text has no fields: page size comes out as 128 and the
    // microcontroller stays empty.
    Post(WM_BL_INFO, QStringLiteral("BL#64,0x1000,m8,8M,1"), _upload);
    Boot->SetOwnerHeader(QString());
    ASSERT_TRUE(WaitUntil([&] { return Events.Infos.size() == 2; }));
    // Messages are read when handled; by then the header is the default one again.
    EXPECT_EQ(Events.Infos[0].PageSize, 256);
    EXPECT_EQ(Events.Infos[0].Microcontroller, QStringLiteral("m328"));
    EXPECT_EQ(Events.InfoActions, QList<TMBaction>({_check_bls, _upload}));
    EXPECT_EQ(Events.Infos[1].PageSize, 128);
    EXPECT_TRUE(Events.Infos[1].Microcontroller.isEmpty());
    EXPECT_TRUE(Boot->GetOwnerHeader().isEmpty());

    // This time the header is still set when the message is handled, so "#" starts the fields:
    // page size 64, microcontroller "m8".
    Boot->SetOwnerHeader(QStringLiteral("I,#,;"));
    Post(WM_BL_INFO, QStringLiteral("BL#64,0x1000,m8,8M,1"), _upload);
    ASSERT_TRUE(WaitUntil([&] { return Events.Infos.size() == 3; }));
    EXPECT_EQ(Events.Infos[2].PageSize, 64);
    EXPECT_EQ(Events.Infos[2].Microcontroller, QStringLiteral("m8"));
    EXPECT_EQ(Boot->GetOwnerHeader(), QStringLiteral("I,#,;"));
}

TEST_F(BootloadComponentTest, UdpActionsNeedAnActiveModule)
{
    // In module mode with no active connection, each of the three actions gives the same refusal
    // and none starts a worker.
    Boot->SetUseQuarvel_WIFI(true);
    Boot->CheckBLS();
    Boot->UploadBIN();
    Boot->UploadHEX();
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>(3, {"WiFi not connected", -200}));
    EXPECT_TRUE(Boot->XwBootCanClose); // nothing started
}

TEST_F(BootloadComponentTest, SecondStartWhileBusyIsRefused)
{
    StartShortWorker();
    EXPECT_FALSE(Boot->XwBootCanClose);
    // Both calls come while the first worker still runs, so each gives the busy status.
    Boot->GetWiFiModulesList();
    Boot->CheckBLS();
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>(2, {"Thread is Active, try again", -250}));
    ASSERT_TRUE(WaitUntil([&] { return Events.ActionEnd.has_value(); }));
    // The missing port ends the check with -1. ActionEnds of 1 shows that the refused starts sent
    // no end event of their own.
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_check_bls, -1));
    EXPECT_TRUE(Boot->XwBootCanClose);
    EXPECT_EQ(Events.ActionEnds, 1);
}

TEST_F(BootloadComponentTest, RemoteAddressIsKeptWhileActive)
{
    Boot->SetRemoteIP(QStringLiteral("127.0.0.2"));
    Boot->SetRemotePort(QStringLiteral("8899"));
    PostCheck(WM_BL_WIFI_CONNECT, WIFI_CONNECT_PASSED);
    ASSERT_TRUE(WaitUntil([&] { return Boot->WiFiActive(); }));
    Events.Statuses.clear();

    // While active, a new address is not taken and the old one stays.
    Boot->SetRemoteIP(QStringLiteral("127.0.0.3"));
    EXPECT_EQ(Boot->RemoteIP(), QStringLiteral("127.0.0.2"));
    Boot->CheckBLS();
    Boot->SetRemoteIP(QStringLiteral("127.0.0.2")); // the old value clears the refusal
    Boot->SetRemotePort(QStringLiteral("1"));
    EXPECT_EQ(Boot->RemotePort(), QStringLiteral("8899"));
    Boot->UploadBIN();
    EXPECT_EQ(Events.Statuses,
              QList<TBootEvents::TStatus>(2, {"Can't change IP address or port while WiFi is connected!", -200}));

    // Once inactive, any port is accepted. A later serial check shows no leftover address refusal.
    Boot->SetWiFiActive(false);
    Boot->SetRemotePort(QStringLiteral("1")); // any value once inactive
    EXPECT_EQ(Boot->RemotePort(), QStringLiteral("1"));
    Boot->SetUseQuarvel_WIFI(false);
    Events.Statuses.clear();
    StartShortWorker();
    ASSERT_TRUE(WaitUntil([&] { return Events.ActionEnd.has_value(); }));
    EXPECT_FALSE(Events.HasStatus("Can't change IP address or port while WiFi is connected!", -200));
}

TEST(BootloadSettings, DiscoveryTargetAndKeywordAreReadAtConstruction)
{
    // target and keyword are written to the registry; wantTarget and wantKeyword are what the new
    // component must report.
    struct TCase {
        QString target, keyword, wantTarget, wantKeyword;
    };
    const TCase cases[] = {
        {"127.255.255.255:4000", "FAMILY-KEY", "127.255.255.255:4000", "FAMILY-KEY"},
        {"", "  ", "255.255.255.255:48899", "WE-V56IPGAFGGOQBO"}, // blank values: the defaults
    };
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TRegistry::ApplicationKey(), true));
    // The values are written before each construction because the component reads them only then.
    // Blank or whitespace-only values give the built-in defaults.
    for (const TCase& c : cases) {
        ASSERT_TRUE(reg.WriteString(DiscoveryTargetKey, c.target));
        ASSERT_TRUE(reg.WriteString(SearchKeywordKey, c.keyword));
        QObject owner;
        const auto* boot = new TXwBootload(&owner);
        EXPECT_EQ(boot->DiscoveryTarget(), c.wantTarget);
        EXPECT_EQ(boot->SearchKeyword(), c.wantKeyword);
    }
    // Both values are removed again, so the application key is left without them.
    reg.DeleteValue(DiscoveryTargetKey);
    reg.DeleteValue(SearchKeywordKey);
}

TEST(BootloadCloseQuery, OwnerWindowWaitsForTheWorker)
{
    QStringList boxes;
    // The hook answers OK at once and records the text, so no dialog blocks the test.
    DialogHooks().MessageBox = [&](const QString& text, const QString&, unsigned) {
        boxes << text;
        return IDOK;
    };
    QTemporaryDir dir;
    auto* form = new TForm;
    QStringList calls;
    form->OnCloseQuery = [&](TObject*, bool&) { calls << QStringLiteral("form"); };
    auto* boot = new TXwBootload(form); // calls the window's own handler first
    TBootEvents events;
    events.Attach(*boot);
    boot->OnWaitThreadEnd = [&](TObject*) { calls << QStringLiteral("wait"); };
    form->show();

    boot->SetComPort(dir.filePath(QStringLiteral("ttyNone")));
    boot->CheckBLS();
    // While the worker runs, closing is refused. The form's own handler runs, then OnWaitThreadEnd
    // and one message box. The form is disabled and left visible but partly transparent.
    EXPECT_FALSE(form->Close());
    EXPECT_EQ(calls, QStringList({"form", "wait"}));
    EXPECT_EQ(boxes, QStringList({"Wait for XwBootloader Thread end"}));
    EXPECT_FALSE(form->isEnabled());
    // The expected opacity is 230/255, about 0.90.
    EXPECT_NEAR(form->windowOpacity(), 230.0 / 255.0, 0.01);
    EXPECT_TRUE(form->isVisible());

    ASSERT_TRUE(WaitUntil([&] { return events.ActionEnd.has_value(); }));
    EXPECT_TRUE(form->isEnabled());
    // After the worker ends, the form is enabled again and closes without a second box.
    EXPECT_TRUE(form->Close());
    EXPECT_EQ(boxes.size(), 1);
    delete form;
    // The hook is global, so it is cleared for the tests that follow.
    DialogHooks().MessageBox = nullptr;
}

TEST(BootloadCloseQuery, ComponentGivesTheHandlerBackAndOutlivesNoWorker)
{
    QTemporaryDir dir;
    TForm form;
    bool ownCalled = false;
    form.OnCloseQuery = [&](TObject*, bool&) { ownCalled = true; };
    auto* boot = new TXwBootload(&form);
    boot->SetComPort(dir.filePath(QStringLiteral("ttyNone")));
    int ends = 0;
    boot->OnActionEnd = [&](TObject*, TMBaction, int) { ++ends; };
    boot->CheckBLS();
    // Share gives a flag that outlives the component, so the test can wait on it after delete.
    const auto canClose = boot->XwBootCanClose.Share();
    delete boot; // the worker runs out on its own
    ASSERT_TRUE(WaitUntil([&] { return canClose->load(); }));
    // No action end reaches a handler once the component is gone.
    EXPECT_EQ(ends, 0);
    bool flag = true;
    // The form's handler is its own again: it runs and leaves the flag true.
    form.OnCloseQuery(&form, flag);
    EXPECT_TRUE(ownCalled);
    EXPECT_TRUE(flag);
}

} // namespace
