/*
 * Tests for the main window's four custom AT command buttons and their profile files, driven
 * through Form1Fixture. Each test writes profile text into a temporary folder and stores settings
 * that point the program at it. It then creates or shows the main window and clicks its links or
 * the editor's buttons, answering file dialogs and message boxes through hooks. The checks cover
 * the captions shown, the editor's text, the stored settings, the bytes written back and every box
 * recorded in Boxes. CustomButtonsEditingTest shows real windows and types real keys, and
 * CustomButtonsLoadOverEditsTest runs each of its tests once for each way of picking a profile.
 */
#include "form1_fixture.h"

#include "CustomProfile.h"
#include "TypeKeys.h"
#include "custom_buttons_fixture.h"
#include "large_file_fixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace {

// Four lines that the tests rely on. The first is a bare command that is its own caption. The
// second is empty and the third has no colon, and both leave their buttons hidden. The fourth
// holds a caption that the first '|' sets apart from its commands.
const QByteArray StandardProfile = "button1:AT+CWMODE?\r\n"
                                   "button2:\r\n"
                                   "AT+RST\r\n"
                                   "button4: Reset | AT+RST | AT |\r\n";

// Each test gets its own throwaway folder for profile files, and the helpers build every path from
// Folder.
class CustomButtonsTest : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        // Without a usable temporary folder every path built from Folder would point somewhere
        // else, so the test stops here.
        ASSERT_TRUE(Profiles.isValid());
        // The trailing slash lets names be appended directly. It also makes Folder equal to the
        // path the program stores, which later checks compare against.
        Folder = Profiles.path() + QLatin1Char('/');
    }

    // Starts the program with the profile of the given name in the test folder.
    void StartWith(const QString& name)
    {
        // Both settings are written before the window is created, because the start tests expect
        // the window to load this profile as soon as it exists.
        WriteSetting(QStringLiteral("last_at_cust_button_path"), Folder);
        WriteSetting(QStringLiteral("last_at_cust_button_name"), name);
        CreateForm1();
    }

    void WriteFile(const QString& name, const QByteArray& bytes)
    {
        // WriteOnly truncates an existing file, so a second write replaces the whole profile, as
        // the rereading and EDIT tests need.
        QFile file(Folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray FileBytes(const QString& name) const
    {
        QFile file(Folder + name);
        // A missing or unreadable file gives an empty array, so a comparison with expected bytes
        // fails instead of aborting.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QList<QPushButton*> Buttons()
    {
        // The order follows the profile's lines: the first line drives btnATCustom1 and the fourth
        // drives btnATCustom4.
        return {Form1->btnATCustom1, Form1->btnATCustom2, Form1->btnATCustom3, Form1->btnATCustom4};
    }

    // The captions of the shown buttons, an empty text for a hidden one.
    static QStringList ShownCaptions()
    {
        QStringList captions;
        for (QPushButton* button : Buttons())
            captions << (button->isHidden() ? QString() : button->text());
        return captions;
    }

    // Answers the next file dialog with a file of the test folder (empty: cancel) and
    // records the folder it was opened in.
    void AnswerFileDialog(const QString& name)
    {
        // The hook stays installed for every later dialog, and each call appends one entry to
        // DialogDirs and DialogSaves. An empty name returns an empty path, which the program
        // treats as Cancel.
        DialogHooks().FileDialog = [this, name](const QString&, const QString& dir, const QString&, bool save) {
            DialogDirs << dir;
            DialogSaves << save;
            return name.isEmpty() ? QString() : Folder + name;
        };
    }

    // QTemporaryDir removes the folder and its files when the fixture is destroyed.
    QTemporaryDir Profiles;
    QString Folder;
    QStringList DialogDirs;
    QList<bool> DialogSaves;
};

TEST_F(CustomButtonsTest, StartShowsTheButtonsThatTheProfileDefines)
{
    // The fifth line lies past the four buttons and must change nothing that is shown.
    WriteFile(QStringLiteral("custom_at_buttons.txt"), StandardProfile + "button5:ignored\r\n");
    StartWith(QStringLiteral("custom_at_buttons.txt"));
    EXPECT_EQ(ShownCaptions(), QStringList({"AT+CWMODE?", "", "", "Reset"}));
    EXPECT_EQ(CustomButtonCommands[0], QStringLiteral("AT+CWMODE?"));
    EXPECT_EQ(CustomButtonCommands[3], QStringLiteral("AT+RST | AT |"));
    EXPECT_EQ(Form1->lbCustomFname->text(), QStringLiteral("custom_at_buttons.txt"));
    // The editor did not exist at the main window's create.
    EXPECT_EQ(frmEditCustomButtons->Memo1->toPlainText(), QStringLiteral("Memo1"));
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(CustomButtonsTest, ProfilesThatDefineNoButton)
{
    // Three profiles that each leave all four buttons hidden without a box, while the label still
    // names the file.
    struct Case {
        const char* name;
        QByteArray bytes; // null: no file
    };
    const QList<Case> cases{
        {"three_lines.txt", "button1:AT\r\nbutton2:AT+GMR\r\nbutton3:AT+CIFSR\r\n"},
        {"missing.txt", QByteArray()},
        {"empty.txt", ""},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // A null array means the file is never written, so the case is a missing file. The
        // non-null "" instead writes an empty file.
        if (!c.bytes.isNull())
            WriteFile(name, c.bytes);
        StartWith(name);
        EXPECT_EQ(ShownCaptions(), QStringList({"", "", "", ""})) << c.name;
        EXPECT_EQ(Form1->lbCustomFname->text(), name) << c.name;
        EXPECT_TRUE(Boxes.isEmpty()) << c.name;
        // The windows are destroyed so that the next StartWith creates a fresh window that reads
        // the next case's settings.
        DestroyWindows();
    }
}

TEST_F(CustomButtonsTest, ByteOrderMarkChoosesTheEncodingAndCodePageIsTheDefault)
{
    // Both files carry the same caption: one in the default code page with no mark, the other in
    // UTF-8 behind its byte order mark. Both must read back to the same text.
    WriteFile(QStringLiteral("cp.txt"), "a:\xBF\xF3\xB3w\r\nb:\r\nc:\r\nd:\r\n");
    WriteFile(QStringLiteral("utf8.txt"), "\xEF\xBB\xBF" "a:\xC5\xBC\xC3\xB3\xC5\x82w\r\nb:\r\nc:\r\nd:\r\n");
    for (const QString& name : {QStringLiteral("cp.txt"), QStringLiteral("utf8.txt")}) {
        StartWith(name);
        EXPECT_EQ(Form1->btnATCustom1->text(), QStringLiteral("żółw")) << name.toStdString();
        DestroyWindows();
    }
}

TEST_F(CustomButtonsTest, RereadingHidesButtonsTheNewProfileLeavesOut)
{
    // With four lines every button shows. After the file is rewritten with three lines, rereading
    // hides all four, including the ones the new file still names.
    WriteFile(QStringLiteral("p.txt"), "1:AT\r\n2:AT+GMR\r\n3:AT+CIFSR\r\n4:AT+RST\r\n");
    StartWith(QStringLiteral("p.txt"));
    EXPECT_EQ(ShownCaptions(), QStringList({"AT", "AT+GMR", "AT+CIFSR", "AT+RST"}));
    WriteFile(QStringLiteral("p.txt"), "1:AT\r\n2:\r\n3:AT+CIFSR\r\n");
    Form1->ReadCustomButtons();
    EXPECT_EQ(ShownCaptions(), QStringList({"", "", "", ""}));
}

TEST_F(CustomButtonsTest, UnreadableProfileEndsWithAnErrorBox)
{
    // A directory named like a profile cannot be read as a file, which drives the error path. It
    // gives one error box that names it, and no buttons.
    ASSERT_TRUE(QDir(Folder).mkdir(QStringLiteral("folder.txt")));
    StartWith(QStringLiteral("folder.txt"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral(" BŁĄD !"));
    EXPECT_EQ(Boxes[0].Flags & MB_ICONERROR, unsigned(MB_ICONERROR));
    EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("folder.txt")));
    EXPECT_EQ(ShownCaptions(), QStringList({"", "", "", ""}));
}

TEST_F(CustomButtonsTest, DefaultProfileLivesInAWritableProgramFolder)
{
    // With no stored settings, the default folder and name are used. The folder ends in '/' so
    // that a name can be appended to it.
    CreateForm1();
    EXPECT_EQ(CustomProfilePath, DefaultCustomProfileFolder());
    EXPECT_EQ(CustomProfileName, QStringLiteral("custom_at_buttons.txt"));
    EXPECT_TRUE(QFileInfo(CustomProfilePath).isWritable());
    EXPECT_TRUE(CustomProfilePath.endsWith(QLatin1Char('/')));
}

TEST_F(CustomButtonsTest, HelpShowsThePolishInformationBox)
{
    CreateForm1();
    // Label41 is the HELP link. Its box carries the information icon and a text with blank-line
    // paragraphs and an example line of '|'-separated commands.
    Form1->Label41Click();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral(" INFORMACJA"));
    EXPECT_EQ(Boxes[0].Flags, unsigned(MB_OK | MB_ICONINFORMATION));
    EXPECT_TRUE(Boxes[0].Text.startsWith(QStringLiteral("Utwórz plik o nazwie \"custom_at_buttons.txt\"")));
    EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("\r\n\r\n")));
    EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("button3:myCFG_01|AT+CIPSTA?|AT+CWMODE|AT+CWAUTOCONN?")));
}

