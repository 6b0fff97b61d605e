/*
 * Tests the module check that TXwBootload starts on SetWiFiActive(true), run against TModuleSim on
 * the loopback network. The fixture points discovery at the loopback broadcast on one free UDP
 * port and the remote IP at the simulator's address, and TBootEvents records every connect result
 * and status. Passing checks end with one true connect and a success status; failing ones end with
 * one false connect and two problem statuses. Further cases cover two concurrent checks, switching
 * modules mid-check, and deleting the component while a check runs.
 */
#include "TestWait.h"
#include "XwBootLoad.h"
#include "boot_events_fixture.h"
#include "module_sim_fixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class ModuleCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The discovery broadcast uses the same port the simulator binds on the broadcast address.
        Boot->SetDiscoveryTarget(QStringLiteral("127.255.255.255:%1").arg(Port));
        Boot->SetRemoteIP(QStringLiteral("127.0.0.2"));
        // Attached before any check starts, so no report is missed.
        Events.Attach(*Boot);
    }

    // Overrides the address and port, so each simulator listens where the component looks.
    void StartModule(TModuleSimConfig config)
    {
        config.Address = QStringLiteral("127.0.0.2");
        config.Port = Port;
        Module = std::make_unique<TModuleSim>(std::move(config));
        ASSERT_TRUE(Module->Bound());
    }

    // Each ended check adds one entry to Connects, so this waits up to 15 seconds for exactly
    // checks entries.
    bool CheckEnded(int checks = 1)
    {
        return WaitUntil([&] { return Events.Connects.size() == checks; }, 15000);
    }

    const quint16 Port = UnusedUdpPort();
    QObject Owner;
    TXwBootload* Boot = new TXwBootload(&Owner);
    TBootEvents Events;
    std::unique_ptr<TModuleSim> Module;
};

struct TPassCase {
    const char* name;
    TModuleKind kind;
    // Empty means the simulator's default ESP answer.
    QByteArray espAnswer;
    // Whether the simulator echoes "+ok"; the check passes either way.
    bool answersOk;
    bool esp;
};

