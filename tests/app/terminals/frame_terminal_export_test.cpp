// The serial terminal's exports: the text log and the raw bytes of a hex view, compared
// byte for byte, and what the user sees when a file cannot be written.
#include "frame_terminal_fixture.h"

#include "Codepage.h"
#include "Dialogs.h"
#include "frmUartSendFileU.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// Replaces the file dialog and message box hooks with test answers. It records the folder each
// dialog opened in, and each box as "caption|text", so a test can check what the user would have
// seen without any window opening.
class FrameExportTest : public FrameTerminalTest {
protected:
    void SetUp() override
    {
        FrameTerminalTest::SetUp();
        // The hook hands back Answer as the chosen path. EXPECT_TRUE(save) checks that every
        // dialog these exports open is a save dialog.
        DialogHooks().FileDialog = [this](const QString&, const QString& dir, const QString&, bool save) {
            DialogDirs << dir;
            EXPECT_TRUE(save);
            return Answer;
        };
        // Returning IDOK stands in for the user confirming every box. The caption and text are
        // joined with "|" so a test can check both with a single startsWith.
        DialogHooks().MessageBox = [this](const QString& text, const QString& caption, unsigned) {
            Boxes << caption + QStringLiteral("|") + text;
            return IDOK;
        };
    }
    // Both hooks capture this, so resetting them stops a later test from calling into a fixture
    // that no longer exists.
    void TearDown() override { DialogHooks() = {}; }

    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        // "<missing>" makes an unwritten file fail loudly, rather than comparing equal to an
        // expected empty byte array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // A folder path that no one can create a file in, whoever runs the test: it names a file.
    QString UnwritableFolder() const
    {
        // The check that the file opened matters: if plain_file were not created, the returned
        // "/sub" folder could be created after all.
        const QString blocker = Dir.filePath(QStringLiteral("plain_file"));
        QFile file(blocker);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return blocker + QStringLiteral("/sub");
    }

    // The folder is removed with the fixture, so each test starts with an empty folder
    // (CancelWritesAndStoresNothing relies on this).
    QTemporaryDir Dir;
    QString Answer; // the dialog's answer; empty is Cancel
    QStringList DialogDirs;
    QStringList Boxes;
};

// The log drops the colour code, ends lines with CRLF and encodes non-ASCII text in the system
// code page. It saves under a name prefixed with a timestamp, not the exact name chosen in the
// dialog.
TEST_F(FrameExportTest, LogIsViewTextWithCrLfInCodePageUnderDatedName)
{
    Receive("(27)[0;31mfirst line\r\n");
    Receive(QStringLiteral("+CWJAP:\"żółw\"\r\n"));
    Receive("tail");
    Answer = Dir.filePath(QStringLiteral("session.txt"));
    Frame->SaveLOGtofile1->trigger();

    ASSERT_EQ(DialogDirs.size(), 1);
    // With no folder stored yet, the dialog starts at the home folder.
    EXPECT_EQ(DialogDirs[0], QDir(QDir::homePath()).filePath(QStringLiteral("Rs232SaveLog.txt")));
    const QStringList written = QDir(Dir.path()).entryList({QStringLiteral("*_session.txt")}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{8}_\d{6}_session\.txt$)")).match(written[0]).hasMatch())
        << written[0].toStdString();
    // Only the timestamped copy exists; the chosen name itself is never created.
    EXPECT_FALSE(QFile::exists(Answer));
    // "tail" arrived without a line end, so the log ends without CRLF.
    const QByteArray expected = "first line\r\n" + ToSystemCodePage(QStringLiteral("+CWJAP:\"żółw\"")) + "\r\ntail";
    EXPECT_EQ(ReadAll(Dir.filePath(written[0])), expected);
    EXPECT_EQ(Store->ReadRegINI(QStringLiteral("log_term_save_path"), ""), Dir.path());

    Frame->SaveLOGtofile1->trigger(); // the next export starts where the last one went
    EXPECT_EQ(DialogDirs[1], Dir.filePath(QStringLiteral("Rs232SaveLog.txt")));
}

// A line too long for one hex line stops the export: the file keeps the bytes before it and
// the user is told which line it was.
TEST_F(FrameExportTest, HexLinesBecomeRawBytesUntilALineTooLong)
{
    Store->SaveRegINI(QStringLiteral("log_term_save_path_udp"), Dir.path());
    // 8 + 56 = 64 hex characters, which makes exactly 32 bytes.
    const QString full32 = QStringLiteral("00FF7f80") + QString(56, QLatin1Char('A'));
    Frame->Memo1->setPlainText(QStringList{
        QStringLiteral("0102abCD"),
        QStringLiteral("GG1"),            // not hex: 0, last odd character ignored
        QString(),                        // writes nothing
        full32 + QStringLiteral("9"),     // 65 characters: 32 bytes
        QString(66, QLatin1Char('1')),    // more than 32 pairs: the export ends here
        QStringLiteral("EEEE"),
    }.join(QLatin1Char('\n')));
    Answer = Dir.filePath(QStringLiteral("dump.bin"));
    // The file is filled with 1000 bytes beforehand, so the exact 37-byte result proves the export
    // truncates rather than overwrites in place.
    QFile old(Answer);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(1000, 'z'));
    old.close();

    Frame->SaveHEXas1->trigger();

    EXPECT_EQ(DialogDirs.value(0), Dir.filePath(QStringLiteral("Rs232SaveLog.txt")));
    QByteArray expected = QByteArray::fromHex("0102abcd") + QByteArray(1, '\0') + QByteArray::fromHex(full32.toLatin1());
    EXPECT_EQ(expected.size(), 4 + 1 + 32);
    EXPECT_EQ(ReadAll(Answer), expected);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral(" BŁĄD !|HEX export stopped at line 5:"))) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("only the 37 bytes"))) << Boxes[0].toStdString();
    EXPECT_EQ(Store->ReadRegINI(QStringLiteral("log_term_save_path_udp"), ""), Dir.path());
}

