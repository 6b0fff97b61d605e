// The serial terminal window and the COM settings dialog.
#include "form1_fixture.h"

#include "TypeKeys.h"
#include "XwTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using SerialWindow = Form1Fixture;

TEST_F(SerialWindow, CloseBoxDisconnectsEmptiesViewAndOnlyHides)
{
    ShowForm1();
    ASSERT_TRUE(ConnectToModule());
    TfrmRS232* window = RS232Window;
    // The position is set here so that the stored Left and the later reopening can be checked
    // against 55 and 66.
    window->setGeometry(QRect({55, 66}, window->size())); // places are the client area's

    // Close returns true, yet the window object stays the same and is only hidden.
    ASSERT_TRUE(window->Close());
    EXPECT_FALSE(Form1->XwComPort1->Connected());
    // The status panel is updated later, hence the wait.
    EXPECT_TRUE(WaitUntil([] { return Form1->StatusPanels[0]->text() == QStringLiteral("Disconnected"); }));
    EXPECT_EQ(RS232Window, window);
    EXPECT_FALSE(window->isVisible());
    // Closing empties the view, so the connect line is gone.
    EXPECT_FALSE(SerialView().contains(QStringLiteral(" connected")));
    EXPECT_EQ(ReadString(QStringLiteral("Left"), QStringLiteral("frmRS232")), QStringLiteral("55"));

    // A move while hidden is undone by show, which puts the window back at its stored place.
    window->move(300, 300);
    window->show();
    EXPECT_EQ(window->geometry().topLeft(), QPoint(55, 66));
}

TEST_F(SerialWindow, HidingClosesTheUartSendFileWindow)
{
    ShowForm1();
    QWidget sendFile;
    sendFile.show();
    // The link points at a local widget, so it is cleared again before the test ends.
    SerialTerminalFrame->Links.UartSendFileWindow = [&sendFile] { return &sendFile; };
    // Hiding alone, not only closing, hides the send-file window.
    RS232Window->hide();
    EXPECT_FALSE(sendFile.isVisible());
    SerialTerminalFrame->Links.UartSendFileWindow = nullptr;
}

TEST_F(SerialWindow, FirstShowAppliesStoredChoices)
{
    // Written before ShowForm1 because the first show reads them.
    WriteSetting(QStringLiteral("utf8"), true);
    WriteSetting(QStringLiteral("clear_on_connect"), true);
    ShowForm1();
    EXPECT_TRUE(RS232Window->cbxUtf8->isChecked());
    EXPECT_TRUE(Form1->XwComPort1->UTF8());
    EXPECT_TRUE(RS232Window->cbxClearOnConnect->isChecked());
    EXPECT_TRUE(RS232WindowShown);
    EXPECT_EQ(RS232Window->windowTitle(), QStringLiteral("RS232/UART Terminal   ") + GetVersionText());
    // The line end is not stored: every start begins with CR LF.
    EXPECT_TRUE(RS232Window->rbLineEndCRLF->isChecked());
    EXPECT_EQ(Form1->XwComPort1->LineEnd(), QByteArray("#CR#LF"));

    // Unticking is passed to the port and stored at once.
    RS232Window->cbxUtf8->setChecked(false);
    EXPECT_FALSE(Form1->XwComPort1->UTF8());
    EXPECT_EQ(ReadBool(QStringLiteral("utf8")), false);
}

TEST_F(SerialWindow, LineEndButtonsSetTheLineEndOfSentLines)
{
    ShowForm1();
    const struct {
        QRadioButton* Button;
        QByteArray LineEnd;
    } cases[] = {{RS232Window->rbLineEndCR, "#CR"},
                 {RS232Window->rbLineEndLF, "#LF"},
                 {RS232Window->rbLineEndNONE, ""},
                 {RS232Window->rbLineEndCRLF, "#CR#LF"}};
    // Each button sets the line end at once, connected or not.
    for (const auto& c : cases) {
        c.Button->click();
        EXPECT_EQ(Form1->XwComPort1->LineEnd(), c.LineEnd) << c.Button->text().toStdString();
    }
    ASSERT_TRUE(ConnectToModule());
    RS232Window->rbLineEndLF->click();
    // The button sends AT+RST, which now ends with LF only.
    RS232Window->AdvGlowButton1Click();
    EXPECT_EQ(Module.ReadUntil("\n"), QByteArray("AT+RST\n"));
}

