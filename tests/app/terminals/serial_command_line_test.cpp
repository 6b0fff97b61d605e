// The serial terminal's command line against a module double on a pseudo-terminal, typed as a
// keyboard types: each Return or keypad Enter sends the line once, and the echo of a sent line
// shows what the module read, with the link's UTF-8 conversion on and off.
#include "AtModuleDouble.h"
#include "TypeKeys.h"
#include "WireTexts.h"
#include "form1_fixture.h"
#include "frame_terminal_fixture.h" // ViewRuns, TermColor

#include <QCheckBox>

namespace {

class SerialCommandLine : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        ASSERT_TRUE(Module.IsOpen());
        ShowForm1();
        // Ticked as the user does it, before connecting.
        RS232Window->cbxUtf8->setChecked(Utf8Link());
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

    virtual bool Utf8Link() const { return false; }

    // The command lines the module has read, once there are count of them.
    QList<QByteArray> CommandsRead(qsizetype count) const
    {
        WaitUntil([&] { return Double->Commands().size() >= count; });
        return Double->Commands();
    }

    // The view's text in the colour of sent text: the echoes, joined.
    static QString EchoShown()
    {
        QString shown;
        for (const TViewRun& run : ViewRuns(SerialTerminalFrame->Memo1))
            if (run.Color == TermColor::Sent)
                shown += run.Text;
        return shown.trimmed();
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

// The module reads the link's encoding of the typed text; the view's echo is those bytes read
// back, so a character the code page lacks shows as the '?' that went out.
class SerialCommandLineEcho : public SerialCommandLine, public ::testing::WithParamInterface<WireText> {
protected:
    bool Utf8Link() const override { return GetParam().Utf8; }
};

TEST_P(SerialCommandLineEcho, EchoIsTheLineTheModuleRead)
{
    const WireText& c = GetParam();
    SerialTerminalFrame->btnOpenHexClick();
    TypeCommand(SerialTerminalFrame->cbATcmd, QStringLiteral("AT+CWSAP_CUR=\"") + c.Text + QStringLiteral("\",\"\",5,0"));
    EXPECT_EQ(CommandsRead(1), QList<QByteArray>{"AT+CWSAP_CUR=\"" + c.Wire + "\",\"\",5,0"});
    EXPECT_EQ(EchoShown(), QStringLiteral("AT+CWSAP_CUR=\"") + c.Read + QStringLiteral("\",\"\",5,0"));
}

INSTANTIATE_TEST_SUITE_P(Texts, SerialCommandLineEcho, ::testing::ValuesIn(kWireTexts),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