TEST_F(CustomButtonsTest, EditLoadsTheProfileIntoTheEditorAndShowsIt)
{
    WriteFile(QStringLiteral("p.txt"), StandardProfile);
    StartWith(QStringLiteral("p.txt"));
    // Label42 is EDIT. The memo shows the file with CR LF turned into LF.
    Form1->Label42Click();
    EXPECT_TRUE(frmEditCustomButtons->isVisible());
    EXPECT_EQ(frmEditCustomButtons->Memo1->toPlainText(), QString::fromLatin1(StandardProfile).replace("\r\n", "\n"));
    // Button2 only hides the editor; the object stays alive for later clicks.
    frmEditCustomButtons->Button2Click();
    EXPECT_FALSE(frmEditCustomButtons->isVisible());
    EXPECT_NE(frmEditCustomButtons, nullptr);
}

TEST_F(CustomButtonsTest, LoadProfileMakesTheChosenFileCurrent)
{
    WriteFile(QStringLiteral("other.txt"), "1:AT\r\n2:AT+GMR\r\n3:\r\n4:\r\n");
    // custom_at_buttons.txt is never written, so the start shows no buttons.
    StartWith(QStringLiteral("custom_at_buttons.txt"));
    AnswerFileDialog(QStringLiteral("other.txt"));
    // Label43 is Load Profile. The first open dialog (save false) starts in the default folder,
    // and the pick updates the buttons, the label, the hidden editor's text and three settings.
    Form1->Label43Click();

    EXPECT_EQ(DialogDirs, QStringList({DefaultCustomProfileFolder()}));
    EXPECT_EQ(DialogSaves, QList<bool>({false}));
    EXPECT_EQ(ShownCaptions(), QStringList({"AT", "AT+GMR", "", ""}));
    EXPECT_EQ(Form1->lbCustomFname->text(), QStringLiteral("other.txt"));
    EXPECT_TRUE(frmEditCustomButtons->Memo1->toPlainText().startsWith(QStringLiteral("1:AT\n")));
    EXPECT_FALSE(frmEditCustomButtons->isVisible()); // a closed editor stays closed
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(ReadString(QStringLiteral("last_at_cust_button_path")), Folder);
    EXPECT_EQ(ReadString(QStringLiteral("last_at_cust_button_name")), QStringLiteral("other.txt"));
    EXPECT_EQ(ReadString(QStringLiteral("load_profile_pth")), Folder);

    // The next pick starts where this one ended.
    Form1->Label43Click();
    // The second dialog opens in the folder stored in load_profile_pth, which is now the test
    // folder.
    EXPECT_EQ(DialogDirs.last(), Folder);
}

