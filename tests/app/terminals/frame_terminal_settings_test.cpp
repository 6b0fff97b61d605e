// What the serial terminal frame keeps between runs, the changes of font and size of the
// whole view, and the start-up port list that replaces the help text.
#include "drawn_look_fixture.h"
#include "frame_terminal_fixture.h"
#include "TestWait.h"
#include "XwTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <functional>

namespace {

using namespace TermColor;

// Restart() and Choose() drive the frame the way the program does, so each test sees only what the
// frame itself stores in Store and reads back on the next start.
class FrameSettingsTest : public FrameTerminalTest {
protected:
    // The frame closed as the main window closes it and a new one as the next run creates it.
    TframeTerminal* Restart()
    {
        // FrameClose runs while the frame still exists, and the tests rely on it to leave the
        // choices in Store; the frame from CreateFrame then reads them as a new run would.
        Frame->FrameClose();
        delete Frame;
        Frame = CreateFrame();
        return Frame;
    }

    // A user's choice in a drop-down list, which raises the change handler.
    static void Choose(QComboBox* box, int index)
    {
        // setCurrentIndex alone does not raise activated, which Qt emits only for a user's choice,
        // so it is emitted by hand to make the frame's handler run as it would for a click.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

TEST_F(FrameSettingsTest, FirstRunDefaults)
{
    EXPECT_FALSE(Frame->cbxShowCRLF->isChecked());
    EXPECT_FALSE(Frame->cbxShowNonASCII->isChecked());
    EXPECT_EQ(Frame->cbFontSize->currentText(), "10");
    EXPECT_EQ(Frame->cbFontName->currentText(), FontFamilyOrFixed(QStringLiteral("Courier New")));
    EXPECT_TRUE(Frame->rbLight->isChecked());
    EXPECT_EQ(*Frame->RecentCommands, QStringList{"AT"});
    // The normal size 10 pairs with a small size of 8; choosing "14" later gives the pair 14 and
    // 10.
    EXPECT_EQ(Frame->TermFontSize1, 10);
    EXPECT_EQ(Frame->TermFontSize2, 8);
    // After its first start the frame has set this flag to 1; writing 0 back makes the next start
    // behave as a first run again.
    EXPECT_EQ(Store->ReadRegINI(QStringLiteral("cbxChangeFont_tag"), 0), 1);
    // The font box stays disabled until cbxChangeFont is ticked.
    EXPECT_FALSE(Frame->cbFontName->isEnabled());
    EXPECT_EQ(Frame->Memo1->font().pointSize(), 10);
}

TEST_F(FrameSettingsTest, SettingsSurviveCloseAndNextStart)
{
    Frame->cbxShowCRLF->setChecked(true);
    Frame->cbxShowNonASCII->setChecked(true);
    Frame->rbDark->click();
    // Index 2 of the size list is "14", as checked after the restart.
    Choose(Frame->cbFontSize, 2);
    // Ticking Change Font enables cbFontName so a family can be chosen; the tick itself is not
    // kept.
    Frame->cbxChangeFont->click();
    const int lastFont = Frame->cbFontName->count() - 1; // the box lists the fonts this system has
    const QString chosen = Frame->cbFontName->itemText(lastFont);
    // Taking the last entry rather than the first checks that a stored index other than the
    // default 0 comes back, whenever the box has more than one font.
    Choose(Frame->cbFontName, lastFont);
    Frame->cbATcmd->setEditText(QStringLiteral("AT+GMR"));
    // Sending puts AT+GMR ahead of the default "AT" in RecentCommands, and that order survives the
    // restart.
    Frame->btnSend->click();

    Restart();
    EXPECT_TRUE(Frame->cbxShowCRLF->isChecked());
    EXPECT_TRUE(Frame->cbxShowNonASCII->isChecked());
    EXPECT_TRUE(Frame->rbDark->isChecked());
    EXPECT_FALSE(Frame->rbLight->isChecked());
    EXPECT_EQ(Frame->cbFontSize->currentText(), "14");
    EXPECT_EQ(Frame->cbFontName->currentText(), chosen);
    EXPECT_FALSE(Frame->cbxChangeFont->isChecked()); // not kept
    EXPECT_EQ(Frame->TermFontSize1, 14);
    EXPECT_EQ(Frame->TermFontSize2, 10);
    EXPECT_EQ(*Frame->RecentCommands, (QStringList{"AT+GMR", "AT"}));
    // The dark theme gives the view a black base colour.
    EXPECT_EQ(Frame->Memo1->palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(Frame->Memo1->font().family(), chosen);
    EXPECT_EQ(Frame->Memo1->font().pointSize(), 14);
}

TEST_F(FrameSettingsTest, FirstRunForcesFirstFontAndBadIndexFallsBack)
{
    const int lastFont = Frame->cbFontName->count() - 1;
    // With the flag back at 0, this start counts as a first run and forces index 0 even though
    // FontName holds a valid index.
    Store->SaveRegINI(QStringLiteral("cbxChangeFont_tag"), 0);
    Store->SaveRegINI(QStringLiteral("FontName"), lastFont);
    Restart();
    EXPECT_EQ(Frame->cbFontName->currentIndex(), 0);

    // The flag is 1 again after the forced start, so FontName is honoured here; the test expects 7
    // to be rejected and the box to fall back to 0.
    Store->SaveRegINI(QStringLiteral("FontName"), 7);
    Restart();
    EXPECT_EQ(Frame->cbFontName->currentIndex(), 0);
    // A stored index that the box has is restored as it stands.
    Store->SaveRegINI(QStringLiteral("FontName"), lastFont);
    Restart();
    EXPECT_EQ(Frame->cbFontName->currentIndex(), lastFont);
}

TEST_F(FrameSettingsTest, StoredHistoryLosesDoubledLineBreaksOnce)
{
    // Each doubled CR LF is collapsed once before splitting: the text becomes
    // "AT\r\nAT+GMR\r\n\r\nAT+RST", so the run of four between AT+GMR and AT+RST leaves one empty
    // entry, as expected below.
    Store->SaveRegINI(QStringLiteral("recentCMDs"), "AT\r\n\r\nAT+GMR\r\n\r\n\r\n\r\nAT+RST");
    Restart();
    EXPECT_EQ(*Frame->RecentCommands, (QStringList{"AT", "AT+GMR", "", "AT+RST"}));

    // An empty stored history gives an empty list, not a list with one empty entry.
    Store->SaveRegINI(QStringLiteral("recentCMDs"), "");
    Restart();
    EXPECT_TRUE(Frame->RecentCommands->isEmpty());
}

TEST_F(FrameSettingsTest, ChangeFontEnablesTheFontBox)
{
    Frame->cbxChangeFont->click();
    EXPECT_TRUE(Frame->cbFontName->isEnabled());
    // Label5 follows the font box's enabled state both ways.
    EXPECT_TRUE(Frame->Label5->isEnabled());
    Frame->cbxChangeFont->click();
    EXPECT_FALSE(Frame->cbFontName->isEnabled());
    EXPECT_FALSE(Frame->Label5->isEnabled());
}

// The theme colours the panel's text; "Font:" still looks disabled while it is, in both themes.
TEST_F(FrameSettingsTest, FontLabelIsDrawnDisabledUntilChangeFontIsTicked)
{
    // The window must be shown and exposed so DrawnLookOf reads what is actually painted.
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    // The disabled colour comes from the label's own palette, so it follows whatever style the
    // test runs under.
    const QColor disabledText = Frame->Label5->palette().color(QPalette::Disabled, QPalette::WindowText);
    for (QRadioButton* theme : {Frame->rbLight, Frame->rbDark}) {
        theme->click();
        const QColor themeText = theme == Frame->rbDark ? QColor(235, 235, 235) : QColor(78, 78, 78);
        SCOPED_TRACE(theme->text().toStdString());
        // Unless the theme colour clearly differs from the disabled colour, the checks below could
        // pass without telling the two states apart.
        ASSERT_GT(ColourDistance(themeText, disabledText), 2 * SameInk);
        for (const bool ticked : {false, true}) {
            // Clicking only on a mismatch starts each pass from a known tick state.
            if (Frame->cbxChangeFont->isChecked() != ticked)
                Frame->cbxChangeFont->click();
            const QColor expected = ticked ? themeText : disabledText;
            const QColor ink = DrawnLookOf(Frame->Label5).Ink;
            EXPECT_LE(ColourDistance(ink, expected), SameInk)
                << (ticked ? "enabled" : "disabled") << " label drawn in " << ink.name().toStdString() << ", expected "
                << expected.name().toStdString();
        }
        // Each theme pass ends ticked, so this click unticks the box before the next theme.
        Frame->cbxChangeFont->click();
    }
}

TEST_F(FrameSettingsTest, FontNameChangeKeepsColoursAndSizes)
{
    Frame->cbxShowNonASCII->setChecked(true);
    // Text with a colour sequence and a shown non-ASCII byte give runs with several colours and a
    // small size, which a change of family must leave as they are.
    Receive("(27)[0;31mred\r\n");
    Receive("+OK:x[0x65]");
    const std::vector<TViewRun> before = Runs();
    const int lastFont = Frame->cbFontName->count() - 1;
    Choose(Frame->cbFontName, lastFont);
    EXPECT_EQ(Frame->Memo1->font().family(), Frame->cbFontName->itemText(lastFont));
    // Runs compare text, colour, size and a flag, so this proves that only the family changed.
    EXPECT_EQ(Runs(), before);
    // FontName is stored as the box's index, not as the family name.
    EXPECT_EQ(Store->ReadRegINI(QStringLiteral("FontName"), 0), lastFont);
}

TEST_F(FrameSettingsTest, SizeChangeRewritesNormalAndSmallTextOnce)
{
    Frame->cbxShowNonASCII->setChecked(true);
    Choose(Frame->cbFontSize, 2); // 14 and 10
    // With non-ASCII shown, the byte appears as digits at the small size 10 between parentheses at
    // 14; after unticking, the next byte shows as a green "." instead.
    Receive("a[0x65]");
    Frame->cbxShowNonASCII->setChecked(false);
    Receive("[0x66]\r\n");
    EXPECT_EQ(Runs(), (std::vector<TViewRun>{{"a", Text, 14, false},
                                             {"(", ByteParens, 14, false},
                                             {"41", Green, 10, false},
                                             {")", ByteParens, 14, false},
                                             {".", Green, 18, false}}));

    Choose(Frame->cbFontSize, 0); // back to 10 and 8
    EXPECT_EQ(Frame->TermFontSize1, 10);
    EXPECT_EQ(Frame->TermFontSize2, 8);
    // Normal runs go from 14 to 10 and small runs from 10 to 8 without normal text ending at 8, so
    // each run is mapped once and not twice; the "." run keeps its 18 through the change.
    EXPECT_EQ(Runs(), (std::vector<TViewRun>{{"a", Text, 10, false},
                                             {"(", ByteParens, 10, false},
                                             {"41", Green, 8, false},
                                             {")", ByteParens, 10, false},
                                             {".", Green, 18, false}}));
    Receive("b");
    // Text received after the change takes the new normal size.
    EXPECT_EQ(Runs().back(), (TViewRun{"b", Text, 10, false}));
}

// Blocks without line ends leave a byte and a character marker between text of the same
// look; a size change must not lose its way among them.
TEST_F(FrameSettingsTest, SizeChangeAfterByteAndCharMarkersWithoutLineEnds)
{
    Receive("x[0x41]");
    Receive("abc[@65]def");
    Choose(Frame->cbFontSize, 2);
    EXPECT_EQ(ViewText(), "x.abcAdef");
    // The byte marker shows as "." and the character marker as its character; the two text runs
    // around them, which share a look, both take the new size.
    EXPECT_EQ(Runs(), (std::vector<TViewRun>{{"x", Text, 14, false}, {".", Green, 14, false}, {"abcAdef", Text, 14, false}}));
}

// A user watching a session with labels shown makes the text larger: the view stays at its
// end, and the next lines come at the new size, their own text as well as the labels.
TEST_F(FrameSettingsTest, SizeChangeKeepsFollowingTheEndAndLaterLinesTakeTheNewSize)
{
    // A small window makes 100 lines overflow, so the scroll bar has a range to follow.
    Window->resize(520, 300);
    Frame->setGeometry(Window->rect());
    Window->show();
    // Line ends shown as labels give CR and LF runs whose size can be checked.
    Frame->cbxShowCRLF->setChecked(true);
    QScrollBar* bar = Frame->Memo1->verticalScrollBar();
    for (int i = 0; i < 100; ++i)
        Receive("line " + QByteArray::number(i) + "\r\n");
    ASSERT_GT(bar->maximum(), 0);

    Choose(Frame->cbFontSize, 3); // 16
    ProcessMessagesFor(50); // the view lays its text out again at the new size
    // After the layout at the new size the view is still at its end.
    EXPECT_EQ(bar->value(), bar->maximum());
    // The LF label of the last line is already rewritten to 16.
    EXPECT_EQ(Runs().back(), (TViewRun{"LF", Fuchsia, 16, false}));

    Receive("OK\r\n");
    ProcessMessagesFor(50);
    EXPECT_EQ(bar->value(), bar->maximum());
    const std::vector<TViewRun> runs = Runs();
    ASSERT_GE(runs.size(), 3u);
    // The new line's own text and both of its labels come at 16.
    EXPECT_EQ(std::vector<TViewRun>(runs.end() - 3, runs.end()),
              (std::vector<TViewRun>{{"OK", Text, 16, false}, {"CR", Red, 16, false}, {"LF", Fuchsia, 16, false}}));
}

TEST_F(FrameSettingsTest, HelpTextUntilThePortListOnTheThirdVisibleTick)
{
    delete Frame;
    Frame = new TframeTerminal(Window.get()); // as created, before anything is shown
    EXPECT_TRUE(Frame->Memo1->toPlainText().startsWith(QStringLiteral("Kody VT100 - obsługiwane w terminalu:")));
    EXPECT_TRUE(Frame->Memo1->toPlainText().contains(QStringLiteral("// Magenta (Fuchsia)")));
    // The start-up timer runs from construction; stopping it lets the test call Timer1Timer by
    // hand.
    EXPECT_TRUE(Frame->Timer1->isActive());
    Frame->Timer1->stop();
    // Links are replaced so that visibility and the port list are under the test's control.
    Frame->Links.WindowVisible = [this] { return WindowVisible; };
    Frame->Links.AvailableComPorts = [this] { return Ports; };
    Frame->Links.ShowPortName = [this](const QString& name) { ShownPort = name; };
    Ports = {QStringLiteral("/dev/ttyUSB0")};

    Frame->Timer1Timer();
    Frame->Timer1Timer();
    WindowVisible = false; // hidden before the third tick: the count starts again
    Frame->Timer1Timer();
    WindowVisible = true;
    Frame->Timer1Timer();
    Frame->Timer1Timer();
    // After the reset, two visible ticks are not enough and the help is still there.
    EXPECT_TRUE(Frame->Memo1->toPlainText().startsWith(QStringLiteral("Kody")));
    // The timer is started again so that the third tick can be seen stopping it.
    Frame->Timer1->start();
    Frame->Timer1Timer();

    EXPECT_FALSE(Frame->Timer1->isActive());
    EXPECT_EQ(ViewText(), "\nAvailable COM Ports\n-------------------\n/dev/ttyUSB0\n-------------------\n");
    // The single port is shown at size 14 with the flag set, in its own colour between two grey
    // dashed rules at 10.
    EXPECT_EQ(Runs(), (std::vector<TViewRun>{{"Available COM Ports", Lime, 10, false},
                                             {"-------------------", QColor(192, 192, 192), 10, false},
                                             {"/dev/ttyUSB0", QColor(119, 187, 255), 14, true},
                                             {"-------------------", QColor(192, 192, 192), 10, false}}));
    // With exactly one port, ShowPortName receives it.
    EXPECT_EQ(ShownPort, "/dev/ttyUSB0");
}

TEST_F(FrameSettingsTest, PortListWithoutPortsOrWithSeveral)
{
    for (int tick = 0; tick < 3; ++tick)
        Frame->Timer1Timer();
    // With no ports the message is red and the dashes have no line end after them, unlike the list
    // with ports.
    EXPECT_EQ(ViewText(), "\nNo available COM Ports\n----------------------");
    EXPECT_EQ(Runs().front(), (TViewRun{"No available COM Ports", QColor(255, 128, 128), 10, false}));

    delete Frame;
    // A fresh frame makes the tick count start over.
    Frame = CreateFrame();
    Ports = {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")};
    for (int tick = 0; tick < 3; ++tick)
        Frame->Timer1Timer();
    EXPECT_TRUE(ViewText().contains(QStringLiteral("/dev/ttyS0\n/dev/ttyUSB0\n")));
    // Several ports leave ShownPort untouched; only a single port is passed on.
    EXPECT_EQ(ShownPort, "");
}

// The port list takes the help's place only: what the session wrote before the third tick
// stays as it is, and the port box too.
TEST_F(FrameSettingsTest, SessionTextBeforeTheThirdTickStays)
{
    Ports = {QStringLiteral("/dev/ttyUSB0")};
    const struct {
        const char* Name;
        std::function<void()> Write;
    } cases[] = {
        {"status line", [this] { Frame->SendToTerminal(QStringLiteral("COM3 connected"), Lime, 0, 12); }},
        {"received text", [this] { Receive(QStringLiteral("+CWMODE:1\r\n")); }},
        {"sent text", [this] { Frame->TerminalTxRxString(QStringLiteral("AT\r\n"), true); }},
        {"key typed into the view", [this] { TypeText(Frame->Memo1, QStringLiteral("x")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        delete Frame;
        // A fresh frame for each case starts with the help text and a tick count of zero.
        Frame = CreateFrame();
        c.Write();
        const QString written = ViewText();
        // Without this check, an empty view would make the equality below prove nothing.
        ASSERT_FALSE(written.isEmpty());
        for (int tick = 0; tick < 3; ++tick)
            Frame->Timer1Timer();
        // The three ticks that would otherwise swap the help for the list leave the written text
        // as it is and do not call ShowPortName.
        EXPECT_EQ(ViewText(), written);
        EXPECT_EQ(ShownPort, "");
    }
}

} // namespace
