// Shutdown of the main window: settings stored, the serial port closed, the terminal
// windows freed, and the two boxes of a port that will not let go.
#include "form1_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

using MainWindowClose = Form1Fixture;

TEST_F(MainWindowClose, StoresSettingsClosesPortAndFreesTerminalWindows)
{
    ShowForm1();
    ASSERT_TRUE(ConnectToModule());
    RS232Window->ComboBox1->setEditText(QStringLiteral("230400"));
    RS232Window->cbxTimeStamps->setChecked(true);
    UdpWindow->edLocalRxPort->setText(QStringLiteral("2401"));
    UdpTerminalFrame->edRemoteIP->setText(QStringLiteral("127.0.0.5"));
    UdpTerminalFrame->edRemotePort->setText(QStringLiteral("4445"));
    UdpTerminalFrame->rbSendAsClient->setChecked(true);
    UdpWindow->hide();

    ASSERT_TRUE(CloseForm1());
    EXPECT_FALSE(Form1->XwComPort1->Connected());
    EXPECT_FALSE(Form1->XwComPort1->Active());
    EXPECT_EQ(RS232Window, nullptr);
    EXPECT_EQ(UdpWindow, nullptr);
    EXPECT_EQ(SerialTerminalFrame, nullptr);
    EXPECT_TRUE(Boxes.isEmpty());

    EXPECT_EQ(ReadString(QStringLiteral("baudrate")), QStringLiteral("230400"));
    EXPECT_EQ(ReadBool(QStringLiteral("rs232_term_visible")), true);
    EXPECT_EQ(ReadBool(QStringLiteral("rs232_term_timestamps")), true);
    EXPECT_EQ(ReadBool(QStringLiteral("udp_term_visible")), false);
    EXPECT_EQ(ReadString(QStringLiteral("udp_RX_port")), QStringLiteral("2401"));
    EXPECT_EQ(ReadString(QStringLiteral("udp_remote_ip")), QStringLiteral("127.0.0.5"));
    EXPECT_EQ(ReadString(QStringLiteral("udp_remote_port")), QStringLiteral("4445"));
    EXPECT_EQ(ReadBool(QStringLiteral("udp_send_as_server")), false);
    EXPECT_EQ(ReadBool(QStringLiteral("cbxATcmd")), false);
    // The placement of the main window is saved when it is destroyed.
    const QPoint mainPos = Form1->geometry().topLeft(); // places are the client area's
    DestroyWindows();
    EXPECT_EQ(ReadString(QStringLiteral("Left"), QStringLiteral("Form1")), QString::number(mainPos.x()));
}

TEST_F(MainWindowClose, PortThatNeverLetsGoShowsBothBoxes)
{
    ShowForm1();
    ASSERT_TRUE(ConnectToModule());
    // A worker that never lets go: from the first step of the close on, whenever the port
    // is released it is taken again, so the close waits its full 1000 passes (about 15 s).
    QTimer holder;
    holder.setInterval(0);
    auto keepPort = [] {
        TXwComPort* port = Form1->XwComPort1;
        if (!port->Connected()) {
            port->SetActive(true);
            port->SetConnected(true);
        }
    };
    QObject::connect(&holder, &QTimer::timeout, keepPort);
    frmWiFiList->OnClose = [&](TObject*, TCloseAction&) {
        keepPort();
        holder.start();
    };
    // Still held at the end of the close, which the second box reports; then let go.
    AnswerBox = [&holder](const QString& text, const QString&, unsigned) {
        if (text.startsWith(QStringLiteral("ERROR!")))
            holder.stop();
        return IDOK;
    };

    ASSERT_TRUE(CloseForm1());
    ASSERT_EQ(Boxes.size(), 2) << (Boxes.isEmpty() ? std::string() : Boxes[0].Text.toStdString());
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("OnClose ERROR: XwComPort Timeout"));
    EXPECT_EQ(Boxes[1].Text, QStringLiteral("ERROR! XwComPort still connected on close!"));
    EXPECT_EQ(Boxes[0].Flags & 0x0F, unsigned(MB_OK));
    // The close went on after the time-out.
    EXPECT_EQ(RS232Window, nullptr);
    Form1->XwComPort1->SetConnected(false);
    EXPECT_TRUE(WaitUntil([] { return !Form1->XwComPort1->Active(); }));
}

TEST_F(MainWindowClose, UpdateRestartClosesFramesAndPort)
{
    ShowForm1();
    ASSERT_TRUE(ConnectToModule());
    bool allow = false;
    Form1->WebUpdate1AppRestart(Form1, allow);
    EXPECT_TRUE(allow);
    EXPECT_FALSE(Form1->XwComPort1->Connected());
    EXPECT_FALSE(Form1->XwComPort1->Active());
    EXPECT_FALSE(SerialTerminalFrame->FTerminalSendCallback);
    EXPECT_TRUE(Boxes.isEmpty());
}
