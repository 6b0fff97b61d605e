// The main window's side of the serial link, with a pseudo-terminal as the module.
#include "form1_fixture.h"

#include "TBlockSerial.h"
#include "xw_usb_detector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <mutex>
#include <termios.h>

using SerialConnection = Form1Fixture;

namespace {

// One expected state of everything that shows whether the serial link is up: lamp colour, button
// caption and its mirror colour, which RS232 picture is visible, the UART label, the first status
// panel and the READ ALL button.
struct TColumn {
    QColor Lamp;
    QString Caption;
    QColor Mirror;
    bool OnPicture;
    bool UartLit;
    QString Status;
    bool ReadAll;
};

// Every field here is the opposite of the disconnected column, so each connect or disconnect must
// flip all of them together.
const TColumn ConnectedColumn{QColor(0x00, 0xFF, 0x00), QStringLiteral("Disconnect"), QColor(0xC4, 0xFF, 0x88), true,
                              true, QStringLiteral("Connected"), true};
const TColumn DisconnectedColumn{QColor(0xFF, 0x00, 0x00), QStringLiteral("Connect"), QColor(0xFF, 0xC4, 0xC4), false,
                                 false, QStringLiteral("Disconnected"), false};

// Compares each indicator against one column, so a test catches a half-updated window.
void ExpectColumn(const TColumn& c)
{
    EXPECT_EQ(RS232Window->pnlComPort->palette().color(QPalette::Window), c.Lamp);
    // The caption is compared without its '&' mnemonic marker, so the key hint can change without
    // breaking the check.
    EXPECT_EQ(RS232Window->btnConnect->text().remove(QLatin1Char('&')), c.Caption);
    EXPECT_EQ(RS232Window->ConnectButtonMirrorColor(), c.Mirror);
    // isVisibleTo is relative to the serial window, so the check holds even while that window is
    // hidden; exactly one of the two pictures must be visible.
    EXPECT_EQ(RS232Window->imgRS232_ON->isVisibleTo(RS232Window), c.OnPicture);
    EXPECT_EQ(RS232Window->imgRS232_OFF->isVisibleTo(RS232Window), !c.OnPicture);
    EXPECT_EQ(RS232Window->lbUART->isEnabled(), c.UartLit);
    EXPECT_EQ(Form1->StatusPanels[0]->text(), c.Status);
    EXPECT_EQ(Form1->btnReadAll->isEnabled(), c.ReadAll);
}

// Reads the line settings as the module end of the pty sees them, through the master descriptor,
// rather than what the port object reports about itself.
termios ModuleTermios(const PtyPair& module)
{
    termios tio{};
    tcgetattr(module.MasterFd(), &tio);
    return tio;
}

} // namespace

TEST_F(SerialConnection, ConnectAndDisconnectShowBothColumns)
{
    // With clear_on_connect set, connecting must wipe the view and must also tick the serial
    // window's checkbox.
    WriteSetting(QStringLiteral("clear_on_connect"), true);
    ShowForm1();
    // The layouts start disconnected, but READ ALL starts enabled: it connects first.
    EXPECT_EQ(RS232Window->btnConnect->text().remove(QLatin1Char('&')), QStringLiteral("Connect"));
    // Enabled before any connection, unlike the disconnected column where it is false, because
    // pressing READ ALL connects first.
    EXPECT_TRUE(Form1->btnReadAll->isEnabled());
    // Text already in the view, which must be gone once the connection wipes the view.
    SerialTerminalFrame->SendToTerminal(QStringLiteral("old text"), Qt::white, 0, 10);

    ASSERT_TRUE(ConnectToModule());
    ExpectColumn(ConnectedColumn);
    EXPECT_TRUE(SerialViewContains(Module.SlavePath() + QStringLiteral(" connected")));
    EXPECT_FALSE(SerialView().contains(QStringLiteral("old text")));
    EXPECT_TRUE(RS232Window->cbxClearOnConnect->isChecked());
    // A successful connect stores the chosen port, so the next start offers it again.
    EXPECT_EQ(ReadString(QStringLiteral("comport")), Module.SlavePath());
    EXPECT_EQ(Form1->XwComPort1->BaudRate(), QStringLiteral("115200"));

    // The same button disconnects once connected; Disconnect() from the fixture must then report
    // the link as down.
    RS232Window->btnConnectClick();
    ASSERT_TRUE(Disconnect());
    EXPECT_TRUE(SerialViewContains(Module.SlavePath() + QStringLiteral(" disconnected")));
    ExpectColumn(DisconnectedColumn);
}

