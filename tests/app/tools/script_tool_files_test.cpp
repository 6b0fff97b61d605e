/*
 * Drives the script tool's open and save buttons against files in the fixture's temporary folder,
 * with the file-dialog hook answering NextFile and recording each dialog's start folder and mode.
 * Loading fills both the editor and the Memo2 run queue. It decodes by byte-order mark, or else as
 * windows-1250, and remembers the folder in a setting. Saving writes CRLF lines in windows-1250
 * under a name given the .asc extension. Message boxes are recorded in Boxes, so a test can check
 * that a refused, missing or unwritable file is reported while the editor and queue keep what they
 * held.
 */
#include "large_file_fixture.h"
#include "script_tool_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

class ScriptFilesTest : public ToolFilesTest {
protected:
    // The base SetUp installs the dialog hook before CreateForm1 builds the main window, and the
    // tool is then reached through the frmATcommandsScript global, which must be set by that
    // point.
    void SetUp() override
    {
        ToolFilesTest::SetUp();
        CreateForm1();
        Tool = frmATcommandsScript;
        ASSERT_NE(Tool, nullptr);
    }

    // Uses EXPECT rather than ASSERT, so a file that cannot be opened yields empty bytes; the
    // caller's comparison then fails too, and the path is named.
    QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    // The form in which a remembered folder is stored: native separators plus a trailing
    // separator, so it compares equal to the setting string.
    QString FolderSetting() const { return QDir::toNativeSeparators(Folder() + QLatin1Char('/')); }

    TfrmATcommandsScript* Tool = nullptr;
};

TEST_F(ScriptFilesTest, LoadFillsEditorAndRunQueueAndRemembersTheFolder)
{
    NextFile = WriteFile(QStringLiteral("a.asc"), "AT\r\n  AT+GMR\r\n// c\r\n");
    Tool->btnOpenHex->click();
    EXPECT_EQ(Tool->Memo1->toPlainText(), QStringLiteral("AT\n  AT+GMR\n// c"));
    // The queue keeps leading blanks and the comment line as they are, and the final CRLF only
    // ends the last line, adding no empty entry.
    EXPECT_EQ(Tool->Memo2, QStringList({QStringLiteral("AT"), QStringLiteral("  AT+GMR"), QStringLiteral("// c")}));
    EXPECT_EQ(ReadString(QStringLiteral("at_script_open")), FolderSetting());

    // The first open had no remembered folder and started in the home directory. The second starts
    // in the folder just stored, and being an open dialog it records Save as false.
    Tool->btnOpenHex->click();
    ASSERT_EQ(Dialogs.size(), 2);
    EXPECT_EQ(Dialogs[0].Dir, QDir::homePath());
    EXPECT_EQ(Dialogs[1].Dir, FolderSetting());
    EXPECT_FALSE(Dialogs[1].Save);
}

TEST_F(ScriptFilesTest, LoadReadsByteOrderMarksOtherwiseWindows1250)
{
    // The same text in three encodings must load identically: without a mark the bytes are read as
    // windows-1250, while an EF BB BF mark selects UTF-8 and an FF FE mark UTF-16 little-endian,
    // whose code units are copied straight from the QString.
    const QString text = QStringLiteral("AT+CWJAP=\"zażółć\"");
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    };
    const TCase cases[] = {
        {"windows-1250", "AT+CWJAP=\"za\xBF\xF3\xB3\xE6\""},
        {"utf-8 mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf-16 mark", QByteArray("\xFF\xFE", 2)
                            + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
    };
    for (const TCase& c : cases) {
        // Every case reuses enc.asc, so each load reads only the bytes just written over the
        // previous case.
        NextFile = WriteFile(QStringLiteral("enc.asc"), c.Bytes);
        Tool->btnOpenHex->click();
        EXPECT_EQ(Tool->Memo1->toPlainText(), text) << c.Name;
    }
}

