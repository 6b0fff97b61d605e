// How received and echoed text ends up in the serial terminal view: each marker's text,
// colour, size and weight read back from the document.
#include "frame_terminal_fixture.h"

#include "Codepage.h"
#include "Dialogs.h"
#include "TestWait.h"
#include "unreadable_marker_cases.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

using namespace TermColor;

// One parameterised render case: the received string, the two checkbox states, the view's joined
// text afterwards and its expected formatted runs.
struct RenderCase {
    const char* Name;
    QString Received;
    bool ShowCrLf;
    bool NonAscii;
    QString Text; // the view's text afterwards
    std::vector<TViewRun> Expected;
};

// Printing only the name keeps gtest's failure output readable, since the received strings hold
// control-like markup.
void PrintTo(const RenderCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The table shows the view's size as 10, the byte-marker dot at 14 and the hex digits of markers
// at 8. Marker numbers are read in decimal and shown in hex when NonAscii is set. For example,
// [0x65] shows "41" (65 = 0x41), [@321] shows "0141" (321 = 0x141), [@65] shows two digits "41",
// and [0x-1] shows "FFFFFFFF" as the 32-bit form of -1.
const RenderCase kRenderCases[] = {
    {"ColourCodeUpToReset", "(27)[0;31mHello(27)[0m\r\n", false, false, "Hello\n", {{"Hello", Red, 10, false}}},
    {"TextAfterResetInThemeText", "(27)[0;31mHello(27)[0m tail", false, false, "Hello tail",
     {{"Hello", Red, 10, false}, {" tail", Text, 10, false}}},
    {"TextAfterResetKeepsItsLineEnd", "(27)[0;31mERR(27)[0m code 5\r\n", false, false, "ERR code 5\n",
     {{"ERR", Red, 10, false}, {" code 5", Text, 10, false}}},
    {"TextBetweenColouredWords", "(27)[0;31mA(27)[0m and (27)[0;32mB(27)[0m\r\n", false, false, "A and B\n",
     {{"A", Red, 10, false}, {" and ", Text, 10, false}, {"B", Lime, 10, false}}},
    {"BlockCutAtEachColourCode", "(27)[0;31mA(27)[0;32mB", false, false, "AB", {{"A", Red, 10, false}, {"B", Lime, 10, false}}},
    {"UnlistedCodeIsWhite", "(27)[0;45mX", false, false, "X", {{"X", White, 10, false}}},
    {"CodeFollowedByEscKeepsRest", "(27)[0;33m(27)[0m", false, false, "(27)[0m", {{"(27)[0m", Yellow, 10, false}}},
    {"CodeNotAtStartIsPlain", "OK (27)[0;31mX", false, false, "OK (27)[0;31mX", {{"OK (27)[0;31mX", Text, 10, false}}},
    // Only spaces go before the reset: a line break or tab the device put there stays.
    {"LineBreakBeforeResetKept", "(27)[0;32m  ok\r\n (27)[0m", false, false, "ok\n\n", {{"ok", Lime, 10, false}}},
    {"LineBreakLabelsBeforeResetKept", "(27)[0;32mok\r\n(27)[0m", true, false, "ok\n\n", {{"ok", Lime, 10, false}}},
    {"TabBeforeResetKept", "(27)[0;32m\tok (27)[0m", false, false, "\tok\n", {{"\tok", Lime, 10, false}}},
    {"ColourCodeTurnsLineEndMarkersIntoBreaks", "(27)[0;36ma\r\nb", true, false, "a\nb", {{"ab", Aqua, 10, false}}},
    {"AnswerPrefix", "+CWMODE:1", false, false, "+CWMODE:1", {{"+CWMODE:", Prefix, 10, true}, {"1", Text, 10, false}}},
    {"DoublePlusHasNoPrefix", "++OK:", false, false, "++OK:", {{"++OK:", Text, 10, false}}},
    {"ShortTextHasNoPrefix", "+a:", false, false, "+a:", {{"+a:", Text, 10, false}}},
    {"LineEndLabels", "OK\r\n", true, false, "OKCRLF\n",
     {{"OK", Text, 10, false}, {"CR", Red, 10, false}, {"LF", Fuchsia, 10, false}}},
    {"TabLabel", "a\tb", true, false, "a<TAB>b", {{"a<TAB>b", Text, 10, false}}},
    {"LineEndsStayWithoutLabels", "OK\r\n", false, false, "OK\n", {{"OK", Text, 10, false}}},
    {"ByteMarkerAsDot", "x[0x65]", false, false, "x.", {{"x", Text, 10, false}, {".", Green, 14, false}}},
    {"ByteMarkerAsHex", "x[0x65]", false, true, "x(41)",
     {{"x", Text, 10, false}, {"(", ByteParens, 10, false}, {"41", Green, 8, false}, {")", ByteParens, 10, false}}},
    {"CharMarkerAsCharacter", "[@321]", false, false, QString(QChar(0x141)), {{QString(QChar(0x141)), Text, 10, false}}},
    {"CharMarkerAsHex", "[@321]", false, true, "(0141)",
     {{"(", CharParens, 10, false}, {"0141", Blue, 8, false}, {")", CharParens, 10, false}}},
    {"SmallCharMarkerHasTwoDigits", "[@65]", false, true, "(41)",
     {{"(", CharParens, 10, false}, {"41", Blue, 8, false}, {")", CharParens, 10, false}}},
    {"MarkerWithoutNumberIsPlainText", "abc [0xZZ] def", false, false, "abc [0xZZ] def",
     {{"abc [0xZZ] def", Text, 10, false}}},
    {"TextAfterMarkerGoesOn", "a[0x65]b", false, false, "a.b",
     {{"a", Text, 10, false}, {".", Green, 14, false}, {"b", Text, 10, false}}},
    {"ClearAtStartShowsNothing", "(27)[2Jgone", false, false, "", {}},
    {"ClearAfterMarker", "a<CR>(27)[2Jgone", false, false, "", {}},
    {"ClearInsideTextIsPlain", "a (27)[2J", false, false, "a (27)[2J", {{"a (27)[2J", Text, 10, false}}},
    {"LastLineOnEmptyViewWritesRest", "[9;LL]50%", false, false, "50%", {{"50%", Aqua, 10, false}}},
    // Broken and nested markers.
    {"NestedByteMarker", "[0x[0x41]]", false, false, "[0x.]",
     {{"[0x", Text, 10, false}, {".", Green, 14, false}, {"]", Text, 10, false}}},
    {"UnterminatedByteMarkerTakesRest", "a[0x41", false, false, "a.", {{"a", Text, 10, false}, {".", Green, 14, false}}},
    {"EmptyCharMarker", "x[@]y", false, false, "x[@]y", {{"x[@]y", Text, 10, false}}},
    {"TruncatedColourCode", "(27)[0;3", false, false, "", {}},
    {"CharMarkerOfLoneSurrogate", "[@55296]", false, false, QString(QChar(0xD800)), {{QString(QChar(0xD800)), Text, 10, false}}},
    {"NegativeByteMarker", "[0x-1]", false, true, "(FFFFFFFF)",
     {{"(", ByteParens, 10, false}, {"FFFFFFFF", Green, 8, false}, {")", ByteParens, 10, false}}},
    {"PartialLabelIsPlain", "a<CR", false, false, "a<CR", {{"a<CR", Text, 10, false}}},
    // Line ends and tabs next to a marker survive its cut.
    {"LineEndKeptAfterByteMarker", "x[0x65]\r\nnext", false, false, "x.\nnext",
     {{"x", Text, 10, false}, {".", Green, 14, false}, {"next", Text, 10, false}}},
    {"LineEndKeptAfterCharMarker", "[@65]\r\n", false, false, "A\n", {{"A", Text, 10, false}}},
    {"LineEndKeptBeforeMarker", "a\r\n[0x65]", false, false, "a\n.", {{"a", Text, 10, false}, {".", Green, 14, false}}},
    {"TabKeptNextToMarker", "a\t[0x65]\tb", false, false, "a\t.\tb",
     {{"a\t", Text, 10, false}, {".", Green, 14, false}, {"\tb", Text, 10, false}}},
    {"LabelsAfterMarker", "[0x65]\r\n", true, false, ".CRLF\n",
     {{".", Green, 14, false}, {"CR", Red, 10, false}, {"LF", Fuchsia, 10, false}}},
};

// Adds the RenderCase parameter to the frame fixture, so each table row runs on a fresh frame.
class RenderMarkers : public FrameTerminalTest, public ::testing::WithParamInterface<RenderCase> {};

// The checkboxes are set before receiving, since the rendering reads them when the text arrives.
TEST_P(RenderMarkers, ShowsTextColourSizeAndWeight)
{
    const RenderCase& c = GetParam();
    Frame->cbxShowCRLF->setChecked(c.ShowCrLf);
    Frame->cbxShowNonASCII->setChecked(c.NonAscii);
    Receive(c.Received);
    EXPECT_EQ(ViewText(), c.Text);
    EXPECT_EQ(Runs(), c.Expected);
}

// Each case is named after its Name, so the names must stay unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Markers, RenderMarkers, ::testing::ValuesIn(kRenderCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A marker whose number cannot be read is plain text; the line end after it still ends the
// line, as labels too.
class UnreadableMarkers : public FrameTerminalTest,
                          public ::testing::WithParamInterface<std::tuple<TUnreadableMarkerCase, bool>> {};

// Every unreadable case is sent with its line end and then followed by "next". This proves the
// line really ended, with the break written as "CRLF\n" when labels are shown.
TEST_P(UnreadableMarkers, ShowAsTheyCameUpToTheLineEnd)
{
    const auto& [c, showCrLf] = GetParam();
    Frame->cbxShowCRLF->setChecked(showCrLf);
    Receive(QString::fromLatin1(c.Received) + "\r\n");
    Receive("next\r\n");
    const QString lineEnd = showCrLf ? "CRLF\n" : "\n";
    EXPECT_EQ(ViewText(), QString::fromLatin1(c.Shown) + lineEnd + "next" + lineEnd);
}

// Combine runs each unreadable case twice, with and without line-end labels, suffixing its name
// with _Labels or _LineBreaks.
INSTANTIATE_TEST_SUITE_P(Markers, UnreadableMarkers,
                         ::testing::Combine(::testing::ValuesIn(kUnreadableMarkers), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) +
                                    (std::get<1>(info.param) ? "_Labels" : "_LineBreaks");
                         });

