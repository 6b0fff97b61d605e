// The serial terminal's command line against a module double on a pseudo-terminal, typed as a
// keyboard types: each Return or keypad Enter sends the line once.
#include "AtModuleDouble.h"
#include "TypeKeys.h"
#include "form1_fixture.h"

namespace {

class SerialCommandLine : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        ASSERT_TRUE(Module.IsOpen());
        ShowForm1();
        ASSERT_TRUE(ConnectToModule());
        Double = std::make_unique<AtModuleDouble>(Module);
    }

    void TearDown() override
    {
        Disconnect();
        Double.reset();
        Form1Fixture::TearDown();
        RestoreCursors();
    }

    // The command lines the module has read, once there are count of them.
    QList<QByteArray> CommandsRead(qsizetype count) const
    {
        WaitUntil([&] { return Double->Commands().size() >= count; });
        return Double->Commands();
    }

    std::unique_ptr<AtModuleDouble> Double;
};

TEST_F(SerialCommandLine, EachReturnOrKeypadEnterSendsTheLineOnce)
{
    for (const bool keypadEnter : {false, true}) {
        Double->ClearCommands();
        TypeCommand(SerialTerminalFrame->cbATcmd, QStringLiteral("at+cwmode?"), keypadEnter);
        // A probe sent now comes after whatever the key sent.
        Form1->XwComPort1->SendString(QStringLiteral("AT"));
        EXPECT_EQ(CommandsRead(2), (QList<QByteArray>{"AT+CWMODE?", "AT"})) << (keypadEnter ? "Enter" : "Return");
    }
}

} // namespace
