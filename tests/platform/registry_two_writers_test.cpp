// The program and its companion share one store; each writes while the other does.
// The companion is this test program started again in the "writer" role.
#include "TRegistry.h"
#include "TestWait.h"
#include "registry_fixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

constexpr int kWrites = 300;
const char* const kRoleVariable = "ORVIK_REGISTRY_WRITER_KEY";
const char* const kHomeVariable = "ORVIK_REGISTRY_WRITER_HOME"; // the test main gives each run its own home

// Every value gets its own name; "last" is overwritten with texts of one length, so the
// file's size does not change between those writes.
void WriteValues(const QString& key)
{
    TRegistry reg;
    for (int i = 0; i < kWrites; ++i) {
        ASSERT_TRUE(reg.OpenKey(key, true));
        ASSERT_TRUE(reg.WriteString(QStringLiteral("v%1").arg(i), QString::number(i)));
        ASSERT_TRUE(reg.WriteString(QStringLiteral("last"), QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'))));
    }
}

void ExpectAllValues(const QString& key)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    int missing = 0;
    for (int i = 0; i < kWrites; ++i)
        if (reg.ReadString(QStringLiteral("v%1").arg(i)) != QString::number(i))
            ++missing;
    EXPECT_EQ(missing, 0) << key.toStdString();
    EXPECT_EQ(reg.ReadString(QStringLiteral("last")), QStringLiteral("%1").arg(kWrites - 1, 4, 10, QLatin1Char('0')));
}

TEST(RegistryTwoWriters, Writer)
{
    const QString key = qEnvironmentVariable(kRoleVariable);
    if (key.isEmpty())
        GTEST_SKIP() << "only runs as the second writer";
    qputenv("XDG_CONFIG_HOME", qgetenv(kHomeVariable));
    WriteValues(key);
}

TEST(RegistryTwoWriters, NeitherLosesTheOthersValues)
{
    TTempConfigHome home;
    const QString program = QStringLiteral("Software\\OrvikEspTerminal");
    const QString companion = QStringLiteral("Software\\XwTerminalTCP");

    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kRoleVariable), companion);
    env.insert(QLatin1String(kHomeVariable), home.Path());
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RegistryTwoWriters.Writer")});
    ASSERT_TRUE(other.waitForStarted());

    // Start once the other writer is under way, so the two really overlap.
    ASSERT_TRUE(WaitUntil([&] {
        TRegistry reg;
        return reg.OpenKeyReadOnly(companion) && reg.ValueExists(QStringLiteral("v0"));
    }, 20000));
    WriteValues(program);

    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(other.exitCode(), 0);
    ExpectAllValues(program);
    ExpectAllValues(companion);
}

} // namespace
