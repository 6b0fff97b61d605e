/*
 * Drives the UART send-file window as the user would and checks what reaches the module on the
 * other end of the serial port. Each case writes a file, makes it the file dialog's next answer
 * through NextFile, clicks the Open-and-send button, then reads the module's lines in order with
 * NextLine and ends with ExpectNothingMoreSent. Dialogs and Boxes record the file dialogs and
 * message boxes the program asked for, so choices and refusals are checked without real dialogs.
 * Sending(), the progress bar, Timer1 and btnStop show how far a send got and whether it is paced.
 * The last cases drive the main window's hidden file buttons.
 */
#include "script_tool_fixture.h"
#include "send_file_fixture.h"

#include "XwGauge.h"
#include "TypeKeys.h"
#include "frmUartSendFileU.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// 70 bytes holding a line feed and 0xFF.
QByteArray SeventyBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 70; ++i)
        bytes += char(i * 7);
    // i * 7 wraps at 256, so byte 3 would be 21. Making it a line feed shows that hex mode does
    // not split on it, and the file then starts 00 07 0E 0A 1C, which the hex case checks.
    bytes[3] = '\n';
    // 69 * 7 is 483, or 227 once wrapped; 0xFF in its place lets the last hex line be checked to
    // end in FF.
    bytes[69] = char(0xFF);
    return bytes;
}

class UartSendFileTest : public ShownModuleTest {
protected:
    void SetUp() override
    {
        ShownModuleTest::SetUp();
        ShowUartSendFileWindow();
        // frmUartSendFile is the program's single window of this kind; cases that reopen it must
        // refresh Window from it.
        Window = frmUartSendFile;
        ASSERT_NE(Window, nullptr);
    }

    void Send(const QString& name, const QByteArray& bytes)
    {
        // The file is written under the test folder and handed to the next file dialog. The click
        // then opens that dialog and starts the send, and a paced send may still be going when it
        // returns.
        NextFile = WriteFile(name, bytes);
        Window->AdvGlowButton1->click();
    }

    void TickDelay(const QString& ms)
    {
        // The click toggles the box, so a second call unticks it. The delay text is set
        // afterwards, while the box is ticked.
        Window->cbxDelay->click();
        Window->edDelay->setText(ms);
    }

    // Every line the module gets before a probe sent now.
    QList<QByteArray> LinesUntilProbe()
    {
        // The probe goes out through the same port after whatever the send left queued, so every
        // line read before it came from the send. An empty NextLine means nothing arrived in time.
        Form1->XwComPort1->SendString(QStringLiteral("AT+PROBE"), false);
        QList<QByteArray> lines;
        for (QByteArray line = NextLine(); line != "AT+PROBE"; line = NextLine()) {
            if (line.isEmpty()) {
                ADD_FAILURE() << "the probe never came";
                break;
            }
            lines << line;
        }
        return lines;
    }

    // Until the window has nothing more of its send anywhere.
    bool SendOver() { return WaitUntil([this] { return !Window->Sending(); }, 20000); }

    TfrmUartSendFile* Window = nullptr;
};

