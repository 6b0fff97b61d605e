/*
 * Connects the shared send-file window to the main window's serial port. It reports an unconnected
 * port in an error box, queues each line with the send's tally, and takes unsent lines of a tally
 * back from the port. On close it clears the global window pointer.
 */
#include "frmUartSendFileU.h"

#include "Dialogs.h"
#include "Unit1.h"
#include "XwComPort.h"
#include "XwTools.h"

#include <QPixmap>

TfrmUartSendFile* frmUartSendFile = nullptr;

TfrmUartSendFile::TfrmUartSendFile()
    : TfrmSendFile(QStringLiteral("frmUartSendFile"), QStringLiteral("UART Send File"),
                   QPixmap(QStringLiteral(":/orvik/rs232_on.png")))
{
}

bool TfrmUartSendFile::LinkReady()
{
    if (Form1 && Form1->XwComPort1->Connected())
        return true;
    ShowMsgBox(QStringLiteral("COM Port not connected !   "), QStringLiteral(" BŁĄD !"), MB_ICONERROR);
    return false;
}

void TfrmUartSendFile::SendText(const QString& text, const TXwSendTallyPtr& tally)
{
    if (Form1)
        Form1->XwComPort1->SendString(text, false, tally);
}

void TfrmUartSendFile::WithdrawQueued(const TXwSendTally& tally)
{
    if (Form1)
        Form1->XwComPort1->WithdrawQueued(tally);
}

void TfrmUartSendFile::ForgetWindow()
{
    // The pointer is cleared only while it still refers to this window, so a pointer to any other
    // window is left alone.
    if (frmUartSendFile == this)
        frmUartSendFile = nullptr;
}

void ShowUartSendFileWindow()
{
    ShowSendFileWindow(frmUartSendFile);
}

QWidget* UartSendFileWindow()
{
    return frmUartSendFile;
}