TEST_F(SerialWindow, PortChangeReconnectsOnlyWhileConnected)
{
    ShowForm1();
    // A second pseudo-terminal pair gives another port to switch to.
    PtyPair other;
    RS232Window->cbComPort->setEditText(other.SlavePath());
    RS232Window->cbComPortChange();
    // While disconnected, a port change does not open the port.
    EXPECT_FALSE(Form1->XwComPort1->Active());

    ASSERT_TRUE(ConnectToModule());
    RS232Window->cbComPort->setEditText(other.SlavePath());
    RS232Window->cbComPortChange();
    ASSERT_TRUE(WaitUntil([] { return Form1->StatusPanels[0]->text() == QStringLiteral("Connected"); }));
    // While connected, the change reconnects to the new path, stores it as comport, and data then
    // goes out through the other pair.
    EXPECT_EQ(Form1->XwComPort1->ComPort(), other.SlavePath());
    EXPECT_EQ(ReadString(QStringLiteral("comport")), other.SlavePath());
    Form1->XwComPort1->SendString(QStringLiteral("AT"));
    EXPECT_EQ(other.ReadUntil("\r\n"), QByteArray("AT\r\n"));
}

// The port and the speed open as typed, though longer entries beginning alike are listed.
TEST_F(SerialWindow, TypedPortAndSpeedOpenAsTyped)
{
    ShowForm1();
    QComboBox* port = RS232Window->cbComPort;
    QComboBox* speed = RS232Window->ComboBox1;
    // Longer names beginning with the module's path let the box offer completions the typed text
    // must win over.
    port->addItems({Module.SlavePath() + QLatin1Char('0'), Module.SlavePath() + QLatin1Char('1')});
    // "1000000" is listed and begins with the typed "100000".
    ASSERT_NE(speed->findText(QStringLiteral("1000000")), -1);
    TypeOver(port, Module.SlavePath());
    TypeOver(speed, QStringLiteral("100000"));
    // Return in the speed box keeps the text as typed instead of taking the listed longer speed.
    PressReturn(speed);
    EXPECT_EQ(port->currentText(), Module.SlavePath());
    EXPECT_EQ(speed->currentText(), QStringLiteral("100000"));

    RS232Window->btnConnect->click();
    ASSERT_TRUE(WaitUntil([] { return Form1->StatusPanels[0]->text() == QStringLiteral("Connected"); }));
    EXPECT_EQ(Form1->XwComPort1->ComPort(), Module.SlavePath());
    EXPECT_EQ(Form1->XwComPort1->BaudRate(), QStringLiteral("100000"));
}

TEST_F(SerialWindow, DropDownKeepsListedPortAndEmptiesUnpluggedOne)
{
    ShowForm1();
    // A path missing from the port list is cleared when the list opens.
    RS232Window->cbComPort->setEditText(QStringLiteral("/dev/orvik-unplugged"));
    RS232Window->cbComPortDropDown();
    RS232Window->cbComPort->hidePopup();
    EXPECT_EQ(RS232Window->cbComPort->currentText(), QString());

    const QStringList ports = Form1->XwComPort1->AvailableComPorts();
    // The remaining checks need at least one port, so they are skipped on a system that has none.
    if (ports.isEmpty())
        return;
    // The upper-cased name is matched to the listed one and replaced by its listed spelling, and
    // the list holds each available port.
    RS232Window->cbComPort->setEditText(ports.last().toUpper());
    RS232Window->cbComPortDropDown();
    RS232Window->cbComPort->hidePopup();
    EXPECT_EQ(RS232Window->cbComPort->currentText(), ports.last());
    EXPECT_EQ(RS232Window->cbComPort->count(), ports.size());
}