TEST_F(UartSendFileTest, TextGoesOutOneLinePerSendInFileOrder)
{
    // Both CRLF and a bare LF end a line, and the last line is sent even though no line end
    // follows it. The bar counts the three lines.
    Send(QStringLiteral("three.txt"), "one\r\ntwo\nthree");
    EXPECT_EQ(NextLine(), QByteArray("one"));
    EXPECT_EQ(NextLine(), QByteArray("two"));
    EXPECT_EQ(NextLine(), QByteArray("three"));
    ExpectNothingMoreSent();
    ASSERT_TRUE(SendOver());
    EXPECT_EQ(Window->bar->MaxValue(), 3);
    EXPECT_EQ(Window->bar->Progress(), 3);
    // The dialog started in the default folder and the chosen one is remembered for both kinds.
    ASSERT_EQ(Dialogs.size(), 1);
    EXPECT_EQ(Dialogs[0].Dir, QDir::homePath());
    // The folder is kept in native separators with a trailing one, under the key the UDP window
    // also reads.
    EXPECT_EQ(ReadString(QStringLiteral("uart_send_file")), QDir::toNativeSeparators(Folder() + QLatin1Char('/')));
    EXPECT_TRUE(Window->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(UartSendFileTest, HexSendsThirtyTwoBytesPerLineAsUpperCaseDigits)
{
    const QByteArray bytes = SeventyBytes();
    // At 32 bytes a line, 70 bytes give lines of 64, 64 and 12 hex digits (the last holds 6
    // bytes). In this mode the bar counts bytes, not lines.
    Window->rbAsHex->click();
    Send(QStringLiteral("seventy.bin"), bytes);
    const QByteArray first = NextLine();
    EXPECT_EQ(first.size(), 64);
    EXPECT_TRUE(first.startsWith("00070E0A1C"));
    EXPECT_EQ(first, bytes.left(32).toHex().toUpper());
    EXPECT_EQ(NextLine(), bytes.mid(32, 32).toHex().toUpper());
    const QByteArray last = NextLine();
    EXPECT_EQ(last.size(), 12);
    EXPECT_TRUE(last.endsWith("FF"));
    ExpectNothingMoreSent();
    ASSERT_TRUE(SendOver());
    EXPECT_EQ(Window->bar->MaxValue(), 70);
    EXPECT_EQ(Window->bar->Progress(), 70);
}

TEST_F(UartSendFileTest, EmptyFileSendsNothingEitherWay)
{
    Send(QStringLiteral("empty.txt"), QByteArray());
    // Neither the text path nor the hex path shows a message box for an empty file.
    Window->rbAsHex->click();
    Send(QStringLiteral("empty.bin"), QByteArray());
    ExpectNothingMoreSent();
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(UartSendFileTest, PacedSendTakesALinePerTickUntilStopped)
{
    // 'abc' is not a number, and the tick falls back to 1000 ms, as the check below shows.
    TickDelay(QStringLiteral("abc"));
    Send(QStringLiteral("paced.txt"), "p1\np2\np3\np4\np5\n");
    EXPECT_EQ(Window->Timer1->interval(), 1000);
    EXPECT_TRUE(Window->Timer1->isActive());
    EXPECT_TRUE(Window->btnStop->isEnabled());
    Window->btnStop->click(); // before its first tick: this send sends nothing

    // The box is still ticked from TickDelay, so only the delay changes: 5 ms between lines.
    Window->edDelay->setText(QStringLiteral("5"));
    Send(QStringLiteral("paced.txt"), "p1\np2\np3\np4\np5\n");
    ASSERT_TRUE(WaitUntil([this] { return Window->bar->Progress() >= 2; }));
    Window->btnStop->click();
    EXPECT_FALSE(Window->btnStop->isEnabled());
    // A loaded machine may have ticked once more before the stop; the bar shows what went out.
    ASSERT_TRUE(SendOver());
    // The bar's count is the number of lines that went, so exactly p1 to p<sent> must arrive, in
    // order.
    const int sent = Window->bar->Progress();
    for (int i = 1; i <= sent; ++i)
        EXPECT_EQ(NextLine(), QByteArray("p") + QByteArray::number(i));
    ExpectNothingMoreSent();

    // A new send starts over with the new file.
    Window->cbxDelay->click();
    Send(QStringLiteral("next.txt"), "n1\nn2\n");
    EXPECT_EQ(NextLine(), QByteArray("n1"));
    EXPECT_EQ(NextLine(), QByteArray("n2"));
    ExpectNothingMoreSent();
}

// Once every line has gone, stop is left enabled only for a paced send: until it is pressed.
TEST_F(UartSendFileTest, StopOutlivesOnlyAPacedSend)
{
    const struct {
        const char* delay; // nullptr: all at once
        bool enabledAtEnd;
    } cases[] = {{nullptr, false}, {"5", true}};
    // Both cases run in the same window, one after the other; the paced case ticks the box only
    // after the unpaced case has finished.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay ? "paced" : "all at once");
        if (c.delay)
            TickDelay(QString::fromLatin1(c.delay));
        Send(QStringLiteral("lines.txt"), "s1\ns2\ns3\n");
        for (const QByteArray line : {"s1", "s2", "s3"})
            EXPECT_EQ(NextLine(), line);
        ASSERT_TRUE(SendOver());
        EXPECT_EQ(Window->bar->Progress(), 3);
        EXPECT_EQ(Window->btnStop->isEnabled(), c.enabledAtEnd);
    }
}

TEST_F(UartSendFileTest, NewSendEndsAPacedSendStillGoing)
{
    // A tick far off, and the first one by hand: no second line can slip in before the new send.
    TickDelay(QStringLiteral("60000"));
    Send(QStringLiteral("paced.txt"), "p1\np2\np3\np4\np5\np6\n");
    // Runs the tick by hand so that p1 goes now; the next real tick stays 60 s away.
    Window->Timer1Timer();
    EXPECT_EQ(NextLine(), QByteArray("p1"));
    Window->rbAsHex->click();
    // A new send in hex mode stops the timer, so p2 to p6 never go and only 'AB', as 4142,
    // follows.
    Send(QStringLiteral("hex.bin"), "AB");
    EXPECT_FALSE(Window->Timer1->isActive());
    EXPECT_EQ(NextLine(), QByteArray("4142"));
    ExpectNothingMoreSent();
}

class UartSendStopTest : public UartSendFileTest, public ::testing::WithParamInterface<TStopCase> {};

TEST_P(UartSendStopTest, EndsAfterTheLineGoingOutAndLeavesOtherLinesQueued)
{
    // Holds bytes that have been read but not yet ended by CRLF, across calls to Take.
    QByteArray pending;
    TStopPeer module;
    module.Take = [&] {
        QByteArrayList lines;
        pending += Module.Read(0);
        // Cuts each CRLF-ended line off the front. With 'a\r\nb' pending, Take returns 'a' and
        // keeps 'b' for later.
        for (qsizetype end; (end = pending.indexOf("\r\n")) >= 0; pending.remove(0, end + 2))
            lines << pending.left(end);
        return lines;
    };
    // CheckStoppedSend drives these hooks; here they go through the program's own serial port, and
    // the file goes through the window.
    module.SendCommand = [](const QString& line) { Form1->XwComPort1->SendString(line, false); };
    module.Queued = [] { return Form1->XwComPort1->GetQueue(); };
    module.SendFile = [this](const QByteArray& bytes) { Send(QStringLiteral("big.bin"), bytes); };
    CheckStoppedSend(GetParam(), Window, module);
}

INSTANTIATE_TEST_SUITE_P(Sends, UartSendStopTest,
                         ::testing::Values(TStopCase{"HexClosed", true, nullptr, true},
                                           TStopCase{"TextStopped", false, nullptr, false},
                                           TStopCase{"PacedWithoutDelayStopped", false, "0", false}),
                         StopCaseName);

TEST_F(UartSendFileTest, WithoutDelayEveryLineGoesAsFastAsThePortTakesThem)
{
    QByteArray file;
    for (int i = 0; i < 200; ++i)
        file += "fast " + QByteArray::number(i) + '\n';
    // A negative delay sends without a tick, so Timer1 stays off.
    TickDelay(QStringLiteral("-5"));
    Send(QStringLiteral("fast.txt"), file);
    int maxQueued = 0;
    for (int i = 0; i < 200; ++i) {
        // The queue is sampled between reads. Staying at 16 or fewer shows that the window feeds
        // the port as it drains, rather than queuing all 200 lines.
        maxQueued = qMax(maxQueued, Form1->XwComPort1->GetQueue());
        ASSERT_EQ(NextLine(), "fast " + QByteArray::number(i));
    }
    ASSERT_TRUE(SendOver());
    EXPECT_EQ(Window->bar->Progress(), 200);
    EXPECT_FALSE(Window->Timer1->isActive());
    EXPECT_LE(maxQueued, 16);
    ExpectNothingMoreSent();
}

// The port closing part-way ends the send: it does not wait for lines that can no longer go.
TEST_F(UartSendFileTest, PortClosingPartWayEndsTheSend)
{
    // A zero delay keeps the paced path, so the send is still running when the port closes after
    // the first line.
    TickDelay(QStringLiteral("0"));
    Send(QStringLiteral("long.txt"), QByteArray("a line of the file\n").repeated(4000));
    ASSERT_FALSE(NextLine().isEmpty());
    ASSERT_TRUE(Disconnect());
    ASSERT_TRUE(SendOver());
    // Fewer than 4000 lines counted shows the send ended early instead of waiting to queue the
    // rest.
    EXPECT_LT(Window->bar->Progress(), 4000);
}

TEST_F(UartSendFileTest, NothingIsSentWithoutPortFileOrChoice)
{
    // No file is chosen: the dialog opened, but no box follows and stay-on-top is restored.
    NextFile.clear();
    Window->AdvGlowButton1->click();
    EXPECT_EQ(Dialogs.size(), 1);
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_TRUE(Window->windowFlags() & Qt::WindowStaysOnTopHint);

    // A path that was never written: the dialog returns it and opening it fails.
    NextFile = FilePath(QStringLiteral("missing.txt"));
    Window->AdvGlowButton1->click();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].Text.startsWith(QStringLiteral("Cannot open file"))) << Boxes[0].Text.toStdString();
    ExpectNothingMoreSent();

    // With the port disconnected, the send is refused before any dialog, so Dialogs stays at 2.
    ASSERT_TRUE(Disconnect());
    Send(QStringLiteral("lines.txt"), "x\n");
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_EQ(Boxes[1].Text, QStringLiteral("COM Port not connected !   "));
    EXPECT_EQ(Boxes[1].Caption, QStringLiteral(" BŁĄD !"));
    EXPECT_EQ(Boxes[1].Flags & MB_ICONERROR, unsigned(MB_ICONERROR));
    EXPECT_EQ(Dialogs.size(), 2); // no dialog for the refused send
}

