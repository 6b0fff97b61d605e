/*
 * Builds and runs the UDP terminal window: a server group whose address box, port field and
 * START/STOP button drive the main window's UDP component, and a line-end group with four choices
 * for each direction. The receive and send choice sets share one grid cell, and the Rx/Tx
 * direction buttons only decide which set is shown. Any choice turning on, whether by a click or
 * by FormCreate restoring settings, passes its line end straight to the component through
 * rbLERxNoneClick or rbLETxNoneClick. Closing normally only hides the window. When
 * UdpWindowFinalClose is set, closing stores the choices, stops the server, frees the window and
 * clears UdpWindow.
 */
#include "frmUDPTerminalu.h"

#include "Unit1.h"
#include "WindowLook.h"
#include "XwFormSR.h"
#include "XwTools.h"
#include "XwUDPS.h"
#include "frmRS232u.h" // TDropDownComboBox
#include "frmUdpSendFileU.h"
#include "frmWiFiListU.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

// Read by FormClose: while false, closing only hides the window, and the server and its frame keep
// working.
bool UdpWindowFinalClose = false;
// Set on every show by FormShow; nothing in this file clears it.
bool UdpWindowShown = false;

namespace {

// Lamp backgrounds for ShowServerRunning; the lamp's text colour is black in both states.
const QColor clLampRunning(0x00, 0xFF, 0xFF);
const QColor clLampStopped(0x00, 0x00, 0xFF);

// One direction's four line-end choices, in the order they are stored and restored.
struct TLineEndChoices {
    QRadioButton* None;
    QRadioButton* CR;
    QRadioButton* CRLF;
    // The own line end, whose text comes from OwnerText. All four buttons share one parent widget,
    // so checking one unchecks the others.
    QRadioButton* Owner;
    QLineEdit* OwnerText;
};

// The member order must match LineEndKeys and the default lists in FormCreate, because all three
// are indexed alike.
TLineEndChoices RxChoices(const TfrmUDPTerminal& w)
{
    return {w.rbLERxNone, w.rbLERxCR, w.rbLERxCRLF, w.rbOwnerLineEndRx, w.edOwnerLERx};
}

TLineEndChoices TxChoices(const TfrmUDPTerminal& w)
{
    return {w.rbLETxNone, w.rbLETxCR, w.rbLETxCRLF, w.rbOwnerLineEndTx, w.edOwnerLETx};
}

// Holds only the four buttons, indexed 0 to 3 like LineEndKeys, so index i pairs a button with its
// stored key.
QList<QRadioButton*> Buttons(const TLineEndChoices& c)
{
    return {c.None, c.CR, c.CRLF, c.Owner};
}

// What the UDP component takes for the chosen line end.
QString ChosenLineEnd(const TLineEndChoices& c)
{
    // The first checked button decides. NONE, or no checked button, gives an empty string, and so
    // does the own choice with an empty text box.
    if (c.CR->isChecked())
        return QStringLiteral("CR");
    if (c.CRLF->isChecked())
        return QStringLiteral("CRLF");
    if (c.Owner->isChecked())
        return c.OwnerText->text();
    return QString();
}

// The settings keys of one direction ("rx" or "tx"), in the order of TLineEndChoices.
QStringList LineEndKeys(const QString& direction)
{
    // For example, "rx" gives udp_le_none_rx, udp_le_cr_rx, udp_le_crlf_rx and udp_le_owner_rx.
    return {QStringLiteral("udp_le_none_") + direction, QStringLiteral("udp_le_cr_") + direction,
            QStringLiteral("udp_le_crlf_") + direction, QStringLiteral("udp_le_owner_") + direction};
}

QLabel* NewPicture(QWidget* parent, QStyle::StandardPixmap picture)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(48, 48);
    // The style's standard icon drawn at the label's fixed 48 by 48 size.
    label->setPixmap(parent->style()->standardIcon(picture).pixmap(48, 48));
    return label;
}

void SetColors(QWidget* widget, const QColor& text, const QColor& background)
{
    // Changes only the WindowText and Window roles. The background shows only on widgets with
    // auto-fill on, as pnlLED and Label7 have.
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, text);
    colours.setColor(QPalette::Window, background);
    widget->setPalette(colours);
}

} // namespace

TfrmUDPTerminal::TfrmUDPTerminal(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("frmUDPTerminal"));
    // Closing this window must not end the program; only the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);
    BeginLayout();
    // FormCreate reads its settings through XwFormSR1, so it relies on that object existing by the
    // time OnCreate runs.
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnHide = [this](TObject* Sender) { FormHide(Sender); };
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
    FitWindowToText(this, {546, 0}, {546, 540});

    pnlTerm = new QWidget(this);
    auto* termLayout = new QVBoxLayout(pnlTerm);
    termLayout->setContentsMargins(0, 0, 0, 0);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(CreateServerGroup());
    column->addWidget(CreateLineEndGroup());
    // Stretch 1 gives the terminal all spare height, while the two groups keep their natural size.
    column->addWidget(pnlTerm, 1);
}

