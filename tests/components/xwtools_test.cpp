/*
 * Tests the helpers in XwTools: a delay that keeps handling posted messages and timers, silent
 * radio checking, enabling or disabling the children of containers, and the version text. It also
 * covers file-size lookup with wildcards, pulling a window back onto the screen, and turning a
 * stored exception into text.
 */
#include "XwTools.h"

#include "TMessageWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

TEST(DelayWithMessages, HandlesPostedMessagesAndTimersInsideAndStillWaitsTheWholeTime)
{
    TMessageWindow window;
    bool posted = false;
    bool ticked = false;
    window.WndProc = [&](TMessage&) { posted = true; };
    // The timer is due early in the wait, leaving a loaded machine ample time to run it.
    QTimer::singleShot(20, [&] {
        ticked = true;
        // Posting from inside the timer callback shows that messages posted during the delay are
        // handled before it returns.
        window.PostMessage(WM_USER + 1);
    });
    QElapsedTimer clock;
    clock.start();
    DelayWithMessages(500);
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(posted);
    // Doing work inside the delay does not shorten it; the whole wait still passes.
    EXPECT_GE(clock.elapsed(), 499);
}

TEST(DelayWithMessages, ZeroRunsPendingMessagesOnceAndReturns)
{
    TMessageWindow window;
    int count = 0;
    window.WndProc = [&](TMessage&) { ++count; };
    window.PostMessage(WM_USER);
    // With zero, the call handles what is already queued and returns, so the one posted message
    // runs exactly once.
    DelayWithMessages(0);
    EXPECT_EQ(count, 1);
}

TEST(SetRadioCheckedSilent, RunsNoClickHandler)
{
    QRadioButton radio;
    // Auto-exclusive is off so that setChecked(false) below can uncheck the lone button and emit
    // toggled.
    radio.setAutoExclusive(false);
    int clicks = 0;
    QObject::connect(&radio, &QAbstractButton::toggled, [&] { ++clicks; });
    // toggled is connected, yet the count stays at zero, so the state is set without emitting the
    // signal.
    SetRadioCheckedSilent(&radio, true);
    EXPECT_TRUE(radio.isChecked());
    EXPECT_EQ(clicks, 0);
    radio.setChecked(false);
    EXPECT_EQ(clicks, 1); // the handler is still attached
}

TEST(SetChildControlsEnabled, ChangesDirectChildrenOfPanelsAndGroupBoxesOnly)
{
    QGroupBox box;
    auto* direct = new QPushButton(&box);
    auto* panel = new QFrame(&box);
    auto* nested = new QPushButton(panel);
    SetChildControlsEnabled(&box, false);
    EXPECT_FALSE(direct->isEnabled());
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_FALSE(nested->testAttribute(Qt::WA_ForceDisabled)); // disabled through its panel, not visited

    QFrame plainPanel;
    auto* inPanel = new QPushButton(&plainPanel);
    SetChildControlsEnabled(&plainPanel, false);
    EXPECT_FALSE(inPanel->isEnabled());

    QTabWidget tabs;
    auto* page = new QWidget;
    auto* onPage = new QPushButton(page);
    tabs.addTab(page, QStringLiteral("page"));
    SetChildControlsEnabled(page, false);
    // Neither a plain tab page nor the tab widget is a panel or group box, so both calls leave
    // everything enabled.
    SetChildControlsEnabled(&tabs, false);
    EXPECT_TRUE(onPage->isEnabled());
    EXPECT_TRUE(page->isEnabled());
}

TEST(GetVersionText, ShowsMajorMinorAndBuildOfTheFileVersion)
{
    // Only the major, minor and build parts of the file version appear, after the "ver: " prefix.
    EXPECT_EQ(GetVersionText(), QStringLiteral("ver: 2.0.51"));
}

TEST(GetFileSizeByName, MissingEmptyAndWildcard)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    const QString data = dir.filePath(QStringLiteral("data.bin"));
    QFile(empty).open(QIODevice::WriteOnly);
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1234, 'x'));
    f.close();

    // -1 marks a missing file or a wildcard with no match. An empty file gives 0, and * or ? in
    // the name still finds the 1234-byte file.
    EXPECT_EQ(GetFileSizeByName(dir.filePath(QStringLiteral("missing.txt"))), -1);
    EXPECT_EQ(GetFileSizeByName(empty), 0);
    EXPECT_EQ(GetFileSizeByName(dir.filePath(QStringLiteral("*.bin"))), 1234);
    EXPECT_EQ(GetFileSizeByName(dir.filePath(QStringLiteral("*.none"))), -1);
    EXPECT_EQ(GetFileSizeByName(dir.filePath(QStringLiteral("data.?in"))), 1234);
}

TEST(GetFileSizeByName, NamesDifferingOnlyInCaseAreDifferentFiles)
{
    QTemporaryDir dir;
    // Two names that differ only in case. Exact names and wildcards both match case-sensitively,
    // so FW.BIN finds neither file and F* finds only Fw.bin.
    for (const auto& [name, size] : {std::pair{"Fw.bin", 3}, std::pair{"fw.bin", 5}}) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    const struct {
        const char* name;
        qint64 size;
    } cases[] = {{"fw.bin", 5}, {"Fw.bin", 3}, {"FW.BIN", -1}, {"f?.bin", 5}, {"F*", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(GetFileSizeByName(dir.filePath(QLatin1String(c.name))), c.size) << c.name;
}

TEST(GetFileSizeByName, BracketsArePartOfTheName)
{
    QTemporaryDir dir;
    QFile named(dir.filePath(QStringLiteral("fw[v2].bin")));
    ASSERT_TRUE(named.open(QIODevice::WriteOnly));
    named.write("12345");
    named.close();
    QFile other(dir.filePath(QStringLiteral("fwv.bin")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    EXPECT_EQ(GetFileSizeByName(dir.filePath(QStringLiteral("fw[v2].bin"))), 5);
    // Brackets are matched literally, not as a character class, so fw[v].bin does not find
    // fwv.bin.
    EXPECT_EQ(GetFileSizeByName(dir.filePath(QStringLiteral("fw[v].bin"))), -1);
}

TEST(EnsureFormOnScreen, CentresALostWindowAndPullsInAHalfVisibleOne)
{
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    QWidget form;
    form.resize(200, 100);

    // Far off every screen, the window is centred on the primary screen's full geometry, using its
    // frame size.
    form.move(primary.right() + 5000, primary.bottom() + 5000);
    EnsureFormOnScreen(&form);
    const QRect frame = form.frameGeometry();
    EXPECT_EQ(frame.left(), primary.left() + (primary.width() - frame.width()) / 2);
    EXPECT_EQ(frame.top(), primary.top() + (primary.height() - frame.height()) / 2);

    // Half off the screen, the centre still on it: pulled in, not centred.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    form.move(area.left() - 90, area.top() + 10);
    EnsureFormOnScreen(&form);
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(area.left(), area.top() + 10));
}

TEST(ExceptionText, GivesTheMessageOrTheTextForAnUnknownException)
{
    const QString unknown = QStringLiteral("unknown failure");
    EXPECT_EQ(ExceptionText(std::make_exception_ptr(std::runtime_error("disk full")), unknown),
              QStringLiteral("disk full"));
    // A thrown value that is not a std::exception, here an int, gives the fallback text.
    EXPECT_EQ(ExceptionText(std::make_exception_ptr(42), unknown), unknown);
}
