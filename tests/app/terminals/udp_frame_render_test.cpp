// How received datagrams end up in the UDP terminal view: the sender prefix, the answer
// prefix, labels and markers at the size in effect, and the letters the view keeps.
#include "udp_frame_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBlock>

namespace {

using namespace TermColor;

const QColor SenderBracket(0, 255, 0);
const QColor SenderAddress(0, 128, 255);

struct UdpRenderCase {
    const char* Name;
    QString Received;
    bool ShowCrLf;
    bool NonAscii;
    int SizeIndex; // of the size box: 0 is 10, 2 is 14
    QString Text;  // the view's text afterwards
    std::vector<TViewRun> Expected;
};

void PrintTo(const UdpRenderCase& c, std::ostream* os)
{
    *os << c.Name;
}

const UdpRenderCase kCases[] = {
    {"SenderInBracketsBeforeText", "@IP@192.168.1.5:5000|end|hello", false, false, 0, "[192.168.1.5:5000]hello",
     {{"[", SenderBracket, 10, false}, {"192.168.1.5:5000", SenderAddress, 10, false}, {"]", SenderBracket, 10, false},
      {"hello", Text, 10, false}}},
    {"SpacesAfterSenderAreCutAway", "@IP@10.0.0.2:7000|end|   ", false, false, 0, "[10.0.0.2:7000]",
     {{"[", SenderBracket, 10, false}, {"10.0.0.2:7000", SenderAddress, 10, false}, {"]", SenderBracket, 10, false}}},
    {"SenderNeedsBothMarkers", "@IP@x", false, false, 0, "@IP@x", {{"@IP@x", Text, 10, false}}},
    {"SenderThenAnswerPrefix", "@IP@1.2.3.4:9|end|+CWMODE:1", false, false, 0, "[1.2.3.4:9]+CWMODE:1",
     {{"[", SenderBracket, 10, false}, {"1.2.3.4:9", SenderAddress, 10, false}, {"]", SenderBracket, 10, false},
      {"+CWMODE:", Prefix, 10, true}, {"1", Text, 10, false}}},
    {"AnswerPrefixLosesSpacesAroundColon", "+IPD : 5 ", false, false, 0, "+IPD:5",
     {{"+IPD:", Prefix, 10, true}, {"5", Text, 10, false}}},
    {"DoublePlusHasNoPrefix", "++OK:", false, false, 0, "++OK:", {{"++OK:", Text, 10, false}}},
    {"ColourCodeIsPlainText", "(27)[0;31mX", false, false, 0, "(27)[0;31mX", {{"(27)[0;31mX", Text, 10, false}}},
    {"ClearCodeIsPlainText", "(27)[2Jx", false, false, 0, "(27)[2Jx", {{"(27)[2Jx", Text, 10, false}}},
    {"LastLineCodeIsPlainText", "[9;LL]50%", false, false, 0, "[9;LL]50%", {{"[9;LL]50%", Text, 10, false}}},
    {"LineEndLabelsSmall", "OK\r\n", true, false, 0, "OKCRLF\n",
     {{"OK", Text, 10, false}, {"CR", Red, 8, false}, {"LF", Fuchsia, 8, false}}},
    {"LineEndLabelsAtFourteen", "OK\r\n", true, false, 2, "OKCRLF\n",
     {{"OK", Text, 14, false}, {"CR", Red, 10, false}, {"LF", Fuchsia, 10, false}}},
    {"LineBreaksWithoutLabels", "a\r\nb", false, false, 0, "a\nb", {{"ab", Text, 10, false}}},
    {"TabLabelOnlyWhenTicked", "a\tb", true, false, 0, "a<TAB>b", {{"a<TAB>b", Text, 10, false}}},
    {"OtherControlCharactersDropped", QStringLiteral("a\x01\x1b") + QStringLiteral("b"), false, false, 0, "ab",
     {{"ab", Text, 10, false}}},
    {"ByteMarkerDot", "x[0x65]", false, false, 0, "x.", {{"x", Text, 10, false}, {".", Green, 14, false}}},
    // The dot grows from the size in effect, not from the normal size kept for resizing.
    {"ByteMarkerDotAtFourteen", "x[0x65]", false, false, 2, "x.", {{"x", Text, 14, false}, {".", Green, 18, false}}},
    {"ByteMarkerHex", "x[0x65]", false, true, 0, "x(41)",
     {{"x", Text, 10, false}, {"(", ByteParens, 10, false}, {"41", Green, 8, false}, {")", ByteParens, 10, false}}},
    {"CharMarkerAsLetter", "[@65]", false, false, 0, "A", {{"A", Text, 10, false}}},
    {"WideCharMarkerHex", "[@300]", false, true, 0, "(012C)",
     {{"(", CharParens, 10, false}, {"012C", Blue, 8, false}, {")", CharParens, 10, false}}},
    // A marker whose number is not a decimal integer is plain text; the markers around it work.
    {"UnreadableMarkerIsPlainText", "ab[0xFF]cd", false, false, 0, "ab[0xFF]cd", {{"ab[0xFF]cd", Text, 10, false}}},
    {"UnreadableMarkerAfterAMarker", "a[0x65]b[@x]c", false, false, 2, "a.b[@x]c",
     {{"a", Text, 14, false}, {".", Green, 18, false}, {"b[@x]c", Text, 14, false}}},
    // Line ends, tabs and the rest of a datagram survive every cut.
    {"LineEndKeptAfterSender", "@IP@1.2.3.4:9|end|OK\r\n", false, false, 0, "[1.2.3.4:9]OK\n",
     {{"[", SenderBracket, 10, false}, {"1.2.3.4:9", SenderAddress, 10, false}, {"]", SenderBracket, 10, false},
      {"OK", Text, 10, false}}},
    {"LineEndKeptAfterAnswerPrefix", "+CWMODE:1\r\n", false, false, 0, "+CWMODE:1\n",
     {{"+CWMODE:", Prefix, 10, true}, {"1", Text, 10, false}}},
    {"LineEndKeptAfterPrefixWithoutValue", "+IPD:\r\n", false, false, 0, "+IPD:\n", {{"+IPD:", Prefix, 10, true}}},
    {"LineEndKeptAfterByteMarker", "x[0x65]\r\n", false, false, 0, "x.\n", {{"x", Text, 10, false}, {".", Green, 14, false}}},
    {"LineEndKeptAfterCharMarker", "[@65]\r\n", false, true, 0, "(41)\n",
     {{"(", CharParens, 10, false}, {"41", Blue, 8, false}, {")", CharParens, 10, false}}},
    {"LineEndBeforeMarkerKept", "a\r\n[0x65]b", false, false, 0, "a\n.b",
     {{"a", Text, 10, false}, {".", Green, 14, false}, {"b", Text, 10, false}}},
    {"TabAfterMarkerKept", "x[0x65] \tq", false, false, 0, "x.\tq",
     {{"x", Text, 10, false}, {".", Green, 14, false}, {"\tq", Text, 10, false}}},
    {"LabelsAfterAnswerPrefix", "+CWMODE:1\r\n", true, false, 0, "+CWMODE:1CRLF\n",
     {{"+CWMODE:", Prefix, 10, true}, {"1", Text, 10, false}, {"CR", Red, 8, false}, {"LF", Fuchsia, 8, false}}},
    {"PolishLettersKept", QStringLiteral("zażółć ĄĘŚŹŻŃ"), false, false, 0, QStringLiteral("zażółć ĄĘŚŹŻŃ"),
     {{QStringLiteral("zażółć ĄĘŚŹŻŃ"), Text, 10, false}}},
    {"OtherLettersAbove128Dropped", QStringLiteral("café €5"), false, false, 0, "caf 5", {{"caf 5", Text, 10, false}}},
};

class UdpRender : public UdpFrameTest, public ::testing::WithParamInterface<UdpRenderCase> {};

TEST_P(UdpRender, ShowsTextColourSizeAndWeight)
{
    const UdpRenderCase& c = GetParam();
    Frame->cbxShowCRLF->setChecked(c.ShowCrLf);
    Frame->cbxShowNonASCII->setChecked(c.NonAscii);
    Frame->cbFontSize->setCurrentIndex(c.SizeIndex);
    Frame->ApplyTheme(false);
    Receive(c.Received);
    EXPECT_EQ(View(), c.Text);
    EXPECT_EQ(Runs(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Markers, UdpRender, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Datagrams one after another, as the main window hands them over with and without "IP Info":
// each line end a datagram brings ends its line, whatever marker or prefix comes before it.
struct UdpLinesCase {
    const char* Name;
    QStringList Datagrams;
    QString Lines; // the view's lines afterwards, with "$" for the sender in brackets
};

void PrintTo(const UdpLinesCase& c, std::ostream* os)
{
    *os << c.Name;
}

const UdpLinesCase kLinesCases[] = {
    {"PlainCrLf", {"OK\r\n", "OK\r\n"}, "$OK\n$OK\n"},
    {"ReceiveLineEndCr", {"OK\r", "OK\r"}, "$OK\n$OK\n"},
    {"AnswerPrefixThenOk", {"+CWMODE:1\r\n", "OK\r\n"}, "$+CWMODE:1\n$OK\n"},
    {"ByteAndCharMarkers", {"x[0x41]\r\n", "[@65]\r\n", "end"}, "$x.\n$A\n$end"},
    {"EchoAnswerAndOkInOneDatagram", {"AT+CWMODE?\r\r\n+CWMODE:1\r\n\r\nOK\r\n"},
     "$AT+CWMODE?\n\n+CWMODE:1\n\nOK\n"},
    {"WithoutLineEndsOnOneLine", {"one", "two"}, "$one$two"},
};

class UdpLines : public UdpFrameTest, public ::testing::WithParamInterface<std::tuple<UdpLinesCase, bool>> {};

TEST_P(UdpLines, EachLineEndEndsItsLine)
{
    const auto& [c, ipInfo] = GetParam();
    const QString sender = QStringLiteral("[127.0.0.1:5000]");
    for (const QString& datagram : c.Datagrams)
        Receive(ipInfo ? QStringLiteral("@IP@127.0.0.1:5000|end|") + datagram : datagram);
    QString expected = c.Lines;
    expected.replace(QLatin1Char('$'), ipInfo ? sender : QString());
    EXPECT_EQ(View(), expected);
}

INSTANTIATE_TEST_SUITE_P(Datagrams, UdpLines, ::testing::Combine(::testing::ValuesIn(kLinesCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) +
                                    (std::get<1>(info.param) ? "_IpInfo" : "_NoIpInfo");
                         });

// The enlarged dot of a byte marker ends where it is drawn: the line end after it and the
// text of the next datagram take the size in effect before it.
TEST_F(UdpFrameTest, TextAfterAByteMarkerDotReturnsToTheViewSize)
{
    Receive(QStringLiteral("x[0x65]\r\n"));
    Receive(QStringLiteral("end"));
    EXPECT_EQ(View(), QStringLiteral("x.\nend"));
    EXPECT_EQ(Runs().back(), (TViewRun{QStringLiteral("end"), Text, 10, false}));

    Receive(QStringLiteral("y[0x65]"));
    Receive(QStringLiteral("more"));
    EXPECT_EQ(Runs().back(), (TViewRun{QStringLiteral("more"), Text, 10, false}));
}

TEST_F(UdpFrameTest, DarkThemeColoursPlainText)
{
    Frame->rbDark->setChecked(true);
    Receive(QStringLiteral("x"));
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].Color, DarkText);
}

TEST_F(UdpFrameTest, SendToTerminalWritesItsOwnLine)
{
    Receive(QStringLiteral("a"));
    Frame->SendToTerminal(QStringLiteral("note"), Red, fsBold, 12);
    EXPECT_EQ(View(), QStringLiteral("a\nnote\n"));
    EXPECT_EQ(Runs().back(), (TViewRun{QStringLiteral("note"), Red, 12, true}));
}

// A size change rewrites the normal and the small size of what is shown; the drop-down
// first takes the size the box shows as the one to rewrite.
TEST_F(UdpFrameTest, SizeChangeRewritesNormalAndSmallText)
{
    Frame->cbxShowNonASCII->setChecked(true);
    Receive(QStringLiteral("x[0x65]"));
    Frame->cbFontSize->setCurrentIndex(2);
    Frame->cbFontSizeChange();
    EXPECT_EQ(Frame->TermFontSize1, 14);
    EXPECT_EQ(Frame->TermFontSize2, 10);
    EXPECT_EQ(Runs(), (std::vector<TViewRun>{{"x", Text, 14, false}, {"(", ByteParens, 14, false},
                                            {"41", Green, 10, false}, {")", ByteParens, 14, false}}));

    Frame->cbFontSize->setCurrentIndex(0);
    Frame->cbFontSizeChange();
    EXPECT_EQ(Frame->TermFontSize1, 10);
    EXPECT_EQ(Frame->TermFontSize2, 8);
    EXPECT_EQ(Runs(), (std::vector<TViewRun>{{"x", Text, 10, false}, {"(", ByteParens, 10, false},
                                            {"41", Green, 8, false}, {")", ByteParens, 10, false}}));

    Frame->cbFontSize->setCurrentIndex(1);
    Frame->cbFontSizeDropDown();
    EXPECT_EQ(Frame->TermFontSize1, 12);
    EXPECT_EQ(Frame->TermFontSize2, 8);
}

// A size change after a byte and a character marker; the dot keeps its own size.
TEST_F(UdpFrameTest, SizeChangeAfterByteAndCharMarkers)
{
    Receive(QStringLiteral("x[0x41]"));
    Receive(QStringLiteral("abc[@65]def"));
    Frame->cbFontSize->setCurrentIndex(2);
    Frame->cbFontSizeChange();
    EXPECT_EQ(View(), QStringLiteral("x.abcAdef"));
    EXPECT_EQ(Runs(), (std::vector<TViewRun>{{"x", Text, 14, false}, {".", Green, 14, false}, {"abcAdef", Text, 14, false}}));
}

// A long line of datagrams without line ends goes on in further blocks, so each datagram
// lays out a bounded piece of text; the log still holds it as one line.
TEST_F(UdpFrameTest, LongLineWithoutLineEndsStaysCheapAndWhole)
{
    QString all;
    for (int i = 0; i < 4000; ++i) {
        const QString datagram = QStringLiteral("datagram %1 ok ").arg(i, 4, 10, QLatin1Char('0'));
        ASSERT_EQ(datagram.size(), 17);
        Receive(datagram);
        all += datagram;
    }
    int longest = 0;
    for (QTextBlock block = Frame->Memo1->document()->begin(); block.isValid(); block = block.next())
        longest = qMax(longest, block.length());
    EXPECT_LE(longest, TerminalLongLine + 17 + 1);
    EXPECT_EQ(View(), all);

    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("udp.txt"));
    DialogHooks().FileDialog = [&](const QString&, const QString&, const QString&, bool) { return log; };
    Frame->SaveLOGtofile1->trigger();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), all.toLatin1());
}

} // namespace