TEST_F(CustomButtonsTest, CancelledLoadChangesNothing)
{
    WriteFile(QStringLiteral("p.txt"), StandardProfile);
    StartWith(QStringLiteral("p.txt"));
    AnswerFileDialog(QString());
    // Both the Load Profile link and the editor's LOAD button are cancelled, so two dialogs are
    // recorded. The profile name, the settings and the editor all stay as they were.
    Form1->Label43Click();
    frmEditCustomButtons->Button4Click();
    EXPECT_EQ(DialogDirs.size(), 2);
    EXPECT_EQ(CustomProfileName, QStringLiteral("p.txt"));
    EXPECT_FALSE(ReadString(QStringLiteral("load_profile_pth")).has_value());
    EXPECT_FALSE(frmEditCustomButtons->isVisible());
    EXPECT_EQ(frmEditCustomButtons->Memo1->toPlainText(), QStringLiteral("Memo1"));
}

TEST_F(CustomButtonsTest, EditorLoadShowsItselfWithTheChosenProfile)
{
    WriteFile(QStringLiteral("other.txt"), "1:AT\r\n2:\r\n3:\r\n4:AT+GMR\r\n");
    // p.txt does not exist here, so only the loaded file fills the buttons.
    StartWith(QStringLiteral("p.txt"));
    AnswerFileDialog(QStringLiteral("other.txt"));
    // Button4 is the editor's LOAD. Unlike Load Profile, it shows the editor with the chosen file.
    frmEditCustomButtons->Button4Click();
    EXPECT_TRUE(frmEditCustomButtons->isVisible());
    EXPECT_EQ(frmEditCustomButtons->Memo1->toPlainText(), QStringLiteral("1:AT\n2:\n3:\n4:AT+GMR\n"));
    EXPECT_EQ(ShownCaptions(), QStringList({"AT", "", "", "AT+GMR"}));
    EXPECT_EQ(ReadString(QStringLiteral("last_at_cust_button_name")), QStringLiteral("other.txt"));
}

