// The send-file windows on a desktop with a window manager: after the real file dialog of
// "Open && Send", cancelled or used, the window it came from has the keyboard again, so the
// next key (Esc) goes to it and not to the terminal behind it. A terminal's own save dialog
// takes the send-file window out of stay-on-top too; after it the terminal keeps the keyboard.
#include "DesktopFocus.h"
#include "DesktopRun.h"
#include "script_tool_fixture.h"

#include "XwGauge.h"
#include "frmSendFileU.h"
#include "frmUartSendFileU.h"
#include "frmUdpSendFileU.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct TKind {
    const char* name;
    QWidget* (*window)();
    TTerminalFrame* (*terminal)();
};

const TKind kKinds[] = {
    {"Uart", UartSendFileWindow, []() -> TTerminalFrame* { return SerialTerminalFrame; }},
    {"Udp", UdpSendFileWindow, []() -> TTerminalFrame* { return UdpTerminalFrame; }},
};

void PrintTo(const TKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class SendFileDialogFocus : public ShownModuleTest {
protected:
    // The program starts on the desktop only, in SetUpDesktopTest.
    void SetUp() override {}

    void TearDown() override
    {
        if (RunsOnItsDesktop())
            ShownModuleTest::TearDown();
    }

    void SetUpDesktopTest(const TKind& kind)
    {
        ASSERT_NO_FATAL_FAILURE(ShownModuleTest::SetUp());
        Root.emplace(qEnvironmentVariable("DISPLAY"));
        DialogHooks().FileDialog = nullptr; // the real dialog, on the desktop
        ASSERT_NO_FATAL_FAILURE(StartUdpServerTowards(Peer));
        // The dialog opens in the folder of the file to pick.
        WriteFile(QStringLiteral("lines.txt"), "AT\r\n");
        WriteSetting(QStringLiteral("uart_send_file"), Folder() + QLatin1Char('/'));

        ASSERT_TRUE(StartIsOverOn(*Root));
        // The user works in the terminal, then opens the send-file window from its menu.
        Terminal = kind.terminal()->window();
        ASSERT_TRUE(Activate(Terminal));
        kind.terminal()->SendFile1->trigger();
        Window = qobject_cast<TfrmSendFile*>(kind.window());
        ASSERT_NE(Window, nullptr);
        ASSERT_TRUE(KeepsTheKeyboard(Window));
    }

    // The top-level window shown in the X window, or nullptr.
    static QWidget* ShownIn(xcb_window_t id)
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto found = std::find_if(windows.begin(), windows.end(), [id](QWidget* window) {
            return window->windowHandle() && XWindowOf(window) == id;
        });
        return found == windows.end() ? nullptr : *found;
    }

    // Activates the window as the user's click on it does.
    ::testing::AssertionResult Activate(QWidget* window)
    {
        Root->Activate(XWindowOf(window));
        return KeepsTheKeyboard(window);
    }

    // The window gets the keyboard and keeps it a while: an activation still on its way
    // would take it.
    ::testing::AssertionResult KeepsTheKeyboard(QWidget* window)
    {
        if (WaitUntil([&] { return HasTheKeyboard(*Root, window); }, WindowSystemStepMs)
            && !WaitUntil([&] { return !HasTheKeyboard(*Root, window); }, 500))
            return ::testing::AssertionSuccess();
        const QWidget* active = ShownIn(Root->ActiveWindow());
        const QWindow* focus = QGuiApplication::focusWindow();
        return ::testing::AssertionFailure()
               << window->windowTitle().toStdString() << " does not have the keyboard; the window manager's active window: "
               << (active ? active->windowTitle().toStdString() : "none")
               << ", the program's focus window: " << (focus ? focus->title().toStdString() : "none");
    }

    std::optional<TDesktopView> Root; // on the desktop only
    QUdpSocket Peer;
    QWidget* Terminal = nullptr;
    TfrmSendFile* Window = nullptr;
    int DialogsSeen = 0;
};

class SendFileActiveAfterItsDialog : public SendFileDialogFocus,
                                     public ::testing::WithParamInterface<std::tuple<TKind, bool>> {};

TEST_P(SendFileActiveAfterItsDialog, EscThenClosesIt)
{
    if (RanOnItsDesktop())
        return;
    const auto& [kind, pick] = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetUpDesktopTest(kind));

    AnswerFileDialog(*Root, pick ? std::optional(QStringLiteral("lines.txt")) : std::nullopt, DialogsSeen);
    QTest::mouseClick(Window->windowHandle(), Qt::LeftButton, {},
                      Window->AdvGlowButton1->mapTo(Window, Window->AdvGlowButton1->rect().center()));
    EXPECT_EQ(DialogsSeen, 1);
    if (pick) {
        EXPECT_TRUE(WaitUntil([this] { return !Window->Sending(); }));
        EXPECT_EQ(Window->bar->Progress(), 1) << "the file's line did not go out";
    }
    ASSERT_TRUE(KeepsTheKeyboard(Window));

    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return !kind.window(); }));
    EXPECT_TRUE(Terminal->isVisible());
}

INSTANTIATE_TEST_SUITE_P(KindsAndAnswers, SendFileActiveAfterItsDialog,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) ? "FilePicked" : "Cancelled");
                         });

class TerminalActiveAfterItsDialog : public SendFileDialogFocus, public ::testing::WithParamInterface<TKind> {};

TEST_P(TerminalActiveAfterItsDialog, NotTheSendFileWindow)
{
    if (RanOnItsDesktop())
        return;
    ASSERT_NO_FATAL_FAILURE(SetUpDesktopTest(GetParam()));
    ASSERT_TRUE(Activate(Terminal)); // back to the terminal, the send-file window open above it

    AnswerFileDialog(*Root, std::nullopt, DialogsSeen);
    GetParam().terminal()->SaveLOGtofile1->trigger();
    EXPECT_EQ(DialogsSeen, 1);
    EXPECT_TRUE(KeepsTheKeyboard(Terminal));
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Window->windowFlags() & Qt::WindowStaysOnTopHint);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TerminalActiveAfterItsDialog, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
