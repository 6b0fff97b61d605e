// The main window's handlers of the Wi-Fi module search and module check; they show
// their results in the Wi-Fi module list window.
#include "Unit1.h"

#include "ScreenCursor.h"
#include "XwBootLoad.h"
#include "frameUDPTerminalU.h"
#include "frmWiFiListU.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {
// Text color of the "Not found" label in the Wi-Fi module list.
const QColor NotFoundColor(0xFF, 0x00, 0x00);
} // namespace

// Each bootloader event forwards to the member method of the same name; the lambdas capture this.
void TForm1::AssignBootloadHandlers()
{
    XwBootload1->OnGetWiFiList = [this](TObject* Sender, const QList<TWIFIitem>& WiFiList, int cnt) {
        XwBootload1GetWiFiList(Sender, WiFiList, cnt);
    };
    XwBootload1->OnActionEnd = [this](TObject* Sender, TMBaction action, int status) {
        XwBootload1ActionEnd(Sender, action, status);
    };
    XwBootload1->OnStatus = [this](TObject* Sender, const QString& Description, int Error) {
        XwBootload1Status(Sender, Description, Error);
    };
    XwBootload1->OnWiFiConnect = [this](TObject* Sender, bool Success) { XwBootload1WiFiConnect(Sender, Success); };
}

// Rebuilds the list from scratch. It adds at most cnt rows and no more than the list holds, and
// marks a row connected only when Wi-Fi is active and its IP equals the remote IP.
void TForm1::XwBootload1GetWiFiList(TObject*, const QList<TWIFIitem>& WiFiList, int cnt)
{
    if (!UdpTerminalFrame || !frmWiFiList)
        return;
    frmWiFiList->ListView1->clear();
    const bool connected = XwBootload1->WiFiActive();
    for (int i = 0; i < cnt && i < WiFiList.size(); ++i) {
        const TWIFIitem& item = WiFiList.at(i);
        const bool mark = connected && XwBootload1->RemoteIP() == item.IP;
        frmWiFiList->AddModuleRow(item, mark ? TfrmWiFiList::ConnectedPicture : TfrmWiFiList::NotConnectedPicture);
    }
    frmWiFiList->ListView1->show();
    SetScreenCursor(false);
}

void TForm1::XwBootload1ActionEnd(TObject*, int action, int status)
{
    if (!UdpTerminalFrame)
        return;
    // A finished list action with status 0 means the search found no module.
    if (action == _wifi_list && status == 0) {
        if (frmWiFiList) {
            frmWiFiList->Label1->setText(QStringLiteral("WiFi\nNot found !"));
            QPalette palette = frmWiFiList->Label1->palette();
            palette.setColor(QPalette::WindowText, NotFoundColor);
            frmWiFiList->Label1->setPalette(palette);
        }
        UdpTerminalFrame->Memo1->appendPlainText(QStringLiteral("WiFi not found"));
    }
    SetScreenCursor(false);
}

void TForm1::XwBootload1Status(TObject*, const QString& Description, int Error)
{
    SetScreenCursor(false);
    // A late-modules status only adds its description to the memo. After that, the method
    // continues only for error -200 when the description is not "connecting".
    if (Error == BL_MODULES_LATE && UdpTerminalFrame)
        UdpTerminalFrame->Memo1->appendPlainText(Description);
    if (Description == QStringLiteral("connecting") || Error != -200)
        return;
    // -200 ends both a search without any module and a failed module check.
    if (frmWiFiList) {
        frmWiFiList->pbar->setEnabled(false);
        frmWiFiList->pbar->hide();
        frmWiFiList->lbErrorSearchWiFi->show();
    }
    if (UdpTerminalFrame)
        UdpTerminalFrame->Memo1->appendPlainText(QStringLiteral("ERROR! Can't find any WiFi/SSID"));
}

// On success the list is shown again after ZaznaczIP. A failed connect only clears the busy
// cursor.
void TForm1::XwBootload1WiFiConnect(TObject*, bool Success)
{
    if (!UdpTerminalFrame)
        return;
    if (Success && frmWiFiList) {
        frmWiFiList->ZaznaczIP();
        frmWiFiList->ListView1->show();
    }
    SetScreenCursor(false);
}
