/*
 * Connects the UDP component's packet and status events to the main window and moves traffic
 * between the component and the UDP terminal frame. Outgoing text goes to the frame's remote IP
 * and port, either as a client or through the running server, depending on the frame's send-mode
 * buttons. Incoming packets open the UDP window if it has not been shown, then appear in the frame
 * as text or hex, optionally prefixed with the sender's address. Status events update the start
 * button, and the local port controls stay locked while the server is active.
 */
#include "Unit1.h"

#include "Dialogs.h"
#include "XwTools.h"
#include "XwUDPS.h"
#include "frameUDPTerminalU.h"
#include "frmRS232u.h" // TDropDownComboBox
#include "frmUDPTerminalu.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// Must run before the component raises events. Both handlers capture this and only forward to the
// member methods.
void TForm1::ConnectUdpHandlers()
{
    XwUDPS1->OnGetPacketUDP = [this](TObject* Sender, const QString& PacketUDP, const QString& PacketUDPHex,
                                     const QString& PeerIP, const QString& PeerPort, QString& Response) {
        XwUDPS1GetPacketUDP(Sender, PacketUDP, PacketUDPHex, PeerIP, PeerPort, Response);
    };
    XwUDPS1->OnUDPStatus = [this](TObject* Sender, bool Active, qint32 Error, const QString& ErrorDesc) {
        XwUDPS1UDPStatus(Sender, Active, Error, ErrorDesc);
    };
}

void TForm1::UdpSendCallback(const QString& abuf)
{
    const TframeUDPTerminal* frame = UdpTerminalFrame;
    if (!frame)
        return;
    const QString ip = frame->edRemoteIP->text();
    const QString port = frame->edRemotePort->text();
    if (frame->rbSendAsClient->isChecked()) {
        XwUDPS1->UDPClientSendTo(ip, port, abuf);
        return;
    }
    // With neither send-mode button checked, the text is dropped without any message.
    if (!frame->rbSendAsServer->isChecked())
        return;
    if (!XwUDPS1->UDPActive()) {
        ShowMsgBox(QStringLiteral("UDP Server not started, use \"send as client\" option instead"),
                   QStringLiteral(" BŁĄD !"), MB_ICONERROR);
        return;
    }
    XwUDPS1->UDPServerSendTo(ip, port, abuf);
}

void TForm1::XwUDPS1GetPacketUDP(TObject*, const QString& PacketUDP, const QString& PacketUDPHex,
                                 const QString& PeerIP, const QString& PeerPort, QString&)
{
    if (!UdpWindowShown && UdpWindow)
        UdpWindow->show();
    TframeUDPTerminal* frame = UdpTerminalFrame;
    if (!frame)
        return;
    QString text = frame->DisplayasHEX->isChecked() ? PacketUDPHex : PacketUDP;
    if (frame->cbxShowIpInfo->isChecked())
        text.prepend(QStringLiteral("@IP@") + PeerIP + QLatin1Char(':') + PeerPort + QStringLiteral("|end|"));
    frame->TerminalTxRxString(text, false);
}

void TForm1::XwUDPS1UDPStatus(TObject*, bool Active, qint32 Error, const QString&)
{
    if (!UdpWindow)
        return;
    // A failed bind only turns the button back; the component has already stopped.
    if (Error != 0)
        UdpWindow->btnSrvStart->setText(QStringLiteral("S&TART"));
    else
        UdpWindow->ShowServerRunning(Active);
    // Reads the component's own state rather than the Active argument. After a failed bind the
    // controls become editable again.
    const bool editable = !XwUDPS1->UDPActive();
    UdpWindow->ComboBox1->setEnabled(editable);
    UdpWindow->edLocalRxPort->setEnabled(editable);
}
