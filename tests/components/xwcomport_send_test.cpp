/*
 * Gtest cases for the serial component's sending path, on the same XwComPortTest fixture:
 * SendString queues a line, the worker writes it through TBlockSerial, and pty.ReadUntil reads
 * what reached the far end. Parameterized suites cover line-end tokens, UTF-8 and code-page
 * output, and checksum frames with their RS485 address byte. TBlockSerial::TestHook's OnWrite and
 * OnWritten callbacks, set directly or through TWriteFailures, fail or hold chosen writes to show
 * how errors are retried, reported and counted toward giving up, and how purging, withdrawal and
 * TxProgress treat the queue. Most hooked cases pair the hook with a qScopeGuard calling StopLink,
 * so the worker stops however the test exits.
 */
#include "xwcomport_support.h"

#include "WireTexts.h"

#include <QScopeGuard>
#include <QSet>

#include <atomic>
#include <thread>

namespace {

// One line-end setting and AutoCR value with the exact bytes expected on the wire for AT+CWMODE?.
struct TLineEndCase {
    const char* lineEnd;
    bool autoCR;
    QByteArray written;
};

class XwComPortLineEndTest : public XwComPortTest, public ::testing::WithParamInterface<TLineEndCase> {};

TEST_P(XwComPortLineEndTest, QueuesTheLineWithTheDecodedLineEnd)
{
    const TLineEndCase& c = GetParam();
    port->SetLineEnd(c.lineEnd);
    port->SetAutoCR(c.autoCR);
    ASSERT_TRUE(Open());

    // sent records only the text, never the line end added on the wire.
    port->SendString(QStringLiteral("AT+CWMODE?"));
    // A marker line after it shows where the first one ended.
    port->SendStringWithoutLineEnd(QStringLiteral("|"));

    // Everything before the marker is the first line as written, so missing or extra line-end
    // bytes show up here.
    EXPECT_EQ(pty.ReadUntil("|"), c.written + "|");
    EXPECT_EQ(sent, QStringList{QStringLiteral("AT+CWMODE?")});
}

// #CR#LF becomes CRLF and #LF#CR keeps its order; lower-case #cr is no token and goes out as text;
// blank or empty settings add nothing; with AutoCR off no line end is added even for #CR#LF.
INSTANTIATE_TEST_SUITE_P(LineEnds, XwComPortLineEndTest,
                         ::testing::Values(TLineEndCase{"#CR#LF", true, "AT+CWMODE?\r\n"},
                                           TLineEndCase{"#CR", true, "AT+CWMODE?\r"},
                                           TLineEndCase{"#LF#CR", true, "AT+CWMODE?\n\r"},
                                           TLineEndCase{"#cr", true, "AT+CWMODE?#cr"},
                                           TLineEndCase{"   ", true, "AT+CWMODE?"},
                                           TLineEndCase{"", true, "AT+CWMODE?"},
                                           TLineEndCase{"#CR#LF", false, "AT+CWMODE?"}));

TEST_F(XwComPortTest, SendsNothingWithoutAnOpenPort)
{
    EXPECT_EQ(port->GetQueue(), -1);
    // Without any worker the queue reads -1 and there is no current line.
    EXPECT_EQ(port->GetLine(), QString());
    port->SendString(QStringLiteral("AT"));
    EXPECT_TRUE(sent.isEmpty());

    // A running worker whose port is not to be open queues nothing either.
    port->SetActive(true);
    // SetActive alone starts the worker with the queue at 0, but without SetConnected the port
    // stays closed.
    EXPECT_EQ(port->GetQueue(), 0);
    port->SendString(QStringLiteral("AT"));
    port->SendStringWithoutLineEnd(QStringLiteral("+++"));
    EXPECT_EQ(port->GetQueue(), 0);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(XwComPortTest, SendStringExKeepsItsFramingSettings)
{
    port->SetLineEnd("#CR#LF");
    ASSERT_TRUE(Open());
    port->SendStringEx(QStringLiteral("AT+CIPSEND=4"), QStringLiteral(">"), false);
    EXPECT_EQ(pty.ReadUntil("=4"), QByteArray("AT+CIPSEND=4"));
    // ReadUntil stops at "=4" and cannot show what follows, so the settings the call leaves behind
    // are checked instead: AutoCR off and the double-CR check on with ">" as its string.
    EXPECT_FALSE(port->AutoCR());
    EXPECT_TRUE(port->CheckDoubleCRend());
    EXPECT_EQ(port->DoubleCRstring(), QStringLiteral(">"));
}

class XwComPortEncodingTest : public XwComPortTest, public ::testing::WithParamInterface<WireText> {};

// With UTF-8 the whole text goes out as UTF-8; without it in the code page, '?' standing
// for what the code page lacks.
TEST_P(XwComPortEncodingTest, TextGoesOutInTheLinksEncoding)
{
    // Each WireText case gives the text, whether UTF-8 is on, and the exact bytes expected.
    port->SetUTF8(GetParam().Utf8);
    port->SetLineEnd("#LF");
    ASSERT_TRUE(Open());
    port->SendString(GetParam().Text);
    // The #LF line end adds a single "\n", so reading up to it takes the whole line.
    EXPECT_EQ(pty.ReadUntil("\n"), GetParam().Wire + "\n");
}

INSTANTIATE_TEST_SUITE_P(Texts, XwComPortEncodingTest, ::testing::ValuesIn(kWireTexts),
                         [](const auto& info) { return std::string(info.param.Name); });

// RS485 use, address text and general-call flag for one frame, with its expected bytes.
struct TFrameCase {
    bool useRS485;
    const char* address;
    bool generalCall;
    QByteArray written;
};

class XwComPortFrameTest : public XwComPortTest, public ::testing::WithParamInterface<TFrameCase> {};

TEST_P(XwComPortFrameTest, WritesTheChecksumFrameWithItsAddress)
{
    const TFrameCase& c = GetParam();
    port->SetUseCRC(true);
    port->SetUseRS485(c.useRS485);
    port->SetRS485adr(c.address);
    // AutoCR is off, yet every expected frame ends in \r, so that CR belongs to the frame.
    port->SetAutoCR(false);
    ASSERT_TRUE(Open());

    port->SendString(QStringLiteral("AT"), c.generalCall);
    EXPECT_EQ(pty.ReadUntil("\r"), c.written);
}

// Without RS485 no byte leads the frame; with it, an empty or non-numeric address such as "x"
// gives \x10, "7" gives byte 7, and a general call puts \xFF in place of the address; the rest is
// the same in all five cases.
INSTANTIATE_TEST_SUITE_P(Frames, XwComPortFrameTest,
                         ::testing::Values(TFrameCase{false, "", false, "$#149@AT\r"},
                                           TFrameCase{true, "", false, "\x10$#149@AT\r"},
                                           TFrameCase{true, "x", false, "\x10$#149@AT\r"},
                                           TFrameCase{true, "7", false, "\x07$#149@AT\r"},
                                           TFrameCase{true, "7", true, "\xFF$#149@AT\r"}));

TEST_F(XwComPortTest, GeneralCallPropertyMarksEveryLine)
{
    port->SetUseRS485(true);
    port->SetRS485adr(QStringLiteral("3"));
    port->SetGeneralCall(true);
    port->SetLineEnd("#CR");
    ASSERT_TRUE(Open());
    port->SendString(QStringLiteral("AT"));
    // Without UseCRC no frame is built: the general-call byte \xFF alone precedes the line and its
    // #CR end.
    EXPECT_EQ(pty.ReadUntil("\r"), QByteArray("\xFF" "AT\r"));
}

// Fails the writes whose numbers (from 1) are listed, with the given code.
class TWriteFailures {
public:
    // Installs its OnWrite hook at once, so writes are counted from the open on; the hook captures
    // this, so the object must outlive the worker's writes.
    TWriteFailures(QSet<int> failing, int code) : FFailing(std::move(failing)), FCode(code)
    {
        TBlockSerial::TestHook().OnWrite = [this](const QString&, const QByteArray&) {
            // Pre-increment numbers writes from 1: with {1, 2} the first two writes return the
            // code and the third returns 0; FWrites is atomic because the worker bumps it while
            // the test reads Writes().
            return FFailing.contains(++FWrites) ? FCode : 0;
        };
    }
    int Writes() const { return FWrites; }

private:
    QSet<int> FFailing;
    int FCode;
    std::atomic<int> FWrites{0};
};

TEST_F(XwComPortTest, FrameErrorsRepeatTheLineWithoutGivingUp)
{
    // Framing failures on the first six writes with CRC and RS485 on; the line stays queued and is
    // written again until an attempt succeeds.
    TWriteFailures failures({1, 2, 3, 4, 5, 6}, ErrFrame);
    const auto stop = qScopeGuard([this] { StopLink(); });
    port->SetLineEnd("#CR");
    port->SetUseCRC(true);
    port->SetUseRS485(true);
    ASSERT_TRUE(Open());

    port->SendString(QStringLiteral("AT"));
    ASSERT_TRUE(WaitUntil([&] { return failures.Writes() >= 2; }));
    // While retrying, GetLine shows the line as framed, with the \x10 address byte first.
    EXPECT_EQ(port->GetLine(), QStringLiteral("\x10$#162@AT\r")); // framed, address first
    // The far end receives the frame once, followed by another \r.
    EXPECT_EQ(pty.ReadUntil("AT\r"), QByteArray("\x10$#162@AT\r\r"));
    EXPECT_TRUE(port->Connected());
    // Framing failures on a framed line never end the connection.
    EXPECT_FALSE(log.contains(QStringLiteral("disconnected")));
    EXPECT_TRUE(WaitUntil([this] { return port->GetQueue() == 0; }));
    // After the successful write the queue drains and no current line remains.
    EXPECT_EQ(port->GetLine(), QString());
}

TEST_F(XwComPortTest, PlainWriteFailuresAreReportedPerAttempt)
{
    // Without a frame, two framing failures give one error text each, and the third write delivers
    // the line.
    TWriteFailures failures({1, 2}, ErrFrame);
    const auto stop = qScopeGuard([this] { StopLink(); });
    port->SetLineEnd("#CR");
    ASSERT_TRUE(Open());
    port->SendString(QStringLiteral("AT"));
    EXPECT_EQ(pty.ReadUntil("\r"), QByteArray("AT\r"));
    EXPECT_EQ(errorTexts, QStringList(2, QStringLiteral("9999 - Synaser Eror: ErrFrame")));
    EXPECT_TRUE(port->Connected());
}

// The failure counter is not reset by a success: three failures, a success and one
// more failure end the connection and drop the failing line.
TEST_F(XwComPortTest, FourthWriteFailureGivesUpTheConnection)
{
    // Writes 1 to 3 fail for ONE and write 4 delivers it; write 5, the first for TWO, is the
    // fourth failure.
    TWriteFailures failures({1, 2, 3, 5}, ErrTimeout);
    const auto stop = qScopeGuard([this] { StopLink(); });
    port->SetLineEnd("#CR");
    ASSERT_TRUE(Open());
    port->SendString(QStringLiteral("ONE"));
    EXPECT_EQ(pty.ReadUntil("\r"), QByteArray("ONE\r"));
    port->SendString(QStringLiteral("TWO"));

    ASSERT_TRUE(WaitUntil([this] { return log.contains(QStringLiteral("disconnected")); }));
    EXPECT_EQ(log.filter(QStringLiteral("error:9997")).size(), 5); // four attempts, then the give-up
    EXPECT_EQ(errorTexts.first(), QStringLiteral("9997 - Synaser Eror: ErrTimeout"));
    // The give-up adds a final text unlike the per-attempt ones.
    EXPECT_EQ(errorTexts.last(), QStringLiteral("999 - Synaser ErrFrame"));
    EXPECT_FALSE(port->Connected());
    // The failing line was dropped from the queue.
    EXPECT_EQ(port->GetQueue(), 0);
    // The worker goes on with the port closed; nothing more is written.
    port->SendString(QStringLiteral("THREE"));
    // With the port closed, THREE is not queued.
    EXPECT_EQ(port->GetQueue(), 0);
}

TEST_F(XwComPortTest, SystemWriteErrorsGiveUpWithThePortText)
{
    TWriteFailures failures({1, 2, 3, 4}, EIO);
    const auto stop = qScopeGuard([this] { StopLink(); });
    ASSERT_TRUE(Open());
    port->SendString(QStringLiteral("AT"));
    ASSERT_TRUE(WaitUntil([this] { return log.contains(QStringLiteral("disconnected")); }));
    const QString text = QStringLiteral("err - ") + TBlockSerial::GetErrorDesc(EIO);
    // All five texts, the give-up included, are "err - " plus the port's own description of EIO.
    EXPECT_EQ(errorTexts, QStringList(5, text));
}

// A line larger than the port takes while the module reads nothing: the write times out
// part-way, and later attempts write only the rest, so the module gets the line once. A
// withdrawal meanwhile leaves the started line alone and takes the waiting one.
TEST_F(XwComPortTest, LineCutShortByATimeOutGoesOnWithItsRestOnly)
{
    const auto stop = qScopeGuard([this] { StopLink(); });
    port->SetLineEnd("#CR");
    ASSERT_TRUE(Open());
    // About 1 MiB of text, more than the port takes while the far end reads nothing, so the write
    // times out partway.
    QByteArray big;
    for (int i = 0; big.size() < 1024 * 1024; ++i)
        big += "part " + QByteArray::number(i) + ' ';
    // One shared tally follows both lines, so the withdrawal below reaches them.
    const auto tally = std::make_shared<TXwSendTally>();
    port->SendString(QString::fromLatin1(big), false, tally);
    port->SendString(QStringLiteral("WITHDRAWN"), false, tally);
    ASSERT_TRUE(WaitUntil([this] { return log.contains(QStringLiteral("error:9997")); }, 10000));
    // Withdraws the waiting WITHDRAWN line; the big one, already partly written, stays.
    port->WithdrawQueued(*tally);

    port->SendString(QStringLiteral("AT"));
    // Reading now lets the rest out: the big line arrives once, then AT, and WITHDRAWN never
    // appears.
    EXPECT_EQ(pty.ReadUntil("AT\r", 20000), big + "\rAT\r");
    EXPECT_TRUE(WaitUntil([&] { return tally->Queued == 0; }));
    // Only the big line counts for the tally; AT was sent without one.
    EXPECT_EQ(tally->Written, 1);
    EXPECT_TRUE(port->Connected());
}

struct TLineErrorCase {
    const char* name;
    int code;
    int failingWrites;
};

class XwComPortLineErrorTest : public XwComPortTest, public ::testing::WithParamInterface<TLineErrorCase> {};

// A line error the port reports after the whole line went out (such as one caused by what
// the module sent meanwhile): the error is told, the line counts as written and is not
// written again.
TEST_P(XwComPortLineErrorTest, ErrorAfterAWholeLineIsToldAndTheLineGoesOnce)
{
    const TLineErrorCase& c = GetParam();
    std::atomic<int> writes{0};
    // OnWritten runs after a line has gone out whole; returning the code for the first
    // failingWrites lines reports an error after the fact.
    TBlockSerial::TestHook().OnWritten = [&](const QString&, const QByteArray&) {
        return ++writes <= c.failingWrites ? c.code : 0;
    };
    const auto stop = qScopeGuard([this] { StopLink(); });
    port->SetLineEnd("#CR");
    ASSERT_TRUE(Open());
    const auto tally = std::make_shared<TXwSendTally>();
    for (const char* line : {"ONE", "TWO", "THREE", "FOUR"})
        port->SendString(QString::fromLatin1(line), false, tally);
    // Each line arrives once and in order despite the reported errors.
    EXPECT_EQ(pty.ReadUntil("FOUR\r"), QByteArray("ONE\rTWO\rTHREE\rFOUR\r"));
    ASSERT_TRUE(WaitUntil([&] { return tally->Queued == 0; }));
    EXPECT_EQ(tally->Written, 4);
    // One error event per failing write; OverrunTwice logs two.
    EXPECT_EQ(log.filter(QStringLiteral("error:%1").arg(c.code)).size(), c.failingWrites);
    EXPECT_TRUE(port->Connected());
    port->SendString(QStringLiteral("AT"));
    EXPECT_EQ(pty.ReadUntil("AT\r"), QByteArray("AT\r"));
}

// FramingNeverGivesUp fails all four lines, yet errors reported after a whole line leave the link
// up.
INSTANTIATE_TEST_SUITE_P(Codes, XwComPortLineErrorTest,
                         ::testing::Values(TLineErrorCase{"FramingNeverGivesUp", ErrFrame, 4},
                                           TLineErrorCase{"OverrunTwice", ErrOverrun, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XwWriteErrorText, NamesTheLayerCodes)
{
    // Known codes get their layer name after "Synaser Eror: ", an unknown code such as 10004 gets
    // an empty name, and 9991 with a text gives "err - " and that text.
    EXPECT_EQ(XwWriteErrorText(9992, {}), QStringLiteral("9992 - Synaser Eror: ErrAlreadyInUse"));
    EXPECT_EQ(XwWriteErrorText(10003, {}), QStringLiteral("10003 - Synaser Eror: ErrTxFull"));
    EXPECT_EQ(XwWriteErrorText(10004, {}), QStringLiteral("10004 - Synaser Eror: "));
    EXPECT_EQ(XwWriteErrorText(9991, QStringLiteral("held")), QStringLiteral("err - held"));
}

// Each written line leaves the queue and reports how many are still waiting.
TEST_F(XwComPortTest, TxProgressCountsTheLinesLeft)
{
    std::atomic<bool> writing{false};
    std::atomic<bool> release{false};
    // Holds each write until release; once release is set, later writes pass straight through.
    TBlockSerial::TestHook().OnWrite = [&](const QString&, const QByteArray&) {
        writing = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    };
    // Setting release first frees any held write, so StopLink can end the worker.
    const auto stop = qScopeGuard([&] {
        release = true;
        StopLink();
    });
    QList<int> progress;
    port->OnTxProgress = [&](TObject*, int Position) { progress << Position; };
    port->SetLineEnd("#CR");
    ASSERT_TRUE(Open());
    for (const char* line : {"ONE", "TWO", "THREE"})
        port->SendString(QString::fromLatin1(line));
    ASSERT_TRUE(WaitUntil([&] { return writing.load(); }));
    // The line being written still counts in the queue, so all three are there.
    EXPECT_EQ(port->GetQueue(), 3);
    release = true;
    EXPECT_EQ(pty.ReadUntil("THREE\r"), QByteArray("ONE\rTWO\rTHREE\r"));
    ASSERT_TRUE(WaitUntil([&] { return progress.size() >= 3; }));
    // Each finished write reports the lines left: 2, 1, then 0.
    EXPECT_EQ(progress, (QList<int>{2, 1, 0}));
}

// A purge while a line is being written: a line queued after the purge must not be
// taken for the written one and dropped.
TEST_F(XwComPortTest, LineQueuedDuringAWriteSurvivesThePurge)
{
    std::atomic<bool> writing{false};
    std::atomic<bool> release{false};
    // Only writes of FIRST are held, so the purge lands while that write is in progress.
    TBlockSerial::TestHook().OnWrite = [&](const QString&, const QByteArray& data) {
        if (data.startsWith("FIRST")) {
            writing = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    };
    const auto stop = qScopeGuard([&] {
        release = true;
        StopLink();
    });
    port->SetLineEnd("#CR");
    ASSERT_TRUE(Open());
    port->SendString(QStringLiteral("FIRST"));
    ASSERT_TRUE(WaitUntil([&] { return writing.load(); }));

    // Purge during the held write, then queue SECOND before that write returns.
    port->PurgeTx();
    port->SendString(QStringLiteral("SECOND"));
    release = true;
    // Checked with endsWith because bytes of FIRST may precede SECOND on the wire.
    EXPECT_TRUE(pty.ReadUntil("SECOND\r").endsWith("SECOND\r"));
    // The queue drains only if SECOND was written rather than dropped along with FIRST.
    EXPECT_TRUE(WaitUntil([this] { return port->GetQueue() == 0; }));
}

TEST_F(XwComPortTest, PurgeTxDropsTheQueueAndReopensThePort)
{
    // Every write up to the 10000th fails, so the line never leaves the queue.
    QSet<int> always;
    for (int i = 1; i <= 10000; ++i)
        always.insert(i);
    TWriteFailures failures(always, ErrFrame); // keeps the line queued
    ASSERT_TRUE(Open());
    port->SendString(QStringLiteral("AT"));
    ASSERT_TRUE(WaitUntil([&] { return failures.Writes() >= 1; }));
    // Clears the log so the purge's own events can be counted.
    log.clear();

    port->PurgeTx();
    // PurgeTx has emptied the queue before it returns.
    EXPECT_EQ(port->GetQueue(), 0);
    ASSERT_TRUE(WaitUntil([this] { return log.contains(QStringLiteral("connected")); }));
    // The reopen reports error 9992 once, before the port connects again.
    EXPECT_EQ(log.filter(QStringLiteral("error:9992")).size(), 1);
    EXPECT_LT(log.indexOf(QStringLiteral("error:9992")), log.indexOf(QStringLiteral("connected")));
    EXPECT_TRUE(port->Connected());
}

} // namespace