TEST_F(UartSendFileTest, ClosingDuringASendFreesTheWindowOnceTheLoopHasReturned)
{
    for (const bool hex : {true, false}) {
        // Reopened each round, because the first round's window has been deleted by the end of
        // that round.
        ShowUartSendFileWindow();
        Window = frmUartSendFile;
        (hex ? Window->rbAsHex : Window->rbAsText)->click();
        QPointer<TfrmUartSendFile> window(Window);
        // Posted, so the close runs only once the send's loop handles events, while it is still
        // sending.
        QTimer::singleShot(0, Window, [window] { window->close(); });
        Send(QStringLiteral("big.txt"), QByteArray("0123456789abcdef\n").repeated(4000));

        // The close came while the loop ran: the window waited for it before going.
        ASSERT_FALSE(window.isNull()) << hex;
        EXPECT_FALSE(window->isVisible()) << hex;
        EXPECT_EQ(frmUartSendFile, nullptr) << hex;
        // The window was only marked for deferred deletion; flushing DeferredDelete frees it now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << hex;
        // Fewer than 100 lines arrive before the probe, so the close stopped a send of 4000 lines
        // and left only what was already queued.
        EXPECT_LT(LinesUntilProbe().size(), 100) << hex;
    }
}

// Each file dialog takes the window out of stay-on-top and back, which shows it again: the
// window stays where the user put it.
TEST_F(UartSendFileTest, FileDialogsLeaveTheWindowWhereTheUserPutIt)
{
    // Moved 37 right and 23 down from where it opened, so any reset to the opening place would
    // show.
    const QPoint placed = Window->pos() + QPoint(37, 23);
    Window->move(placed);
    NextFile.clear();
    // A cancelled dialog, then a used one; both take the window out of stay-on-top and back.
    Window->AdvGlowButton1->click();
    EXPECT_EQ(Window->pos(), placed);
    Send(QStringLiteral("one.txt"), "x\n");
    EXPECT_EQ(NextLine(), QByteArray("x"));
    EXPECT_EQ(Window->pos(), placed);
    EXPECT_EQ(Dialogs.size(), 2);
}

