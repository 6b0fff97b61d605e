// The terminal windows on a desktop with a window manager: the program shows them at start,
// after the main window's first frame, behind it, and they leave the keyboard with it all
// along; a key the user types into the main window meanwhile must not go to a terminal.
// Shown at the user's own request, a terminal gets the keyboard.
#include "DesktopFocus.h"
#include "DesktopRun.h"
#include "form1_fixture.h"

#include <QWindow>

#include <string>

namespace {

class StartKeyboard : public Form1Fixture {};

TEST_F(StartKeyboard, StaysWithTheMainWindowWhileTheTerminalsComeUp)
{
    if (RanOnItsDesktop())
        return;
    TDesktopView desktop(qEnvironmentVariable("DISPLAY"));
    QStringList focused; // every window the program gave the keyboard to, in turn
    const QMetaObject::Connection watch = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [&](QWindow* window) {
        focused.append(window ? window->title() : QStringLiteral("none"));
    });
    ShowForm1();
    ASSERT_TRUE(StartIsOverOn(desktop));
    QObject::disconnect(watch);

    const QString main = Form1->windowTitle();
    const qsizetype first = focused.indexOf(main);
    ASSERT_GE(first, 0);
    EXPECT_EQ(focused.mid(first), QStringList{main}) << "the keyboard went: " << focused.join(QLatin1String(" > ")).toStdString();
}

struct TTerminal {
    const char* Name;
    Qt::Key Mnemonic; // of the main window's button that shows it
    QWidget* (*Window)();
};

void PrintTo(const TTerminal& terminal, std::ostream* out)
{
    *out << terminal.Name;
}

const TTerminal kTerminals[] = {
    {"Serial", Qt::Key_R, [] { return static_cast<QWidget*>(RS232Window); }},
    {"Udp", Qt::Key_U, [] { return static_cast<QWidget*>(UdpWindow); }},
};

class TerminalOnRequest : public StartKeyboard, public ::testing::WithParamInterface<TTerminal> {};

// Closed by the user and shown again with the main window's button, the terminal comes back
// with the keyboard.
TEST_P(TerminalOnRequest, ComesWithTheKeyboard)
{
    if (RanOnItsDesktop())
        return;
    TDesktopView desktop(qEnvironmentVariable("DISPLAY"));
    ShowForm1();
    ASSERT_TRUE(StartIsOverOn(desktop));
    QWidget* terminal = GetParam().Window();
    desktop.Close(XWindowOf(terminal));
    ASSERT_TRUE(WaitUntil([&] { return !terminal->isVisible(); }, WindowSystemStepMs));
    desktop.Activate(XWindowOf(Form1));

    ASSERT_TRUE(PressKeyWithTheKeyboard(desktop, Form1, GetParam().Mnemonic, Qt::AltModifier));
    EXPECT_TRUE(WaitUntil([&] { return HasTheKeyboard(desktop, terminal); }, WindowSystemStepMs));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalOnRequest, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
