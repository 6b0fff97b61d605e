// The main window's AT command queue, its handling of received text and the parsing of
// the module's answers into the command pages.
#include "Unit1.h"

#include "AtText.h"
#include "Dialogs.h"
#include "ScreenCursor.h"
#include "WindowLook.h"
#include "XwComPort.h"
#include "frameTerminalU.h"
#include "frmATcommandsScriptU.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

// AT commands waiting to go out, oldest first; atTimerTimer removes one per tick and
// tmoAtTinerTimer empties the list when an answer is late.
QStringList CommandQueue;
// Set from the moment a command is sent until the queue runs dry or times out; while set,
// StartCommandQueue does nothing and an OK or ERROR line triggers the next send.
bool QueueBusy = false;
// While set, the line "+TRANSPARENT MODE: OFF" is consumed by XwComPort1RxString to restart
// plusTimer, instead of being parsed as a module answer.
bool TransparentExitPending = false;
// Holds the last values the module reported; ParseModuleAnswer writes each field together with the
// page control that shows it.
TAPSTAsettings TAPSTAconfig;

namespace {

// Adds one network row: the icon and the picture index (stored under Qt::UserRole) in column 0,
// then the SSID, the encryption name and the channel in columns 1 to 3.
void AddNetworkRow(QTreeWidget* list, const TNetworkRow& row, const QIcon& picture)
{
    auto* item = new QTreeWidgetItem(list);
    item->setIcon(0, picture);
    item->setData(0, Qt::UserRole, row.Picture);
    item->setText(1, row.Ssid);
    item->setText(2, EncryptionName(row.Ecn));
    item->setText(3, row.Channel);
    item->setTextAlignment(2, Qt::AlignCenter);
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

// The timer is restarted, so the first command goes out ms after the latest call. A queue that is
// already running is left alone, so calling again mid-run does not change its pacing. The busy
// cursor stays on until the queue empties or times out.
void TForm1::StartCommandQueue(int ms)
{
    if (QueueBusy)
        return;
    SetScreenCursor(true);
    atTimer->stop();
    atTimer->setInterval(ms);
    atTimer->start();
}

// Sends one command per tick and arms the answer timeout. The next tick comes only from
// XwComPort1RxString seeing OK or ERROR, which restarts this timer at 10 ms. An empty queue clears
// the busy state, so each run ends on one extra tick after the last answer.
void TForm1::atTimerTimer()
{
    StartAdvertisementOnce();
    atTimer->stop();
    if (!CommandQueue.isEmpty()) {
        QueueBusy = true;
        XwComPort1->SendString(CommandQueue.takeFirst(), false);
        tmoAtTiner->stop();
        tmoAtTiner->start();
    } else {
        QueueBusy = false;
        SetScreenCursor(false);
    }
}

// Only the commands still queued are listed, not the one already sent. With an interval of 3000
// and two commands left, the terminal gets the heading "...within 3000 ms..." followed by both
// commands, joined by CR LF.
void TForm1::tmoAtTinerTimer()
{
    tmoAtTiner->stop();
    SetScreenCursor(false);
    // The user must learn which commands never went out. They are shown as queued, secrets
    // too: the echo would have shown each of them so, had it gone out.
    if (!CommandQueue.isEmpty()) {
        const QString heading =
            QStringLiteral("ERROR: no answer within %1 ms, queue dropped:").arg(tmoAtTiner->interval());
        SendErrorToTerminal((QStringList{heading} + CommandQueue).join(QStringLiteral("\r\n")));
    }
    CommandQueue.clear();
    QueueBusy = false;
}

// Fires when the delay after the module's "transparent mode off" line has passed. It then sends a
// plain AT and clears the pending flag, which was already cleared in XwComPort1RxString.
void TForm1::plusTimerTimer()
{
    plusTimer->stop();
    if (SerialTerminalFrame)
        SerialTerminalFrame->SendToTerminal(QStringLiteral("---- Transparent Mode OFF ----"), QColor(0x00, 0xFF, 0x00),
                                            fsItalic, 10);
    XwComPort1->SendString(QStringLiteral("AT"), false);
    SetScreenCursor(false);
    TransparentExitPending = false;
}

void TForm1::XwComPort1RxString(TObject* /*Sender*/, const QString& ABuf)
{
    if (SerialTerminalFrame)
        SerialTerminalFrame->TerminalTxRxString(EscapeNonPrintable(ABuf, {9, 10, 13}), false);

    // The view shows the block as it came; the rest reads the line behind the send prompt.
    const QString block = WithoutSendPrompt(ABuf);
    const QString line = TrimControlText(block);

    // This is checked first and returns early, so the mode line is never parsed as an answer and
    // never ends a queued command.
    if (TransparentExitPending && line == QLatin1String("+TRANSPARENT MODE: OFF")) {
        plusTimer->stop();
        plusTimer->start();
        TransparentExitPending = false;
        return;
    }

    // "+CWLAP:(" is exactly 8 characters. Each matching line adds one row to the list and turns
    // grid lines on; nothing here clears earlier rows.
    if (line.left(8) == QLatin1String("+CWLAP:(")) {
        SetNetworkGridLines(true);
        const TNetworkRow row = ParseNetworkRow(line);
        AddNetworkRow(ListView1, row, ImageList1.value(row.Picture));
    }

    // OK or ERROR ends the command in flight. The next command goes out 10 ms later and the answer
    // timeout stops, so slow answers never drop the queue.
    if (QueueBusy && (line == QLatin1String("OK") || line == QLatin1String("ERROR"))) {
        atTimer->setInterval(10);
        atTimer->start();
        tmoAtTiner->stop();
    }

    // CR and LF are removed from the whole block. A block of several lines therefore reaches
    // ParseModuleAnswer and the script window as one string.
    QString answer = block;
    answer.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    ParseModuleAnswer(answer);

    if (ScriptRunning && frmATcommandsScript)
        frmATcommandsScript->ModuleAnswer(answer);
}

void TForm1::SetNetworkGridLines(bool on)
{
    SetGridLines(ListView1, on);
}

// Each answer kind sets its page control and the matching TAPSTAconfig field from the parsed
// fields. The None kind changes nothing.
void TForm1::ParseModuleAnswer(const QString& text)
{
    const TModuleAnswer answer = ParseAnswerFields(text);
    const QString f1 = answer.Field(0);
    switch (answer.Kind) {
    case TAnswerKind::None:
        break;
    case TAnswerKind::CwMode: {
        // Compared before subtracting: the module may send any number, -2147483648 too.
        const int n = StrToIntDef(f1, -1);
        // For example, "1" gives 0, "3" gives 2, and "0" or a non-number (read as -1) gives 2. A
        // mode past the last item leaves the box unselected, but TAPSTAconfig still keeps that
        // mode.
        const int mode = n < 1 ? 2 : n - 1;
        cbxWorkMode->setCurrentIndex(mode < cbxWorkMode->count() ? mode : -1);
        TAPSTAconfig.cwmode = mode;
        break;
    }
    case TAnswerKind::CwJap:
        if (answer.Fields.isEmpty())
            break; // a failed join: the SSID the user typed stays
        edSSID->setText(f1);
        TAPSTAconfig.stassid = f1;
        break;
    case TAnswerKind::CwDhcpsDef:
        cbxAPdhcp->setChecked(f1 == QLatin1String("1"));
        edAPleaseTime->setText(f1);
        edAPDHCPFrom->setText(answer.Field(1));
        edAPDHCPTo->setText(answer.Field(2));
        cbxAPdefaultRange->setChecked(answer.Field(1) == QLatin1String("0.0.0.0"));
        TAPSTAconfig.apdhcpleasetime = StrToIntDef(f1, -1);
        TAPSTAconfig.apdhcpfrom = answer.Field(1);
        TAPSTAconfig.apdhcpto = answer.Field(2);
        break;
    case TAnswerKind::CwSap: {
        edAPssid->setText(f1);
        edAPpass->setText(answer.Field(1));
        cbAPchannel->setCurrentIndex(cbAPchannel->findText(answer.Field(2)));
        // The module's numbers skip WEP (1), which the box does not offer.
        const auto ecn = static_cast<quint8>(StrToIntDef(answer.Field(3), -1));
        // The byte cast turns a non-number (-1) into 255, which gives index 254, so the box is
        // left unselected. Otherwise 0 stays 0, 2 becomes 1 and 3 becomes 2.
        const int index = ecn > 1 ? ecn - 1 : ecn;
        cbAPencryption->setCurrentIndex(index < cbAPencryption->count() ? index : -1);
        edAPmaxConn->setText(answer.Field(4));
        cbxAPhiddenSSID->setChecked(answer.Field(5) == QLatin1String("1"));
        TAPSTAconfig.apssid = f1;
        TAPSTAconfig.appass = answer.Field(1);
        TAPSTAconfig.apmaxconn = StrToIntDef(answer.Field(4), -1);
        TAPSTAconfig.aphiddenssid = StrToIntDef(answer.Field(5), -1);
        break;
    }
    case TAnswerKind::CwDhcp: {
        // Bit 1 selects station DHCP and bit 0 checks AP DHCP: "1" gives static IP with AP DHCP
        // on, "2" gives station DHCP with AP DHCP off, and "3" turns both on. A non-number becomes
        // 255, which turns both on.
        const auto dhcp = static_cast<quint8>(StrToIntDef(f1, -1));
        (dhcp >= 2 ? rbSTADHCP : rbSTAstaticIP)->setChecked(true);
        cbxAPdhcp->setChecked(dhcp & 1);
        TAPSTAconfig.apstadhcp = dhcp;
        break;
    }
    case TAnswerKind::CipStaIp:
        edSTAip->setText(f1);
        TAPSTAconfig.staip = f1;
        break;
    case TAnswerKind::CipStaGateway:
        edSTAgw->setText(f1);
        TAPSTAconfig.stagw = f1;
        break;
    case TAnswerKind::CipStaNetmask:
        edSTAmask->setText(f1);
        TAPSTAconfig.stamask = f1;
        break;
    case TAnswerKind::CipApIp:
        edAPip->setText(f1);
        TAPSTAconfig.apip = f1;
        break;
    case TAnswerKind::CipApGateway:
        edAPgw->setText(f1);
        TAPSTAconfig.apgw = f1;
        break;
    case TAnswerKind::CipApNetmask:
        edAPmask->setText(f1);
        TAPSTAconfig.apmask = f1;
        break;
    case TAnswerKind::CifsrApMac:
        edAPmac->setText(f1);
        TAPSTAconfig.apmac = f1;
        break;
    case TAnswerKind::CifsrStaMac:
        edSTAmac->setText(f1);
        TAPSTAconfig.stamac = f1;
        break;
    case TAnswerKind::CwLif: {
        // A client is shown as its first two fields separated by two spaces. The exact-match check
        // stops a repeated query from listing the same client twice.
        const QString client = f1 + QStringLiteral("  ") + answer.Field(1);
        if (ListBox1->findItems(client, Qt::MatchExactly).isEmpty())
            ListBox1->addItem(client);
        break;
    }
    }
}

// The queued call can only run once InputQuery's modal dialog spins the event loop, so by then the
// dialog is the active modal widget.
bool TForm1::AskInput(const QString& caption, const QString& prompt, QString& value)
{
    QMetaObject::invokeMethod(this, &TForm1::FixInputBoxCaption, Qt::QueuedConnection);
    return InputQuery(caption, prompt, value);
}

void TForm1::FixInputBoxCaption()
{
    // Does nothing when the active modal widget is not a QInputDialog.
    if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget()))
        box->setCancelButtonText(QStringLiteral("Cancel"));
}