TEST_F(UartSendFileTest, OneWindowAtATimeEachNewOneInItsStartingState)
{
    // Showing it again while it is open gives the same window, not a second one.
    ShowUartSendFileWindow();
    EXPECT_EQ(frmUartSendFile, Window);

    Window->rbAsHex->click();
    // Hex mode hides stop and disables both delay controls.
    EXPECT_FALSE(Window->btnStop->isVisible());
    EXPECT_FALSE(Window->cbxDelay->isEnabled());
    EXPECT_FALSE(Window->edDelay->isEnabled());
    Window->rbAsText->click();
    EXPECT_TRUE(Window->btnStop->isVisible());
    // The field follows the kind here, not the unticked box.
    EXPECT_TRUE(Window->edDelay->isEnabled());
    EXPECT_FALSE(Window->cbxDelay->isChecked());
    // Ticking and then unticking the box disables the field again.
    Window->cbxDelay->click();
    Window->cbxDelay->click();
    EXPECT_FALSE(Window->edDelay->isEnabled());

    QPointer<TfrmUartSendFile> old(Window);
    Window->rbAsHex->click();
    ASSERT_TRUE(FocusOn(Window->rbAsHex));
    // Esc, with focus on a radio button, closes the window; the flush then frees it and the global
    // is cleared.
    PressKey(Window, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(frmUartSendFile, nullptr);

    ShowUartSendFileWindow();
    Window = frmUartSendFile;
    ASSERT_NE(Window, nullptr);
    // The new window starts in text mode, unpaced, with a 1000 ms delay and stop disabled,
    // whatever state the old one was left in.
    EXPECT_TRUE(Window->rbAsText->isChecked());
    EXPECT_FALSE(Window->cbxDelay->isChecked());
    EXPECT_EQ(Window->edDelay->text(), QStringLiteral("1000"));
    EXPECT_FALSE(Window->edDelay->isEnabled());
    EXPECT_FALSE(Window->btnStop->isEnabled());
}

TEST_F(UartSendFileTest, SerialFrameMenuOpensItAndHidingTheSerialWindowClosesIt)
{
    QPointer<TfrmUartSendFile> window(Window);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());

    // The serial terminal's menu action opens the window and records it in the frame's links.
    SerialTerminalFrame->SendFile1->trigger();
    ASSERT_NE(frmUartSendFile, nullptr);
    EXPECT_TRUE(frmUartSendFile->isVisible());
    EXPECT_EQ(SerialTerminalFrame->Links.UartSendFileWindow(), frmUartSendFile);

    window = frmUartSendFile;
    // Hiding the serial window closes the send-file window, frees it and clears the link.
    RS232Window->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(SerialTerminalFrame->Links.UartSendFileWindow(), nullptr);
}

