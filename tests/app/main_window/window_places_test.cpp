// The real program on a desktop with a window manager: every window comes back where the
// user left it, start after start, and never with its title bar out of reach.
#include "../platform/registry_fixture.h"
#include "TRegistry.h"
#include "OpenboxDesktop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

const QString kAppKey = QStringLiteral("Software\\OrvikEspTerminal");

// The window's component name (its key in the store) and the start of its title.
const std::map<QString, QString> kWindows = {
    {QStringLiteral("Form1"), QStringLiteral("Orvik ESP Terminal")},
    {QStringLiteral("frmRS232"), QStringLiteral("RS232/UART Terminal")},
    {QStringLiteral("frmUDPTerminal"), QStringLiteral("UDP Terminal")},
};

void Store(const QString& key, const QString& name, const QString& value)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    ASSERT_TRUE(reg.WriteString(name, value));
}

QPoint StoredPlace(const QString& window)
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(kAppKey + u'\\' + window))
        return {-1000000, -1000000};
    return {reg.ReadString(QStringLiteral("Left")).value_or(QString()).toInt(),
            reg.ReadString(QStringLiteral("Top")).value_or(QString()).toInt()};
}

class WindowPlaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = TOpenboxDesktop::Missing();
        if (!missing.isEmpty())
            GTEST_SKIP() << "needs Xvfb and openbox; missing: " << missing.toStdString();
        Desktop = std::make_unique<TOpenboxDesktop>();
        ASSERT_TRUE(Desktop->Ready()) << "Xvfb with openbox did not start";
        // Nothing beyond this machine, and the terminal windows past their first run.
        Store(kAppKey, QStringLiteral("advert_url"), QString());
        Store(kAppKey, QStringLiteral("bl_discovery_target"), QStringLiteral("127.255.255.255:48899"));
        Store(kAppKey, QStringLiteral("rs232frm_tag"), QStringLiteral("1"));
        Store(kAppKey, QStringLiteral("udpfrm_tag"), QStringLiteral("1"));
    }

    void TearDown() override
    {
        if (Program.state() != QProcess::NotRunning) {
            Program.kill();
            Program.waitForFinished(10000);
        }
        Desktop.reset();
    }

    // Starts the program and waits until openbox has framed and placed its three windows.
    bool Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), Desktop->Display());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        Program.setProcessEnvironment(env);
        Program.setProcessChannelMode(QProcess::MergedChannels);
        Program.start(QStringLiteral(ORVIK_PROGRAM), {});
        return Program.waitForStarted() && WaitUntil([this] {
                   for (const auto& [name, title] : kWindows)
                       if (!Desktop->Find(title))
                           return false;
                   return true;
               }, 30000) && Desktop->CaughtUp(); // framed is not yet placed: openbox may still be moving them
    }

    // Ends the program as a logout does: its windows close the normal way and store their places.
    bool Stop()
    {
        Program.terminate();
        return Program.waitForFinished(30000) && Program.exitStatus() == QProcess::NormalExit && Program.exitCode() == 0;
    }

    std::string Output() { return Program.readAll().toStdString(); }

    const TTempConfigHome Config;
    QTemporaryDir Runtime;
    std::unique_ptr<TOpenboxDesktop> Desktop;
    QProcess Program;
};

TEST_F(WindowPlaces, EveryWindowStaysWhereTheUserLeftItOverRestarts)
{
    ASSERT_TRUE(Start()) << Output();
    std::map<QString, QPoint> left; // client areas where the user put them
    int step = 0;
    for (const auto& [name, title] : kWindows) {
        const TDesktopWindow before = Desktop->Find(title).value_or(TDesktopWindow{});
        // Each window whole on the screen, apart from the others as far as there is room.
        const QSize outer = before.Outer().size();
        const QRect screen = TOpenboxDesktop::Screen();
        const QPoint target(std::min(40 + 300 * step, screen.width() - outer.width()) + before.Frame.left(),
                            std::min(30 + 200 * step, screen.height() - outer.height()) + before.Frame.top());
        ++step;
        Desktop->Move(before, target);
        const auto moved = [&] { return Desktop->Find(title).value_or(before).Client.topLeft() != before.Client.topLeft(); };
        ASSERT_TRUE(WaitUntil(moved, WindowSystemStepMs)) << name.toStdString() << " was not moved";
        left[name] = Desktop->Find(title).value_or(TDesktopWindow{}).Client.topLeft();
    }
    ASSERT_TRUE(Stop()) << Output();

    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_TRUE(Start()) << Output();
        for (const auto& [name, title] : kWindows) {
            QPoint shown;
            EXPECT_TRUE(WaitUntil([&] {
                shown = Desktop->Find(title).value_or(TDesktopWindow{}).Client.topLeft();
                return shown == left[name];
            }, WindowSystemStepMs)) << name.toStdString() << " shown at " << shown.x() << "," << shown.y() << ", left at "
                                     << left[name].x() << "," << left[name].y();
        }
        ASSERT_TRUE(Stop()) << Output();
        for (const auto& [name, title] : kWindows)
            EXPECT_EQ(StoredPlace(name), left[name]) << name.toStdString() << " as stored";
    }
}

TEST_F(WindowPlaces, TitleBarStoredAboveTheScreenComesBackInReach)
{
    int step = 0;
    for (const auto& [name, title] : kWindows) {
        Store(kAppKey + u'\\' + name, QStringLiteral("Top"), QStringLiteral("-20"));
        Store(kAppKey + u'\\' + name, QStringLiteral("Left"), QString::number(100 + 330 * step++));
    }
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_TRUE(Start()) << Output();
        for (const auto& [name, title] : kWindows) {
            TDesktopWindow shown;
            EXPECT_TRUE(WaitUntil([&] {
                shown = Desktop->Find(title).value_or(TDesktopWindow{});
                return shown.Frame.top() > 0 && shown.Outer().top() >= 0;
            }, WindowSystemStepMs)) << name.toStdString() << " title bar from y " << shown.Outer().top();
        }
        ASSERT_TRUE(Stop()) << Output();
    }
}

} // namespace
