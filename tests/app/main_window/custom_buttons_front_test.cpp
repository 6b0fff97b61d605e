// The custom buttons editor on a desktop with a window manager: once a profile is picked in
// the real file dialog, by LOAD in the editor or by "Load Profile" on the main window while the
// editor is open, the editor is the active window and in front of the program's other windows.
#include "OpenboxDesktop.h"
#include "form1_fixture.h"

#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Set in the child that runs a test on the test's own desktop.
const char* const kOnDesktop = "ORVIK_TEST_ON_DESKTOP";

// What the window manager tells every client on the root window.
class TRootProperties {
public:
    TRootProperties() : FConnection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(FConnection))
            FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    }
    ~TRootProperties() { xcb_disconnect(FConnection); }
    TRootProperties(const TRootProperties&) = delete;
    TRootProperties& operator=(const TRootProperties&) = delete;

    xcb_window_t ActiveWindow()
    {
        const std::vector<quint32> active = Windows("_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : active.front();
    }

    // The managed windows from the bottom of the stack to its top.
    std::vector<quint32> Stacking() { return Windows("_NET_CLIENT_LIST_STACKING"); }

    // Asks for the window to be activated as a user's click on it does.
    void Activate(xcb_window_t window)
    {
        constexpr quint32 kFromUser = 2;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = Atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = kFromUser;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(FConnection, 0, FRoot, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(FConnection);
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(FConnection, xcb_intern_atom(FConnection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    std::vector<quint32> Windows(const char* name)
    {
        auto* reply = xcb_get_property_reply(
            FConnection, xcb_get_property(FConnection, 0, FRoot, Atom(name), XCB_ATOM_WINDOW, 0, 1024), nullptr);
        std::vector<quint32> windows;
        if (reply) {
            const auto* first = static_cast<const quint32*>(xcb_get_property_value(reply));
            windows.assign(first, first + xcb_get_property_value_length(reply) / int(sizeof(quint32)));
        }
        std::free(reply);
        return windows;
    }

    xcb_connection_t* FConnection;
    xcb_window_t FRoot = 0;
};

class EditorInFront : public Form1Fixture {
protected:
    // Runs this test again in a child whose windows go to a desktop of its own (Xvfb with
    // openbox) and takes its result; false in that child, which goes on with the test.
    bool RanOnDesktop()
    {
        if (qEnvironmentVariableIsSet(kOnDesktop))
            return false;
        const QString missing = TOpenboxDesktop::Missing();
        if (!missing.isEmpty()) {
            [&] { GTEST_SKIP() << "needs Xvfb and openbox; missing: " << missing.toStdString(); }();
            return true;
        }
        TOpenboxDesktop desktop;
        EXPECT_TRUE(desktop.Ready()) << "Xvfb with openbox did not start";
        if (!desktop.Ready())
            return true;
        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kOnDesktop), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), desktop.Display());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
        const bool finished = child.waitForFinished(120000);
        if (!finished)
            child.kill();
        const QByteArray output = child.readAll();
        EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return true;
    }

    void SetUpDesktopTest()
    {
        Root.emplace();
        ASSERT_TRUE(Profiles.isValid());
        Folder = Profiles.path() + QLatin1Char('/');
        WriteProfile(QStringLiteral("p.txt"), "1:AT\r\n2:\r\n3:\r\n4:\r\n");
        WriteProfile(QStringLiteral("other.txt"), "1:AT+GMR\r\n2:\r\n3:\r\n4:\r\n");
        WriteSetting(QStringLiteral("last_at_cust_button_path"), Folder);
        WriteSetting(QStringLiteral("last_at_cust_button_name"), QStringLiteral("p.txt"));
        WriteSetting(QStringLiteral("load_profile_pth"), Folder);
        DialogHooks().FileDialog = nullptr; // the real dialog, on the desktop
        ShowForm1();
        // The start is over once the terminal windows are on the desktop and the main window,
        // which they came after, is active again.
        ASSERT_TRUE(WaitUntil([this] {
            const std::vector<quint32> stack = Root->Stacking();
            const auto managed = [&](QWidget* window) {
                return std::find(stack.begin(), stack.end(), quint32(window->winId())) != stack.end();
            };
            return managed(RS232Window) && managed(UdpWindow) && IsActive(Form1);
        }, 10000));
    }

    // Active as the window manager and the program both see it: the window has the keyboard.
    // (QApplication::activeWindow() is left out: when the file name's completion list was
    // still open as the dialog closed, Qt's widgets keep no active window, whichever it is.)
    bool IsActive(QWidget* window)
    {
        return QGuiApplication::focusWindow() == window->windowHandle()
               && Root->ActiveWindow() == xcb_window_t(window->winId());
    }

    void WriteProfile(const QString& name, const QByteArray& bytes)
    {
        QFile file(Folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A click on the control, delivered to its window as the mouse delivers it.
    static void Click(QWidget* control)
    {
        QWidget* window = control->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window, control->rect().center()));
    }

    // Clicks the control that opens the file dialog and, once the dialog is up and active,
    // types the file name into it and presses Return, as the user does.
    void ClickAndPick(QWidget* control, const QString& name)
    {
        QTimer::singleShot(0, [this, name] {
            QWidget* dialog = nullptr;
            const bool up = WaitUntil([&] {
                dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return dialog && IsActive(dialog);
            }, 10000);
            EXPECT_TRUE(up) << "no file dialog came up";
            if (!up)
                return;
            DialogsSeen++;
            QWindow* window = dialog->windowHandle();
            for (const QChar c : name)
                QTest::keyClick(window, c.toLatin1());
            QTest::keyClick(window, Qt::Key_Return);
        });
        Click(control);
    }

    // The editor is the window with the focus, and no window of the program is above it.
    ::testing::AssertionResult EditorInFrontAndActive()
    {
        const xcb_window_t editor = xcb_window_t(frmEditCustomButtons->winId());
        const bool reached = WaitUntil([&] {
            if (!IsActive(frmEditCustomButtons))
                return false;
            const std::vector<quint32> stack = Root->Stacking();
            const auto at = std::find(stack.begin(), stack.end(), editor);
            return at != stack.end() && std::none_of(at + 1, stack.end(), [](quint32 above) {
                       const QWidget* window = QWidget::find(WId(above));
                       return window && window->isVisible();
                   });
        }, 10000);
        if (reached)
            return ::testing::AssertionSuccess();
        const QWidget* active = QWidget::find(WId(Root->ActiveWindow()));
        return ::testing::AssertionFailure() << "active: " << (active ? active->windowTitle().toStdString() : "none");
    }

    QTemporaryDir Profiles;
    QString Folder;
    std::optional<TRootProperties> Root; // on the desktop only
    int DialogsSeen = 0;
};

TEST_F(EditorInFront, AfterLoadInTheEditor)
{
    if (RanOnDesktop())
        return;
    ASSERT_NO_FATAL_FAILURE(SetUpDesktopTest());
    Click(Form1->Label42); // EDIT
    ASSERT_TRUE(EditorInFrontAndActive());

    ClickAndPick(frmEditCustomButtons->Button4, QStringLiteral("other.txt"));
    EXPECT_EQ(DialogsSeen, 1);
    EXPECT_EQ(CustomProfileName, QStringLiteral("other.txt"));
    EXPECT_TRUE(frmEditCustomButtons->Memo1->toPlainText().startsWith(QStringLiteral("1:AT+GMR\n")));
    EXPECT_TRUE(EditorInFrontAndActive());
}

TEST_F(EditorInFront, AfterLoadProfileWhileTheEditorIsOpen)
{
    if (RanOnDesktop())
        return;
    ASSERT_NO_FATAL_FAILURE(SetUpDesktopTest());
    Click(Form1->Label42); // EDIT
    ASSERT_TRUE(EditorInFrontAndActive());
    // The user goes back to the main window.
    Root->Activate(xcb_window_t(Form1->winId()));
    ASSERT_TRUE(WaitUntil([this] { return IsActive(Form1); }, 10000));

    ClickAndPick(Form1->Label43, QStringLiteral("other.txt"));
    EXPECT_EQ(DialogsSeen, 1);
    EXPECT_EQ(Form1->btnATCustom1->text(), QStringLiteral("AT+GMR"));
    EXPECT_TRUE(EditorInFrontAndActive());
}

} // namespace