// The editor as the user works in it: the main window shown, its links clicked, keys typed into
// the editor's window.
class CustomButtonsEditingTest : public CustomButtonsTest {
protected:
    // The two profiles differ in their first command, so each check can tell which file was
    // loaded. The window is shown so that clicks and keys go through the window system.
    void SetUp() override
    {
        CustomButtonsTest::SetUp();
        WriteFile(QStringLiteral("p.txt"), "1:AT\r\n2:\r\n3:\r\n4:\r\n");
        WriteFile(QStringLiteral("other.txt"), "1:AT+GMR\r\n2:\r\n3:\r\n4:\r\n");
        WriteSetting(QStringLiteral("last_at_cust_button_path"), Folder);
        WriteSetting(QStringLiteral("last_at_cust_button_name"), QStringLiteral("p.txt"));
        ShowForm1();
    }

    static QString EditorText() { return frmEditCustomButtons->Memo1->toPlainText(); }

    // Types a line at the top of the editor's text; the text it leaves there.
    static QString TypeLine(const QString& line)
    {
        // A freshly loaded memo has its cursor at the start, so the typed line becomes the first
        // line of the text.
        TypeText(frmEditCustomButtons->Memo1, line);
        PressReturn(frmEditCustomButtons->Memo1);
        return EditorText();
    }

    // The user goes back to the main window; the editor slips behind it.
    static void BackToMainWindow()
    {
        Form1->activateWindow();
        // A failed activation is a fatal failure inside this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, WindowSystemStepMs));
    }

    static bool EditorActive()
    {
        // Activation reaches the window asynchronously, so the active window is polled up to
        // WindowSystemStepMs instead of read once.
        return WaitUntil([] { return QApplication::activeWindow() == frmEditCustomButtons; }, WindowSystemStepMs);
    }
};

TEST_F(CustomButtonsEditingTest, EditKeepsUnsavedChangesAndRereadsOtherwise)
{
    ClickInWindow(Form1->Label42); // EDIT
    ASSERT_TRUE(EditorActive());
    EXPECT_EQ(EditorText(), QStringLiteral("1:AT\n2:\n3:\n4:\n"));

    // Nothing changed in the editor: EDIT reads the file again.
    WriteFile(QStringLiteral("p.txt"), "1:AT+GMR\r\n2:\r\n3:\r\n4:\r\n");
    ASSERT_NO_FATAL_FAILURE(BackToMainWindow());
    ClickInWindow(Form1->Label42);
    EXPECT_TRUE(EditorActive());
    EXPECT_EQ(EditorText(), QStringLiteral("1:AT+GMR\n2:\n3:\n4:\n"));
    // Rereading on EDIT also refreshes the buttons from the file.
    EXPECT_EQ(Form1->btnATCustom1->text(), QStringLiteral("AT+GMR"));

    const QString edited = TypeLine(QStringLiteral("0:AT+RST"));
    ASSERT_EQ(edited, QStringLiteral("0:AT+RST\n1:AT+GMR\n2:\n3:\n4:\n"));
    // Behind the main window or closed, the editor comes back with the changes as they are.
    const std::pair<const char*, std::function<void()>> outOfSight[] = {
        {"behind", [] { BackToMainWindow(); }},
        {"closed", [] { ClickInWindow(frmEditCustomButtons->Button2); }},
    };
    // Both ways run one after the other on the same editor. Neither of them saves, so the same
    // edited text must come back each time.
    for (const auto& [name, leave] : outOfSight) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(leave());
        ClickInWindow(Form1->Label42);
        EXPECT_TRUE(EditorActive());
        EXPECT_EQ(EditorText(), edited);
    }
    EXPECT_TRUE(Boxes.isEmpty());
}

