/*
 * Drives the main window's command queue over a pseudo-terminal where the test plays the module:
 * NextLine reads each command the window writes, Answer writes the reply, and Pty.Read or
 * ExpectNothingSent checks that nothing else went out. The checks cover send order, the timer's
 * long and short ticks, the wait cursor, the time-out that drops unsent commands, and the plus
 * timer's exit from transparent mode.
 */
#include "pages_fixture.h"

#include "frameTerminalU.h"

#include <QPlainTextEdit>

namespace {

class CommandQueueTest : public ModuleWindowTest {
protected:
    // Needed only by tests that check the serial terminal's text.
    static void ShowSerialView()
    {
        ShowMainWindow();
        ASSERT_NE(SerialTerminalFrame, nullptr);
    }
};

const QList<QByteArray> ReadAll{"AT+CWMODE?", "AT+CIFSR",  "AT+CWSAP?",      "AT+CIPAP?",
                                "AT+CWDHCPS_DEF?", "AT+CWLIF", "AT+CWJAP?", "AT+CIPSTA?",
                                "AT+CWDHCP_DEF?", "AT+CWLAPOPT=1,23", "AT+CWLAP"};

} // namespace

TEST_F(CommandQueueTest, ReadAllSendsElevenCommandsEachAfterTheAnswerToTheOneBefore)
{
    Form->btnReadAll->click();
    // Starting Read All sets the wait cursor and a first tick of 1000 ms.
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(Form->atTimer->interval(), 1000);
    for (int i = 0; i < ReadAll.size(); ++i) {
        EXPECT_EQ(NextLine(), ReadAll.at(i)) << i;
        // The next command waits for this one's answer.
        EXPECT_TRUE(Pty.Read(50).isEmpty()) << i;
        EXPECT_TRUE(QueueBusy);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        // Every third answer is ERROR (i = 2, 5, 8), and the queue still moves on after it.
        Answer(i % 3 == 2 ? "ERROR\r\n" : "\r\nOK\r\n");
    }
    EXPECT_TRUE(WaitUntil([] { return !QueueBusy; }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(CommandQueue.isEmpty());
    // Each next command went out on the short tick after an answer.
    EXPECT_EQ(Form->atTimer->interval(), 10);
}

TEST_F(CommandQueueTest, SilenceDropsTheRestAfterTheTimeOutAndTheViewNamesIt)
{
    ShowSerialView();
    Form->btnReadAll->click();
    EXPECT_EQ(NextLine(), ReadAll.at(0));
    Answer("OK\r\n");
    EXPECT_EQ(NextLine(), ReadAll.at(1));
    // Six seconds is long enough for the queue's time-out to fire after the second command gets no
    // answer.
    EXPECT_TRUE(WaitUntil([] { return !QueueBusy; }, 6000));
    EXPECT_TRUE(CommandQueue.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The commands that never went out, one a line, in their order.
    QStringList dropped;
    // Starts at index 2, since only the first two commands went out.
    for (const QByteArray& command : ReadAll.mid(2))
        dropped << QString::fromLatin1(command);
    EXPECT_TRUE(SerialView().contains(QStringLiteral("queue dropped:\n") + dropped.join(u'\n')))
        << SerialView().toStdString();
    // A late answer finds the queue idle and sends nothing.
    Answer("OK\r\n");
    ExpectNothingSent();
}

TEST_F(CommandQueueTest, QueueStartedWhileOneRunsAppendsBehindIt)
{
    Form->btnReadAll->click();
    EXPECT_EQ(NextLine(), ReadAll.at(0));
    // The second and third clicks must not change the timer while a command waits for its answer.
    const int intervalWhileServing = Form->atTimer->interval();
    Form->btnSCAN->click();
    Form->btnReadAll->click();
    EXPECT_EQ(Form->atTimer->interval(), intervalWhileServing);
    EXPECT_FALSE(Form->atTimer->isActive());
    // Ten commands left from the first Read All, two from the scan and eleven from the second Read
    // All, queued behind in click order.
    EXPECT_EQ(CommandQueue.size(), 10 + 2 + 11);

    QList<QByteArray> expected = ReadAll.mid(1);
    expected << "AT+CWLAPOPT=1,23" << "AT+CWLAP" << ReadAll;
    Answer("OK\r\n");
    for (const QByteArray& command : expected) {
        EXPECT_EQ(NextLine(), command);
        Answer("OK\r\n");
    }
    EXPECT_TRUE(WaitUntil([] { return !QueueBusy; }));
}

TEST_F(CommandQueueTest, AnOkOfAnotherCommandAdvancesTheQueue)
{
    Form->btnReadAll->click();
    EXPECT_EQ(NextLine(), ReadAll.at(0));
    Form->AdvGlowButton6->click(); // not queued
    EXPECT_EQ(NextLine(), QByteArray("AT+CWMODE?"));
    // The answer to the unqueued query ends in OK, and that OK alone sends the queue's second
    // command.
    Answer("+CWMODE:1\r\nOK\r\n");
    EXPECT_EQ(NextLine(), ReadAll.at(1));
}

TEST_F(CommandQueueTest, PlusTimerSendsAtWhenTheModuleStaysSilent)
{
    ShowSerialView();
    TransparentExitPending = true;
    Form->plusTimer->start();
    // With an exit pending, the plus timer's tick sends a plain AT, clears the flag, stops itself
    // and notes the mode change in the terminal.
    EXPECT_EQ(NextLine(), QByteArray("AT"));
    EXPECT_FALSE(TransparentExitPending);
    EXPECT_FALSE(Form->plusTimer->isActive());
    EXPECT_TRUE(SerialTerminalFrame->Memo1->toPlainText().contains("---- Transparent Mode OFF ----"));
}

TEST_F(CommandQueueTest, TransparentModeOffRestartsThePlusTimerAndIsNeitherParsedNorCounted)
{
    Form->btnReadAll->click();
    EXPECT_EQ(NextLine(), ReadAll.at(0));
    TransparentExitPending = true;
    Form->plusTimer->start();
    // The line restarts the plus timer, which then sends AT, yet it is not counted as an answer to
    // the queue's command.
    Answer("+TRANSPARENT MODE: OFF\r\n");
    EXPECT_TRUE(WaitUntil([] { return !TransparentExitPending; }));
    EXPECT_TRUE(Form->plusTimer->isActive());
    EXPECT_EQ(NextLine(), QByteArray("AT"));
    // The queue still waits for the answer of its first command.
    EXPECT_TRUE(QueueBusy);
    // Still ten, so no queued command was sent on that line.
    EXPECT_EQ(CommandQueue.size(), 10);
}

TEST_F(CommandQueueTest, TransparentModeOffWithoutPendingExitIsAnOrdinaryLine)
{
    // With no exit pending, the same line neither sends anything nor starts the timer.
    Answer("+TRANSPARENT MODE: OFF\r\n");
    ExpectNothingSent();
    EXPECT_FALSE(Form->plusTimer->isActive());
}