// The log holds all a device printed around an unreadable marker and after a colour reset.
TEST_F(FrameTerminalTest, LogHoldsUnreadableMarkersAndTextAfterAReset)
{
    // The expected log is built as each case is sent: the shown text plus CRLF, then the reset
    // line with its colour codes removed and the text after the reset kept.
    QByteArray expected;
    for (const TUnreadableMarkerCase& c : kUnreadableMarkers) {
        Receive(QString::fromLatin1(c.Received) + "\r\n");
        expected += QByteArray(c.Shown) + "\r\n";
    }
    Receive("(27)[0;31mERR(27)[0m code 5\r\n");
    expected += "ERR code 5\r\n";

    QTemporaryDir dir;
    // This fixture has no TearDown that resets the hooks, so the scope guard resets them, even
    // when an ASSERT below returns early.
    const auto restoreHooks = qScopeGuard([] { DialogHooks() = {}; });
    DialogHooks().FileDialog = [&](const QString&, const QString&, const QString&, bool) {
        return dir.filePath(QStringLiteral("session.txt"));
    };
    Frame->SaveLOGtofile1->trigger();
    const QStringList written = QDir(dir.path()).entryList({QStringLiteral("*_session.txt")}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    QFile log(dir.filePath(written[0]));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), expected);
}

