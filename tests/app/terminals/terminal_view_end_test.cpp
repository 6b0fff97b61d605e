// The terminal views after a change of their text size, their font or their theme, made by a
// user in a running session: the view ends at its last line, and moving the scroll bar to its
// end still shows it. Larger text makes every line taller without adding lines, and the view
// must not go on measuring its lines by their old height. Each case runs offscreen and once
// more on a desktop of its own (Xvfb with openbox), the windows at the size they open with.
#include "DesktopRun.h"
#include "form1_fixture.h"

#include "../../components/xwudps_fixture.h" // UdpPeer, FreeUdpPort

#include "TypeKeys.h"
#include "XwUDPS.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>

#include <functional>
#include <ostream>

namespace {

// The box a user ticks or unticks halfway through the session, in one of the two views.
struct TViewCase {
    const char* Name;
    bool Udp;
    QCheckBox* (*Box)();
};

void PrintTo(const TViewCase& c, std::ostream* out)
{
    *out << (c.Udp ? "UDP view, " : "serial view, ") << c.Name;
}

const TViewCase kCases[] = {
    {"Timestamps", false, [] { return RS232Window->cbxTimeStamps; }},
    {"CrLf", false, [] { return SerialTerminalFrame->cbxShowCRLF; }},
    {"NoColors", false, [] { return RS232Window->cbxColors; }},
    {"CrLf", true, [] { return UdpTerminalFrame->cbxShowCRLF; }},
    {"IpInfo", true, [] { return UdpTerminalFrame->cbxShowIpInfo; }},
};

// Where a view shows its last line.
struct TLastLine {
    QRect Line; // the caret's rectangle at the end of the text, in the viewport
    QRect Viewport;
    int Value = 0;
    int Maximum = 0;
    bool Shown() const { return Viewport.contains(Line); }
};

std::ostream& operator<<(std::ostream& out, const TLastLine& l)
{
    return out << "last line at y " << l.Line.top() << ".." << l.Line.bottom() << " in a viewport of height "
               << l.Viewport.height() << ", scroll bar at " << l.Value << " of " << l.Maximum;
}

TLastLine LastLine(const QPlainTextEdit* view)
{
    QTextCursor end(view->document());
    end.movePosition(QTextCursor::End);
    const QScrollBar* bar = view->verticalScrollBar();
    return {view->cursorRect(end), view->viewport()->rect(), bar->value(), bar->maximum()};
}

// The installed family with the tallest lines at the view's size, when they are taller than
// the view's own.
QString TallerFamily(const QPlainTextEdit* view)
{
    QString tallest;
    int height = QFontMetrics(view->font()).lineSpacing();
    for (const QString& family : QFontDatabase::families()) {
        const int lines = QFontMetrics(QFont(family, view->font().pointSize())).lineSpacing();
        if (lines > height) {
            height = lines;
            tallest = family;
        }
    }
    return tallest;
}

// Counts the paints of a widget: a view lays out the lines it shows as it paints them.
class TPaints : public QObject {
public:
    explicit TPaints(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

class ViewEnd : public Form1Fixture, public ::testing::WithParamInterface<TViewCase> {
protected:
    TTerminalFrame* Frame() const
    {
        return GetParam().Udp ? static_cast<TTerminalFrame*>(UdpTerminalFrame) : SerialTerminalFrame;
    }
    QPlainTextEdit* View() const { return Frame()->Memo1; }

    // The program shown as it starts, its serial link on the module, its UDP server on a free
    // port of 127.0.0.1.
    void StartSession()
    {
        ShowForm1();
        ASSERT_TRUE(ConnectToModule());
        UdpWindow->ComboBox1->setEditText(QStringLiteral("127.0.0.1"));
        ServerPort = FreeUdpPort();
        UdpWindow->edLocalRxPort->setText(ServerPort);
        UdpWindow->btnSrvStartClick();
        ASSERT_TRUE(WaitUntil([] { return !UdpWindow->Image1->isHidden() && UdpWindow->Image0->isHidden(); }));
    }

    // One answer of the module, or one datagram of a peer, once the view shows it.
    void Receive(const QString& text, const QString& shown)
    {
        if (GetParam().Udp)
            Peer.SendTo(ServerPort, text.toUtf8());
        else
            Module.Write(text.toUtf8());
        ASSERT_TRUE(WaitUntil([&] { return View()->toPlainText().contains(shown); })) << shown.toStdString();
    }

    // A command typed into the serial view's command line, and the module's answer.
    void Command(int number)
    {
        const QString command = QStringLiteral("AT+CWMODE=%1").arg(number % 3 + 1);
        TypeCommand(SerialTerminalFrame->cbATcmd, command);
        EXPECT_TRUE(Module.ReadUntil("\r\n").contains(command.toLatin1()));
        Receive(QStringLiteral("\r\nOK %1\r\n").arg(number), QStringLiteral("OK %1").arg(number));
    }

    // A short first line, more than a screen of long coloured answers, the box of the case
    // changed with its key, then more than a screen of short lines. The longest line is out of
    // sight at the end: laying it out anew would have the view measure its lines again.
    void FillView()
    {
        Receive(QStringLiteral("ready\r\n"), QStringLiteral("ready"));
        for (int i = 0; i < 40; ++i) {
            const QString network = QStringLiteral("(3,\"network %1\",-%2,\"aa:bb:cc:dd:ee:%1\",6,-40,0)").arg(i).arg(50 + i);
            if (GetParam().Udp)
                Receive(QStringLiteral("+CWLAP:%1\r\n").arg(network), network);
            else
                Receive(QStringLiteral("\x1b[0;3%1m+CWLAP:%2\x1b[0m\r\n").arg(1 + i % 7).arg(network), network);
        }
        PressSpaceOn(GetParam().Box());
        for (int i = 0; i < 30; ++i) {
            if (GetParam().Udp)
                Receive(QStringLiteral("+IPD,%1:reading\r\n").arg(i), QStringLiteral("+IPD,%1:").arg(i));
            else
                Command(i);
        }
        ASSERT_GT(View()->verticalScrollBar()->maximum(), 0) << "the session must not fit into the view";
    }

    // Ticks or unticks a check box, or selects a radio button, with the keyboard.
    static void PressSpaceOn(QAbstractButton* button)
    {
        const bool checked = button->isChecked();
        ASSERT_TRUE(FocusOn(button));
        PressKey(button, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        ASSERT_NE(button->isChecked(), checked) << button->text().toStdString();
    }

    // Makes a change of the view and waits until the view has been painted as changed.
    void Repainted(const std::function<void()>& change)
    {
        auto* paints = new TPaints(View()->viewport());
        change();
        EXPECT_TRUE(WaitUntil([paints] { return paints->Count > 0; })) << "the view was not painted again";
        delete paints;
    }

    // Steps down a box's list with the keyboard, each step a choice, as a user does.
    void StepDown(QComboBox* box, int steps)
    {
        ASSERT_TRUE(FocusOn(box));
        Repainted([&] {
            for (int i = 0; i < steps; ++i)
                PressKey(box, Qt::Key_Down);
        });
    }

    // The view shows its last line, and still does once the scroll bar is moved to its end.
    void ExpectLastLineShown(const char* after)
    {
        EXPECT_TRUE(LastLine(View()).Shown()) << after << ": " << LastLine(View());
        View()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        EXPECT_TRUE(LastLine(View()).Shown()) << after << ", scroll bar moved to its end: " << LastLine(View());
    }

    QString ServerPort;
    UdpPeer Peer;
};

TEST_P(ViewEnd, ShowsTheLastLineAfterSizeFontAndThemeChanges)
{
    StartSession();
    FillView();
    ExpectLastLineShown("the session");

    StepDown(Frame()->cbFontSize, 2); // 10, 12, 14
    ASSERT_EQ(Frame()->TermFontSize1, 14);
    ExpectLastLineShown("text size 14");
    StepDown(Frame()->cbFontSize, 3); // 20
    ASSERT_EQ(Frame()->TermFontSize1, 20);
    ExpectLastLineShown("text size 20");

    // The font box lists those of the program's fonts this system has, maybe only one: a font
    // with taller lines goes in right after the one in use.
    const QString family = TallerFamily(View());
    ASSERT_FALSE(family.isEmpty()) << "no installed font has taller lines than " << View()->font().family().toStdString();
    QComboBox* fonts = Frame()->cbFontName;
    fonts->insertItem(fonts->currentIndex() + 1, family);
    if (!GetParam().Udp)
        PressSpaceOn(SerialTerminalFrame->cbxChangeFont);
    StepDown(fonts, 1);
    ASSERT_EQ(View()->font().family(), family);
    ExpectLastLineShown("a font with taller lines");

    Repainted([this] { PressSpaceOn(Frame()->rbDark); });
    ExpectLastLineShown("the dark theme");

    if (!RunsOnItsDesktop())
        RunOnItsDesktop();
}

INSTANTIATE_TEST_SUITE_P(Views, ViewEnd, ::testing::ValuesIn(kCases), [](const auto& info) {
    return std::string(info.param.Udp ? "Udp" : "Serial") + info.param.Name;
});

} // namespace
