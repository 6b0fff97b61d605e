/*
 * Writes a four-line button profile to a temporary folder, points the profile's path and name at
 * it, and has the window read it; each test then clicks a custom button and plays the module with
 * NextLine and Answer. A line names the label first, then commands split by bars; the tests check
 * that commands go out one at a time, that a second click queues behind the first, and that a
 * button without commands sends nothing.
 */
#include "pages_fixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class CustomButtonsQueueTest : public ModuleWindowTest {
protected:
    // Reads a profile of four lines into the buttons.
    void UseProfile(const QByteArray& lines)
    {
        ASSERT_TRUE(Dir.isValid());
        QFile file(Dir.filePath(QStringLiteral("buttons.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
        file.close();
        CustomProfilePath = Dir.path() + QLatin1Char('/');
        CustomProfileName = QStringLiteral("buttons.txt");
        // Must run after the path and name are set, since it reads the file they name.
        Form->ReadCustomButtons();
    }

    QTemporaryDir Dir;
};

TEST_F(CustomButtonsQueueTest, EachCommandGoesOutAfterTheAnswerToTheOneBefore)
{
    UseProfile("b1:AT+CIFSR\r\nb2:\r\nb3:\r\nb4: Reset | AT+RST | AT |\r\n");
    Form->btnATCustom4->click();
    // Spaces around each part are trimmed, and the empty part after the final bar adds no command.
    EXPECT_EQ(CommandQueue, QStringList({"AT+RST", "AT"}));
    // A custom button starts the timer at 50 ms, where Read All starts at 1000 ms.
    EXPECT_EQ(Form->atTimer->interval(), 50);
    EXPECT_EQ(NextLine(), QByteArray("AT+RST"));
    EXPECT_TRUE(Pty.Read(50).isEmpty());
    Answer("OK\r\n");
    EXPECT_EQ(NextLine(), QByteArray("AT"));
    Answer("ERROR\r\n");
    EXPECT_TRUE(WaitUntil([] { return !QueueBusy; }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The ERROR answer to the last command ends the queue; nothing further is sent.
    ExpectNothingSent();
}

TEST_F(CustomButtonsQueueTest, AClickWhileTheQueueRunsAppendsBehindIt)
{
    UseProfile("b1:AT+CIFSR\r\nb2:Two|AT+GMR||AT\r\nb3:\r\nb4:\r\n");
    Form->btnATCustom1->click();
    EXPECT_EQ(NextLine(), QByteArray("AT+CIFSR"));
    Form->btnATCustom2->click();
    // Two bars in a row queue an empty command, which sends only the line end.
    for (const QByteArray& line : {QByteArray("AT+GMR"), QByteArray(), QByteArray("AT")}) {
        Answer("OK\r\n");
        EXPECT_EQ(NextLine(), line);
    }
    Answer("OK\r\n");
    EXPECT_TRUE(WaitUntil([] { return !QueueBusy; }));
}

TEST_F(CustomButtonsQueueTest, AButtonWithoutCommandsSendsNothing)
{
    // The label alone is enough to show the button, yet its click queues no command and leaves no
    // wait cursor.
    UseProfile("b1:Nothing|\r\nb2:\r\nb3:\r\nb4:\r\n");
    ASSERT_TRUE(Form->btnATCustom1->isVisibleTo(Form));
    Form->btnATCustom1->click();
    EXPECT_TRUE(WaitUntil([] { return !QueueBusy && !QApplication::overrideCursor(); }));
    ExpectNothingSent();
}

} // namespace
