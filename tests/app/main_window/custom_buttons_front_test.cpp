// The custom buttons editor on a desktop with a window manager: once a profile is picked in
// the real file dialog, by LOAD in the editor or by "Load Profile" on the main window while the
// editor is open, the editor is the active window and in front of the program's other windows.
#include "DesktopFocus.h"
#include "DesktopRun.h"
#include "custom_buttons_fixture.h"
#include "form1_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

class EditorInFront : public Form1Fixture {
protected:
    void SetUpDesktopTest()
    {
        Root.emplace(qEnvironmentVariable("DISPLAY"));
        ASSERT_TRUE(Profiles.isValid());
        Folder = Profiles.path() + QLatin1Char('/');
        WriteProfile(QStringLiteral("p.txt"), "1:AT\r\n2:\r\n3:\r\n4:\r\n");
        WriteProfile(QStringLiteral("other.txt"), "1:AT+GMR\r\n2:\r\n3:\r\n4:\r\n");
        WriteSetting(QStringLiteral("last_at_cust_button_path"), Folder);
        WriteSetting(QStringLiteral("last_at_cust_button_name"), QStringLiteral("p.txt"));
        WriteSetting(QStringLiteral("load_profile_pth"), Folder);
        DialogHooks().FileDialog = nullptr; // the real dialog, on the desktop
        ShowForm1();
        ASSERT_TRUE(StartIsOverOn(*Root));
    }

    void WriteProfile(const QString& name, const QByteArray& bytes)
    {
        QFile file(Folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Clicks the control that opens the file dialog and picks the file in it, as the user does.
    void ClickAndPick(QWidget* control, const QString& name)
    {
        AnswerFileDialog(*Root, name, DialogsSeen);
        ClickInWindow(control);
    }

    // The editor is the window with the focus, and no window of the program is above it.
    ::testing::AssertionResult EditorInFrontAndActive()
    {
        const xcb_window_t editor = XWindowOf(frmEditCustomButtons);
        const bool reached = WaitUntil([&] {
            if (!HasTheKeyboard(*Root, frmEditCustomButtons))
                return false;
            const std::vector<quint32> stack = Root->Stacking();
            const auto at = std::find(stack.begin(), stack.end(), editor);
            return at != stack.end() && std::none_of(at + 1, stack.end(), [](quint32 above) {
                       const QWidget* window = QWidget::find(WId(above));
                       return window && window->isVisible();
                   });
        }, WindowSystemStepMs);
        if (reached)
            return ::testing::AssertionSuccess();
        const QWidget* active = QWidget::find(WId(Root->ActiveWindow()));
        return ::testing::AssertionFailure() << "active: " << (active ? active->windowTitle().toStdString() : "none");
    }

    QTemporaryDir Profiles;
    QString Folder;
    std::optional<TDesktopView> Root; // on the desktop only
    int DialogsSeen = 0;
};

TEST_F(EditorInFront, AfterLoadInTheEditor)
{
    if (RanOnItsDesktop())
        return;
    ASSERT_NO_FATAL_FAILURE(SetUpDesktopTest());
    ClickInWindow(Form1->Label42); // EDIT
    ASSERT_TRUE(EditorInFrontAndActive());

    ClickAndPick(frmEditCustomButtons->Button4, QStringLiteral("other.txt"));
    EXPECT_EQ(DialogsSeen, 1);
    EXPECT_EQ(CustomProfileName, QStringLiteral("other.txt"));
    EXPECT_TRUE(frmEditCustomButtons->Memo1->toPlainText().startsWith(QStringLiteral("1:AT+GMR\n")));
    EXPECT_TRUE(EditorInFrontAndActive());
}

TEST_F(EditorInFront, AfterLoadProfileWhileTheEditorIsOpen)
{
    if (RanOnItsDesktop())
        return;
    ASSERT_NO_FATAL_FAILURE(SetUpDesktopTest());
    ClickInWindow(Form1->Label42); // EDIT
    ASSERT_TRUE(EditorInFrontAndActive());
    // The user goes back to the main window.
    Root->Activate(XWindowOf(Form1));
    ASSERT_TRUE(WaitUntil([this] { return HasTheKeyboard(*Root, Form1); }, WindowSystemStepMs));

    ClickAndPick(Form1->Label43, QStringLiteral("other.txt"));
    EXPECT_EQ(DialogsSeen, 1);
    EXPECT_EQ(Form1->btnATCustom1->text(), QStringLiteral("AT+GMR"));
    EXPECT_TRUE(EditorInFrontAndActive());
}

} // namespace
