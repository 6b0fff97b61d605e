/*
 * Runs scripts from the tool against the module on a pseudo-terminal, reading each line the
 * program sends with NextLine and writing the module's answers with Answer. A run sends one line,
 * then sends the next on an exact OK line or after Timer1 runs out, skipping blank and comment
 * lines. Meanwhile the editor is disabled and shows what is left, and the progress bar counts
 * script lines. The tests cover how ERROR, STOP, closing, Esc, a lost port and refused starts end
 * or prevent a run, and that unsent lines stay for the next SEND.
 */
#include "script_tool_fixture.h"

#include "XwGauge.h"
#include "TypeKeys.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

class ScriptRunTest : public ShownModuleTest {
protected:
    void SetUp() override
    {
        ShownModuleTest::SetUp();
        Tool = frmATcommandsScript;
        ASSERT_NE(Tool, nullptr);
        Tool->show();
    }

    void TearDown() override
    {
        // Calls the STOP handler so that no run or answer timer a test leaves going outlives it.
        Tool->AdvGlowButton4Click();
        ShownModuleTest::TearDown();
    }

    void Run(const QString& script)
    {
        Tool->Memo1->setPlainText(script);
        Tool->btnSend->click();
    }

    void Answer(const QByteArray& text) { Module.Write(text); }

    bool RunEnded() const
    {
        // A run counts as ended only when the flag is down, the answer timer is stopped and the
        // editor is enabled again; after close or Esc the editor stays disabled, so this stays
        // false until STOP.
        return !ScriptRunning && !Tool->Timer1->isActive() && Tool->Memo1->isEnabled();
    }

    TfrmATcommandsScript* Tool = nullptr;
};