TEST_F(FrameExportTest, CancelWritesAndStoresNothing)
{
    Receive("text");
    Frame->SaveLOGtofile1->trigger();
    Frame->SaveHEXas1->trigger();
    EXPECT_EQ(DialogDirs.size(), 2);
    EXPECT_TRUE(QDir(Dir.path()).isEmpty());
    EXPECT_EQ(Store->ReadRegINI(QStringLiteral("log_term_save_path"), "<none>"), "<none>");
    EXPECT_EQ(Store->ReadRegINI(QStringLiteral("log_term_save_path_udp"), "<none>"), "<none>");
}

// Both exports fail on a path whose parent is a plain file, each with its own message. The log
// export stores no folder, and the view's text and formats stay as they were.
TEST_F(FrameExportTest, UnwritableFolderShowsErrorAndKeepsView)
{
    Receive("(27)[0;32mkeep me\r\n");
    const std::vector<TViewRun> shown = Runs();
    Answer = UnwritableFolder() + QStringLiteral("/log.txt");

    Frame->SaveLOGtofile1->trigger();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral(" BŁĄD !|Cannot create file"))) << Boxes[0].toStdString();
    EXPECT_EQ(Store->ReadRegINI(QStringLiteral("log_term_save_path"), "<none>"), "<none>");

    Frame->SaveHEXas1->trigger();
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(Boxes[1].startsWith(QStringLiteral(" BŁĄD !|Cannot write file"))) << Boxes[1].toStdString();
    // The hex export keeps the chosen folder even when writing failed.
    EXPECT_EQ(Store->ReadRegINI(QStringLiteral("log_term_save_path_udp"), ""), QFileInfo(Answer).absolutePath());

    EXPECT_EQ(Runs(), shown);
    EXPECT_EQ(ViewText(), "keep me\n");
}

// While the save dialog is open, the window returned by UartSendFileWindow loses its stay-on-top
// flag, and it gets the flag back once the dialog (cancelled here) closes.
TEST_F(FrameExportTest, SendFileWindowIsOrdinaryWhileTheDialogIsOpen)
{
    QWidget sendFile;
    sendFile.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Frame->Links.UartSendFileWindow = [&sendFile] { return &sendFile; };
    bool onTopDuringDialog = true;
    // Replaces the fixture's hook for this test only; TearDown still resets it.
    DialogHooks().FileDialog = [&](const QString&, const QString&, const QString&, bool) {
        onTopDuringDialog = sendFile.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        return QString();
    };
    Frame->SaveLOGtofile1->trigger();
    EXPECT_FALSE(onTopDuringDialog);
    EXPECT_TRUE(sendFile.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(FrameExportTest, SendFileOpensTheUartSendFileWindow)
{
    // The frame is not built by CreateFrame, so its Links keep the defaults the program gives
    // them, and SendFile1 creates the global frmUartSendFile.
    auto* fresh = new TframeTerminal(Window.get()); // the frame's own links, as the program has them
    fresh->Timer1->stop();
    fresh->SendFile1->trigger();
    ASSERT_NE(frmUartSendFile, nullptr);
    EXPECT_TRUE(frmUartSendFile->isVisible());
    EXPECT_EQ(fresh->Links.UartSendFileWindow(), frmUartSendFile);

    bool onTopDuringDialog = true;
    DialogHooks().FileDialog = [&](const QString&, const QString&, const QString&, bool) {
        onTopDuringDialog = frmUartSendFile->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        return QString();
    };
    fresh->SaveHEXas1->trigger();
    EXPECT_FALSE(onTopDuringDialog);
    EXPECT_TRUE(frmUartSendFile->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The global window is deleted and the pointer cleared, so later tests start without it.
    delete frmUartSendFile;
    frmUartSendFile = nullptr;
}

// The menu actions reach their tool windows only through Links, each once per trigger. The popup's
// order is compared with separators written as "-".
TEST_F(FrameExportTest, MenuOpensTheToolWindowsThroughTheirLinks)
{
    int scriptTool = 0;
    int sendFile = 0;
    Frame->Links.ShowScriptTool = [&] { ++scriptTool; };
    Frame->Links.ShowUartSendFile = [&] { ++sendFile; };
    Frame->SendATcommandsscript1->trigger();
    Frame->SendFile1->trigger();
    EXPECT_EQ(scriptTool, 1);
    EXPECT_EQ(sendFile, 1);
    QStringList items;
    for (QAction* action : Frame->PopupMenu1->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, (QStringList{"AT commands script tool", "-", "Save LOG to file", "-", "Send File", "Save HEX as ..."}));
}

} // namespace