QWidget* TfrmUDPTerminal::CreateServerGroup()
{
    GroupBox2 = new QGroupBox(QStringLiteral("         UDP SERWER "), this);
    QFont bold = GroupBox2->font();
    bold.setBold(true);
    GroupBox2->setFont(bold);
    Image0 = NewPicture(GroupBox2, QStyle::SP_MediaStop);
    Image1 = NewPicture(GroupBox2, QStyle::SP_MediaPlay);
    pnlLED = new QLabel(GroupBox2);
    pnlLED->setFixedSize(14, 14);
    pnlLED->setFrameShape(QFrame::Box);
    pnlLED->setAutoFillBackground(true);
    ComboBox1 = new TDropDownComboBox(GroupBox2);
    SetEditableAsTyped(ComboBox1);
    // A typed address is not added to the list; FillLocalAddresses rebuilds the list on each
    // drop-down instead.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setEditText(QStringLiteral("0.0.0.0"));
    // Every address of the list, and the no-adapter text, stays readable.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    KeepRoomFor(ComboBox1, WidestAddress);
    // Each drop-down refills the list from the component, so addresses that appeared since the
    // last one are offered.
    ComboBox1->OnDropDown = [this] { ComboBox1DropDown(); };
    edLocalRxPort = new QLineEdit(QStringLiteral("2200"), GroupBox2);
    btnSrvStart = new QPushButton(QStringLiteral("S&TART"), GroupBox2);

    // The group's caption is bold; its contents are not.
    QFont regular = bold;
    regular.setBold(false);
    for (QWidget* child : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(edLocalRxPort),
                           static_cast<QWidget*>(btnSrvStart)})
        child->setFont(regular);
    KeepRoomFor(edLocalRxPort, WidestPort);
    // Caps the port field at the width KeepRoomFor set, so the grid cannot stretch it.
    edLocalRxPort->setMaximumWidth(edLocalRxPort->minimumWidth());
    auto* addressLabel = new QLabel(QStringLiteral("&Adres IP serwera UDP:"), GroupBox2);
    auto* portLabel = new QLabel(QStringLiteral("RX &Port"), GroupBox2);
    addressLabel->setFont(regular);
    portLabel->setFont(regular);
    // The & shortcuts in the two captions move focus to these buddies.
    addressLabel->setBuddy(ComboBox1);
    portLabel->setBuddy(edLocalRxPort);

    // The address gets a row of its own: the box is as wide as its longest entry.
    auto* grid = new QGridLayout(GroupBox2);
    // Both pictures lie in the same two-row cell; ShowServerRunning shows only one of them at a
    // time.
    grid->addWidget(Image0, 0, 0, 2, 1);
    grid->addWidget(Image1, 0, 0, 2, 1);
    grid->addWidget(addressLabel, 0, 1);
    // The address spans columns 2 to 5 while the port row uses 2 to 4; column 5's stretch takes
    // the spare width.
    grid->addWidget(ComboBox1, 0, 2, 1, 4);
    grid->addWidget(portLabel, 1, 1);
    grid->addWidget(edLocalRxPort, 1, 2);
    grid->addWidget(btnSrvStart, 1, 3);
    grid->addWidget(pnlLED, 1, 4);
    grid->setColumnStretch(5, 1);
    // Starts with the stopped look, which matches the START caption.
    ShowServerRunning(false);

    connect(btnSrvStart, &QPushButton::clicked, this, &TfrmUDPTerminal::btnSrvStartClick);
    return GroupBox2;
}