// Text passed with the sent flag is drawn in the theme's sent colour. Its CRLF becomes a line
// break, just as it does for received text.
TEST_F(FrameTerminalTest, EchoOfSentTextInThemeSentColour)
{
    Frame->TerminalTxRxString("AT+GMR\r\n", true);
    Receive("OK\r\n");
    EXPECT_EQ(ViewText(), "AT+GMR\nOK\n");
    EXPECT_EQ(Runs(), (std::vector<TViewRun>{{"AT+GMR", Sent, 10, false}, {"OK", Text, 10, false}}));
}

// Switching to dark makes the backgrounds black and draws only new text in the dark colours.
// "before" keeps the light theme's Text colour. [0x7] shows as "07", padded to two digits, in Lime
// inside Green parentheses.
TEST_F(FrameTerminalTest, DarkThemeColoursNewTextAndKeepsOldText)
{
    Receive("before\r\n");
    Frame->rbDark->click();
    EXPECT_EQ(Frame->Memo1->palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(Frame->pnlTerm->palette().color(QPalette::Window), QColor(0, 0, 0));
    Frame->TerminalTxRxString("AT\r\n", true);
    Frame->cbxShowNonASCII->setChecked(true);
    Receive("+CWMODE:1[0x7]");
    EXPECT_EQ(Runs(), (std::vector<TViewRun>{{"before", Text, 10, false},
                                             {"AT", DarkSent, 10, false},
                                             {"+CWMODE:", QColor(121, 162, 255), 10, true},
                                             {"1", DarkText, 10, false},
                                             {"(", Green, 10, false},
                                             {"07", Lime, 8, false},
                                             {")", Green, 10, false}}));

    // Switching back to light restores the white base and the light theme's text colour in the
    // palette.
    Frame->rbLight->click();
    EXPECT_EQ(Frame->Memo1->palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(Frame->Memo1->palette().color(QPalette::Text), Text);
}

// [9;LL] replaces the last complete line. "second" becomes "third". Then "third" plus its break
// becomes "fourth", and finally the marker with nothing after it removes "fourth", leaving
// "first\n" with its original format.
TEST_F(FrameTerminalTest, LastLineMarkerReplacesTheLineBefore)
{
    Receive("first\r\nsecond\r\n");
    Receive("[9;LL]third\r\n");
    EXPECT_EQ(ViewText(), "first\nthird\n");
    Receive("[9;LL]fourth");
    EXPECT_EQ(ViewText(), "first\nfourth");
    Receive("[9;LL]");
    EXPECT_EQ(ViewText(), "first\n");
    EXPECT_EQ(Runs().back(), (TViewRun{"first", Text, 10, false}));
}

// After the clear code, the next text starts again in the plain theme format, not in any format
// left over from before.
TEST_F(FrameTerminalTest, ClearCodeEmptiesWhatWasShown)
{
    Receive("old line\r\n");
    Receive("(27)[2J");
    EXPECT_EQ(ViewText(), "");
    Receive("new");
    EXPECT_EQ(Runs(), (std::vector<TViewRun>{{"new", Text, 10, false}}));
}

// With timestamps on, each line starts "hh:mm:ss.zzz" followed by "<" for received or ">" for
// sent. Markers appear raw, and the whole view is a single run in the Text colour, even the echo.
TEST_F(FrameTerminalTest, TimestampsShowMarkersAsPlainText)
{
    Timestamps = true;
    Receive("(27)[0;31mHi\r\n");
    Frame->TerminalTxRxString("AT\r\n", true);
    const QStringList lines = ViewText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d\d\d < \(27\)\[0;31mHi$)")).match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d\d\d > AT$)")).match(lines[1]).hasMatch())
        << lines[1].toStdString();
    EXPECT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs().front().Color, Text);
}

