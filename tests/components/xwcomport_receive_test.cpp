#include "xwcomport_support.h"

#include "Codepage.h"
#include "XwTools.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct TFramingCase {
    const char* name;
    const char* lineEnd;
    bool doNotAddEnter;
    bool utf8;
    QByteArray input;
    QStringList blocks;
};

class XwComPortFramingTest : public XwComPortTest, public ::testing::WithParamInterface<TFramingCase> {};

TEST_P(XwComPortFramingTest, FramesTheModuleOutputIntoBlocks)
{
    const TFramingCase& c = GetParam();
    port->SetLineEnd(c.lineEnd);
    port->SetDoNotAddEnterOnRxEvent(c.doNotAddEnter);
    port->SetUTF8(c.utf8);
    ASSERT_TRUE(Open());

    pty.Write(c.input);
    WaitUntil([&] { return blocks.size() >= c.blocks.size(); });
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_TRUE(port->AT_WORK());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, XwComPortFramingTest,
    ::testing::Values(TFramingCase{"CrLf", "#CR#LF", false, false, "OK\r\n", {"OK\r\n"}},
                      TFramingCase{"LfAloneEndsACrLfLine", "#CR#LF", false, false, "OK\nREADY\r", {"OK\r\n", "READY\r\n"}},
                      TFramingCase{"LfCrCountsOnce", "#CR#LF", false, false, "A\n\rB\r\n", {"A\r\n", "B\r\n"}},
                      TFramingCase{"CrWithCrLfModule", "#CR", false, false, "OK\r\nREADY\r\n", {"OK\r", "READY\r"}},
                      TFramingCase{"CrCrBecomesOneCr", "#LF", false, false, "OK\r\r\n", {"OK\r\n"}},
                      TFramingCase{"WithoutTerminator", "#CR#LF", true, false, "OK\r\n\r\nREADY\r\n", {"OK", "READY"}},
                      TFramingCase{"CodePageLine", "#CR#LF", false, false, ToSystemCodePage(QStringLiteral(u"żółw\r\n")),
                                   {QStringLiteral(u"żółw\r\n")}},
                      // Read straight from UTF-8: a character the code page lacks arrives too.
                      TFramingCase{"Utf8Line", "#CR#LF", false, true, QStringLiteral(u"żółw Zürich ↔\r\n").toUtf8(),
                                   {QStringLiteral(u"żółw Zürich ↔\r\n")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XwComPortTest, PromptArrivesWithTheNextLineAndTheMarkerOnce)
{
    port->SetLineEnd("#CR#LF");
    port->SetCheckDoubleCRend(true);
    ASSERT_TRUE(Open());

    pty.Write("> ");
    ASSERT_TRUE(WaitUntil([this] { return !blocks.isEmpty(); }));
    EXPECT_EQ(blocks, QStringList{"#5A5A#"});

    DelayWithMessages(400); // several more passes find the prompt and no line
    pty.Write("SEND OK\r\n");
    ASSERT_TRUE(WaitUntil([this] { return blocks.size() >= 2; }));
    EXPECT_EQ(blocks, (QStringList{"#5A5A#", "> SEND OK\r\n"}));
}

TEST_F(XwComPortTest, ByteChunksDropALoneLineFeed)
{
    port->SetRxBIN(true);
    ASSERT_TRUE(Open());

    pty.Write("\n");
    DelayWithMessages(100); // lets the LF arrive as a chunk of its own
    pty.Write("\nAB\n");
    ASSERT_TRUE(WaitUntil([this] { return Received().contains("AB"); }));
    EXPECT_EQ(blocks, QStringList{"\nAB\n"});
}

TEST_F(XwComPortTest, RawModeDeliversBytesAsTheyCome)
{
    port->SetAutoCR(false);
    ASSERT_TRUE(Open());
    const QByteArray bytes("\x00\x01\r\r\nabc\xFF", 9);
    pty.Write(bytes);
    ASSERT_TRUE(WaitUntil([&] { return Received().size() >= bytes.size(); }));
    EXPECT_EQ(Received(), FromSystemCodePage(bytes));
}

// A device that never ends its line must not make memory grow: what waits is cut at
// the limit and delivered as it stands.
TEST_F(XwComPortTest, LineWithoutEndIsDeliveredAtTheLimit)
{
    port->SetLineEnd("#CR#LF");
    ASSERT_TRUE(Open());
    const QByteArray flood(kXwMaxRxBlock + 10, 'x');
    pty.Write(flood);
    ASSERT_TRUE(WaitUntil([this] { return !blocks.isEmpty(); }));
    EXPECT_EQ(blocks.first(), QString(kXwMaxRxBlock, QLatin1Char('x')));

    pty.Write("\r\n");
    ASSERT_TRUE(WaitUntil([this] { return blocks.size() >= 2; }));
    EXPECT_EQ(blocks.at(1), QString(10, QLatin1Char('x')) + "\r\n");
}

TEST_F(XwComPortTest, BlocksStillArriveWithoutMessageQueueCopies)
{
    port->SetUseMsgQueuesFromThread(false);
    port->SetLineEnd("#CR");
    ASSERT_TRUE(Open());
    pty.Write("OK\r");
    ASSERT_TRUE(WaitUntil([this] { return !blocks.isEmpty(); }));
    EXPECT_EQ(blocks, QStringList{"OK\r"});
}

// The module writes its lines and hangs up once the program has read them all: lines the
// worker read but had not handed over yet still arrive, the unfinished last one as a block.
TEST_F(XwComPortTest, LinesReadBeforeAHangUpAllArrive)
{
    port->SetLineEnd("#CR#LF");
    // The worker is held in a pass once everything is read, as on a busy machine, so the
    // hang-up comes while it still has lines to hand over. The hook is in place before the
    // worker starts calling it.
    std::atomic<bool> armed{false}, held{false}, release{false};
    // The kernel passes the module's bytes on in steps: nothing pending for a while means
    // the worker has read them all.
    const auto allRead = [&] {
        for (int i = 0; i < 20; ++i) {
            if (pty.SlavePending() != 0)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    TBlockSerial::TestHook().OnGet = [&](const QString&, TModemLine line) -> std::optional<bool> {
        if (line == TModemLine::CTS && armed && !release && allRead()) {
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    };
    ASSERT_TRUE(Open());

    QByteArray written;
    for (int i = 0; i < 600; ++i)
        written += QByteArray("module line ") + QByteArray::number(i) + "\r\n";
    written += "no line end";
    pty.Write(written);
    armed = true;
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    pty.CloseMaster();
    release = true;

    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Received(), QString::fromLatin1(written));
    EXPECT_EQ(blocks.last(), QStringLiteral("no line end"));
    EXPECT_TRUE(log.contains(QStringLiteral("disconnected")));
    StopLink();
}

} // namespace
