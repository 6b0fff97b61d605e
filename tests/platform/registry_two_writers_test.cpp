// The program and its companion share one store; each writes while the other does.
// The other process is this test program started again in one of the roles below.
#include "TRegistry.h"
#include "TestWait.h"
#include "registry_fixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int kWrites = 300;
constexpr int kRounds = 40;
const char* const kRoleVariable = "ORVIK_REGISTRY_ROLE";
const char* const kHomeVariable = "ORVIK_REGISTRY_HOME"; // the test main gives each run its own home
const QString kProgram = QStringLiteral("Software\\OrvikEspTerminal");
const QString kCompanion = QStringLiteral("Software\\XwTerminalTCP");
const QString kShared = QStringLiteral("Software\\Shared");

QString Four(int i)
{
    return QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
}

std::optional<QString> Read(const QString& key, const QString& name)
{
    TRegistry reg;
    return reg.OpenKeyReadOnly(key) ? reg.ReadString(name) : std::nullopt;
}

bool Write(const QString& key, const QString& name, const QString& value)
{
    TRegistry reg;
    return reg.OpenKey(key, true) && reg.WriteString(name, value);
}

// The role this run plays, with the store of the test that started it; empty in the test itself.
QString Role()
{
    const QString role = qEnvironmentVariable(kRoleVariable);
    if (!role.isEmpty())
        qputenv("XDG_CONFIG_HOME", qgetenv(kHomeVariable));
    return role;
}

class TOtherProcess {
public:
    TOtherProcess(const QString& role, const QString& home, const char* test)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kRoleVariable), role);
        env.insert(QLatin1String(kHomeVariable), home);
        Process.setProcessEnvironment(env);
        Process.setProcessChannelMode(QProcess::ForwardedChannels);
        Process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(test)});
    }
    // Whether it ran to its end and all its checks held.
    bool EndedWell()
    {
        if (Process.state() != QProcess::NotRunning && !Process.waitForFinished(60000))
            return false;
        return Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0;
    }
    QProcess Process;
};

// Every value gets its own name; "last" is overwritten with texts of one length, so the
// file's size does not change between those writes. The event loop turns now and then,
// so the bursts of the two writers interleave.
void WriteValues(const QString& key)
{
    for (int i = 0; i < kWrites; ++i) {
        ASSERT_TRUE(Write(key, QStringLiteral("v%1").arg(i), QString::number(i)));
        ASSERT_TRUE(Write(key, QStringLiteral("last"), Four(i)));
        if (i % 3 == 0)
            QCoreApplication::processEvents();
    }
}

void ExpectAllValues(const QString& key)
{
    int missing = 0;
    for (int i = 0; i < kWrites; ++i)
        if (Read(key, QStringLiteral("v%1").arg(i)) != QString::number(i))
            ++missing;
    EXPECT_EQ(missing, 0) << key.toStdString();
    EXPECT_EQ(Read(key, QStringLiteral("last")), Four(kWrites - 1));
}

TEST(RegistryTwoWriters, Writer)
{
    if (Role() != u"writer")
        GTEST_SKIP() << "only runs as the second writer";
    WriteValues(kCompanion);
}

TEST(RegistryTwoWriters, NeitherLosesTheOthersValues)
{
    TTempConfigHome home;
    TOtherProcess other(QStringLiteral("writer"), home.Path(), "RegistryTwoWriters.Writer");
    ASSERT_TRUE(other.Process.waitForStarted());

    // Start once the other writer is under way, so the two really overlap.
    ASSERT_TRUE(WaitUntil([&] { return Read(kCompanion, QStringLiteral("v0")).has_value(); }, 20000));
    WriteValues(kProgram);

    ASSERT_TRUE(other.EndedWell());
    ExpectAllValues(kProgram);
    ExpectAllValues(kCompanion);
}

// One round: wait for the other's turn mark, check the shared value it wrote last, then
// write a value of one's own, the shared value and one's own turn mark.
void PlayRounds(const QString& own, const QString& other, const QString& me, const QString& them, bool first)
{
    for (int i = 0; i < kRounds; ++i) {
        const int theirRound = first ? i - 1 : i;
        if (theirRound >= 0) {
            ASSERT_TRUE(WaitUntil([&] { return Read(other, QStringLiteral("turn")) == Four(theirRound); }, 20000))
                << me.toStdString() << " waits for round " << theirRound;
            EXPECT_EQ(Read(kShared, QStringLiteral("last")), them + Four(theirRound)) << "the other's latest write";
            EXPECT_EQ(Read(other, QStringLiteral("v%1").arg(theirRound)), QString::number(theirRound));
        }
        ASSERT_TRUE(Write(own, QStringLiteral("v%1").arg(i), QString::number(i)));
        ASSERT_TRUE(Write(kShared, QStringLiteral("last"), me + Four(i)));
        ASSERT_TRUE(Write(own, QStringLiteral("turn"), Four(i)));
    }
}

TEST(RegistryTwoWriters, Alternate)
{
    if (Role() != u"alternate")
        GTEST_SKIP() << "only runs as the second writer";
    PlayRounds(kCompanion, kProgram, QStringLiteral("companion "), QStringLiteral("program "), false);
}

TEST(RegistryTwoWriters, EachReadsTheOthersLatestWrite)
{
    TTempConfigHome home;
    TOtherProcess other(QStringLiteral("alternate"), home.Path(), "RegistryTwoWriters.Alternate");
    ASSERT_TRUE(other.Process.waitForStarted());
    PlayRounds(kProgram, kCompanion, QStringLiteral("program "), QStringLiteral("companion "), true);
    ASSERT_TRUE(WaitUntil([&] { return Read(kCompanion, QStringLiteral("turn")) == Four(kRounds - 1); }, 20000));
    EXPECT_EQ(Read(kShared, QStringLiteral("last")), QStringLiteral("companion ") + Four(kRounds - 1));

    ASSERT_TRUE(other.EndedWell());
    for (int i = 0; i < kRounds; ++i)
        for (const QString& key : {kProgram, kCompanion})
            EXPECT_EQ(Read(key, QStringLiteral("v%1").arg(i)), QString::number(i)) << key.toStdString() << " " << i;
}

// Writes and ends before the event loop turns again: by exit(), or by quitting the loop in
// the handler that wrote.
TEST(RegistryExit, Writer)
{
    const QString role = Role();
    if (role.isEmpty())
        GTEST_SKIP() << "only runs as the writer that ends";
    if (role == u"exit") {
        Write(kProgram, QStringLiteral("ended_by"), role);
        std::exit(0);
    }
    QTimer::singleShot(0, [role] {
        Write(kProgram, QStringLiteral("ended_by"), role);
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
}

TEST(RegistryExit, WritesReachTheFileWhenTheProcessEnds)
{
    for (const QString& way : {QStringLiteral("exit"), QStringLiteral("quit")}) {
        TTempConfigHome home;
        TOtherProcess other(way, home.Path(), "RegistryExit.Writer");
        ASSERT_TRUE(other.EndedWell()) << way.toStdString();
        EXPECT_EQ(Read(kProgram, QStringLiteral("ended_by")), way);
    }
}

} // namespace