// Both ways of picking a profile: "Load Profile" on the main window and LOAD in the editor.
enum class TPickWay { LoadProfile, EditorLoad };

// gtest finds this overload for TPickWay, and PrintToStringParamName uses it to suffix each
// instance's name with LoadProfile or EditorLoad.
void PrintTo(TPickWay way, std::ostream* os)
{
    *os << (way == TPickWay::EditorLoad ? "EditorLoad" : "LoadProfile");
}

class CustomButtonsLoadOverEditsTest : public CustomButtonsEditingTest,
                                       public ::testing::WithParamInterface<TPickWay> {
protected:
    // Picks the file by the way under test.
    void Pick(const QString& name)
    {
        // The answer is set before the click because the dialog opens during the click.
        AnswerFileDialog(name);
        if (GetParam() == TPickWay::EditorLoad) {
            ClickInWindow(frmEditCustomButtons->Button4);
        } else {
            // The editor is the active window at this point, so the main window is activated first
            // for the click to reach its link.
            ASSERT_NO_FATAL_FAILURE(BackToMainWindow());
            ClickInWindow(Form1->Label43);
        }
    }

    void AnswerQuestionWith(int answer)
    {
        // Every later box gets the same answer, and it is still appended to Boxes so that the
        // tests can count it.
        AnswerBox = [answer](const QString&, const QString&, unsigned) { return answer; };
    }
};

TEST_P(CustomButtonsLoadOverEditsTest, AsksOnlyWhenTheEditorHoldsUnsavedChanges)
{
    ClickInWindow(Form1->Label42); // EDIT
    ASSERT_TRUE(EditorActive());

    // Nothing changed: the pick loads at once.
    ASSERT_NO_FATAL_FAILURE(Pick(QStringLiteral("other.txt")));
    // With no unsaved edits no question is asked, and the pick takes effect at once.
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(EditorText(), QStringLiteral("1:AT+GMR\n2:\n3:\n4:\n"));
    EXPECT_EQ(CustomProfileName, QStringLiteral("other.txt"));

    // Changed: the pick asks first, and Cancel keeps the changes and the current profile.
    const QString edited = TypeLine(QStringLiteral("0:AT+RST"));
    AnswerQuestionWith(IDCANCEL);
    ASSERT_NO_FATAL_FAILURE(Pick(QStringLiteral("p.txt")));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Caption, QCoreApplication::applicationName());
    // The default button is the second one, Cancel, so the warning leaves edits in place unless OK
    // is chosen.
    EXPECT_EQ(Boxes[0].Flags, unsigned(MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2));
    EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("\"p.txt\""))) << Boxes[0].Text.toStdString();
    EXPECT_EQ(EditorText(), edited);
    EXPECT_EQ(CustomProfileName, QStringLiteral("other.txt"));
    EXPECT_EQ(ReadString(QStringLiteral("last_at_cust_button_name")), QStringLiteral("other.txt"));
    EXPECT_EQ(Form1->lbCustomFname->text(), QStringLiteral("other.txt"));
    EXPECT_EQ(ShownCaptions(), QStringList({"AT+GMR", "", "", ""}));

    // OK lets the chosen profile in.
    AnswerQuestionWith(IDOK);
    ASSERT_NO_FATAL_FAILURE(Pick(QStringLiteral("p.txt")));
    // The count grows from one to two: this pick asked exactly once more.
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_EQ(EditorText(), QStringLiteral("1:AT\n2:\n3:\n4:\n"));
    EXPECT_EQ(CustomProfileName, QStringLiteral("p.txt"));
    EXPECT_EQ(ShownCaptions(), QStringList({"AT", "", "", ""}));

    // Saved changes are no longer unsaved: the next pick does not ask.
    TypeLine(QStringLiteral("0:AT+RST"));
    // Button1 saves the memo back to p.txt with CR LF line ends, which clears the unsaved state.
    // The next pick therefore adds no box.
    ClickInWindow(frmEditCustomButtons->Button1); // SAVE
    ASSERT_NO_FATAL_FAILURE(Pick(QStringLiteral("other.txt")));
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_EQ(FileBytes(QStringLiteral("p.txt")), QByteArray("0:AT+RST\r\n1:AT\r\n2:\r\n3:\r\n4:\r\n"));
    EXPECT_EQ(CustomProfileName, QStringLiteral("other.txt"));
}

