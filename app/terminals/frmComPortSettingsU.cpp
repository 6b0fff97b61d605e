/*
 * Builds the modal serial-port dialog whose parity and stop-bit lists are read through ParityBits
 * and StopBits, while the baud, data-bit and flow-control rows are hidden or disabled. FormCreate
 * loads the stored list indices through XwFormSR1, and FormShow remembers what was shown so Cancel
 * can put it back. FormClose saves the current indices and only hides the form, so the lists, and
 * the choices read from them, outlive each close. Esc is caught both by the event filter on every
 * child and by keyPressEvent, so it closes the dialog whichever control has focus.
 */
#include "frmComPortSettingsU.h"

#include "WindowLook.h"
#include "XwFormSR.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// frmRS232u.cpp shows this instance from btnUartSettingsClick.
TfrmComPortSettings* frmComPortSettings = nullptr;

namespace {
// The tooltip on every list made by NewList.
const QString UartHint = QStringLiteral("AT+UART=<baudrate,data_bits,stop_bit,parity>");

// The chosen index picks the item shown at start; for example, 6 in the baud list picks "115200".
QComboBox* NewList(QWidget* parent, const QStringList& items, int chosen)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentIndex(chosen);
    box->setToolTip(UartHint);
    return box;
}

// A stored index outside the list leaves the list without a choice.
void SetStoredIndex(QComboBox* box, int index)
{
    // For example, a stored 5 for the three-item parity list gives -1, and ParityBits then falls
    // to prNone.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}
} // namespace

// The title bar's buttons are exactly those listed (the system menu and its close button),
// with no default of the platform's added.
TfrmComPortSettings::TfrmComPortSettings(QWidget* parent)
    : TForm(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmComPortSettings"));
    BeginLayout();
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    CreateControls();
    // The dialog sees every key before its controls do.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    XwFormSR1 = new TXwFormSR(this);
    XwFormSR1->SetName(QStringLiteral("XwFormSR1"));
    XwFormSR1->SetRestoreOnlyPosition(true);
    EndLayout();
}

TfrmComPortSettings::~TfrmComPortSettings()
{
    RaiseDestroy();
}