// Without colours, markers are shown raw and each block is trimmed and ended with a line break. So
// "  next  " becomes "next\n", and everything is one Text run.
TEST_F(FrameTerminalTest, WithoutColoursEachBlockIsOnePlainLine)
{
    Colors = false;
    Receive("(27)[0;31m+CWMODE:1[0x65]\r\n");
    Receive("  next  ");
    EXPECT_EQ(ViewText(), "(27)[0;31m+CWMODE:1[0x65]\nnext\n");
    EXPECT_EQ(Runs(), (std::vector<TViewRun>{{"(27)[0;31m+CWMODE:1[0x65]next", Text, 10, false}}));
}

// Bytes 0 to 255 are decoded through the system code page. Of those below 32, only TAB (9) stays,
// while LF (10) and CR (13) each add a break, giving "\t\n\n" before the printable bytes.
TEST_F(FrameTerminalTest, ControlBytesDroppedAndHighBytesDecoded)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    Receive(FromSystemCodePage(all));
    QByteArray printable;
    for (int b = 32; b < 256; ++b)
        printable += char(b);
    // TAB stays, LF and the lone CR each break the line, every other byte below 32 goes.
    EXPECT_EQ(ViewText(), QStringLiteral("\t\n\n") + FromSystemCodePage(printable));
}

// Each half holds 1<<18 = 262144 characters, so the first line is 2 * 262144 + 1 = 524289 long
// with the dot. The 5000 markers, including [0x0], each show as one dot on one line.
TEST_F(FrameTerminalTest, VeryLongLinesAreShownWhole)
{
    const QString plain(1 << 18, QLatin1Char('x'));
    Receive(plain + "[0x65]" + plain + "\r\n");
    Receive("\r\n");
    QString markers;
    for (int i = 0; i < 5000; ++i)
        markers += "[0x" + QString::number(i % 256) + "]";
    Receive(markers);
    const QStringList lines = ViewText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 2 * plain.size() + 1);
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QString(5000, QLatin1Char('.')));
}

// A long line went on in further blocks; replacing the last line replaces all of it.
TEST_F(FrameTerminalTest, LastLineMarkerReplacesALongLineWhole)
{
    // 200 pieces of 13 characters make a 2600-character line with no break. The blockCount check
    // proves the line really went on in further blocks before the marker replaces it whole.
    Receive("first\r\n");
    for (int i = 0; i < 200; ++i)
        Receive("progress " + QString::number(i).rightJustified(3, QLatin1Char('0')) + " ");
    ASSERT_GT(Frame->Memo1->document()->blockCount(), 2);
    Receive("[9;LL]done");
    EXPECT_EQ(ViewText(), "first\ndone");
}