TEST_F(SerialWindow, PlusButtonLeavesTransparentModeOnlyWhileConnected)
{
    ShowForm1();
    RS232Window->btnTransparentOFFClick();
    // While disconnected, the button neither sets the exit flag nor starts the timer.
    EXPECT_FALSE(TransparentExitPending);
    EXPECT_FALSE(Form1->plusTimer->isActive());

    ASSERT_TRUE(ConnectToModule());
    RS232Window->btnTransparentOFFClick();
    EXPECT_TRUE(TransparentExitPending);
    EXPECT_TRUE(Form1->plusTimer->isActive());
    // Connected, it sends "+++" and starts the timer that waits for transparent mode to end.
    EXPECT_EQ(Module.ReadUntil("+++", 2000), QByteArray("+++"));
    // No line end and no echo.
    EXPECT_EQ(Module.Read(100), QByteArray());
    EXPECT_FALSE(SerialView().contains(QStringLiteral("+++")));
}

// ---- COM settings dialog ----

using ComPortSettingsDialog = Form1Fixture;

TEST_F(ComPortSettingsDialog, EveryWayOfClosingStoresTheShownChoices)
{
    ShowForm1();
    // The three ways of closing are the connect button, Esc and Close.
    const std::function<void(TfrmComPortSettings*)> closers[] = {
        [](TfrmComPortSettings* d) { d->btnConnect->click(); },
        [](TfrmComPortSettings* d) {
            // Esc reaches the dialog also while a list has the focus.
            ASSERT_TRUE(FocusOn(d->cbxUartParity));
            PressKey(d->cbxUartParity, Qt::Key_Escape);
        },
        [](TfrmComPortSettings* d) { d->Close(); },
    };
    int parity = 0;
    for (const auto& close : closers) {
        // Parity cycles 1, 2, 0, so each closer stores a value unlike the one before; stop bits go
        // 1, 0, 0.
        parity = (parity + 1) % 3;
        RS232Window->btnUartSettingsClick();
        ASSERT_TRUE(frmComPortSettings->isVisible());
        frmComPortSettings->cbxUartParity->setCurrentIndex(parity);
        frmComPortSettings->cbxUartStopBits->setCurrentIndex(parity % 2);
        close(frmComPortSettings);
        EXPECT_FALSE(frmComPortSettings->isVisible());
        EXPECT_EQ(ReadString(QStringLiteral("parity_bits")), QString::number(parity));
        EXPECT_EQ(ReadString(QStringLiteral("stop_bits")), QString::number(parity % 2));
    }
}

TEST_F(ComPortSettingsDialog, CancelDropsTheChangesSinceOpening)
{
    ShowForm1();
    // Set before opening, so parity 1 is the state the dialog returns to on cancel.
    frmComPortSettings->cbxUartParity->setCurrentIndex(1);
    RS232Window->btnUartSettingsClick();
    frmComPortSettings->cbxUartParity->setCurrentIndex(2);
    frmComPortSettings->cbxUartStopBits->setCurrentIndex(1);
    // AdvGlowButton1 cancels: the choices made since opening are dropped and the stored parity
    // stays "1".
    frmComPortSettings->AdvGlowButton1->click();
    EXPECT_FALSE(frmComPortSettings->isVisible());
    EXPECT_EQ(frmComPortSettings->ParityBits(), prEven);
    EXPECT_EQ(frmComPortSettings->StopBits(), sbOneStopBit);
    EXPECT_EQ(ReadString(QStringLiteral("parity_bits")), QStringLiteral("1"));
}

TEST_F(ComPortSettingsDialog, StoredChoicesAreReadAtCreation)
{
    const struct {
        int StoredParity;
        int StoredStopBits;
        int Parity;
        int StopBits;
    } cases[] = {{2, 1, 2, 1}, {7, -3, -1, -1}};
    for (const auto& c : cases) {
        WriteSetting(QStringLiteral("parity_bits"), c.StoredParity);
        WriteSetting(QStringLiteral("stop_bits"), c.StoredStopBits);
        TfrmComPortSettings dialog;
        EXPECT_EQ(dialog.cbxUartParity->currentIndex(), c.Parity);
        EXPECT_EQ(dialog.cbxUartStopBits->currentIndex(), c.StopBits);
    }
    // The module's own UART settings are not offered.
    TfrmComPortSettings dialog;
    EXPECT_FALSE(dialog.cbxUartDataBits->isEnabled());
    EXPECT_FALSE(dialog.cbxUartFlowControl->isEnabled());
    EXPECT_TRUE(dialog.cbxUartBaud->isHidden());
}
