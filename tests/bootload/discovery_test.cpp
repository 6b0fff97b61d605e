#include "LogCapture.h"
#include "TestWait.h"
#include "XwBootLoad.h"
#include "boot_events_fixture.h"
#include "chatty_host_fixture.h"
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

    QStringList ListedAddresses() const
    {
        QStringList addresses;
        for (const QList<TWIFIitem>& list : Events.Lists)
            for (const TWIFIitem& item : list)
                addresses << item.IP;
        return addresses;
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

// Any device on the network may answer; a bad answer costs only its own entry, and a
// module cannot add entries of its own making (here for 10.9.9.9, which never answered).
TEST_F(DiscoveryTest, MalformedAnswersAreSkippedAndCounted)
{
    AddModule(Module("127.0.0.2", TModuleKind::Esp, "Esp"));
    AddModule(Module("127.0.0.3", TModuleKind::AtCommand, "Quarvel"));
    TModuleSimConfig noCommas = Module("127.0.0.4", TModuleKind::AtCommand, "NoCommas");
    noCommas.DiscoveryAnswer = "HF-LPB100 here";
    TModuleSimConfig twoFields = Module("127.0.0.5", TModuleKind::AtCommand, "Two");
    twoFields.TwoFieldAnswer = true;
    TModuleSimConfig forgedLine = Module("127.0.0.6", TModuleKind::AtCommand, "Forger");
    forgedLine.DiscoveryAnswer = "127.0.0.6,ACCF23A0B1C2,Forger\r\n10.9.9.9,ACCF23A0B1C2,Made-up";
    std::vector<TModuleSim*> refused = {&AddModule(noCommas), &AddModule(twoFields), &AddModule(forgedLine)};
    // Its discovery answer is sound; the text after its info marker carries a second entry.
    TModuleSimConfig forgedInfo = Module("127.0.0.7", TModuleKind::Esp, "EspForger");
    forgedInfo.EspAnswer = "EspForger:ext#info: 8899,UDP,Server,115200,:E1S2P3:,EspForger\r\n10.9.9.9,8899,UDP,Server,115200,";
    AddModule(forgedInfo);

    const TLogCapture log;
    ASSERT_TRUE(Discover());
    EXPECT_TRUE(Events.Statuses.isEmpty());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, 2));
    EXPECT_EQ(ListedAddresses(), QStringList({"127.0.0.2", "127.0.0.3"}));
    for (const TModuleSim* module : refused)
        EXPECT_TRUE(module->Commands().isEmpty()); // not even checked
    EXPECT_TRUE(log.Contains(QStringLiteral("4 malformed answer(s) skipped"))) << log.Text().toStdString();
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

// An ESP module's own text goes into its list line: one with fields missing costs only
// its own row, even when it sorts before every other one.
TEST_F(DiscoveryTest, ShortModuleTextCostsOnlyItsOwnRow)
{
    TModuleSimConfig shortText = Module("127.0.0.2", TModuleKind::Esp, "Short");
    shortText.EspAnswer = "Short:ext#info: 8899,UDP,";
    AddModule(shortText);
    AddModule(Module("127.0.0.3", TModuleKind::Esp, "Esp"));
    AddModule(Module("127.0.0.4", TModuleKind::AtCommand, "Quarvel"));

    const TLogCapture log;
    ASSERT_TRUE(Discover());
    EXPECT_TRUE(Events.Statuses.isEmpty());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, 2));
    ASSERT_EQ(Events.ListCounts, QList<int>({2}));
    const QList<TWIFIitem>& list = Events.Lists.first();
    ASSERT_EQ(list.size(), 2);
    const QStringList names = {"Esp", "Quarvel"};
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(list[row].IP, QStringLiteral("127.0.0.%1").arg(row + 3));
        EXPECT_EQ(list[row].Port, QStringLiteral("8899"));
        EXPECT_EQ(list[row].Name, names[row]);
        EXPECT_EQ(list[row].Baudrate, QStringLiteral("115200"));
    }
    EXPECT_TRUE(log.Contains(QStringLiteral("1 malformed answer(s) skipped"))) << log.Text().toStdString();
}