QWidget* TfrmUDPTerminal::CreateLineEndGroup()
{
    GroupBox5 = new QGroupBox(QStringLiteral(" Line End "), this);
    Label7 = new QLabel(QStringLiteral(" direction "), GroupBox5);
    Label7->setAutoFillBackground(true);
    rbLERX = new QRadioButton(QStringLiteral("Rx"), GroupBox5);
    rbLETX = new QRadioButton(QStringLiteral("Tx"), GroupBox5);
    // Rx is the starting direction; the rbLERXClick call below applies it.
    rbLERX->setChecked(true);

    auto* rx = new QWidget(GroupBox5);
    rbLERxNone = new QRadioButton(QStringLiteral("NONE"), rx);
    rbLERxCR = new QRadioButton(QStringLiteral("CR"), rx);
    rbLERxCRLF = new QRadioButton(QStringLiteral("CRLF"), rx);
    rbOwnerLineEndRx = new QRadioButton(rx);
    rbOwnerLineEndRx->setAccessibleName(QStringLiteral("own receive line end"));
    edOwnerLERx = new QLineEdit(rx);
    edOwnerLERx->setAccessibleName(QStringLiteral("own receive line end text"));
    rbLERxNone->setChecked(true);
    gbLETx = new QWidget(GroupBox5);
    // The send set auto-fills its background, so when it is shown over the receive set in the same
    // cell it covers it.
    gbLETx->setAutoFillBackground(true);
    rbLETxNone = new QRadioButton(QStringLiteral("NONE"), gbLETx);
    rbLETxCR = new QRadioButton(QStringLiteral("CR"), gbLETx);
    rbLETxCRLF = new QRadioButton(QStringLiteral("CRLF"), gbLETx);
    rbOwnerLineEndTx = new QRadioButton(gbLETx);
    rbOwnerLineEndTx->setAccessibleName(QStringLiteral("own send line end"));
    edOwnerLETx = new QLineEdit(gbLETx);
    edOwnerLETx->setAccessibleName(QStringLiteral("own send line end text"));
    rbLETxNone->setChecked(true);
    gbLETx->hide();

    auto fill = [](QWidget* box, const TLineEndChoices& c) {
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        for (QWidget* w : {static_cast<QWidget*>(c.None), static_cast<QWidget*>(c.CR), static_cast<QWidget*>(c.CRLF),
                           static_cast<QWidget*>(c.Owner), static_cast<QWidget*>(c.OwnerText)})
            row->addWidget(w);
        // The text box stays disabled until the choice handlers see the own button checked.
        c.OwnerText->setEnabled(false);
        c.OwnerText->setMaximumWidth(80);
    };
    fill(rx, RxChoices(*this));
    fill(gbLETx, TxChoices(*this));

    // One row: the direction, then its choices; the send choices lie over the receive ones.
    auto* choices = new QGridLayout;
    choices->setContentsMargins(0, 0, 0, 0);
    choices->addWidget(rx, 0, 0);
    choices->addWidget(gbLETx, 0, 0);
    auto* row = new QHBoxLayout(GroupBox5);
    row->addWidget(Label7);
    row->addWidget(rbLERX);
    row->addWidget(rbLETX);
    row->addSpacing(12);
    row->addLayout(choices);
    row->addStretch();
    // Called directly because the toggled connection is only made afterwards; it sets the label
    // colours and hides the send set.
    rbLERXClick();

    // Choices set from code react as clicks do: restoring them passes them to the component.
    connect(rbLERX, &QRadioButton::toggled, this, &TfrmUDPTerminal::rbLERXClick);
    for (QRadioButton* choice : Buttons(RxChoices(*this)))
        connect(choice, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                rbLERxNoneClick();
        });
    for (QRadioButton* choice : Buttons(TxChoices(*this)))
        connect(choice, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                rbLETxNoneClick();
        });
    return GroupBox5;
}

void TfrmUDPTerminal::ShowServerRunning(bool running)
{
    Image0->setVisible(!running);
    Image1->setVisible(running);
    SetColors(pnlLED, Qt::black, running ? clLampRunning : clLampStopped);
}

void TfrmUDPTerminal::FormCreate(TObject*)
{
    // The own texts are read before the buttons are restored, so a restored own choice passes its
    // stored text to the component and not an empty one.
    edOwnerLERx->setText(XwFormSR1->ReadRegINI(QStringLiteral("udp_leOwnLE_rx"), QString()));
    edOwnerLETx->setText(XwFormSR1->ReadRegINI(QStringLiteral("udp_leOwnLE_tx"), QString()));
    // Receive "NONE" and send "CR" unless stored otherwise.
    const QList<bool> rxDefaults{true, false, false, false};
    const QList<bool> txDefaults{false, true, false, false};
    const QList<QRadioButton*> rx = Buttons(RxChoices(*this));
    const QList<QRadioButton*> tx = Buttons(TxChoices(*this));
    const QStringList rxKeys = LineEndKeys(QStringLiteral("rx"));
    const QStringList txKeys = LineEndKeys(QStringLiteral("tx"));
    // Each setChecked that changes a state fires the toggled handlers, so the component receives
    // the restored line ends during this loop.
    for (int i = 0; i < 4; ++i)
        rx[i]->setChecked(XwFormSR1->ReadRegINI(rxKeys[i], rxDefaults[i]));
    for (int i = 0; i < 4; ++i)
        tx[i]->setChecked(XwFormSR1->ReadRegINI(txKeys[i], txDefaults[i]));
}

