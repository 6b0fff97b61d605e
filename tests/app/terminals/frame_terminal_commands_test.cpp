// The serial terminal's command line: what a typed command sends, the history behind it,
// the erase button and keys typed straight into the view.
#include "frame_terminal_fixture.h"

#include "Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Message boxes go through a hook that records each one and answers IDOK. A failed send then shows
// up in Boxes instead of blocking the test.
class FrameCommandsTest : public FrameTerminalTest {
protected:
    void SetUp() override
    {
        FrameTerminalTest::SetUp();
        DialogHooks().MessageBox = [this](const QString& text, const QString& caption, unsigned flags) {
            Boxes << Box{text, caption, flags};
            return IDOK;
        };
    }
    // The hook captures this. Clearing the hooks keeps a later box from writing into a fixture
    // that is already gone.
    void TearDown() override { DialogHooks() = {}; }

    // Sets the command line's text and clicks the send button, the same path a user's click takes.
    void Send(const QString& typed)
    {
        Frame->cbATcmd->setEditText(typed);
        Frame->btnSend->click();
    }

    // The combo box's entries in order. Tests compare them with RecentCommands to show that the
    // box mirrors the history.
    QStringList Items() const
    {
        QStringList items;
        for (int i = 0; i < Frame->cbATcmd->count(); ++i)
            items << Frame->cbATcmd->itemText(i);
        return items;
    }

    QString StoredHistory() const { return Store->ReadRegINI(QStringLiteral("recentCMDs"), "<none>"); }

    struct Box {
        QString Text;
        QString Caption;
        unsigned Flags;
    };
    QList<Box> Boxes;
};

struct SendCase {
    const char* Name;
    QString Typed;
    QString Sent;
};

class SendCommandLine : public FrameCommandsTest, public ::testing::WithParamInterface<SendCase> {};

// The cut is whichever of "=" or "?" comes first. Only ASCII letters before it are upper-cased,
// and spaces next to it are dropped: "at+gmr ? x" goes out as "AT+GMR?x". A typed \r or \n becomes
// the real control character.
const SendCase kSendCases[] = {
    {"EmptySendsAT", "", "AT"},
    {"BlankSendsAT", " \t ", "AT"},
    {"QueryUpperCasedBeforeQuestionMark", "at+cwmode?", "AT+CWMODE?"},
    {"SetUpperCasedBeforeEqualsOnly", "at+cwjap=\"MySsid\",\"pass\"", "AT+CWJAP=\"MySsid\",\"pass\""},
    {"EqualsBeforeQuestionMarkIsTheCut", "at+x=abc?def", "AT+X=abc?def"},
    {"QuestionMarkBeforeEqualsIsTheCut", "at+x?a=b", "AT+X?a=b"},
    {"TestCommandAfterEquals", "at+cipstart=?", "AT+CIPSTART=?"},
    {"SpacesAroundCutVanish", "at+gmr ? x", "AT+GMR?x"},
    {"NoCutCharacterSentUnchanged", "hello world", "hello world"},
    // Only a line that begins with "AT" is a command; any other is data and goes as typed.
    {"DataWithQuestionMarkSentAsTyped", "GET /a?x=1", "GET /a?x=1"},
    {"DataWithEqualsSentAsTyped", "ssid = home", "ssid = home"},
    {"CommandInMixedCase", "At+cwjap=\"x\",\"Pass\"", "AT+CWJAP=\"x\",\"Pass\""},
    {"DataWithEscapedLineEnds", "x=1\\r\\ny=2", "x=1\r\ny=2"},
    {"EscapedLineEndsBecomeCrLf", "at\\r\\n", "at\r\n"},
    // Line ends typed after the cut stay: only spaces next to it go.
    {"LineEndsAfterQuestionMarkKept", "at+cwmode?\\r\\n", "AT+CWMODE?\r\n"},
    {"LineEndsAfterEqualsKept", "at+cwmode=1\\r\\n", "AT+CWMODE=1\r\n"},
    {"LineFeedRightAfterCutKept", "at+cipsend= \\n", "AT+CIPSEND=\n"},
    {"LineEndBeforeCutKept", "at\\r?x", "AT\r?x"},
    {"OnlyAsciiLettersUpperCased", QStringLiteral("at+żółw=ą"), QStringLiteral("AT+żółW=ą")},
    {"LettersBeyondTheCodePageKept", QStringLiteral("at+cwsap=\"Zürich ↔\""), QStringLiteral("AT+CWSAP=\"Zürich ↔\"")},
};