TEST_F(ScriptRunTest, LinesGoOutOneAfterEachOkSkippingBlanksAndComments)
{
    Run(QStringLiteral("  \tAT+GMR // version\n"
                       "\n"
                       "// a comment\r\n"
                       "\t \n"
                       "AT+CWMODE?\n"
                       "AT+CIFSR\n"));
    // The line goes whole, comment included, without its leading blanks.
    EXPECT_EQ(NextLine(), QByteArray("AT+GMR // version"));
    EXPECT_TRUE(ScriptRunning);
    EXPECT_FALSE(Tool->Memo1->isEnabled());
    // The editor shows the lines still to come; the next waits for the module.
    EXPECT_EQ(Tool->Memo1->toPlainText(), QStringLiteral("\n// a comment\n\t \nAT+CWMODE?\nAT+CIFSR\n"));
    EXPECT_EQ(Tool->pbar->MaxValue(), 6);
    EXPECT_EQ(Tool->pbar->Progress(), 1);
    EXPECT_EQ(Tool->Timer1->interval(), 2500);

    Answer("+GMR:1.0\r\nOK\r\n");
    EXPECT_EQ(NextLine(), QByteArray("AT+CWMODE?"));
    EXPECT_EQ(Tool->pbar->Progress(), 5);
    EXPECT_TRUE(SerialViewContains(QStringLiteral("AT+CWMODE?")));

    Answer("OK\r\n");
    // The last line ends the run at once; its answer is not awaited.
    EXPECT_EQ(NextLine(), QByteArray("AT+CIFSR"));
    EXPECT_TRUE(WaitUntil([this] { return RunEnded(); }));
    EXPECT_TRUE(Tool->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(Tool->pbar->Progress(), Tool->pbar->MaxValue());
    ExpectNothingMoreSent();
}

TEST_F(ScriptRunTest, ErrorStopsTheRunAndSendGoesOnAfterTheFailedLine)
{
    Run(QStringLiteral("AT+A\nAT+B\nAT+C"));
    EXPECT_EQ(NextLine(), QByteArray("AT+A"));
    Answer("ERROR\r\n");
    EXPECT_TRUE(WaitUntil([this] { return RunEnded(); }));
    // The line that got ERROR is dropped; the other two stay in the editor and the Memo2 queue,
    // and the next SEND starts from them with a maximum of 2.
    EXPECT_EQ(Tool->Memo1->toPlainText(), QStringLiteral("AT+B\nAT+C"));
    EXPECT_EQ(Tool->Memo2, QStringList({QStringLiteral("AT+B"), QStringLiteral("AT+C")}));
    ExpectNothingMoreSent();

    Tool->btnSend->click();
    EXPECT_EQ(NextLine(), QByteArray("AT+B"));
    EXPECT_EQ(Tool->pbar->MaxValue(), 2);
}

TEST_F(ScriptRunTest, AnswerOtherThanExactOkWaitsForTheTimeOut)
{
    Run(QStringLiteral("AT+A\nAT+B"));
    EXPECT_EQ(NextLine(), QByteArray("AT+A"));
    // None of these is an exact OK line (a leading space, lower case, a suffix), so the run keeps
    // waiting; the 4000 ms read below outlasts the 2500 ms interval.
    Answer(" OK\r\nok\r\nERROR:1\r\n");
    EXPECT_TRUE(SerialViewContains(QStringLiteral("ERROR:1")));
    EXPECT_TRUE(ScriptRunning);
    EXPECT_EQ(Tool->Timer1->interval(), 2500);
    // Without an OK the next line follows the answer wait.
    EXPECT_EQ(NextLine(4000), QByteArray("AT+B"));
    EXPECT_TRUE(WaitUntil([this] { return RunEnded(); }));
}

TEST_F(ScriptRunTest, ScriptOfCommentsOnlyRunsThroughAndSendsNothing)
{
    // Every line is skipped, so the run reaches its end with the bar full and nothing written to
    // the port.
    Run(QStringLiteral("// one\n\n   \n// two\n"));
    EXPECT_TRUE(WaitUntil([this] { return RunEnded() && Tool->Memo1->toPlainText().isEmpty(); }));
    EXPECT_EQ(Tool->pbar->Progress(), Tool->pbar->MaxValue());
    ExpectNothingMoreSent();
}

TEST_F(ScriptRunTest, WithoutTheFramesCallbackLinesAreTakenButNotSent)
{
    // With the serial frame's send callback removed, the run still takes each line off the editor,
    // but none reaches the module.
    SerialTerminalFrame->FTerminalSendCallback = nullptr;
    Run(QStringLiteral("AT+A\nAT+B"));
    EXPECT_TRUE(WaitUntil([this] { return RunEnded() && Tool->Memo1->toPlainText().isEmpty(); }, 5000));
    ExpectNothingMoreSent();
}

TEST_F(ScriptRunTest, ClearDuringARunLeavesTheRunQueueGoing)
{
    Run(QStringLiteral("AT+A\nAT+B"));
    EXPECT_EQ(NextLine(), QByteArray("AT+A"));
    // AdvGlowButton2 empties only the editor; the run works from Memo2, so AT+B still goes out
    // after the OK.
    Tool->AdvGlowButton2->click();
    EXPECT_TRUE(Tool->Memo1->toPlainText().isEmpty());
    Answer("OK\r\n");
    EXPECT_EQ(NextLine(), QByteArray("AT+B"));
    EXPECT_TRUE(WaitUntil([this] { return RunEnded(); }));
}

TEST_F(ScriptRunTest, StopEndsTheRunAndFreesTheEditor)
{
    Run(QStringLiteral("AT+A\nAT+B"));
    EXPECT_EQ(NextLine(), QByteArray("AT+A"));
    Tool->AdvGlowButton4->click();
    // STOP ends the run at once, without waiting for an answer to AT+A.
    EXPECT_TRUE(RunEnded());
    // A late OK finds no run.
    Answer("OK\r\n");
    // The OK reaching the serial view proves it arrived, yet it sends nothing, and AT+B stays in
    // the editor.
    EXPECT_TRUE(SerialViewContains(QStringLiteral("OK")));
    ExpectNothingMoreSent();
    EXPECT_EQ(Tool->Memo1->toPlainText(), QStringLiteral("AT+B"));
}

TEST_F(ScriptRunTest, CloseAndEscStopTheRunButLeaveTheEditorAsItWas)
{
    for (const bool byEsc : {false, true}) {
        Tool->show();
        Run(QStringLiteral("AT+A\nAT+B"));
        EXPECT_EQ(NextLine(), QByteArray("AT+A")) << byEsc;
        if (byEsc) {
            // Esc only reaches the tool when it is the active window, so activation is awaited
            // before the key is pressed.
            Tool->activateWindow();
            ASSERT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == Tool; }));
            PressKey(Tool, Qt::Key_Escape);
        } else {
            Tool->AdvGlowButton3->click();
        }
        EXPECT_FALSE(Tool->isVisible()) << byEsc;
        EXPECT_FALSE(ScriptRunning) << byEsc;
        EXPECT_FALSE(Tool->Timer1->isActive()) << byEsc;
        EXPECT_FALSE(Tool->Memo1->isEnabled()) << byEsc;
        // The window is only hidden; STOP frees the editor again.
        EXPECT_EQ(frmATcommandsScript, Tool);
        Tool->AdvGlowButton4Click();
        EXPECT_TRUE(Tool->Memo1->isEnabled());
    }
    ExpectNothingMoreSent();
}