TEST_F(ScriptFilesTest, SaveGivesTheNameTheAscExtensionAndLoadsBackTheSame)
{
    struct TCase {
        const char* Chosen;
        const char* Written;
    };
    // Only the last extension is replaced by .asc and a missing one is added, while an existing
    // .asc in any letter case is kept as typed: my.script.v2 becomes my.script.asc.
    const TCase cases[] = {
        {"test.txt", "test.asc"},
        {"TEST.ASC", "TEST.ASC"},
        {"script", "script.asc"},
        {"my.script.v2", "my.script.asc"},
    };
    const QString script = QStringLiteral("AT+CWMODE=1\n// zażółć\n\nAT+CWJAP=\"a\",\"b\"\n");
    for (const TCase& c : cases) {
        Tool->Memo1->setPlainText(script);
        NextFile = FilePath(QString::fromLatin1(c.Chosen));
        Tool->AdvGlowButton1->click();
        const QString written = FilePath(QString::fromLatin1(c.Written));
        // Each LF is written as CRLF, the blank line survives, and the non-ASCII letters come out
        // as the same windows-1250 bytes the load test reads.
        EXPECT_EQ(ReadFile(written), QByteArray("AT+CWMODE=1\r\n// za\xBF\xF3\xB3\xE6\r\n\r\nAT+CWJAP=\"a\",\"b\"\r\n"))
            << c.Chosen;
        // When the extension was changed, the name the dialog returned must not be created as
        // well.
        if (QLatin1String(c.Chosen) != QLatin1String(c.Written)) {
            EXPECT_FALSE(QFile::exists(NextFile)) << c.Chosen;
        }

        Tool->Memo1->clear();
        NextFile = written;
        Tool->btnOpenHex->click();
        // The loaded text lacks the final newline because the last CRLF only ends its line, so one
        // is added back before comparing with the script.
        EXPECT_EQ(Tool->Memo1->toPlainText() + QLatin1Char('\n'), script) << c.Chosen;
    }
    // The save folder is stored under its own setting, apart from the open folder, and no case
    // raised a message box.
    EXPECT_EQ(ReadString(QStringLiteral("at_script_save")), FolderSetting());
    EXPECT_TRUE(Boxes.isEmpty());
}

// The dialog itself asked about the name it returns: nothing more is asked.
TEST_F(ScriptFilesTest, SaveReplacesTheExistingFileTheDialogNamed)
{
    // The new content is shorter than the old, so the exact result shows the file was truncated,
    // not overwritten in place.
    NextFile = WriteFile(QStringLiteral("old.asc"), "AT+OLD\r\nAT+LONGER+OLD+TEXT\r\n");
    Tool->Memo1->setPlainText(QStringLiteral("AT"));
    Tool->AdvGlowButton1->click();
    EXPECT_EQ(ReadFile(NextFile), QByteArray("AT\r\n"));
    EXPECT_TRUE(Boxes.isEmpty());
}

// A name given the .asc extension after the dialog may hit a file the dialog never asked
// about: it is replaced only when the user agrees.
TEST_F(ScriptFilesTest, SaveAsksBeforeTheChangedNameReplacesAFile)
{
    struct TCase {
        const char* Chosen;
        const char* Existing;
        int Answer;
    };
    // Each case creates beforehand the .asc file the changed name will hit; the answer decides
    // whether it takes AT+NEW or keeps AT+KEEP, and either way the dialog's own name is never
    // created and the editor is unchanged.
    const TCase cases[] = {
        {"work.txt", "work.asc", IDNO},
        {"work.txt", "work.asc", IDYES},
        {"wifi.home", "wifi.asc", IDNO},
        {"script", "script.asc", IDYES},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Chosen) + (c.Answer == IDYES ? " yes" : " no"));
        Boxes.clear();
        const QString existing = WriteFile(QString::fromLatin1(c.Existing), "AT+KEEP\r\n");
        AnswerBox = [&](const QString&, const QString&, unsigned) { return c.Answer; };
        Tool->Memo1->setPlainText(QStringLiteral("AT+NEW"));
        NextFile = FilePath(QString::fromLatin1(c.Chosen));
        Tool->AdvGlowButton1->click();

        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_EQ(Boxes[0].Text, QStringLiteral("File \"%1\" already exists.\r\nDo you want to replace it?")
                                     .arg(QDir::toNativeSeparators(existing)));
        EXPECT_EQ(Boxes[0].Caption, QCoreApplication::applicationName());
        // The low four bits of the flags hold the button set, so masking with 0xF isolates
        // MB_YESNO from the icon and default-button bits.
        EXPECT_EQ(Boxes[0].Flags & 0xF, unsigned(MB_YESNO));
        EXPECT_EQ(Boxes[0].Flags & MB_ICONWARNING, unsigned(MB_ICONWARNING));
        EXPECT_EQ(Boxes[0].Flags & MB_DEFBUTTON2, unsigned(MB_DEFBUTTON2)) << "No is the default";
        EXPECT_EQ(ReadFile(existing), QByteArray(c.Answer == IDYES ? "AT+NEW\r\n" : "AT+KEEP\r\n"));
        EXPECT_FALSE(QFile::exists(NextFile));
        EXPECT_EQ(Tool->Memo1->toPlainText(), QStringLiteral("AT+NEW"));
    }
    // The answer lambda refers to the loop's case, which is gone past the loop, so it is removed
    // before any later box could call it.
    AnswerBox = nullptr;
}