// Each case must send exactly one text, put that built text at the top of the history and raise no
// error box.
TEST_P(SendCommandLine, SendsTheBuiltTextAndRemembersIt)
{
    const SendCase& c = GetParam();
    Send(c.Typed);
    ASSERT_EQ(SentTexts.size(), 1);
    EXPECT_EQ(SentTexts.front(), c.Sent);
    EXPECT_EQ(Frame->RecentCommands->front(), c.Sent);
    EXPECT_TRUE(Boxes.isEmpty());
}

// Each instance takes its Name as the test name, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(CommandLine, SendCommandLine, ::testing::ValuesIn(kSendCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// After a send the command line has the focus and its text selected: Return or the keypad's
// Enter sends it again, each once.
TEST_F(FrameCommandsTest, SentTextStaysSelectedForTheNextEnter)
{
    // The keyboard starts in the view, so the send itself must be what moves the focus to the
    // command line.
    ASSERT_TRUE(FocusOn(Frame->Memo1));
    Send(QStringLiteral("at+cwmode?"));
    EXPECT_EQ(Frame->cbATcmd->currentText(), "at+cwmode?");
    EXPECT_EQ(Frame->cbATcmd->lineEdit()->selectedText(), "at+cwmode?");
    EXPECT_EQ(QApplication::focusWidget(), Frame->cbATcmd);
    // The previous send left the text selected, so Return resends it rather than adding to it.
    PressReturn(Frame->cbATcmd);
    EXPECT_EQ(SentTexts, (QStringList{"AT+CWMODE?", "AT+CWMODE?"}));
    PressKeypadEnter(Frame->cbATcmd);
    EXPECT_EQ(SentTexts, (QStringList{"AT+CWMODE?", "AT+CWMODE?", "AT+CWMODE?"}));
}

// Typed as a user types, with longer commands in the history that begin alike: Return sends
// what was typed, once, and never a history entry.
TEST_F(FrameCommandsTest, TypedCommandIsSentAsTypedNeverCompletedFromTheHistory)
{
    // Two history entries first, so that typing could be completed from them. The window is shown
    // so typed keys reach it.
    Send(QStringLiteral("AT+CWMODE?"));
    Send(QStringLiteral("AT+CIFSR"));
    Window->show();
    ExpectTypedCommandsSentAsTyped(Frame->cbATcmd, SentTexts);
}

TEST_F(FrameCommandsTest, DoubleClickSelectsTheWholeCommandLine)
{
    QLineEdit* line = Frame->cbATcmd->lineEdit();
    Frame->cbATcmd->setEditText(QStringLiteral("AT+CWJAP=\"my net\",\"secret\""));
    Window->show();
    // x = 8 lands inside the first word. The whole line, spaces and quotes included, must come out
    // selected.
    QTest::mouseDClick(line, Qt::LeftButton, {}, QPoint(8, line->height() / 2)); // on the first word
    EXPECT_EQ(line->selectedText().toStdString(), line->text().toStdString());
}

TEST_F(FrameCommandsTest, WithoutCallbackShowsErrorAndStillRemembers)
{
    // Without a send callback the send raises an error box, but the text still enters the history.
    Frame->RegisterSendStringCallback(nullptr);
    Send(QStringLiteral("AT+RST"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Text, "SendString Callback not assigned!\n\nUse RegisterSendStringCallback() procedure");
    // The caption is compared exactly, leading space included.
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral(" BŁĄD !"));
    EXPECT_EQ(Boxes[0].Flags & MB_ICONERROR, unsigned(MB_ICONERROR));
    EXPECT_EQ(Frame->RecentCommands->front(), "AT+RST");
}

TEST_F(FrameCommandsTest, HistoryIsMostRecentFirstAndHolds140)
{
    // 141 sends (0 to 140) plus the starting "AT" make 142 entries. The cap of 140 drops the two
    // oldest.
    for (int i = 0; i <= 140; ++i)
        Send(QStringLiteral("AT+C%1").arg(i));
    ASSERT_EQ(Frame->RecentCommands->size(), 140);
    EXPECT_EQ(Frame->RecentCommands->front(), "AT+C140");
    EXPECT_EQ(Frame->RecentCommands->back(), "AT+C1"); // "AT" and "AT+C0" pushed out
    EXPECT_EQ(Items(), *Frame->RecentCommands);
    // The store gets the whole list joined by CR LF, newest first.
    EXPECT_EQ(StoredHistory(), Frame->RecentCommands->join(QStringLiteral("\r\n")));
    EXPECT_EQ(Frame->cbATcmd->currentText(), "AT+C140");
}

