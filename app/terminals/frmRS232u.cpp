/*
 * Builds the RS232/UART terminal window and two helpers: a combo box that calls hooks before its
 * list opens and when the mouse enters it, and a tooltip-style frame that hides itself after a
 * timeout. TfrmRS232 lays out the port, baud, line-end, reset and option controls above pnlTerm.
 * Its handlers act on Form1->XwComPort1 and Form1's connect/disconnect, and ShowConnectionState
 * repaints the lamp, the connect button and the pictures for a given state. The UTF-8 and
 * clear-on-connect choices are stored through XwFormSR1. Closing hides the window, unless
 * RS232WindowFinalClose is set, in which case the form frees itself and RS232Window is cleared.
 */
#include "frmRS232u.h"

#include "SerialComm.h"
#include "Unit1.h"
#include "XwComPort.h"
#include "XwFormSR.h"
#include "WindowLook.h"
#include "XwTools.h"
#include "frameTerminalU.h"
#include "frmComPortSettingsU.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

// Read by FormClose: true makes the close free the form instead of hiding it.
bool RS232WindowFinalClose = false;
bool RS232WindowShown = false;

namespace {
// The lamp's colours; the two below are the light tints of the connect button.
const QColor clLampOn(0x00, 0xFF, 0x00);
const QColor clLampOff(0xFF, 0x00, 0x00);
const QColor clMirrorOn(0xC4, 0xFF, 0x88);
const QColor clMirrorOff(0xFF, 0xC4, 0xC4);

QLabel* NewPicture(QWidget* parent, const QString& resource)
{
    auto* picture = new QLabel(parent);
    picture->setFixedSize(48, 48);
    picture->setPixmap(QPixmap(resource));
    return picture;
}
} // namespace

// ---- TDropDownComboBox ----

void TDropDownComboBox::showPopup()
{
    // The hook runs before the list opens, so items it adds or removes already show in the popup.
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

void TDropDownComboBox::enterEvent(QEnterEvent* event)
{
    QComboBox::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter();
}

// ---- TBalloonHint ----

TBalloonHint::TBalloonHint(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), FPicture(new QLabel(this)), FTitle(new QLabel(this)),
      FText(new QLabel(this)), FHideTimer(new QTimer(this))
{
    setFrameShape(QFrame::Box);
    // Together with WindowDoesNotAcceptFocus, showing the hint leaves keyboard focus where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    setPalette(colours);
    setAutoFillBackground(true);
    QFont bold = FTitle->font();
    bold.setBold(true);
    FTitle->setFont(bold);
    auto* texts = new QVBoxLayout;
    texts->addWidget(FTitle);
    texts->addWidget(FText);
    auto* row = new QHBoxLayout(this);
    row->addWidget(FPicture, 0, Qt::AlignTop);
    row->addLayout(texts);
    // One shot, so each ShowHint gives one timed hide.
    FHideTimer->setSingleShot(true);
    connect(FHideTimer, &QTimer::timeout, this, &TBalloonHint::HideHint);
}

void TBalloonHint::ShowHint(QWidget* at, const QString& title, const QString& text, const QPixmap& picture,
                            int hideAfterMs)
{
    FTitle->setText(title);
    FText->setText(text);
    FPicture->setPixmap(picture);
    // Sized to the new texts before it is placed.
    adjustSize();
    // The top-left corner goes to the middle of the widget's bottom edge in screen coordinates;
    // for a 100x30 widget that is its local point (50, 30).
    move(at->mapToGlobal(QPoint(at->width() / 2, at->height())));
    show();
    // Restarting the timer gives a hint shown again its full time.
    FHideTimer->start(hideAfterMs);
}

void TBalloonHint::HideHint()
{
    // Stopping the timer means a hint hidden by hand leaves no pending timeout behind.
    FHideTimer->stop();
    hide();
}

QString TBalloonHint::Title() const
{
    return FTitle->text();
}

QString TBalloonHint::Text() const
{
    return FText->text();
}

// ---- TfrmRS232 ----

TfrmRS232::TfrmRS232(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("frmRS232"));
    // Closing this window must not end the program; only the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);
    BeginLayout();
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    OnHide = [this](TObject* Sender) { FormHide(Sender); };
    CreateControls();
    // Created after the controls; FormShow and the option handlers read and write through it.
    XwFormSR1 = new TXwFormSR(this);
    XwFormSR1->SetName(QStringLiteral("XwFormSR1"));
    EndLayout();
}