// Every TEST_P above runs once for each way of picking.
INSTANTIATE_TEST_SUITE_P(Ways, CustomButtonsLoadOverEditsTest,
                         ::testing::Values(TPickWay::LoadProfile, TPickWay::EditorLoad),
                         ::testing::PrintToStringParamName());

// A file far larger than any profile, picked by mistake, is refused before it becomes current:
// the buttons, the editor and the stored profile stay as they were.
TEST_F(CustomButtonsTest, ProfileOverTheSizeLimitIsRefusedAndTheHeldOneKept)
{
    WriteFile(QStringLiteral("p.txt"), StandardProfile);
    StartWith(QStringLiteral("p.txt"));
    Form1->Label42Click();
    const QString heldText = frmEditCustomButtons->Memo1->toPlainText();
    const QStringList heldCaptions = ShownCaptions();
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Load Profile", [] { Form1->Label43Click(); }},
        {"LOAD", [] { frmEditCustomButtons->Button4->click(); }},
    };
    // Two sizes are tried: MistakenFileBytes, and one byte over MaxScriptFileBytes at the
    // boundary. Each size is picked both ways.
    for (const qint64 size : {MistakenFileBytes, MaxScriptFileBytes + 1}) {
        // huge.txt is rewritten for each size before either way picks it.
        ASSERT_TRUE(WriteFileOfSize(Folder + QStringLiteral("huge.txt"), size, "1:AT+GMR\r\n"));
        AnswerFileDialog(QStringLiteral("huge.txt"));
        for (const auto& [name, pick] : ways) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(size) + " bytes");
            // Boxes is cleared before every pick, so each attempt must add exactly one error box.
            Boxes.clear();
            pick();
            ASSERT_EQ(Boxes.size(), 1);
            EXPECT_EQ(Boxes[0].Caption, QStringLiteral(" BŁĄD !"));
            EXPECT_EQ(Boxes[0].Flags & MB_ICONERROR, unsigned(MB_ICONERROR));
            EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("huge.txt"))) << Boxes[0].Text.toStdString();
            EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("too large"))) << Boxes[0].Text.toStdString();
            // Nothing held changes on refusal: the captions, the editor's text, the current name
            // and the stored name.
            EXPECT_EQ(ShownCaptions(), heldCaptions);
            EXPECT_EQ(frmEditCustomButtons->Memo1->toPlainText(), heldText);
            EXPECT_EQ(CustomProfileName, QStringLiteral("p.txt"));
            EXPECT_EQ(ReadString(QStringLiteral("last_at_cust_button_name")), QStringLiteral("p.txt"));
        }
    }
}

TEST_F(CustomButtonsTest, ProfileAtTheSizeLimitLoads)
{
    WriteFile(QStringLiteral("p.txt"), StandardProfile);
    StartWith(QStringLiteral("p.txt"));
    // A file exactly at the limit loads without a box. Its first four lines are all the same, so
    // every caption reads AT+GMR.
    ASSERT_TRUE(WriteFileOfSize(Folder + QStringLiteral("long.txt"), MaxScriptFileBytes, "1:AT+GMR\r\n"));
    AnswerFileDialog(QStringLiteral("long.txt"));
    Form1->Label43Click();
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(ShownCaptions(), QStringList({"AT+GMR", "AT+GMR", "AT+GMR", "AT+GMR"}));
    EXPECT_EQ(CustomProfileName, QStringLiteral("long.txt"));
    // Each ten-byte line loses its CR in the memo. Assuming the file repeats the line, a limit of
    // 1000 bytes would give 100 lines, so 1000 - 100 = 900 characters.
    EXPECT_EQ(frmEditCustomButtons->Memo1->toPlainText().size(), MaxScriptFileBytes - MaxScriptFileBytes / 10);
}

// A stored profile that has grown far too large is refused at start, with one box.
TEST_F(CustomButtonsTest, StoredProfileOverTheSizeLimitIsRefusedAtStart)
{
    // A stored profile over the limit is refused when the window is created. It gives one box and
    // no buttons.
    ASSERT_TRUE(WriteFileOfSize(Folder + QStringLiteral("huge.txt"), MistakenFileBytes, "1:AT+GMR\r\n"));
    StartWith(QStringLiteral("huge.txt"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("too large"))) << Boxes[0].Text.toStdString();
    EXPECT_EQ(ShownCaptions(), QStringList({"", "", "", ""}));
}

