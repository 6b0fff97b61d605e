#include "TestWait.h"
#include "XwBootLoad.h"
#include "boot_events_fixture.h"
#include "module_sim_fixture.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Boot->SetDiscoveryTarget(QStringLiteral("127.255.255.255:%1").arg(Port));
        Events.Attach(*Boot);
    }

    TModuleSim& AddModule(TModuleSimConfig config)
    {
        config.Port = Port;
        Modules.push_back(std::make_unique<TModuleSim>(std::move(config)));
        EXPECT_TRUE(Modules.back()->Bound());
        return *Modules.back();
    }

    static TModuleSimConfig Module(const char* address, TModuleKind kind, const char* name)
    {
        TModuleSimConfig config;
        config.Address = QString::fromLatin1(address);
        config.Kind = kind;
        config.Name = name;
        return config;
    }

    bool Discover()
    {
        Boot->GetWiFiModulesList();
        return WaitUntil([&] { return Events.ActionEnd.has_value(); }, 15000);
    }

    const quint16 Port = UnusedUdpPort();
    QObject Owner;
    TXwBootload* Boot = new TXwBootload(&Owner);
    TBootEvents Events;
    std::vector<std::unique_ptr<TModuleSim>> Modules;
};

TEST_F(DiscoveryTest, NoAnswerIsATimeout)
{
    ASSERT_TRUE(Discover());
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{"Get WiFi modules list - Timeout", -200}}));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, -1));
    EXPECT_TRUE(Events.Lists.isEmpty());
}

TEST_F(DiscoveryTest, SocketThatCannotBeBoundIsAWiFiError)
{
    Boot->SetLocalIP(QStringLiteral("192.0.2.1")); // a documentation address, none of this machine's
    ASSERT_TRUE(Discover());
    ASSERT_EQ(Events.Statuses.size(), 1);
    EXPECT_EQ(Events.Statuses[0].Code, EADDRNOTAVAIL);
    EXPECT_TRUE(Events.Statuses[0].Text.startsWith(QStringLiteral("WiFi error # "))) << Events.Statuses[0].Text.toStdString();
    EXPECT_GT(Events.Statuses[0].Text.size(), QStringLiteral("WiFi error # ").size());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, -1));
    EXPECT_TRUE(Boot->XwBootCanClose);
}

TEST_F(DiscoveryTest, ModulesThatPassAreListedSorted)
{
    AddModule(Module("127.0.0.3", TModuleKind::AtCommand, "Quarvel"));
    AddModule(Module("127.0.0.2", TModuleKind::Esp, "Esp"));
    AddModule(Module("127.0.0.4", TModuleKind::Silent, "Mute"));
    ASSERT_TRUE(Discover());

    EXPECT_TRUE(Events.Statuses.isEmpty());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, 2));
    ASSERT_EQ(Events.ListCounts, QList<int>({2}));
    const QList<TWIFIitem>& list = Events.Lists.first();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].IP, QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(list[0].isESP);
    EXPECT_EQ(list[0].Name, QStringLiteral("Esp"));
    EXPECT_EQ(list[0].Port, QStringLiteral("8899"));
    EXPECT_EQ(list[1].IP, QStringLiteral("127.0.0.3"));
    EXPECT_FALSE(list[1].isESP);
    EXPECT_EQ(list[1].Port, QStringLiteral("8899"));
    EXPECT_EQ(list[1].UDP_TCP, QStringLiteral("UDP"));
    EXPECT_EQ(list[1].cln_srv, QStringLiteral("Server"));
    EXPECT_EQ(list[1].Baudrate, QStringLiteral("115200"));
    EXPECT_EQ(list[1].Name, QStringLiteral("Quarvel"));
}

TEST_F(DiscoveryTest, AllChecksFailingGiveAnEmptyList)
{
    AddModule(Module("127.0.0.2", TModuleKind::Silent, "A"));
    TModuleSimConfig wrongId = Module("127.0.0.3", TModuleKind::AtCommand, "B");
    wrongId.CidAnswer = "+ok=OTHERFIRM";
    AddModule(wrongId);
    ASSERT_TRUE(Discover());
    EXPECT_EQ(Events.ListCounts, QList<int>({0}));
    EXPECT_TRUE(Events.Lists.first().isEmpty());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, 0));
    EXPECT_EQ(Events.Order, QStringList({"list", "end"}));
}