TfrmRS232::~TfrmRS232()
{
    RaiseDestroy();
}

void TfrmRS232::CreateControls()
{
    setWindowTitle(QStringLiteral("RS232 Terminal"));
    FitWindowToText(this, {0, 0}, {520, 325});

    cbComPort = new TDropDownComboBox(this);
    SetEditableAsTyped(cbComPort);
    // Typed text only edits the box and is never added to the list.
    cbComPort->setInsertPolicy(QComboBox::NoInsert);
    KeepRoomFor(cbComPort, QStringLiteral("/dev/ttyUSB10")); // a whole device path stays readable
    ComboBox1 = new QComboBox(this);
    SetEditableAsTyped(ComboBox1);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(15);
    ComboBox1->addItems({QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                         QStringLiteral("57600"), QStringLiteral("76800"), QStringLiteral("115200"),
                         QStringLiteral("230400"), QStringLiteral("250000"), QStringLiteral("380400"),
                         QStringLiteral("460800"), QStringLiteral("500000"), QStringLiteral("921600"),
                         QStringLiteral("1000000"), QStringLiteral("1500000"), QString()});
    // Sets the edit text, not the index, so the speed shown at start needs no matching list item.
    ComboBox1->setEditText(QStringLiteral("115200"));
    KeepRoomFor(ComboBox1, QStringLiteral("1500000"));
    // As wide as its longer caption, so connecting moves nothing.
    btnConnect = new QPushButton(QStringLiteral("&Disconnect"), this);
    // The width is taken while the caption is "&Disconnect"; ShowConnectionState at the end
    // switches it to "&Connect".
    btnConnect->setMinimumWidth(btnConnect->sizeHint().width());
    btnConnect->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pnlComPort = new QFrame(this);
    pnlComPort->setFixedSize(14, 14);
    pnlComPort->setFrameShape(QFrame::Box);
    // Without auto-fill the palette colour set by ShowConnectionState would not be painted.
    pnlComPort->setAutoFillBackground(true);
    imgRS232_OFF = NewPicture(this, QStringLiteral(":/orvik/rs232_off.png"));
    imgRS232_ON = NewPicture(this, QStringLiteral(":/orvik/rs232_on.png"));
    lbUART = new QLabel(QStringLiteral("UART"), this);

    GroupBox1 = new QGroupBox(QStringLiteral(" Line end "), this);
    // "&&" shows a literal ampersand instead of making a shortcut.
    rbLineEndCRLF = new QRadioButton(QStringLiteral("CR && LF "), GroupBox1);
    rbLineEndCR = new QRadioButton(QStringLiteral("CR "), GroupBox1);
    rbLineEndLF = new QRadioButton(QStringLiteral("LF "), GroupBox1);
    rbLineEndNONE = new QRadioButton(QStringLiteral("none "), GroupBox1);
    // Checked before the toggled connections below exist, so this start choice does not call
    // SetLineEnd.
    rbLineEndCRLF->setChecked(true);
    auto* lineEnds = new QHBoxLayout(GroupBox1);
    for (QRadioButton* button : {rbLineEndCRLF, rbLineEndCR, rbLineEndLF, rbLineEndNONE}) {
        lineEnds->addWidget(button);
        // toggled fires for the button switched off as well as for the one switched on; only the
        // new choice acts, so SetLineEnd runs once per change.
        connect(button, &QRadioButton::toggled, this, [this, button](bool on) {
            if (on)
                rbLineEndCRLFClick(button);
        });
    }

    btnUartSettings = new QPushButton(QIcon(QStringLiteral(":/orvik/rs232_off.png")), QString(), this);
    btnUartSettings->setToolTip(QStringLiteral(" Extended RS232 settings "));
    NameFromHint(btnUartSettings);
    AdvGlowButton1 = new QPushButton(QStringLiteral("RST"), this);
    AdvGlowButton1->setToolTip(QStringLiteral(" ESP soft RESET - AT+RST "));
    btnReset = new QPushButton(QStringLiteral("HW RST"), this);
    btnReset->setToolTip(QStringLiteral(" ESP Hardware RESET "));
    btnTransparentOFF = new QPushButton(QStringLiteral("+++"), this);
    btnTransparentOFF->setToolTip(QStringLiteral(" Exit from Transparent mode "));

    cbxAutoscroll = new QCheckBox(QStringLiteral("Autoscroll"), this);
    cbxAutoscroll->setChecked(true);
    cbxColors = new QCheckBox(QStringLiteral("Colors"), this);
    cbxColors->setChecked(true);
    cbxTimeStamps = new QCheckBox(QStringLiteral("Timestamps"), this);
    cbxClearOnConnect = new QCheckBox(QStringLiteral("Clear log on connect"), this);
    cbxUtf8 = new QCheckBox(QStringLiteral("UTF-8"), this);

    pnlTerm = new QWidget(this);
    auto* termLayout = new QVBoxLayout(pnlTerm);
    termLayout->setContentsMargins(0, 0, 0, 0);
    BalloonHint1 = new TBalloonHint(this);

    auto* top = new QGridLayout;
    // The buddies give Alt+P and Alt+B focus to the port and speed boxes.
    auto* portLabel = new QLabel(QStringLiteral("&Port:"), this);
    portLabel->setBuddy(cbComPort);
    auto* speedLabel = new QLabel(QStringLiteral("&Baudrate:"), this);
    speedLabel->setBuddy(ComboBox1);
    top->addWidget(portLabel, 0, 0);
    top->addWidget(cbComPort, 0, 1);
    top->addWidget(speedLabel, 0, 2);
    top->addWidget(ComboBox1, 0, 3);
    top->addWidget(btnConnect, 0, 4);
    top->addWidget(pnlComPort, 0, 5);
    // Both pictures share the same cell; ShowConnectionState shows exactly one of them.
    top->addWidget(imgRS232_OFF, 0, 6, 2, 1);
    top->addWidget(imgRS232_ON, 0, 6, 2, 1);
    top->addWidget(lbUART, 0, 7);
    top->addWidget(GroupBox1, 1, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {btnUartSettings, AdvGlowButton1, btnReset, btnTransparentOFF})
        buttons->addWidget(button);
    top->addLayout(buttons, 1, 4, 1, 2);
    auto* boxes = new QHBoxLayout;
    for (QCheckBox* box : {cbxAutoscroll, cbxColors, cbxTimeStamps, cbxClearOnConnect, cbxUtf8})
        boxes->addWidget(box);
    boxes->addStretch(1);
    top->addLayout(boxes, 2, 0, 1, 8);
    // The empty stretching column keeps the controls packed to the left.
    top->setColumnStretch(8, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->addLayout(top);
    column->addWidget(pnlTerm, 1);

    ShowConnectionState(false);

    connect(btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { AdvGlowButton1Click(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(btnTransparentOFF, &QPushButton::clicked, this, [this] { btnTransparentOFFClick(); });
    connect(btnUartSettings, &QPushButton::clicked, this, [this] { btnUartSettingsClick(); });
    // activated covers picks from the list and textEdited covers typing; programmatic text changes
    // emit neither, so cbComPortDropDown does not trigger a reconnect.
    connect(cbComPort, &QComboBox::activated, this, [this] { cbComPortChange(); });
    connect(cbComPort->lineEdit(), &QLineEdit::textEdited, this, [this] { cbComPortChange(); });
    cbComPort->OnDropDown = [this] { cbComPortDropDown(); };
    cbComPort->OnMouseEnter = [this] { cbComPortMouseEnter(); };
    connect(cbxClearOnConnect, &QCheckBox::toggled, this, [this] { cbxClearOnConnectClick(); });
    connect(cbxUtf8, &QCheckBox::toggled, this, [this] { cbxUtf8Click(); });
}

void TfrmRS232::ShowConnectionState(bool connected)
{
    QPalette lamp = pnlComPort->palette();
    lamp.setColor(QPalette::Window, connected ? clLampOn : clLampOff);
    pnlComPort->setPalette(lamp);
    btnConnect->setText(connected ? QStringLiteral("&Disconnect") : QStringLiteral("&Connect"));
    // The tint is kept in FConnectMirrorTo as well as applied to the button.
    FConnectMirrorTo = connected ? clMirrorOn : clMirrorOff;
    // The style shades the button down to its colour; a style sheet would cost the first show dearly.
    // The colour is light in every theme, so its caption takes a dark text colour.
    QPalette colours = btnConnect->palette();
    colours.setColor(QPalette::Button, FConnectMirrorTo);
    colours.setColor(QPalette::ButtonText, ReadableTextOn(FConnectMirrorTo));
    btnConnect->setPalette(colours);
    imgRS232_ON->setVisible(connected);
    imgRS232_OFF->setVisible(!connected);
    // The UART label is greyed while disconnected.
    lbUART->setEnabled(connected);
}

QString TfrmRS232::EchoLineEnd() const
{
    // Both "CR && LF" and "none" fall through to CR LF.
    if (rbLineEndCR->isChecked())
        return QStringLiteral("\r");
    if (rbLineEndLF->isChecked())
        return QStringLiteral("\n");
    return QStringLiteral("\r\n");
}

void TfrmRS232::btnConnectClick()
{
    Form1->ComPortConnectDisconnect();
}

void TfrmRS232::AdvGlowButton1Click()
{
    // Unlike "+++" below, this goes through SendString rather than the version without a line end.
    Form1->XwComPort1->SendString(QStringLiteral("AT+RST"));
}

// The module resets on a DTR/RTS pulse; a closed port is opened just for the pulse.
void TfrmRS232::btnResetClick()
{
    TXwComPort* port = Form1->XwComPort1;
    // Remembers whether the port was open, so the end of the method closes only a port it opened
    // itself.
    hres_state = port->Connected();
    if (!hres_state) {
        // A closed port is opened under the name currently in the port box.
        port->SetComPort(cbComPort->currentText());
        port->SetActive(true);
        port->SetConnected(true);
    }
    // Both lines are dropped first, then DTR is raised before RTS, with a pause after each step
    // that keeps events processed.
    port->Set_DTR(false);
    port->Set_RTS(false);
    DelayWithMessages(5);
    port->Set_DTR(true);
    DelayWithMessages(10);
    port->Set_RTS(true);
    DelayWithMessages(2);
    if (!hres_state) {
        // Closed in the reverse order of opening, the same order FormClose uses.
        port->SetConnected(false);
        port->SetActive(false);
    }
}

void TfrmRS232::btnTransparentOFFClick()
{
    // Without a connection nothing is sent and no flag is raised.
    if (!Form1->XwComPort1->Connected())
        return;
    // The flag is raised before "+++" leaves, and plusTimer starts only after it has been sent;
    // the bytes go without the configured line end.
    TransparentExitPending = true;
    Form1->XwComPort1->SendStringWithoutLineEnd(QStringLiteral("+++"));
    Form1->plusTimer->start();
}

void TfrmRS232::btnUartSettingsClick()
{
    // The dialog is hidden, not freed, on close, so the same instance is shown again and brought
    // to the front.
    frmComPortSettings->show();
    frmComPortSettings->raise();
    frmComPortSettings->activateWindow();
}

void TfrmRS232::cbComPortChange()
{
    // A changed name while disconnected only edits the box; while connected, the port is closed
    // and, after a pause, opened again.
    if (!Form1->XwComPort1->Connected())
        return;
    Form1->ComPortConnectDisconnect();
    DelayWithMessages(100);
    Form1->ComPortConnectDisconnect();
}

void TfrmRS232::cbComPortDropDown()
{
    // The list is rebuilt and the old text found again without regard to case; a -1 result clears
    // the choice.
    const QString shown = cbComPort->currentText();
    Form1->CheckAndSetVisibleComPorts();
    const int listed = cbComPort->findText(shown, Qt::MatchFixedString);
    cbComPort->setCurrentIndex(listed);
    // An unlisted port that exists (a /dev/serial/by-id link, a pty) stays chosen.
    if (listed < 0 && SerialPortPresent(shown, {}))
        cbComPort->setEditText(shown);
}

void TfrmRS232::cbComPortMouseEnter()
{
    // Moving onto the port box hides any balloon still shown.
    BalloonHint1->HideHint();
}

void TfrmRS232::rbLineEndCRLFClick(QRadioButton* Sender)
{
    // "none" leaves the line end empty, and that empty value is passed to SetLineEnd.
    QByteArray lineEnd;
    if (Sender == rbLineEndCRLF)
        lineEnd = QByteArrayLiteral("#CR#LF");
    else if (Sender == rbLineEndCR)
        lineEnd = QByteArrayLiteral("#CR");
    else if (Sender == rbLineEndLF)
        lineEnd = QByteArrayLiteral("#LF");
    Form1->XwComPort1->SetLineEnd(lineEnd);
}

void TfrmRS232::cbxClearOnConnectClick()
{
    // FormShow's setChecked fires this too when the stored value differs from the box, writing the
    // same value back.
    XwFormSR1->SaveRegINI(QStringLiteral("clear_on_connect"), cbxClearOnConnect->isChecked());
}

void TfrmRS232::cbxUtf8Click()
{
    // A stored value that differs from the box therefore also reaches the port when the window is
    // shown.
    Form1->XwComPort1->SetUTF8(cbxUtf8->isChecked());
    XwFormSR1->SaveRegINI(QStringLiteral("utf8"), cbxUtf8->isChecked());
}

void TfrmRS232::FormShow(TObject*)
{
    // Runs on each show, so the boxes are reloaded from the stored values every time.
    cbxClearOnConnect->setChecked(XwFormSR1->ReadRegINI(QStringLiteral("clear_on_connect"), false));
    cbxUtf8->setChecked(XwFormSR1->ReadRegINI(QStringLiteral("utf8"), false));
    RS232WindowShown = true;
    // The title is set again on each show, with the version text appended.
    setWindowTitle(QStringLiteral("RS232/UART Terminal   ") + GetVersionText());
    if (SerialTerminalFrame)
        SerialTerminalFrame->Memo1->viewport()->update();
}

// The UART send-file window never stays open without its serial window.
void TfrmRS232::FormHide(TObject*)
{
    // Both the frame and its link must exist, and the link may return no window.
    if (!SerialTerminalFrame || !SerialTerminalFrame->Links.UartSendFileWindow)
        return;
    if (QWidget* sendFile = SerialTerminalFrame->Links.UartSendFileWindow())
        sendFile->close();
}

void TfrmRS232::FormClose(TObject*, TCloseAction& Action)
{
    // The port is closed on every close, whether the form is then hidden or freed.
    Form1->XwComPort1->SetConnected(false);
    Form1->XwComPort1->SetActive(false);
    if (SerialTerminalFrame)
        SerialTerminalFrame->btnOpenHexClick();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The pause runs under a wait cursor; the cursor is restored before any further step.
    DelayWithMessages(500);
    QApplication::restoreOverrideCursor();
    if (RS232WindowFinalClose) {
        // The speed is saved only on the final close; the hide path saves just the window
        // position.
        XwFormSR1->SaveRegINI(QStringLiteral("baudrate"), ComboBox1->currentText());
        Action = TCloseAction::caFree;
        // Cleared because the form frees itself, so nothing may use this pointer afterwards.
        RS232Window = nullptr;
        return;
    }
    XwFormSR1->SavePos();
    Action = TCloseAction::caHide;
}