// The enlarged dot ends where it is drawn: the next block's prefix takes the size before it.
TEST_F(FrameTerminalTest, TextAfterAByteMarkerDotReturnsToTheViewSize)
{
    // Runs()[2] comes right after the size-14 dot, and its size of 10 shows the enlargement ended
    // with the dot.
    Receive("x[0x65]\r\n");
    Receive("+CWMODE:1");
    EXPECT_EQ(ViewText(), "x.\n+CWMODE:1");
    EXPECT_EQ(Runs()[2], (TViewRun{"+CWMODE:", Prefix, 10, true}));
}

TEST_F(FrameTerminalTest, StatusLinesCarryTheirOwnFormat)
{
    // The status line carries its own colour, size 12 and bold. Italic is not part of TViewRun, so
    // it is read from block 1, since block 0 is the empty line before the status.
    Frame->SendToTerminal(QStringLiteral("---- BREAK ----"), Red, fsItalic | fsBold, 12);
    Frame->SendToTerminal2(QStringLiteral("next"), Lime, 0, 10);
    EXPECT_EQ(ViewText(), "\n---- BREAK ----\n\nnext");
    EXPECT_EQ(Runs(), (std::vector<TViewRun>{{"---- BREAK ----", Red, 12, true}, {"next", Lime, 10, false}}));
    const QTextBlock status = Frame->Memo1->document()->findBlockByNumber(1);
    EXPECT_TRUE(status.begin().fragment().charFormat().fontItalic());
}

// After coloured text, the caret sits at the end in the plain Text colour and not bold, so text
// typed by the user is not drawn in red.
TEST_F(FrameTerminalTest, TypingContinuesInThemeTextAtTheEnd)
{
    Receive("(27)[0;31mred");
    const QTextCursor caret = Frame->Memo1->textCursor();
    EXPECT_TRUE(caret.atEnd());
    EXPECT_EQ(Frame->Memo1->currentCharFormat().foreground().color(), Text);
    EXPECT_NE(Frame->Memo1->currentCharFormat().fontWeight(), QFont::Bold);
}

// The queued call runs only once the event loop turns, which WaitUntil does. Until then only
// "first" is shown, and drawing is switched back on after both blocks.
TEST_F(FrameTerminalTest, BlockArrivingWhileOneIsShownFollowsItAndRedrawResumes)
{
    // A block queued meanwhile waits until the first one is shown: the view never handles
    // a block from inside another.
    QMetaObject::invokeMethod(Frame, [this] { Receive("second\r\n"); }, Qt::QueuedConnection);
    Receive("first\r\n");
    EXPECT_EQ(ViewText(), "first\n");
    EXPECT_TRUE(WaitUntil([this] { return ViewText() == "first\nsecond\n"; }));
    EXPECT_TRUE(WaitUntil([this] { return Frame->Memo1->updatesEnabled(); }));
}

TEST_F(FrameTerminalTest, AutoscrollFollowsNewTextAndItsAbsenceKeepsThePlace)
{
    // The window is shown at a fixed size so that 200 lines give the scroll bar a range.
    Window->resize(520, 300);
    Frame->setGeometry(Window->rect());
    Window->show();
    QScrollBar* bar = Frame->Memo1->verticalScrollBar();
    Autoscroll = false;
    for (int i = 0; i < 200; ++i)
        Receive("line " + QString::number(i) + "\r\n");
    ASSERT_GT(bar->maximum(), 0);
    QTextCursor caret = Frame->Memo1->textCursor(); // the user clicked into the first line
    caret.movePosition(QTextCursor::Start);
    Frame->Memo1->setTextCursor(caret);
    // With Autoscroll off and the caret at the start, a new coloured block must not move the bar
    // from 0.
    bar->setValue(0);
    Receive("(27)[0;31mmore\r\n");
    EXPECT_EQ(bar->value(), 0);

    // With Autoscroll on, both received text and a status line scroll the bar to its maximum.
    Autoscroll = true;
    Receive("last\r\n");
    EXPECT_EQ(bar->value(), bar->maximum());
    Frame->SendToTerminal(QStringLiteral("status"), Red, 0, 10);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(FrameTerminalTest, ClearButtonEmptiesTextAndFormat)
{
    Receive("(27)[0;31mred\r\n");
    Frame->btnOpenHex->click();
    EXPECT_EQ(ViewText(), "");
    Receive("plain");
    EXPECT_EQ(Runs(), (std::vector<TViewRun>{{"plain", Text, 10, false}}));
}

} // namespace