// How the port closes under a running script: the user's Disconnect, or the adapter pulled.
enum class TPortLoss { Disconnect, PulledAdapter };

// Gives the parameter a readable name in test output; together with PrintToStringParamName it also
// names the instances Disconnect and PulledAdapter.
void PrintTo(TPortLoss loss, std::ostream* os)
{
    *os << (loss == TPortLoss::Disconnect ? "Disconnect" : "PulledAdapter");
}

class ScriptPortLossTest : public ScriptRunTest, public ::testing::WithParamInterface<TPortLoss> {};

TEST_P(ScriptPortLossTest, ClosedPortEndsTheRunAsErrorDoes)
{
    Run(QStringLiteral("AT+A\n// note\nAT+B\nAT+C"));
    EXPECT_EQ(NextLine(), QByteArray("AT+A"));
    if (GetParam() == TPortLoss::Disconnect)
        RS232Window->btnConnect->click();
    else
        Module.CloseMaster();
    ASSERT_TRUE(WaitUntil([] { return !Form1->XwComPort1->Connected(); }));

    // The run ends before its next line; the lines not sent stay for the next SEND.
    EXPECT_TRUE(WaitUntil([this] { return RunEnded(); }, 10000));
    // The comment after AT+A had not yet been skipped when the run ended, so it stays first, and
    // the bar keeps its maximum of 4 with 1 line done.
    EXPECT_EQ(Tool->Memo1->toPlainText(), QStringLiteral("// note\nAT+B\nAT+C"));
    EXPECT_EQ(Tool->Memo2, QStringList({"// note", "AT+B", "AT+C"}));
    EXPECT_EQ(Tool->pbar->MaxValue(), 4);
    EXPECT_EQ(Tool->pbar->Progress(), 1);

    if (GetParam() == TPortLoss::Disconnect) {
        // Only after a Disconnect is the module reconnected, and ExpectNothingMoreSent first shows
        // that reconnecting sent no script line.
        ASSERT_TRUE(ConnectToModule());
        ExpectNothingMoreSent();
        Tool->btnSend->click();
        // The next SEND skips the remaining comment and sends AT+B.
        EXPECT_EQ(NextLine(), QByteArray("AT+B"));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ScriptPortLossTest, ::testing::Values(TPortLoss::Disconnect, TPortLoss::PulledAdapter),
                         ::testing::PrintToStringParamName());

TEST_F(ScriptRunTest, SendRefusesABlankScriptOrAClosedPort)
{
    struct TCase {
        const char* Name;
        QString Script;
        bool Connected;
        QString Box;
    };
    const TCase cases[] = {
        {"empty", QString(), true, QStringLiteral("Nothing to send!")},
        {"blank", QStringLiteral(" \r\n\t\n"), true, QStringLiteral("Nothing to send!")},
        {"blank and closed", QStringLiteral("\n"), false, QStringLiteral("Nothing to send!")},
        {"closed", QStringLiteral("AT"), false, QStringLiteral("Not connected!")},
    };
    // The cases run in order and the port is never reconnected, so the closed cases come last; the
    // blank-and-closed case shows that the blank check comes before the connection check.
    for (const TCase& c : cases) {
        if (!c.Connected) {
            ASSERT_TRUE(Disconnect());
        }
        Boxes.clear();
        Run(c.Script);
        ASSERT_EQ(Boxes.size(), 1) << c.Name;
        EXPECT_EQ(Boxes[0].Text, c.Box) << c.Name;
        EXPECT_EQ(Boxes[0].Caption, QStringLiteral(" BŁĄD !")) << c.Name;
        EXPECT_EQ(Boxes[0].Flags & MB_ICONERROR, unsigned(MB_ICONERROR)) << c.Name;
        // A refused start never arms the answer timer.
        EXPECT_FALSE(Tool->Timer1->isActive()) << c.Name;
    }
}

} // namespace