// ---- The main window's hidden test buttons ----

using MainWindowFileButtonsTest = ShownModuleTest;

TEST_F(MainWindowFileButtonsTest, SendFileAnnouncesTheFileThenSendsItsBytesWithoutLineEnds)
{
    QByteArray bytes;
    // 2500 bytes cycling through 0 to 250, so every value below 251 occurs, line-end bytes
    // included.
    for (int i = 0; i < 2500; ++i)
        bytes += char(i % 251);
    NextFile = WriteFile(QStringLiteral("image.bin"), bytes);
    Form1->Button1->click();
    // The announcement is one line giving the file's name and size. The raw bytes follow with no
    // line ends added, and automatic CR is back on afterwards.
    EXPECT_EQ(NextLine(), QByteArray("+FILESEND:image.bin,2500"));
    QByteArray received;
    EXPECT_TRUE(WaitUntil([&] {
        received += Module.Read(0);
        return received.size() >= bytes.size();
    }));
    EXPECT_EQ(received, bytes);
    EXPECT_TRUE(Form1->XwComPort1->AutoCR());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("koniec"));
    // This button keeps its folder under its own key, fpath.
    EXPECT_EQ(ReadString(QStringLiteral("fpath")), QDir::toNativeSeparators(Folder() + QLatin1Char('/')));
    ExpectNothingMoreSent();
}

TEST_F(MainWindowFileButtonsTest, LineTestSendsNumberedLinesOfOneLetter)
{
    Form1->Button2->click();
    QList<QByteArray> lines;
    for (int i = 0; i < 128; ++i)
        lines << NextLine();
    EXPECT_EQ(lines[0], "0x0001 " + QByteArray(256, 'b') + " 0x0001");
    EXPECT_EQ(lines[10], "0x000B " + QByteArray(256, 'l') + " 0x000B");
    EXPECT_EQ(lines[11], "0x000C " + QByteArray(256, 'b') + " 0x000C");
    EXPECT_EQ(lines[127], "0x0080 " + QByteArray(256, 'h') + " 0x0080");
    ExpectNothingMoreSent();
}

} // namespace