TEST_F(ScriptFilesTest, CancelledDialogsChangeNothing)
{
    Tool->Memo1->setPlainText(QStringLiteral("AT"));
    // An empty NextFile makes the hook report a cancelled dialog; both buttons still open one,
    // giving two recorded dialogs, but no setting, file or box follows.
    NextFile.clear();
    Tool->btnOpenHex->click();
    Tool->AdvGlowButton1->click();
    EXPECT_EQ(Dialogs.size(), 2);
    EXPECT_EQ(Tool->Memo1->toPlainText(), QStringLiteral("AT"));
    EXPECT_TRUE(ReadString(QStringLiteral("at_script_open")).value_or(QString()).isEmpty());
    EXPECT_TRUE(QDir(Folder()).isEmpty());
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(ScriptFilesTest, FileThatCannotBeReadOrWrittenIsReportedAndTheEditorKept)
{
    Tool->Memo1->setPlainText(QStringLiteral("AT"));
    // Reading a file that does not exist, then writing into a folder that does not exist, must
    // give one error box each, in that order, with neither touching the editor.
    NextFile = FilePath(QStringLiteral("missing.asc"));
    Tool->btnOpenHex->click();
    NextFile = FilePath(QStringLiteral("no-such-folder/out.asc"));
    Tool->AdvGlowButton1->click();

    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(Boxes[0].Text.startsWith(QStringLiteral("Cannot open file"))) << Boxes[0].Text.toStdString();
    EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("missing.asc")));
    EXPECT_TRUE(Boxes[1].Text.startsWith(QStringLiteral("Cannot write file"))) << Boxes[1].Text.toStdString();
    for (const TRecordedBox& box : Boxes) {
        EXPECT_EQ(box.Caption, QStringLiteral(" BŁĄD !"));
        EXPECT_EQ(box.Flags & MB_ICONERROR, unsigned(MB_ICONERROR));
    }
    EXPECT_EQ(Tool->Memo1->toPlainText(), QStringLiteral("AT"));
}

// A file far larger than any script is refused before it is read, and the script the tool
// holds stays; one at the limit loads as any other.
TEST_F(ScriptFilesTest, FileOverTheSizeLimitIsRefusedAndTheHeldScriptKept)
{
    const QByteArray line = "AT+CWLAP\r\n";
    struct TCase {
        const char* Name;
        qint64 Size;
        bool Refused;
    };
    // The last two cases lie one byte apart around MaxScriptFileBytes, so the limit itself is
    // accepted and anything above it refused.
    const TCase cases[] = {
        {"mistaken.asc", MistakenFileBytes, true},
        {"one-byte-over.asc", MaxScriptFileBytes + 1, true},
        {"at-limit.asc", MaxScriptFileBytes, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Boxes.clear();
        // held.asc is rewritten and loaded in every case, resetting the editor and queue after the
        // previous case's large load, so a refusal can be seen to keep them.
        NextFile = WriteFile(QStringLiteral("held.asc"), "AT\r\nAT+GMR\r\n");
        Tool->btnOpenHex->click();
        NextFile = FilePath(QString::fromLatin1(c.Name));
        ASSERT_TRUE(WriteFileOfSize(NextFile, c.Size, line));
        Tool->btnOpenHex->click();

        if (c.Refused) {
            ASSERT_EQ(Boxes.size(), 1);
            EXPECT_EQ(Boxes[0].Caption, QStringLiteral(" BŁĄD !"));
            EXPECT_EQ(Boxes[0].Flags & MB_ICONERROR, unsigned(MB_ICONERROR));
            EXPECT_TRUE(Boxes[0].Text.contains(QLatin1String(c.Name))) << Boxes[0].Text.toStdString();
            EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("too large"))) << Boxes[0].Text.toStdString();
            EXPECT_EQ(Tool->Memo1->toPlainText(), QStringLiteral("AT\nAT+GMR"));
            EXPECT_EQ(Tool->Memo2, QStringList({QStringLiteral("AT"), QStringLiteral("AT+GMR")}));
        } else {
            EXPECT_TRUE(Boxes.isEmpty());
            // Expects Size divided by the line length rounded up, so a cut-off last line still
            // counts: with these 10-byte lines, 25 bytes would give (25 + 9) / 10 = 3 lines.
            EXPECT_EQ(Tool->Memo2.size(), (c.Size + line.size() - 1) / line.size());
            // Editor blocks and queue entries must match one to one after a large load.
            EXPECT_EQ(Tool->Memo1->document()->blockCount(), Tool->Memo2.size());
            EXPECT_EQ(Tool->Memo2.first(), QStringLiteral("AT+CWLAP"));
        }
        // Each large file is removed after its case so it does not stay in the folder for the next
        // one.
        QFile::remove(NextFile);
    }
}

} // namespace
