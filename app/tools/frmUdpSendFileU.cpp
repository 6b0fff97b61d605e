/*
 * Connects the shared send-file window to the main window's UDP server. Each line goes as a
 * datagram to the remote IP and port typed in the UDP terminal frame. An inactive server is
 * reported in an error box, and unsent lines of a tally are taken back from the server.
 */
#include "frmUdpSendFileU.h"

#include "Dialogs.h"
#include "Unit1.h"
#include "XwTools.h"
#include "XwUDPS.h"
#include "frameUDPTerminalU.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QStyle>

TfrmUdpSendFile* frmUdpSendFile = nullptr;

TfrmUdpSendFile::TfrmUdpSendFile()
    : TfrmSendFile(QStringLiteral("frmUdpSendFile"), QStringLiteral("UDP Send File"),
                   QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48))
{
}

bool TfrmUdpSendFile::LinkReady()
{
    if (Form1 && Form1->XwUDPS1->UDPActive())
        return true;
    ShowMsgBox(QStringLiteral("UDP Server not Active !   "), QStringLiteral(" BŁĄD !"), MB_ICONERROR);
    return false;
}

// The peer is read anew for every datagram, so a change in the terminal applies at once.
void TfrmUdpSendFile::SendText(const QString& text, const TXwSendTallyPtr& tally)
{
    // When Form1 or the terminal frame is missing, the line is not queued at all, so the tally
    // never counts it.
    if (Form1 && UdpTerminalFrame)
        Form1->XwUDPS1->UDPServerSendTo(UdpTerminalFrame->edRemoteIP->text(), UdpTerminalFrame->edRemotePort->text(),
                                        text, tally);
}

void TfrmUdpSendFile::WithdrawQueued(const TXwSendTally& tally)
{
    if (Form1)
        Form1->XwUDPS1->WithdrawQueued(tally);
}

void TfrmUdpSendFile::ForgetWindow()
{
    // The pointer is cleared only while it still refers to this window, so the next show creates a
    // new one.
    if (frmUdpSendFile == this)
        frmUdpSendFile = nullptr;
}

void ShowUdpSendFileWindow()
{
    ShowSendFileWindow(frmUdpSendFile);
}

QWidget* UdpSendFileWindow()
{
    return frmUdpSendFile;
}
