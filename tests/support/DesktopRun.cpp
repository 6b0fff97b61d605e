/*
 * Reruns the current gtest test in a child copy of this executable whose windows go to a fresh
 * Xvfb display with openbox. The parent builds the child's environment, splits each line the child
 * writes into a question for the answer callback or captured output, and judges the test by the
 * child's exit and its pass line. A marker variable set only in the child tells the two processes
 * apart, so a test that calls RanOnItsDesktop runs its body only in the child.
 */
#include "DesktopRun.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
const QString kOnDesktop = QStringLiteral("ORVIK_TEST_ON_DESKTOP");
}

bool RunsOnItsDesktop()
{
    return qEnvironmentVariableIsSet(kOnDesktop.toLatin1().constData());
}

void RunOnItsDesktop(const QProcessEnvironment& extra, const QByteArray& ask, const TDesktopAnswer& answer)
{
    const QString missing = TOpenboxDesktop::Missing();
    if (!missing.isEmpty())
        GTEST_SKIP() << "needs Xvfb and openbox; missing: " << missing.toStdString();
    TOpenboxDesktop desktop;
    ASSERT_TRUE(desktop.Ready()) << "Xvfb with openbox did not start";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    env.insert(kOnDesktop, QStringLiteral("1"));
    // The xcb platform and the new DISPLAY send the child's windows to the test desktop; dropping
    // WAYLAND_DISPLAY hides any user Wayland session from the child.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), desktop.Display());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The filter names exactly this suite and test, so the child runs only it and a pass prints "1
    // test".
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    const bool ended = WaitUntil([&] {
        // Only whole lines are taken here; a partial line waits for a later round, and whatever
        // remains after the child ends is appended by readAll below.
        while (child.canReadLine()) {
            const QByteArray line = child.readLine();
            if (!ask.isEmpty() && line.startsWith(ask))
                child.write(answer(desktop, line.mid(ask.size())));
            else
                output += line;
        }
        return child.state() == QProcess::NotRunning;
    }, 120000);
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    output += child.readAll();
    EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

bool RanOnItsDesktop()
{
    if (RunsOnItsDesktop())
        return false;
    // The temporary folder lives until this function returns, which is after the child has ended.
    QTemporaryDir runtime;
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    RunOnItsDesktop(env);
    return true;
}