TEST_F(DiscoveryTest, ModuleAnsweringTwiceIsListedTwice)
{
    TModuleSimConfig twice = Module("127.0.0.2", TModuleKind::AtCommand, "Twice");
    twice.DiscoveryAnswers = 2;
    AddModule(twice);
    ASSERT_TRUE(Discover());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, 2));
    ASSERT_EQ(Events.Lists.size(), 1);
    ASSERT_EQ(Events.Lists.first().size(), 2);
    EXPECT_EQ(Events.Lists.first()[0].IP, Events.Lists.first()[1].IP);
}

TEST_F(DiscoveryTest, AnswerWithTwoFieldsFailsWithoutChecks)
{
    TModuleSimConfig shortAnswer = Module("127.0.0.2", TModuleKind::AtCommand, "Short");
    shortAnswer.TwoFieldAnswer = true;
    TModuleSim& module = AddModule(shortAnswer);
    ASSERT_TRUE(Discover());
    ASSERT_EQ(Events.Statuses.size(), 1);
    EXPECT_EQ(Events.Statuses.first().Code, -201);
    EXPECT_TRUE(Events.Statuses.first().Text.startsWith(QStringLiteral("GetWiFiModulesList Thread exception error: ")));
    EXPECT_TRUE(Events.Statuses.first().Text.contains(QStringLiteral("127.0.0.2,ACCF23A0B1C2")));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, -1));
    EXPECT_TRUE(module.Commands().isEmpty());
}

TEST_F(DiscoveryTest, AnswerNamingAnotherAddressIsIgnored)
{
    TModuleSimConfig liar = Module("127.0.0.2", TModuleKind::AtCommand, "Liar");
    liar.ClaimedAddress = QStringLiteral("127.0.0.9");
    TModuleSim& module = AddModule(liar);
    TModuleSimConfig named = Module("127.0.0.9", TModuleKind::AtCommand, "Named");
    named.Keyword = "never sent"; // answers no discovery, but would pass a check
    TModuleSim& target = AddModule(named);
    ASSERT_TRUE(Discover());
    EXPECT_EQ(module.DiscoveriesSeen(), 1);
    EXPECT_TRUE(target.Commands().isEmpty()); // nothing, not even the keyword, went there
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, -1));
}

TEST_F(DiscoveryTest, KeywordComesFromTheSettingNotThePassword)
{
    TModuleSimConfig secret = Module("127.0.0.2", TModuleKind::AtCommand, "Secret");
    secret.Keyword = "FAMILY-KEY";
    TModuleSim& module = AddModule(secret);
    Boot->SetWifiPassword(QStringLiteral("FAMILY-KEY"));
    ASSERT_TRUE(Discover());
    EXPECT_EQ(module.DiscoveriesSeen(), 0); // the password is not the discovery's keyword
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, -1));

    Events = TBootEvents();
    Events.Attach(*Boot);
    Boot->SetWifiPassword(QString());
    Boot->SetSearchKeyword(QStringLiteral("FAMILY-KEY"));
    ASSERT_TRUE(Discover());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, 1));
    EXPECT_EQ(module.Commands().value(0), QByteArray("FAMILY-KEY"));
}

TEST_F(DiscoveryTest, CheckEndingAfterTheTimeoutChangesNothing)
{
    TModuleSimConfig slow = Module("127.0.0.2", TModuleKind::AtCommand, "Slow");
    slow.ReplyDelayMs = 900; // six answers: well past the 31 waiting passes
    TModuleSim& module = AddModule(slow);
    ASSERT_TRUE(Discover());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, -1));
    EXPECT_TRUE(Events.HasStatus(QStringLiteral("Get WiFi modules list - Timeout"), -200));

    // The late check gets its last answer and ends; a second discovery sees only its own events.
    ASSERT_TRUE(WaitUntil([&] { return module.AnswersSent() == 6; }, 15000));
    Events = TBootEvents();
    Events.Attach(*Boot);
    ASSERT_TRUE(Discover());
    EXPECT_EQ(Events.Order, QStringList({"status", "end"}));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, -1));
}

} // namespace
