// A 1366 x 768 screen at 150 % scaling leaves 910 x 512 logical pixels: the main window's
// minimum size and the serial window's first-start place beside it must still fit.
#include "form1_fixture.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

namespace {

using SmallScreen = Form1Fixture;

const char* const kScaledRun = "ORVIK_SCALED_SCREEN_RUN";

// The scale is chosen before the application starts, so the test body runs in a child.
bool RunsOnTheScaledScreen()
{
    if (qEnvironmentVariableIsSet(kScaledRun))
        return true;
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    EXPECT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,
                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kScaledRun), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    EXPECT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return false;
}

TEST_F(SmallScreen, WindowsFitAtLargeScale)
{
    if (!RunsOnTheScaledScreen())
        return;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area.size(), QSize(911, 512)) << "the screen the child was given";
    ShowForm1();
    for (QWidget* window : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(RS232Window), static_cast<QWidget*>(UdpWindow)}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        const QRect outer = window->frameGeometry();
        EXPECT_TRUE(area.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
        EXPECT_LE(window->minimumHeight(), area.height());
        EXPECT_LE(window->minimumWidth(), area.width());
    }
    // The port box, which the first start's place beside the main window pushed off the screen.
    const QRect portBox(RS232Window->cbComPort->mapToGlobal(QPoint(0, 0)), RS232Window->cbComPort->size());
    EXPECT_TRUE(area.contains(portBox));
}

} // namespace