void PrintTo(const TPassCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModuleCheckPasses : public ModuleCheckTest, public ::testing::WithParamInterface<TPassCase> {};

TEST_P(ModuleCheckPasses, ConnectsAndReportsTheType)
{
    TModuleSimConfig config;
    config.Kind = GetParam().kind;
    config.EspAnswer = GetParam().espAnswer;
    config.AnswersOk = GetParam().answersOk;
    StartModule(config);
    Boot->SetWiFiActive(true);
    EXPECT_FALSE(Boot->WiFiActive()); // only a passed check makes it true
    ASSERT_TRUE(CheckEnded());
    EXPECT_EQ(Events.Connects, QList<bool>({true}));
    // A passed check reports code 999, then code 0.
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{"connecting", 999}, {"WiFi Connected Success", 0}}));
    EXPECT_TRUE(Boot->WiFiActive());
    EXPECT_EQ(Boot->IsESP8266(), GetParam().esp);
    // The first datagram the check sends is the keyword.
    EXPECT_EQ(Module->Commands().value(0), QByteArray("WE-V56IPGAFGGOQBO"));
    EXPECT_EQ(Boot->WifiPassword(), QStringLiteral("WE-V56IPGAFGGOQBO")); // a blank password takes the keyword
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ModuleCheckPasses,
    ::testing::Values(TPassCase{"at_command_type", TModuleKind::AtCommand, {}, true, false},
                      TPassCase{"at_without_ok_echo", TModuleKind::AtCommand, {}, false, false},
                      TPassCase{"esp_type", TModuleKind::Esp, {}, true, true},
                      TPassCase{"esp_marker_wins_over_address", TModuleKind::Esp,
                                "127.0.0.2,ACCF23A0B1C2:ext#info: 80,TCP,Client,9600,", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct TFailCase {
    const char* name;
    TModuleKind kind;
    QByteArray atAnswer;
    QByteArray cidAnswer;
    QByteArray netpAnswer;
    QByteArray uartAnswer;
};

void PrintTo(const TFailCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModuleCheckFails : public ModuleCheckTest, public ::testing::WithParamInterface<TFailCase> {};

TEST_P(ModuleCheckFails, ReportsAConnectionProblem)
{
    TModuleSimConfig config;
    config.Kind = GetParam().kind;
    // A null field leaves the simulator's default; only explicit values replace it.
    if (!GetParam().atAnswer.isNull())
        config.AtAnswer = GetParam().atAnswer;
    if (!GetParam().cidAnswer.isNull())
        config.CidAnswer = GetParam().cidAnswer;
    if (!GetParam().netpAnswer.isNull())
        config.NetpAnswer = GetParam().netpAnswer;
    if (!GetParam().uartAnswer.isNull())
        config.UartAnswer = GetParam().uartAnswer;
    StartModule(config);
    Boot->SetWiFiActive(true);
    ASSERT_TRUE(CheckEnded());
    EXPECT_EQ(Events.Connects, QList<bool>({false}));
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{"connecting", 999},
                                                            {"WIFI Connection problem", -200},
                                                            {"WiFi Disconnected", -215}}));
    EXPECT_FALSE(Boot->WiFiActive());
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ModuleCheckFails,
    ::testing::Values(TFailCase{"silent", TModuleKind::Silent, {}, {}, {}, {}},
                      TFailCase{"no_ok_to_at", TModuleKind::AtCommand, "ERROR", {}, {}, {}},
                      TFailCase{"foreign_firmware", TModuleKind::AtCommand, {}, "+ok=HF-LPB100", {}, {}},
                      TFailCase{"netp_with_two_fields", TModuleKind::AtCommand, {}, {}, "+ok=UDP,Server\r\n", {}},
                      TFailCase{"netp_without_ok", TModuleKind::AtCommand, {}, {}, "+ERR=-1", {}},
                      TFailCase{"uart_without_ok", TModuleKind::AtCommand, {}, {}, {}, "+ERR=-2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleCheckTest, TypeIsKnownEvenWhenALaterStepFails)
{
    TModuleSimConfig config;
    config.CidAnswer = "+ok=NOTOURS";
    StartModule(config);
    // Posts the ESP flag as though it came from a check; the real check then learns the AT type
    // from the keyword answer before the CID step fails, and that replaces the posted flag.
    PostChosenModuleCheck(*Boot, WM_BL_IS_ESP, 1);
    Boot->SetWiFiActive(true);
    ASSERT_TRUE(CheckEnded());
    EXPECT_FALSE(Boot->IsESP8266());
}

TEST_F(ModuleCheckTest, TwoChecksAtOnceEachReport)
{
    StartModule(TModuleSimConfig());
    Boot->SetWiFiActive(true);
    // Each call starts its own check; both end with a report, and the keyword reaches the module
    // twice.
    Boot->SetWiFiActive(true);
    ASSERT_TRUE(CheckEnded(2));
    EXPECT_EQ(Events.Connects, QList<bool>({true, true}));
    EXPECT_EQ(Events.Statuses.count({"connecting", 999}), 2);
    EXPECT_TRUE(Boot->WiFiActive());
    EXPECT_EQ(Module->Commands().count("WE-V56IPGAFGGOQBO"), 2);
}

TEST_F(ModuleCheckTest, ChecksOfAModuleNoLongerChosenReportNothing)
{
    // A, then B, then A again: both checks of A count; B's, which ends last, is about
    // a module no longer chosen.
    StartModule(TModuleSimConfig());
    TModuleSimConfig other;
    other.Address = QStringLiteral("127.0.0.3");
    other.Port = Port;
    other.Kind = TModuleKind::Esp;
    // B's answers wait for Release, so B's check ends after both of A's.
    other.HoldAnswers = true;
    TModuleSim moduleB(other);
    ASSERT_TRUE(moduleB.Bound());

    Boot->SetWiFiActive(true);
    Boot->SetRemoteIP(QStringLiteral("127.0.0.3"));
    Boot->SetWiFiActive(true);
    Boot->SetRemoteIP(QStringLiteral("127.0.0.2"));
    Boot->SetWiFiActive(true);
    ASSERT_TRUE(CheckEnded(2));
    moduleB.Release();
    // An ESP-kind module answers only the keyword, so one answer ends B's part.
    ASSERT_TRUE(WaitUntil([&] { return moduleB.AnswersSent() == 1; }));
    // Waits for B's check thread and handles what it posted, so the counts below include any
    // report B made.
    ASSERT_TRUE(ThreadsEnded());

    EXPECT_EQ(Events.Connects, QList<bool>({true, true}));
    EXPECT_EQ(Events.Statuses.count({"connecting", 999}), 2);
    EXPECT_EQ(Events.Statuses.count({"WiFi Connected Success", 0}), 2);
    EXPECT_EQ(Events.Statuses.size(), 4);
    EXPECT_TRUE(Boot->WiFiActive());
    EXPECT_FALSE(Boot->IsESP8266()); // B's type is not A's
}

TEST_F(ModuleCheckTest, ComponentGoneBeforeTheCheckEnds)
{
    TModuleSimConfig config;
    // Each answer is delayed 200 ms, so the component is deleted while the check is still running.
    config.ReplyDelayMs = 200;
    StartModule(config);
    Boot->SetWiFiActive(true);
    delete Boot; // the check runs out; its reports are dropped
    // An AT-command module that answers every step sends six answers (keyword, +ok, AT+, CID,
    // NETP, UART), so six shows the check ran to its end.
    ASSERT_TRUE(WaitUntil([&] { return Module->AnswersSent() == 6; }, 15000));
    EXPECT_TRUE(Events.Connects.isEmpty());
}

} // namespace