TEST_F(FrameCommandsTest, SendingAgainMovesToTopWithoutDuplicate)
{
    for (const char* command : {"AT+GMR", "AT+CWMODE?", "AT+RST"})
        Send(QString::fromLatin1(command));
    Send(QStringLiteral("AT+GMR"));
    // A repeated command moves to the top without a second copy. The starting "AT" stays at the
    // bottom.
    EXPECT_EQ(*Frame->RecentCommands, (QStringList{"AT+GMR", "AT+RST", "AT+CWMODE?", "AT"}));
}

TEST_F(FrameCommandsTest, CaseVariantLeavesHistoryAndStoreAlone)
{
    Send(QStringLiteral("AT+GMR"));
    const QString stored = StoredHistory();
    // Adding a case variant of an existing entry changes neither the list nor the store, since
    // entries are matched ignoring case.
    Frame->AddRecentCommand(QStringLiteral("at+gmr"));
    EXPECT_EQ(*Frame->RecentCommands, (QStringList{"AT+GMR", "AT"}));
    EXPECT_EQ(StoredHistory(), stored);
}

TEST_F(FrameCommandsTest, BlankTextNeverEntersHistory)
{
    // Text made only of spaces and line ends is never added.
    Frame->AddRecentCommand(QStringLiteral(" \r\n"));
    EXPECT_EQ(*Frame->RecentCommands, QStringList{"AT"});
}

TEST_F(FrameCommandsTest, EraseRemovesEntryIgnoringCaseAndStoreFollowsLater)
{
    Send(QStringLiteral("AT+GMR"));
    Send(QStringLiteral("AT+RST"));
    Frame->cbATcmd->setEditText(QStringLiteral("at+gmr"));
    // Erasing removes the matching entry regardless of case and empties the command line. The
    // store keeps the old list until the next send writes it.
    Frame->AdvGlowButton1->click();
    EXPECT_EQ(*Frame->RecentCommands, (QStringList{"AT+RST", "AT"}));
    EXPECT_EQ(Items(), *Frame->RecentCommands);
    EXPECT_EQ(Frame->cbATcmd->currentText(), "");
    EXPECT_TRUE(StoredHistory().contains(QStringLiteral("AT+GMR")));

    Send(QStringLiteral("AT+CWLAP"));
    // The next send rewrites the store, which now lacks the erased "AT+GMR".
    EXPECT_EQ(StoredHistory(), "AT+CWLAP\r\nAT+RST\r\nAT");
}

TEST_F(FrameCommandsTest, EraseOfUnknownTextOnlyEmptiesCommandLine)
{
    Frame->cbATcmd->setEditText(QStringLiteral("AT+NOPE"));
    Frame->AdvGlowButton1->click();
    EXPECT_EQ(*Frame->RecentCommands, QStringList{"AT"});
    EXPECT_EQ(Frame->cbATcmd->currentText(), "");

    // With blank text the erase does nothing at all, and the spaces stay in the command line.
    Frame->cbATcmd->setEditText(QStringLiteral("  "));
    Frame->AdvGlowButton1->click();
    EXPECT_EQ(Frame->cbATcmd->currentText(), "  ");
}

TEST_F(FrameCommandsTest, KeysTypedInViewGoOutOneByOneAndStayInView)
{
    ASSERT_TRUE(FocusOn(Frame->Memo1));
    TypeKeys(Frame->Memo1, QStringLiteral("ab"));
    PressReturn(Frame->Memo1);
    // Left yields no character, so it sends nothing.
    PressKey(Frame->Memo1, Qt::Key_Left); // no character, nothing sent
    EXPECT_EQ(SentKeys, (QStringList{"a", "b", "\r"}));
    EXPECT_TRUE(SentTexts.isEmpty());
    EXPECT_EQ(*Frame->RecentCommands, QStringList{"AT"});
    // Typed keys stay in the view, with Return shown as a line end.
    EXPECT_EQ(ViewText(), "ab\n");
}

TEST_F(FrameCommandsTest, HistoryIsNotTouchedAfterClose)
{
    // After FrameClose the history is gone and no callback is left. A later send raises an error
    // box rather than touching the history.
    Frame->FrameClose();
    EXPECT_EQ(Frame->RecentCommands, nullptr);
    EXPECT_FALSE(Frame->TerminalSendCallback());
    Send(QStringLiteral("AT+GMR"));
    EXPECT_EQ(Boxes.size(), 1); // the callback is gone
}

} // namespace