void TfrmComPortSettings::CreateControls()
{
    setWindowTitle(QStringLiteral("COM Port settings"));
    setWindowModality(Qt::ApplicationModal);
    FitWindowToText(this, {194, 205}, {194, 205}, true);

    GroupBox1 = new QGroupBox(QStringLiteral(" UART RS232 "), this);
    cbxUartBaud = NewList(GroupBox1,
                          {QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
                           QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200"),
                           QStringLiteral("230400"), QStringLiteral("380400"), QStringLiteral("460800"),
                           QStringLiteral("921600")},
                          6);
    // Index 3 picks "8"; index 0 in the next two lists picks "1" and "NONE".
    cbxUartDataBits = NewList(GroupBox1, {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")}, 3);
    cbxUartStopBits = NewList(GroupBox1, {QStringLiteral("1"), QStringLiteral("2")}, 0);
    cbxUartParity = NewList(GroupBox1, {QStringLiteral("NONE"), QStringLiteral("EVEN"), QStringLiteral("ODD")}, 0);
    cbxUartFlowControl = NewList(GroupBox1, {QStringLiteral("NFC"), QStringLiteral("FC")}, 0);
    lbUartBaud = new QLabel(QStringLiteral("Baud rate:"), GroupBox1);
    lbUartDataBits = new QLabel(QStringLiteral("Data bits:"), GroupBox1);
    lbUartFlowControl = new QLabel(QStringLiteral("Flow control:"), GroupBox1);

    auto* form = new QFormLayout(GroupBox1);
    form->addRow(lbUartBaud, cbxUartBaud);
    form->addRow(lbUartDataBits, cbxUartDataBits);
    form->addRow(QStringLiteral("&Stop bits:"), cbxUartStopBits);
    form->addRow(QStringLiteral("&Parity:"), cbxUartParity);
    form->addRow(lbUartFlowControl, cbxUartFlowControl);
    // The module's own UART settings are not offered; only what the next connect uses.
    form->setRowVisible(cbxUartBaud, false);
    // The labels and lists stay visible but greyed; cbxUartBaud sits in a hidden row.
    for (QWidget* disabled : {static_cast<QWidget*>(cbxUartBaud), static_cast<QWidget*>(lbUartDataBits),
                              static_cast<QWidget*>(cbxUartDataBits), static_cast<QWidget*>(lbUartFlowControl),
                              static_cast<QWidget*>(cbxUartFlowControl)})
        disabled->setEnabled(false);

    AdvGlowButton1 = new QPushButton(QStringLiteral("&Cancel"), this);
    btnConnect = new QPushButton(QStringLiteral("&OK"), this);
    // As the default button, OK takes Enter.
    btnConnect->setDefault(true);
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { AdvGlowButton1Click(); });
    connect(btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AdvGlowButton1);
    buttons->addWidget(btnConnect);
    auto* column = new QVBoxLayout(this);
    column->addWidget(GroupBox1);
    column->addLayout(buttons);
}

void TfrmComPortSettings::FormCreate(TObject*)
{
    // These keys are the ones FormClose writes, so each open restores the last closed state.
    SetStoredIndex(cbxUartParity, XwFormSR1->ReadRegINI(QStringLiteral("parity_bits"), 0));
    SetStoredIndex(cbxUartStopBits, XwFormSR1->ReadRegINI(QStringLiteral("stop_bits"), 0));
}

void TfrmComPortSettings::FormShow(TObject*)
{
    // Runs on each show, so Cancel returns to the state of this opening, not of the first one.
    FShownParity = cbxUartParity->currentIndex();
    FShownStopBits = cbxUartStopBits->currentIndex();
}

void TfrmComPortSettings::FormClose(TObject*, TCloseAction& Action)
{
    XwFormSR1->SaveRegINI(QStringLiteral("parity_bits"), cbxUartParity->currentIndex());
    XwFormSR1->SaveRegINI(QStringLiteral("stop_bits"), cbxUartStopBits->currentIndex());
    // Hiding keeps the form alive, so ParityBits and StopBits can still be read after the dialog
    // closes.
    Action = TCloseAction::caHide;
}

TParityBits TfrmComPortSettings::ParityBits() const
{
    // Index 1 is "EVEN" and 2 is "ODD"; 0 and the no-choice -1 both give prNone.
    switch (cbxUartParity->currentIndex()) {
    case 1: return prEven;
    case 2: return prOdd;
    default: return prNone;
    }
}

TStopBits TfrmComPortSettings::StopBits() const
{
    // Only index 1 ("2") means two stop bits; 0 and -1 give one.
    return cbxUartStopBits->currentIndex() == 1 ? sbTwoStopBits : sbOneStopBit;
}

void TfrmComPortSettings::btnConnectClick()
{
    // OK only closes; FormClose is what saves the choices.
    Close();
}

// Cancel drops what was changed since the dialog opened.
void TfrmComPortSettings::AdvGlowButton1Click()
{
    // The lists are reset before Close, so FormClose saves the restored indices, not the dropped
    // changes.
    cbxUartParity->setCurrentIndex(FShownParity);
    cbxUartStopBits->setCurrentIndex(FShownStopBits);
    Close();
}

bool TfrmComPortSettings::FormKeyPress(QKeyEvent* event)
{
    // Any other key goes on to the control or the base class.
    if (event->key() != Qt::Key_Escape)
        return false;
    Close();
    return true;
}

bool TfrmComPortSettings::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the Esc from reaching the child that has focus.
    if (event->type() == QEvent::KeyPress && FormKeyPress(static_cast<QKeyEvent*>(event)))
        return true;
    return TForm::eventFilter(watched, event);
}

void TfrmComPortSettings::keyPressEvent(QKeyEvent* event)
{
    // Keys that reach the form itself, with no child in focus, go the same way.
    if (!FormKeyPress(event))
        TForm::keyPressEvent(event);
}