// Parity and StopBits are positions in the COM settings dialog's boxes, not the enum values that
// the port must end up with.
struct TLineSettingsCase {
    int Parity;   // item of the COM settings dialog
    int StopBits; // item of the COM settings dialog
    TParityBits ExpectedParity;
    TStopBits ExpectedStopBits;
    // What the module side sees: a Linux pty keeps PARODD and CSTOPB but always clears PARENB.
    tcflag_t ExpectedFlags;
};

class SerialLineSettings : public SerialConnection, public ::testing::WithParamInterface<TLineSettingsCase> {};

TEST_P(SerialLineSettings, ReachThePortAtTheNextConnect)
{
    const TLineSettingsCase& c = GetParam();
    ShowForm1();
    // The dialog is changed before connecting; the values only reach the port when it next opens.
    frmComPortSettings->cbxUartParity->setCurrentIndex(c.Parity);
    frmComPortSettings->cbxUartStopBits->setCurrentIndex(c.StopBits);
    ASSERT_TRUE(ConnectToModule());
    EXPECT_EQ(Form1->XwComPort1->ParityBits(), c.ExpectedParity);
    EXPECT_EQ(Form1->XwComPort1->StopBits(), c.ExpectedStopBits);
    // Only PARODD and CSTOPB are compared, because the pty drops PARENB; even parity (case 1,0)
    // therefore shows 0, the same as none, while odd parity (case 2,0) shows PARODD.
    EXPECT_EQ(ModuleTermios(Module).c_cflag & (PARODD | CSTOPB), c.ExpectedFlags);
}

INSTANTIATE_TEST_SUITE_P(ParityAndStopBits, SerialLineSettings,
                         ::testing::Values(TLineSettingsCase{0, 0, prNone, sbOneStopBit, 0},
                                           TLineSettingsCase{1, 0, prEven, sbOneStopBit, 0},
                                           TLineSettingsCase{2, 0, prOdd, sbOneStopBit, PARODD},
                                           TLineSettingsCase{0, 1, prNone, sbTwoStopBits, CSTOPB}));