TEST_F(CustomButtonsTest, SaveWritesTheTextBackInItsEncodingAndRereads)
{
    WriteFile(QStringLiteral("p.txt"), "\xEF\xBB\xBF" "1:AT\r\n2:\r\n3:\r\n4:\r\n");
    StartWith(QStringLiteral("p.txt"));
    Form1->Label42Click();
    // The memo's LF text is saved with CR LF, in UTF-8 behind the same mark, because the file was
    // read with one.
    frmEditCustomButtons->Memo1->setPlainText(QStringLiteral("1:AT\n2:Żółw|AT+GMR\n3:\n4:\n"));
    frmEditCustomButtons->Button1Click();
    EXPECT_EQ(FileBytes(QStringLiteral("p.txt")),
              QByteArray("\xEF\xBB\xBF" "1:AT\r\n2:\xC5\xBB\xC3\xB3\xC5\x82w|AT+GMR\r\n3:\r\n4:\r\n"));
    EXPECT_EQ(ShownCaptions(), QStringList({"AT", "Żółw", "", ""}));
    EXPECT_EQ(CustomButtonCommands[1], QStringLiteral("AT+GMR"));
}

TEST_F(CustomButtonsTest, SaveOfANewTextUsesTheCodePage)
{
    // new.txt does not exist yet, so the text had no encoding to keep and is saved in the default
    // code page, without a mark.
    StartWith(QStringLiteral("new.txt"));
    frmEditCustomButtons->Memo1->setPlainText(QStringLiteral("1:Łódź\n2:\n3:\n4:\n"));
    frmEditCustomButtons->Button1Click();
    EXPECT_EQ(FileBytes(QStringLiteral("new.txt")), QByteArray("1:\xA3\xF3\x64\x9F\r\n2:\r\n3:\r\n4:\r\n"));
    EXPECT_EQ(Form1->btnATCustom1->text(), QStringLiteral("Łódź"));
}

