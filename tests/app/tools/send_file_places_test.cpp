// The send-file windows on a desktop with a window manager: "Open && Send" and the terminal's
// own file dialogs take a window out of stay-on-top and put it back, which makes its native
// window anew. Through cancelled and used dialogs, closes with Esc and reopenings, the window
// stays where it was shown, on screen and in the store.
//
// The windows must be real X11 windows under openbox, so each case runs this program once
// more on a desktop of its own (Xvfb with openbox). That run plays the user; this one watches
// the desktop as a pager does and tells it where openbox shows a window.
#include "DesktopFocus.h"
#include "DesktopRun.h"
#include "script_tool_fixture.h"

#include "frmSendFileU.h"
#include "frmUartSendFileU.h"
#include "frmUdpSendFileU.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUdpSocket>
#include <QWindow>

#include <iostream>
#include <string>

// Places read as places in the failures.
static void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << point.x() << ',' << point.y();
}

namespace {

// A run on the desktop asks where a window is shown: the marker, the title, "|" and the place
// it should be at ("x y"), if known. The answer is the client area's top left, "x y", or "none".
const QByteArray kAskPlace = "@place ";

struct TKind {
    const char* name;
    const char* title;
    const char* key; // the window's key in the store
    void (*show)();
    QWidget* (*window)();
    TTerminalFrame* (*terminal)(); // whose own file dialogs take the window out of stay-on-top too
};

const TKind kKinds[] = {
    {"Uart", "UART Send File", "frmUartSendFile", ShowUartSendFileWindow, UartSendFileWindow,
     []() -> TTerminalFrame* { return SerialTerminalFrame; }},
    {"Udp", "UDP Send File", "frmUdpSendFile", ShowUdpSendFileWindow, UdpSendFileWindow,
     []() -> TTerminalFrame* { return UdpTerminalFrame; }},
};

void PrintTo(const TKind& kind, std::ostream* out)
{
    *out << kind.title;
}

// ---- the run that watches the desktop -----------------------------------------------------

// Where openbox shows the titled window's client area, once it has framed it and, when a
// place is expected, once the window is there.
QByteArray ShownPlace(TOpenboxDesktop& desktop, const QByteArray& request)
{
    const QList<QByteArray> words = request.trimmed().split('|');
    const QString title = QString::fromUtf8(words.value(0));
    const QList<QByteArray> expected = words.value(1).split(' ');
    const QPoint at = expected.size() == 2 ? QPoint(expected[0].toInt(), expected[1].toInt()) : QPoint(-1, -1);
    std::optional<TDesktopWindow> shown;
    WaitUntil([&] {
        shown = desktop.Find(title);
        return shown && shown->Frame.top() > 0 && (expected.size() != 2 || shown->Client.topLeft() == at);
    }, WindowSystemStepMs);
    if (!shown)
        return "none\n";
    return QByteArray::number(shown->Client.x()) + ' ' + QByteArray::number(shown->Client.y()) + '\n';
}

// ---- the run on the desktop ---------------------------------------------------------------

class SendFileWindowPlaces : public ShownModuleTest, public ::testing::WithParamInterface<TKind> {
protected:
    void SetUp() override
    {
        if (!RunsOnItsDesktop())
            return;
        ShownModuleTest::SetUp();
        StartUdpServerTowards(Peer);
    }

    void TearDown() override
    {
        if (RunsOnItsDesktop())
            ShownModuleTest::TearDown();
    }

    TfrmSendFile* Window() const { return qobject_cast<TfrmSendFile*>(GetParam().window()); }

    // Where the watching run sees the window's client area, once it is on screen.
    QPoint AskPlace(const std::optional<QPoint>& expected)
    {
        EXPECT_TRUE(WaitUntil([this] { return Window() && Window()->windowHandle() && Window()->windowHandle()->isExposed(); },
                              WindowSystemStepMs));
        // Framed is not yet placed: openbox may still be moving it.
        EXPECT_TRUE(CaughtUpWithTheWindowManager());
        std::cout << kAskPlace.constData() << GetParam().title << '|';
        if (expected)
            std::cout << expected->x() << ' ' << expected->y();
        std::cout << std::endl;
        std::string answer;
        std::getline(std::cin, answer);
        const QList<QByteArray> numbers = QByteArray::fromStdString(answer).split(' ');
        EXPECT_EQ(numbers.size(), 2) << GetParam().title << " not on screen";
        return numbers.size() == 2 ? QPoint(numbers[0].toInt(), numbers[1].toInt()) : QPoint();
    }

    void OpenAndSend(const QByteArray& file)
    {
        NextFile = file.isNull() ? QString() : WriteFile(QStringLiteral("lines.txt"), file);
        QTest::mouseClick(Window()->AdvGlowButton1, Qt::LeftButton);
        EXPECT_TRUE(WaitUntil([this] { return !Window()->Sending(); }));
    }

    // The user clicks the window, then presses Esc.
    void CloseWithEsc()
    {
        TDesktopView desktop(qEnvironmentVariable("DISPLAY"));
        ASSERT_TRUE(CaughtUpWithTheWindowManager()); // no activation of the program's still on its way
        desktop.Activate(XWindowOf(Window()));
        ASSERT_TRUE(PressKeyWithTheKeyboard(desktop, Window(), Qt::Key_Escape));
        ASSERT_TRUE(WaitUntil([this] { return !GetParam().window(); }));
    }

    QPoint StoredPlace() const
    {
        const QString key = QLatin1String(GetParam().key);
        return {ReadString(QStringLiteral("Left"), key).value_or(QString()).toInt(),
                ReadString(QStringLiteral("Top"), key).value_or(QString()).toInt()};
    }

    QUdpSocket Peer;
};

TEST_P(SendFileWindowPlaces, StayWhereShownOverDialogsAndReopening)
{
    if (!RunsOnItsDesktop())
        return RunOnItsDesktop({}, kAskPlace, ShownPlace);
    std::optional<QPoint> place;
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("opening " + std::to_string(round));
        GetParam().show();
        ASSERT_NE(Window(), nullptr);
        const QPoint shown = AskPlace(place);
        if (!place)
            place = shown;
        EXPECT_EQ(shown, *place) << "as opened";
        OpenAndSend(QByteArray()); // cancelled
        EXPECT_EQ(AskPlace(place), *place) << "after a cancelled dialog";
        OpenAndSend("AT\r\n");
        EXPECT_EQ(AskPlace(place), *place) << "after a file was sent";
        NextFile.clear();
        GetParam().terminal()->SaveLOGtofile1->trigger(); // the terminal's save dialog, cancelled
        EXPECT_EQ(AskPlace(place), *place) << "after the terminal's dialog";
        CloseWithEsc();
        EXPECT_EQ(StoredPlace(), *place) << "as stored";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SendFileWindowPlaces, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
