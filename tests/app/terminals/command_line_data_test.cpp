// What a line typed into a terminal's command line puts on the link, typed as a keyboard
// types: an AT command goes out with its name in upper case; any other line (data in
// transparent mode or after AT+CIPSEND) goes out as typed. The history keeps what went out.
#include "../../components/xwudps_fixture.h" // UdpPeer
#include "AtModuleDouble.h"
#include "TypeKeys.h"
#include "form1_fixture.h"

#include <QLineEdit>
#include <QRadioButton>

namespace {

struct TTypedLine {
    const char* Name;
    QString Typed;
    QByteArray Sent; // without the link's line end
};

const TTypedLine kTypedLines[] = {
    {"RequestLine", QStringLiteral("GET /a?x=1"), "GET /a?x=1"},
    {"SettingWithSpaces", QStringLiteral("ssid = home"), "ssid = home"},
    {"QueryCommand", QStringLiteral("at+cwmode?"), "AT+CWMODE?"},
    {"CommandInMixedCase", QStringLiteral("At+cwjap=\"x\",\"Secret\""), "AT+CWJAP=\"x\",\"Secret\""},
    {"SpacesBeforeCommand", QStringLiteral("  at+cipsta?"), "AT+CIPSTA?"},
    // Only the name is upper-cased: a "?" in a parameter leaves the parameters as typed.
    {"QuestionMarkInThePassword", QStringLiteral("AT+CWSAP=\"MyNet\",\"pass?word\",5,3"),
     "AT+CWSAP=\"MyNet\",\"pass?word\",5,3"},
    {"QuestionMarkInTheSsid", QStringLiteral("at+cwjap=\"Cafe?Net\",\"secret\""), "AT+CWJAP=\"Cafe?Net\",\"secret\""},
    {"TestCommand", QStringLiteral("at+cipstart=?"), "AT+CIPSTART=?"},
    {"DataWithEscapedLineEnds", QStringLiteral("GET /a?x=1\\r\\nHost: h"), "GET /a?x=1\r\nHost: h"},
};

using CommandLineData = Form1Fixture;

TEST_F(CommandLineData, SerialModuleReadsTheLineAsBuilt)
{
    ASSERT_TRUE(Module.IsOpen());
    ShowForm1();
    ASSERT_TRUE(ConnectToModule());
    AtModuleDouble module(Module);
    for (const TTypedLine& c : kTypedLines) {
        SCOPED_TRACE(c.Name);
        module.ClearCommands();
        TypeCommand(SerialTerminalFrame->cbATcmd, c.Typed);
        // The module takes a line at each CR LF, the link's own line end last.
        QList<QByteArray> expected;
        for (const QString& line : QString::fromLatin1(c.Sent).split(QStringLiteral("\r\n")))
            expected << line.toLatin1();
        WaitUntil([&] { return module.Commands().size() >= expected.size(); });
        EXPECT_EQ(module.Commands(), expected);
        EXPECT_EQ(SerialTerminalFrame->RecentCommands->front(), QString::fromLatin1(c.Sent));
    }
    Disconnect();
}

TEST_F(CommandLineData, UdpPeerGetsTheLineAsBuilt)
{
    ShowForm1();
    UdpPeer peer;
    UdpWindow->rbLETxNone->setChecked(true);
    UdpTerminalFrame->rbSendAsClient->setChecked(true);
    UdpTerminalFrame->edRemoteIP->setText(QStringLiteral("127.0.0.1"));
    UdpTerminalFrame->edRemotePort->setText(peer.Port());
    for (const TTypedLine& c : kTypedLines) {
        SCOPED_TRACE(c.Name);
        TypeCommand(UdpTerminalFrame->cbATcmd, c.Typed);
        EXPECT_EQ(peer.Receive(), c.Sent);
        EXPECT_EQ(UdpTerminalFrame->RecentCommands->front(), QString::fromLatin1(c.Sent));
    }
    EXPECT_TRUE(Boxes.isEmpty());
}

} // namespace
