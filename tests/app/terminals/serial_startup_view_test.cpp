// The serial view once the start-up timer has run its course, with the program started as a
// user starts it: the port list takes the place of the help when nothing else was written,
// and a session that began before keeps every line it wrote.
#include "AtModuleDouble.h"
#include "SerialComm.h"
#include "TypeKeys.h"
#include "form1_fixture.h"
#include "frame_terminal_fixture.h" // ViewText

#include <QPushButton>
#include <QTest>

namespace {

class SerialStartupView : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        ASSERT_TRUE(Module.IsOpen());
        SerialCommMapHook() = [] { return QList<TSerialCommEntry>{{"ttyS0", "/dev/ttyS0"}}; };
        WriteSetting(QStringLiteral("comport"), Module.SlavePath());
        Double = std::make_unique<AtModuleDouble>(Module);
    }

    void TearDown() override
    {
        if (Form1)
            Disconnect();
        Double.reset();
        Form1Fixture::TearDown();
        SerialCommMapHook() = nullptr;
        RestoreCursors();
    }

    // The timer stops at its last tick, whatever that tick did.
    static bool StartupTimerDone()
    {
        return WaitUntil([] { return !SerialTerminalFrame->Timer1->isActive(); }, 10000);
    }

    static QString View() { return ViewText(SerialTerminalFrame->Memo1); }

    std::unique_ptr<AtModuleDouble> Double;
};

TEST_F(SerialStartupView, WithoutSessionThePortListReplacesTheHelp)
{
    ShowForm1(true);
    ASSERT_TRUE(View().startsWith(QStringLiteral("Kody VT100")));
    ASSERT_TRUE(StartupTimerDone());
    EXPECT_EQ(View(), "\nAvailable COM Ports\n-------------------\n/dev/ttyS0\n-------------------\n");
}

// Started with the serial window hidden, READ ALL connects and the first command shows the
// window: the connect line and the module's answers stay, below the help.
TEST_F(SerialStartupView, ReadAllFromAHiddenStartKeepsTheSession)
{
    WriteSetting(QStringLiteral("rs232_term_visible"), false);
    ShowForm1(true);
    ASSERT_FALSE(RS232Window->isVisible());
    QTest::mouseClick(Form1->btnReadAll, Qt::LeftButton);
    const QString connected = Module.SlavePath() + QStringLiteral(" connected");
    ASSERT_TRUE(WaitUntil([&] {
        return RS232Window->isVisible() && View().contains(connected) && View().contains(QStringLiteral("+CWMODE:3"));
    })) << View().toStdString();
    const QString session = View();

    ASSERT_TRUE(StartupTimerDone());
    EXPECT_TRUE(View().startsWith(session)) << View().toStdString();
    EXPECT_TRUE(View().startsWith(QStringLiteral("Kody VT100")));
    EXPECT_FALSE(View().contains(QStringLiteral("COM Ports")));
}

// Shown from the start, the user connects and sends a command in the first seconds.
TEST_F(SerialStartupView, SessionOfTheFirstSecondsStays)
{
    ShowForm1(true);
    ASSERT_TRUE(ConnectToModule());
    TypeCommand(SerialTerminalFrame->cbATcmd, QStringLiteral("at+cwmode?"));
    ASSERT_TRUE(WaitUntil([] { return View().contains(QStringLiteral("+CWMODE:3")) && View().contains(QStringLiteral("\nOK")); }))
        << View().toStdString();
    const QString session = View();

    ASSERT_TRUE(StartupTimerDone());
    EXPECT_TRUE(View().startsWith(session)) << View().toStdString();
}

} // namespace