// A host that goes on answering the search: well-formed answers at the user's pace, slower
// than the quiet time, answers that are no answers, and a burst past the number of answers
// a search takes.
struct TChattyCase {
    const char* name;
    int periodMs;
    QByteArray answer; // empty: a well-formed answer naming the host
};

void PrintTo(const TChattyCase& c, std::ostream* os)
{
    *os << c.name;
}

class DiscoveryBesideChattyHost : public DiscoveryTest, public ::testing::WithParamInterface<TChattyCase> {};

constexpr int AnswersASearchTakes = 256;

// The search ends on its own limits, with the module that answered beside the host; the
// host's answers are checked as any others, but no more of them than a search takes.
TEST_P(DiscoveryBesideChattyHost, SearchEndsAndListsTheModule)
{
    const TChattyCase& c = GetParam();
    AddModule(Module("127.0.0.2", TModuleKind::Esp, "Esp"));
    TChattyHostConfig config;
    config.Port = Port;
    config.PeriodMs = c.periodMs;
    config.Answer = c.answer;
    config.MaxRunMs = 30000;
    config.MaxAnswers = config.MaxRunMs / c.periodMs;
    const TChattyHost host(config);
    ASSERT_TRUE(host.Bound());

    ASSERT_TRUE(Discover()) << host.AnswersSent() << " answers sent";
    EXPECT_LT(host.AnswersSent(), config.MaxAnswers); // still answering
    EXPECT_EQ(ListedAddresses(), QStringList({"127.0.0.2"}));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, 1));
    if (c.answer.isEmpty()) {
        EXPECT_GT(host.ChecksSeen(), 0);
    }
    EXPECT_LE(host.ChecksSeen(), AnswersASearchTakes);
    EXPECT_TRUE(Boot->XwBootCanClose);
}

INSTANTIATE_TEST_SUITE_P(Hosts, DiscoveryBesideChattyHost,
                         ::testing::Values(TChattyCase{"answers_every_20ms", 20, {}},
                                           TChattyCase{"answers_every_400ms", 400, {}},
                                           TChattyCase{"noise_every_20ms", 20, "chatter"},
                                           TChattyCase{"answers_every_1ms", 1, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A check still running when the wait ends costs only that module: the others are
// listed, the status says some were late, and the late result changes nothing.
TEST_F(DiscoveryTest, SlowModulesAreLeftOutAndTheOthersListed)
{
    AddModule(Module("127.0.0.2", TModuleKind::Esp, "Esp"));
    TModuleSimConfig slow = Module("127.0.0.3", TModuleKind::AtCommand, "Slow");
    slow.ReplyDelayMs = 900; // six answers: well past the 31 waiting passes
    TModuleSim& module = AddModule(slow);
    TModuleSimConfig malformed = Module("127.0.0.4", TModuleKind::AtCommand, "Short");
    malformed.TwoFieldAnswer = true;
    AddModule(malformed);
    ASSERT_TRUE(Discover());
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{"Get WiFi modules list - some modules did not answer in time",
                                                             BL_MODULES_LATE}}));
    EXPECT_EQ(Events.Order, QStringList({"status", "list", "end"}));
    EXPECT_EQ(ListedAddresses(), QStringList({"127.0.0.2"}));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, 1));

    // The late check gets its last answer and ends; a second discovery sees only its own events.
    ASSERT_TRUE(WaitUntil([&] { return module.AnswersSent() == 6; }, 15000));
    Events = TBootEvents();
    Events.Attach(*Boot);
    Modules.erase(Modules.begin() + 1); // the slow module is gone
    ASSERT_TRUE(Discover());
    EXPECT_TRUE(Events.Statuses.isEmpty());
    EXPECT_EQ(ListedAddresses(), QStringList({"127.0.0.2"}));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_wifi_list, 1));
}

} // namespace