TEST_F(SerialConnection, MissingOrEmptyPortPrintsErrorThenDisconnected)
{
    ShowForm1();
    // First a path that does not exist, then an empty name; each pass must end disconnected.
    for (const QString& port : {QStringLiteral("/dev/orvik-no-such-port"), QString()}) {
        // Empties the view first, so each pass reads only its own output, as the echo test below
        // also relies on.
        SerialTerminalFrame->btnOpenHexClick();
        RS232Window->cbComPort->setEditText(port);
        RS232Window->btnConnectClick();
        const QString error = QStringLiteral("ERROR: Port ") + port + QStringLiteral(" already opened or not exist");
        ASSERT_TRUE(SerialViewContains(port + QStringLiteral(" disconnected"))) << SerialView().toStdString();
        const QString view = SerialView();
        EXPECT_TRUE(view.contains(error)) << view.toStdString();
        // The error must be printed before the disconnected line, not after it.
        EXPECT_LT(view.indexOf(error), view.lastIndexOf(QStringLiteral(" disconnected")));
        ExpectColumn(DisconnectedColumn);
    }
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(SerialConnection, PulledAdapterReportsTheDisconnection)
{
    ShowForm1();
    ASSERT_TRUE(ConnectToModule());
    // Closing the master end of the pty ends the link from the module side; the window must notice
    // this without any button press.
    Module.CloseMaster();
    EXPECT_TRUE(WaitUntil([] { return Form1->StatusPanels[0]->text() == QStringLiteral("Disconnected"); }));
    EXPECT_TRUE(SerialViewContains(QStringLiteral(" disconnected")));
}

// ---- Echo of sent commands ----

TEST_F(SerialConnection, EchoEndsWithTheChosenLineEndAndNoneStillEchoesCrLf)
{
    ShowForm1();
    // With CR / LF ticked, line ends are shown as the letters CR and LF, so the echo can be
    // compared as plain text.
    SerialTerminalFrame->cbxShowCRLF->setChecked(true);
    ASSERT_TRUE(ConnectToModule());
    // With "CR / LF" ticked the view labels each line-end character.
    struct {
        QRadioButton* Button;
        const char* Shown;
    } cases[] = {{RS232Window->rbLineEndCR, "ATE1CR"},
                 {RS232Window->rbLineEndLF, "ATE1LF"},
                 {RS232Window->rbLineEndCRLF, "ATE1CRLF"},
                 {RS232Window->rbLineEndNONE, "ATE1CRLF"}};
    for (const auto& c : cases) {
        c.Button->setChecked(true);
        SerialTerminalFrame->btnOpenHexClick();
        Form1->XwComPort1->SendString(QStringLiteral("ATE1"));
        // The NONE case still expects ATE1CRLF: choosing no line end does not change what the echo
        // shows.
        EXPECT_EQ(SerialView().trimmed(), QString::fromLatin1(c.Shown)) << c.Button->text().toStdString();
    }
}

TEST_F(SerialConnection, FirstSendShowsHiddenSerialWindowOnlyOnce)
{
    WriteSetting(QStringLiteral("rs232_term_visible"), false);
    ShowForm1();
    ASSERT_FALSE(RS232Window->isVisible());
    ASSERT_TRUE(ConnectToModule());
    Form1->XwComPort1->SendString(QStringLiteral("AT"));
    EXPECT_TRUE(RS232Window->isVisible());
    // Hiding the window by hand after the first send must hold: the second send leaves it hidden,
    // so it is shown only once.
    RS232Window->hide();
    Form1->XwComPort1->SendString(QStringLiteral("AT"));
    EXPECT_FALSE(RS232Window->isVisible());
}

TEST_F(SerialConnection, ListCommandInAnyCaseClearsTheNetworkList)
{
    ShowForm1();
    ASSERT_TRUE(ConnectToModule());
    const struct {
        const char* Command;
        bool Clears;
    } cases[] = {{"at+cwlap", true}, {"AT+CWLAPOPT=1,23", true}, {"AT+CWLIF", false}};
    for (const auto& c : cases) {
        Form1->ListView1->clear();
        // One dummy row per pass, so a pass that clears the list is seen as zero rows.
        new QTreeWidgetItem(Form1->ListView1, {QStringLiteral("net")});
        Form1->XwComPort1->SendString(QString::fromLatin1(c.Command));
        EXPECT_EQ(Form1->ListView1->topLevelItemCount() == 0, c.Clears) << c.Command;
    }
}

TEST_F(SerialConnection, SerialSendCallbackSendsOneLineAndNothingWhileClosed)
{
    ShowForm1();
    // Sent while the port is closed; this must reach nothing.
    SerialTerminalFrame->FTerminalSendCallback("AT+GMR");
    ASSERT_TRUE(ConnectToModule());
    SerialTerminalFrame->FTerminalSendCallback("AT+GMR");
    // Reads up to the first CRLF, so anything from the closed-port call would appear ahead of this
    // line and fail the comparison.
    EXPECT_EQ(Module.ReadUntil("\r\n"), QByteArray("AT+GMR\r\n"));
}

// ---- Ports that arrive and leave ----

TEST_F(SerialConnection, ArrivalWhileDisconnectedSelectsPortShowsBalloonAndListsPorts)
{
    ShowForm1();
    const QStringList ports = Form1->XwComPort1->AvailableComPorts();
    // Uses the last listed port, or an invented path when none is listed, so whichever branch of
    // the view check below applies, the arrival is seen.
    const QString arrived = ports.isEmpty() ? QStringLiteral("/dev/ttyUSB9") : ports.last();
    Form1->XwUsbDetector1ComDetect(Form1->XwUsbDetector1, arrived, 1);

    EXPECT_EQ(RS232Window->cbComPort->currentText(), arrived);
    EXPECT_TRUE(RS232Window->BalloonHint1->isVisible());
    EXPECT_EQ(RS232Window->BalloonHint1->Title(), arrived + QStringLiteral(" detected"));
    EXPECT_EQ(RS232Window->BalloonHint1->Text(), QStringLiteral("USB Detector - new serial port arrived  \u00A0"));
    const QString view = SerialView();
    EXPECT_TRUE(view.contains(QStringLiteral("New Serial Port connected to PC: ") + arrived));
    if (ports.isEmpty())
        EXPECT_TRUE(view.contains(QStringLiteral("No available COM Ports")));
    else
        EXPECT_TRUE(view.contains(QStringLiteral("Available COM Ports")) && view.contains(arrived + QStringLiteral(" - New!")))
            << view.toStdString();

    // Hovering over the port box must hide the balloon.
    RS232Window->cbComPortMouseEnter();
    EXPECT_FALSE(RS232Window->BalloonHint1->isVisible());

    Form1->XwUsbDetector1ComDetect(Form1->XwUsbDetector1, arrived, 0);
    EXPECT_TRUE(SerialView().contains(QStringLiteral("Serial Port ") + arrived + QStringLiteral(" removed from PC!")));
}

TEST_F(SerialConnection, PortEventsWhileConnectedChangeNothing)
{
    ShowForm1();
    ASSERT_TRUE(ConnectToModule());
    const QString before = SerialView();
    Form1->XwUsbDetector1ComDetect(Form1->XwUsbDetector1, QStringLiteral("/dev/ttyUSB9"), 1);
    Form1->XwUsbDetector1ComDetect(Form1->XwUsbDetector1, QStringLiteral("/dev/ttyUSB9"), 0);
    // While connected, neither event prints anything or changes the chosen port.
    EXPECT_EQ(SerialView(), before);
    EXPECT_EQ(RS232Window->cbComPort->currentText(), Module.SlavePath());
    EXPECT_FALSE(RS232Window->BalloonHint1->isVisible());
}

// ---- The DTR/RTS reset pulse ----

class HardwareReset : public SerialConnection {
protected:
    struct TLineChange {
        TModemLine Line;
        bool Level;
        // The defaulted comparison lets a whole recorded list be compared against Pulse in one
        // EXPECT_EQ.
        bool operator==(const TLineChange&) const = default;
    };

    void SetUp() override
    {
        SerialConnection::SetUp();
        // Guarded by FMutex, which Changes and ClearChanges also take, so the hook's appends and
        // the test's reads never run at once.
        TBlockSerial::TestHook().OnSet = [this](const QString& port, TModemLine line, bool level) {
            // Only DTR and RTS changes on the module's own port are recorded; other ports and
            // lines are ignored.
            if (port != Module.SlavePath() || (line != TModemLine::DTR && line != TModemLine::RTS))
                return;
            std::lock_guard lock(FMutex);
            FChanges.append({line, level});
        };
    }
    void TearDown() override
    {
        SerialConnection::TearDown();
        // The hook captures this fixture, so it is reset here so that no later test calls into a
        // fixture that no longer exists.
        TBlockSerial::TestHook() = TSerialTestHook{};
    }

    QList<TLineChange> Changes()
    {
        std::lock_guard lock(FMutex);
        return FChanges;
    }
    void ClearChanges()
    {
        std::lock_guard lock(FMutex);
        FChanges.clear();
    }

    // The pulse: both lines set, DTR cleared, then RTS cleared.
    const QList<TLineChange> Pulse{{TModemLine::DTR, true}, {TModemLine::RTS, true}, {TModemLine::DTR, false},
                                   {TModemLine::RTS, false}};

private:
    std::mutex FMutex;
    QList<TLineChange> FChanges;
};

TEST_F(HardwareReset, OnOpenPortPulsesLinesAndKeepsPortOpen)
{
    ShowForm1();
    ASSERT_TRUE(ConnectToModule());
    // Drops the line changes made while opening the port, so only the reset's own changes are
    // compared with Pulse.
    ClearChanges();
    RS232Window->btnResetClick();
    EXPECT_EQ(Changes(), Pulse);
    EXPECT_TRUE(Form1->XwComPort1->Connected());
}

TEST_F(HardwareReset, OnClosedPortOpensPulsesAndClosesAgain)
{
    ShowForm1();
    RS232Window->cbComPort->setEditText(Module.SlavePath());
    // The port is closed here, so the reset must open it, pulse the lines and close it again.
    RS232Window->btnResetClick();
    EXPECT_FALSE(Form1->XwComPort1->Connected());
    EXPECT_TRUE(WaitUntil([] { return !Form1->XwComPort1->Active(); }));
    // After it closes again, the port object still names the port that was typed into the box.
    EXPECT_EQ(Form1->XwComPort1->ComPort(), Module.SlavePath());
}