void TfrmUDPTerminal::StoreLineEnds()
{
    const QList<QRadioButton*> rx = Buttons(RxChoices(*this));
    const QList<QRadioButton*> tx = Buttons(TxChoices(*this));
    const QStringList rxKeys = LineEndKeys(QStringLiteral("rx"));
    const QStringList txKeys = LineEndKeys(QStringLiteral("tx"));
    for (int i = 0; i < 4; ++i) {
        XwFormSR1->SaveRegINI(rxKeys[i], rx[i]->isChecked());
        XwFormSR1->SaveRegINI(txKeys[i], tx[i]->isChecked());
    }
    XwFormSR1->SaveRegINI(QStringLiteral("udp_leOwnLE_rx"), edOwnerLERx->text());
    XwFormSR1->SaveRegINI(QStringLiteral("udp_leOwnLE_tx"), edOwnerLETx->text());
}

void TfrmUDPTerminal::FormShow(TObject*)
{
    UdpWindowShown = true;
    setWindowTitle(QStringLiteral("UDP Terminal   ") + GetVersionText());
}

// The UDP send-file window never stays open without its terminal.
void TfrmUDPTerminal::FormHide(TObject*)
{
    // Closes the send-file window only if it exists.
    if (QWidget* sendFile = UdpSendFileWindow())
        sendFile->close();
}

void TfrmUDPTerminal::FormClose(TObject*, TCloseAction& Action)
{
    if (!UdpWindowFinalClose) {
        // Only hidden: the server keeps running and datagrams keep reaching the frame.
        if (frmWiFiList)
            frmWiFiList->Close();
        XwFormSR1->SavePos();
        Action = TCloseAction::caHide;
        return;
    }
    // Choices are stored while the widgets still exist, and before the server stops.
    StoreLineEnds();
    btnSrvStart->setText(QStringLiteral("S&TART"));
    if (Form1)
        Form1->XwUDPS1->SetUDPActive(false);
    Action = TCloseAction::caFree;
    // Cleared so the freed window is not reached through the global pointer.
    UdpWindow = nullptr;
}

void TfrmUDPTerminal::ComboBox1DropDown()
{
    if (Form1)
        FillLocalAddresses(Form1->XwUDPS1);
}

void TfrmUDPTerminal::FillLocalAddresses(TXwUDPS* udp)
{
    // clear() also empties the edit text of an editable box, so the component's current address is
    // put back after the list is rebuilt.
    ComboBox1->clear();
    ComboBox1->addItems(QStringList{QStringLiteral("0.0.0.0"), QStringLiteral("127.0.0.1")} + udp->pcIPs());
    ComboBox1->setEditText(udp->pcIP());
}

void TfrmUDPTerminal::btnSrvStartClick()
{
    TXwUDPS* udp = Form1->XwUDPS1;
    // The button toggles: while the server is active a click stops it, otherwise a click starts
    // it.
    if (udp->UDPActive()) {
        btnSrvStart->setText(QStringLiteral("S&TART"));
        udp->SetUDPActive(false);
        return;
    }
    btnSrvStart->setText(QStringLiteral("S&TOP"));
    // The address and the port are passed as typed, the port as text.
    udp->SetUDPLocalIP(ComboBox1->currentText());
    udp->SetUDPRxPort(edLocalRxPort->text());
    udp->SetUDPActive(true);
}

void TfrmUDPTerminal::rbLERXClick()
{
    // Only the send set's visibility changes; the receive set stays underneath and shows through
    // when the send set is hidden.
    const bool rx = rbLERX->isChecked();
    gbLETx->setVisible(!rx);
    if (rx)
        SetColors(Label7, QColor(0xCA, 0xFF, 0xE4), QColor(0x00, 0x80, 0x00));
    else
        SetColors(Label7, QColor(0xE8, 0xF3, 0xFF), QColor(0x00, 0x80, 0xFF));
}

void TfrmUDPTerminal::rbLERxNoneClick()
{
    // Runs for whichever receive choice turned on. It enables the own text box only while the own
    // button is checked, then passes the chosen line end.
    edOwnerLERx->setEnabled(rbOwnerLineEndRx->isChecked());
    if (Form1)
        Form1->XwUDPS1->SetUDPLineEndRx(ChosenLineEnd(RxChoices(*this)));
}

void TfrmUDPTerminal::rbLETxNoneClick()
{
    // The send counterpart of rbLERxNoneClick.
    edOwnerLETx->setEnabled(rbOwnerLineEndTx->isChecked());
    if (Form1)
        Form1->XwUDPS1->SetUDPLineEndTx(ChosenLineEnd(TxChoices(*this)));
}