TEST_F(CustomButtonsTest, SaveWithoutAProfileNameWritesNothing)
{
    WriteSetting(QStringLiteral("last_at_cust_button_path"), Folder);
    // A name of only spaces counts as no name, so saving writes no file and shows no box.
    WriteSetting(QStringLiteral("last_at_cust_button_name"), QStringLiteral("  "));
    CreateForm1();
    frmEditCustomButtons->Button1Click();
    EXPECT_TRUE(QDir(Folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(CustomButtonsTest, SaveAsMakesTheNewFileCurrent)
{
    WriteFile(QStringLiteral("p.txt"), StandardProfile);
    StartWith(QStringLiteral("p.txt"));
    Form1->Label42Click();
    frmEditCustomButtons->Memo1->setPlainText(QStringLiteral("1:AT\n2:\n3:\n4:\n"));
    AnswerFileDialog(QStringLiteral("copy.txt"));
    // Button3 is Save As. Its save dialog proposes the current name in the default folder. It
    // writes only the new file, leaving p.txt as it was, makes the copy current and stores
    // save_profile_pth.
    frmEditCustomButtons->Button3Click();

    // The dialog proposes the current name in the default folder.
    EXPECT_EQ(DialogDirs, QStringList({DefaultCustomProfileFolder() + QStringLiteral("p.txt")}));
    EXPECT_EQ(DialogSaves, QList<bool>({true}));
    EXPECT_EQ(FileBytes(QStringLiteral("copy.txt")), QByteArray("1:AT\r\n2:\r\n3:\r\n4:\r\n"));
    EXPECT_EQ(FileBytes(QStringLiteral("p.txt")), StandardProfile);
    EXPECT_EQ(ShownCaptions(), QStringList({"AT", "", "", ""}));
    EXPECT_EQ(Form1->lbCustomFname->text(), QStringLiteral("copy.txt"));
    EXPECT_EQ(ReadString(QStringLiteral("save_profile_pth")), Folder);
    EXPECT_EQ(ReadString(QStringLiteral("last_at_cust_button_path")), Folder);
    EXPECT_EQ(ReadString(QStringLiteral("last_at_cust_button_name")), QStringLiteral("copy.txt"));

    frmEditCustomButtons->Button3Click();
    // The next Save As proposes the current name in the stored save folder.
    EXPECT_EQ(DialogDirs.last(), Folder + QStringLiteral("copy.txt"));
}

TEST_F(CustomButtonsTest, FailedSaveShowsTheErrorAndKeepsTheButtons)
{
    WriteFile(QStringLiteral("p.txt"), "1:AT\r\n2:\r\n3:\r\n4:\r\n");
    StartWith(QStringLiteral("p.txt"));
    frmEditCustomButtons->Memo1->setPlainText(QStringLiteral("1:AT+GMR\n2:\n3:\n4:\n"));
    // The target lies under a regular file, so the write cannot succeed. The buttons keep the
    // captions read before, not the memo's AT+GMR.
    AnswerFileDialog(QStringLiteral("p.txt/inner.txt"));
    frmEditCustomButtons->Button3Click();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral(" BŁĄD !"));
    EXPECT_EQ(ShownCaptions(), QStringList({"AT", "", "", ""}));
    // Keys stored before the write stay stored.
    EXPECT_EQ(ReadString(QStringLiteral("last_at_cust_button_name")), QStringLiteral("inner.txt"));
}

TEST_F(CustomButtonsTest, LinksChangeTheirLookUnderTheMouseButNothingMoves)
{
    WriteFile(QStringLiteral("p.txt"), "1:AT\r\n2:AT+CWMODE?\r\n3:AT+CIFSR\r\n4:AT+CWLAP\r\n");
    StartWith(QStringLiteral("p.txt"));
    Form1->show();
    // Collects the geometry of all four buttons and all three links, so any shift caused by a
    // hover shows up as a difference.
    const auto geometries = [this] {
        QList<QRect> rects;
        for (QPushButton* button : Buttons())
            rects << button->geometry();
        for (QLabel* label : {Form1->Label41, Form1->Label42, Form1->Label43})
            rects << label->geometry();
        return rects;
    };
    struct Case {
        QLabel* label;
        QString plain;
        QString hover;
        bool bold;
    };
    const QList<Case> cases{{Form1->Label41, "HELP", " H E L P ", false},
                            {Form1->Label42, "EDIT", " E D I T ", false},
                            {Form1->Label43, "Load Profile", "Load Profile", true}};
    for (const Case& c : cases) {
        // Pending layout events are processed first, so the snapshot is not taken mid-layout.
        QCoreApplication::processEvents();
        const QList<QRect> before = geometries();
        // The colour is read before the hover so that it can be compared after the Leave.
        const QColor plainColor = c.label->palette().color(QPalette::WindowText);
        EXPECT_EQ(c.label->text(), c.plain);
        // Sending Enter and Leave directly imitates the mouse without moving the real pointer.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(c.label, &enter);
        EXPECT_EQ(c.label->text(), c.hover);
        EXPECT_TRUE(c.label->font().underline());
        EXPECT_EQ(c.label->font().bold(), c.bold);
        EXPECT_NE(c.label->palette().color(QPalette::WindowText), plainColor);
        QCoreApplication::processEvents();
        EXPECT_EQ(geometries(), before) << c.plain.toStdString();
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(c.label, &leave);
        EXPECT_EQ(c.label->text(), c.plain);
        EXPECT_FALSE(c.label->font().underline());
        EXPECT_EQ(c.label->palette().color(QPalette::WindowText), plainColor);
    }
}

// The links keep room for their wider look in the window's font, also after it changes.
TEST_F(CustomButtonsTest, LinksMakeRoomForTheirLooksInANewFont)
{
    WriteFile(QStringLiteral("p.txt"), "1:AT\r\n");
    StartWith(QStringLiteral("p.txt"));
    const QList<QLabel*> links{Form1->Label41, Form1->Label42, Form1->Label43};
    QList<int> before;
    for (QLabel* link : links)
        before << link->minimumSizeHint().width();
    // Doubling the point size must widen each link's minimum width by more than half.
    QFont larger = Form1->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    Form1->setFont(larger);
    for (int i = 0; i < links.size(); ++i) {
        QLabel* link = links[i];
        EXPECT_GT(link->minimumSizeHint().width(), before[i] * 3 / 2) << link->text().toStdString();
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(link, &enter);
        // While hovered, each link's minimum width must hold its hover text in its hover font.
        EXPECT_GE(link->minimumSizeHint().width(), QFontMetrics(link->font()).size(0, link->text()).width())
            << link->text().toStdString();
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(link, &leave);
    }
}

} // namespace
