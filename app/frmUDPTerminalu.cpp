/*
 * Implements the UDP terminal window: a local address box and a receive port above an empty panel,
 * pnlTerm, for the terminal content. Closing hides the window and saves its position. Only when
 * UdpWindowFinalClose is set is the window freed and UdpWindow cleared.
 */
#include "frmUDPTerminalu.h"

#include "Unit1.h"
#include "XwFormSR.h"
#include "XwTools.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

bool UdpWindowFinalClose = false;
// Set by the first show; nothing here clears it.
bool UdpWindowShown = false;

TfrmUDPTerminal::TfrmUDPTerminal(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("frmUDPTerminal"));
    // Closing this window must not end the program; only the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);
    BeginLayout();
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    CreateControls();
    XwFormSR1 = new TXwFormSR(this);
    XwFormSR1->SetName(QStringLiteral("XwFormSR1"));
    EndLayout();
}

TfrmUDPTerminal::~TfrmUDPTerminal()
{
    RaiseDestroy();
}

void TfrmUDPTerminal::CreateControls()
{
    setWindowTitle(QStringLiteral("UDP Terminal"));
    setMinimumWidth(546);
    resize(546, 420);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(true);
    ComboBox1->setEditText(QStringLiteral("0.0.0.0"));
    edLocalRxPort = new QLineEdit(QStringLiteral("2200"), this);
    pnlTerm = new QWidget(this);
    auto* termLayout = new QVBoxLayout(pnlTerm);
    termLayout->setContentsMargins(0, 0, 0, 0);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Adres IP serwera UDP:"), this), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("RX Port"), this), 0, 2);
    grid->addWidget(edLocalRxPort, 0, 3);
    grid->addWidget(pnlTerm, 1, 0, 1, 4);
    grid->setRowStretch(1, 1);
}

void TfrmUDPTerminal::FormShow(TObject*)
{
    UdpWindowShown = true;
    setWindowTitle(QStringLiteral("UDP Terminal   ") + GetVersionText());
}

void TfrmUDPTerminal::FormClose(TObject*, TCloseAction& Action)
{
    // Until the final close, closing only hides the window, so it keeps its state for the next
    // show.
    if (!UdpWindowFinalClose) {
        XwFormSR1->SavePos();
        Action = TCloseAction::caHide;
        return;
    }
    Action = TCloseAction::caFree;
    // The window is freed, so UdpWindow must not keep pointing at it.
    UdpWindow = nullptr;
}
