// Every test runs with a home and XDG folders of its own, and a test that points the program
// back at the user's real ones fails.
#include "PrivateHome.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

const char* const kProbe = "ORVIK_REAL_HOME_PROBE";

QString RealHome()
{
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? QString::fromLocal8Bit(user->pw_dir) : QString();
}

TEST(PrivateHome, EveryPlaceTheProgramWritesIsPrivate)
{
    const QString home = RealHome();
    if (home.isEmpty() || home == QLatin1String("/"))
        GTEST_SKIP() << "this user has no home folder to keep apart";
    for (const QString& path :
         {QDir::homePath(), qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_DATA_HOME"),
          qEnvironmentVariable("XDG_CACHE_HOME"), qEnvironmentVariable("XDG_STATE_HOME"),
          qEnvironmentVariable("XDG_RUNTIME_DIR"), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)}) {
        EXPECT_FALSE(path.isEmpty());
        // A temporary folder of the test's own is private also where TMPDIR puts it in the home.
        EXPECT_FALSE((path == home || path.startsWith(home + u'/')) && !path.startsWith(QDir::tempPath() + u'/'))
            << path.toStdString();
    }
}

// Run only as the probe below asks: points the configuration back at the real home.
TEST(PrivateHome, ProbePointsBackAtTheRealHome)
{
    if (!qEnvironmentVariableIsSet(kProbe))
        GTEST_SKIP() << "run by GuardFailsATestThatUsesTheRealHome";
    qputenv("XDG_CONFIG_HOME", (RealHome() + QStringLiteral("/.config")).toLocal8Bit());
}

TEST(PrivateHome, GuardFailsATestThatUsesTheRealHome)
{
    if (RealHome().isEmpty() || RealHome() == QLatin1String("/"))
        GTEST_SKIP() << "this user has no home folder to keep apart";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kProbe), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PrivateHome.ProbePointsBackAtTheRealHome")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_NE(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("the test left the real home in use: XDG_CONFIG_HOME")) << output.toStdString();
    EXPECT_TRUE(output.contains("[  FAILED  ] PrivateHome.ProbePointsBackAtTheRealHome")) << output.toStdString();
}

} // namespace
