// The main window's command pages: the top buttons, "Terminal", "TCP / UDP", "STA", "AP"
// and "Common". Each control turns the page's state into AT commands.
#include "Unit1.h"

#include "AtText.h"
#include "Codepage.h"
#include "DataProtection.h"
#include "Dialogs.h"
#include "Keyboard.h"
#include "XwComPort.h"
#include "XwFormSR.h"
#include "WindowLook.h"
#include "XwTools.h"
#include "frmRS232u.h"
#include "frmUDPTerminalu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QStyle>
#include <QValidator>

#include <utility>

namespace {

// Builds the main window's top button row and its command pages (Terminal, TCP / UDP, STA, AP and
// a near-empty Common tab), and handles their clicks by turning control state into AT command
// strings. A single command goes out at once through SendAt to XwComPort1. Command sequences go
// through QueueCommands, which appends to the shared CommandQueue and starts it. Chosen values are
// kept with XwFormSR1's ReadRegINI and SaveRegINI. The one work-mode box is shared by the STA and
// AP pages, and PCChange moves it into whichever of them is shown. The TCP / UDP page is built and
// loaded only after the window's first frame.
const QString WidestMac = QStringLiteral("aa:bb:cc:dd:ee:ff");
const QString DefaultDhcpFrom = QStringLiteral("192.168.4.10");
const QString DefaultDhcpTo = QStringLiteral("192.168.4.15");
const QString DefaultLeaseTime = QStringLiteral("3");
// Holds the same range and lease as the three constants above. AdvGlowButton14Click sends this
// string and then fills the boxes from those constants, so both must change together or the boxes
// stop matching what was sent.
const QString DefaultDhcpCommand = QStringLiteral("AT+CWDHCPS_DEF=1,3,\"192.168.4.10\",\"192.168.4.15\"");

// UpdateTcpUdpControls gives the server port box ServerPortColor in TCP mode, and gives the local
// port box RemoteColor in UDP mode. Otherwise each box is plain white.
const QColor ServerPortColor(232, 243, 255);
const QColor RemoteColor(255, 235, 225);

QPushButton* NewButton(QWidget* parent, const QString& caption, const QString& hint = {})
{
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(hint);
    return button;
}

QLineEdit* NewEdit(QWidget* parent, const QString& hint = {})
{
    auto* edit = new QLineEdit(parent);
    edit->setToolTip(hint);
    return edit;
}

// A drop-down list without a selection.
QComboBox* NewCombo(QWidget* parent, const QStringList& items, const QString& hint = {})
{
    auto* combo = new QComboBox(parent);
    combo->addItems(items);
    // Index -1 leaves currentText empty until a stored setting, the user or an answer picks an
    // item. The text comparisons below ("0", "1", "TCP") then match none of their cases.
    combo->setCurrentIndex(-1);
    combo->setToolTip(hint);
    return combo;
}

// Typing stops at max characters, but text set by code (a module's answer, a stored value)
// is kept whole: a later "set" must send the module's value back unchanged, not cut short.
class TTypedLengthLimit : public QValidator {
public:
    TTypedLengthLimit(int max, QObject* parent) : QValidator(parent), FMax(max) {}
    // Only the length is checked, and Intermediate is never returned. With max 32, a 33rd typed
    // character makes size 33 > 32, so the result is Invalid and QLineEdit rejects that edit. A
    // longer paste is refused whole, not cut short.
    State validate(QString& input, int&) const override { return input.size() > FMax ? Invalid : Acceptable; }

private:
    int FMax;
};

void LimitTypedLength(QLineEdit* edit, int max)
{
    // The validator is parented to the edit, so it is deleted along with the edit.
    edit->setValidator(new TTypedLengthLimit(max, edit));
}

QLabel* GreyLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    // NoteColor derives the grey from the label's own palette, so the hint text follows the
    // current theme.
    palette.setColor(QPalette::WindowText, NoteColor(palette));
    label->setPalette(palette);
    return label;
}

// A fixed background with a text colour that stays readable on it in every theme. A disabled
// box keeps the background, but its text takes the desktop's disabled colour.
void SetEditColor(QLineEdit* edit, const QColor& color)
{
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, color);
    SetEnabledColor(palette, QPalette::Text, ReadableTextOn(color));
    edit->setPalette(palette);
}

QString Quoted(const QString& text)
{
    // Every string parameter sent from these pages (SSIDs, passwords, addresses, the protocol)
    // goes through this function. It wraps the text in double quotes after EscapeAtParam, so a
    // quote inside an SSID cannot end the parameter early.
    return QLatin1Char('"') + EscapeAtParam(text) + QLatin1Char('"');
}

// The input box of a query button: what it asks and the command prefix of the answer.
struct TInputCommand {
    const char* Caption;
    const char* Prompt;
    // The box's starting text. If the answer left in the box is empty or blank, nothing is sent,
    // so for an empty Default, cancelling sends nothing.
    const char* Default;
    // Prepended unchanged to the typed answer. For example, "x" typed for NewSsidInput sends
    // AT+CWSAP=x.
    const char* Prefix;
};

const TInputCommand NewSsidInput{"Change SSID", "Set new SSID name", "", "AT+CWSAP="};
const TInputCommand DhcpRangeInput{"Change DHCP IP range",
                                   "Set new DHCP range: <enable>,<lease min>,\"<start IP>\",\"<end IP>\"", "",
                                   "AT+CWDHCPS_DEF="};
// Its default is already a quoted host name, so accepting it as shown sends AT+PING= followed by
// that quoted name.
const TInputCommand PingInput{"PING", "Get IP or name:", "\"www.orvik.pl\"", "AT+PING="};

// These values index the groups array in CreateTerminalPage (0 COMMON, 1 AP, 2 STA), so their
// order must match that array.
enum TQueryGroup { qgCommon, qgAp, qgSta };

// A button of the page "Terminal": a plain click sends Command; with Shift held (or always,
// when there is no Command) the input box asks for the rest.
struct TQueryButton {
    // A pointer to a TForm1 field. CreateTerminalPage stores each new button into that field
    // through this->*Button, so other code can reach it by name.
    QPushButton* TForm1::*Button;
    TQueryGroup Group;
    const char* Caption;
    const char* Hint;
    const char* Command;
    const TInputCommand* Input;
};

// Row order is the button order inside each group. The click handler keeps a reference to its row,
// which lasts as long as the program because the table is a namespace-scope constant.
const TQueryButton QueryButtons[] = {
    {&TForm1::AdvGlowButton6, qgCommon, "AT+CWMODE", " Work mode (STA/AP/APSTA) ", "AT+CWMODE?", nullptr},
    {&TForm1::AdvGlowButton10, qgCommon, "AT+CWDHCP", " Get DHCP info for AP & STA ", "AT+CWDHCP?", nullptr},
    {&TForm1::AdvGlowButton11, qgCommon, "AT+CIFSR", " Get IP & MAC info for AP & STA ", "AT+CIFSR", nullptr},
    {&TForm1::AdvGlowButton21, qgCommon, "AT+PING", " PING ", nullptr, &PingInput},
    {&TForm1::btnCWSAP, qgAp, "AT+CWSAP", " Change AP SSID, Password, Encryption ", "AT+CWSAP?", &NewSsidInput},
    {&TForm1::AdvGlowButton2, qgAp, "AT+CIPAP", " Set AP IP, Gateway, Net mask ", "AT+CIPAP?", nullptr},
    {&TForm1::AdvGlowButton3, qgAp, "AT+CWDHCPS", " Set AP DHCP IP range ", "AT+CWDHCPS_DEF?", &DhcpRangeInput},
    {&TForm1::AdvGlowButton4, qgAp, "AT+CWLIF", " Check connected STA ", "AT+CWLIF", nullptr},
    {&TForm1::AdvGlowButton5, qgSta, "AT+CIPSTA", " Get IP, Gateway, Net mask for STA ", "AT+CIPSTA?", nullptr},
    {&TForm1::AdvGlowButton7, qgSta, "AT+CWJAP", " Get SSID for STA ", "AT+CWJAP?", nullptr},
    {&TForm1::AdvGlowButton19, qgSta, "AT+CWAUTOCONN", " Get STA autoconnect status ", "AT+CWAUTOCONN?", nullptr},
};

// The queue sends these in this order, one after another. The CWLAPOPT line comes before AT+CWLAP,
// the same pair btnSCANClick queues.
const QStringList ReadAllCommands{QStringLiteral("AT+CWMODE?"),      QStringLiteral("AT+CIFSR"),
                                  QStringLiteral("AT+CWSAP?"),       QStringLiteral("AT+CIPAP?"),
                                  QStringLiteral("AT+CWDHCPS_DEF?"), QStringLiteral("AT+CWLIF"),
                                  QStringLiteral("AT+CWJAP?"),       QStringLiteral("AT+CIPSTA?"),
                                  QStringLiteral("AT+CWDHCP_DEF?"),  QStringLiteral("AT+CWLAPOPT=1,23"),
                                  QStringLiteral("AT+CWLAP")};

} // namespace

// ---- building ----

void TForm1::CreateTopButtons(QHBoxLayout* row)
{
    // The "&" marks the Alt shortcut letter: Alt+R, Alt+A and Alt+U.
    AdvGlowButton1 = NewButton(this, QStringLiteral("&RS232 TERM"), QStringLiteral(" Show the serial terminal "));
    btnReadAll = NewButton(this, QStringLiteral("READ &ALL - AT CONFIG (RS232)"),
                           QStringLiteral(" Read ALL AT Configuration "));
    AdvGlowButton23 = NewButton(this, QStringLiteral("&UDP TERM"), QStringLiteral(" Show the UDP terminal "));
    connect(AdvGlowButton1, &QPushButton::clicked, this, &TForm1::AdvGlowButton1Click);
    connect(btnReadAll, &QPushButton::clicked, this, &TForm1::btnReadAllClick);
    connect(AdvGlowButton23, &QPushButton::clicked, this, &TForm1::AdvGlowButton23Click);
    row->addWidget(AdvGlowButton1);
    row->addWidget(btnReadAll);
    row->addWidget(AdvGlowButton23);
}

void TForm1::CreateCommandPages()
{
    // Tabs are added in call order: Terminal, TCP / UDP, STA, AP, Common. CreateApPage must run
    // after CreateStaPage because it reads cbxWorkMode's size hint.
    CreateTerminalPage();
    // Not the page shown at start, and not wider than the STA and AP pages: its controls come
    // right after the window's first frame.
    auto* tcpUdpPage = new QWidget(PC);
    PC->addTab(tcpUdpPage, QStringLiteral("TCP / U&DP"));
    // LoadTcpUdpPageSettings writes into the controls that CreateTcpUdpPage makes, so the two
    // always run together and in this order.
    RunAfterFirstFrame([this, tcpUdpPage] {
        CreateTcpUdpPage(tcpUdpPage);
        LoadTcpUdpPageSettings();
    });
    CreateStaPage();
    CreateApPage();
    auto* common = new QWidget(PC);
    auto* unused = new QLineEdit(common);
    unused->hide();
    PC->addTab(common, QStringLiteral("&Common"));
    // Connected after every tab exists. No page change happens at start, so the work-mode box
    // stays in the STA grid where CreateStaPage placed it.
    connect(PC, &QTabWidget::currentChanged, this, &TForm1::PCChange);
}

void TForm1::CreateTerminalPage()
{
    auto* page = new QWidget(PC);
    auto* layout = new QGridLayout(page);
    QGroupBox* groups[] = {new QGroupBox(QStringLiteral(" COMMON "), page),
                           new QGroupBox(QStringLiteral(" AP Commands "), page),
                           new QGroupBox(QStringLiteral(" STA Commands "), page)};
    // Creating a QVBoxLayout with the group as parent installs it as the group's layout. The loops
    // below rely on that for group->layout() and for its cast back to QVBoxLayout.
    for (QGroupBox* group : groups)
        new QVBoxLayout(group);
    for (const TQueryButton& query : QueryButtons) {
        QGroupBox* group = groups[query.Group];
        QPushButton* button = NewButton(group, QString::fromLatin1(query.Caption), QString::fromLatin1(query.Hint));
        this->*query.Button = button;
        group->layout()->addWidget(button);
        // query refers to a row of the constant table, so capturing it by reference stays valid
        // for every later click.
        connect(button, &QPushButton::clicked, this, [this, &query] {
            // The command goes out straight away when the row has no input box, or when it has a
            // command and Shift is up. For example, AT+CWDHCPS sends AT+CWDHCPS_DEF? on a plain
            // click and opens the box with Shift. AT+PING has no command, so it always asks.
            if (!query.Input || (query.Command && !IsShiftDown())) {
                SendAt(QString::fromLatin1(query.Command));
                return;
            }
            // Cancel leaves the default text, which is then sent like a typed one.
            QString value = QString::fromUtf8(query.Input->Default);
            AskInput(QString::fromUtf8(query.Input->Caption), QString::fromUtf8(query.Input->Prompt), value);
            // Blank or whitespace-only answers send nothing, so an empty default that is cancelled
            // goes nowhere.
            if (!value.trimmed().isEmpty())
                SendAt(QString::fromLatin1(query.Input->Prefix) + value);
        });
    }
    // The stretch after the buttons keeps them packed at the top of each group.
    for (QGroupBox* group : groups)
        static_cast<QVBoxLayout*>(group->layout())->addStretch();
    grCustomCommands = new QGroupBox(QStringLiteral(" Custom Commands "), page);
    CreateCustomCommandsGroup();
    layout->addWidget(groups[qgCommon], 0, 0);
    layout->addWidget(groups[qgAp], 0, 1);
    layout->addWidget(groups[qgSta], 0, 2);
    // Custom commands span all three columns of row 1, and the row stretch below gives this row
    // the page's spare height.
    layout->addWidget(grCustomCommands, 1, 0, 1, 3);
    Button2 = NewButton(page, QStringLiteral("Button2"));
    Button2->hide();
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    layout->setRowStretch(1, 1);
    PC->addTab(page, QStringLiteral("Ter&minal"));
}

void TForm1::CreateTcpUdpPage(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    // Item text equals its index, and the handlers compare the text, so "0" and "1" here are the
    // values that get sent.
    const QStringList zeroOne{QStringLiteral("0"), QStringLiteral("1")};

    cbCipMode = NewCombo(page, zeroOne);
    AdvGlowButton16 = NewButton(page, QStringLiteral("AT+CIPMODE"));
    grid->addWidget(new QLabel(QStringLiteral("Transmission\nmode:"), page), 0, 0);
    grid->addWidget(cbCipMode, 0, 1);
    grid->addWidget(AdvGlowButton16, 0, 2);
    grid->addWidget(GreyLabel(page, QStringLiteral("0 - Normal\n1 - Passthorough/Transparent")), 0, 3, 1, 3);

    lbCipmux = new QLabel(QStringLiteral("Multiple conn:"), page);
    cbCipmux = NewCombo(page, zeroOne);
    btnCipmux = NewButton(page, QStringLiteral("AT+CIPMUX"));
    grid->addWidget(lbCipmux, 1, 0);
    grid->addWidget(cbCipmux, 1, 1);
    grid->addWidget(btnCipmux, 1, 2);
    grid->addWidget(GreyLabel(page, QStringLiteral("0 - Single, 1 - Multiple")), 1, 3, 1, 3);

    lbLinkID = new QLabel(QStringLiteral("Link ID:"), page);
    cbLinkID = NewCombo(page, {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                               QStringLiteral("4")});
    grid->addWidget(lbLinkID, 2, 0);
    grid->addWidget(cbLinkID, 2, 1);

    cbTcpUdp = NewCombo(page, {QStringLiteral("TCP"), QStringLiteral("UDP")});
    AdvGlowButton17 = NewButton(page, QStringLiteral("AT+CIPSTART"));
    edDestIP = NewEdit(page, QStringLiteral(" TCP / UDP remote IP "));
    edDestPort = NewEdit(page, QStringLiteral(" TCP / UDP remote port "));
    edLocalPort = NewEdit(page, QStringLiteral(" UDP local port "));
    lbLocalPort = new QLabel(QStringLiteral("Local"), page);
    SetEditColor(edDestIP, RemoteColor);
    SetEditColor(edDestPort, RemoteColor);
    // The remote IP box is given room for WidestAddress.
    KeepRoomFor(edDestIP, WidestAddress);
    for (QLineEdit* port : {edDestPort, edLocalPort}) {
        KeepRoomFor(port, WidestPort);
        // The maximum is pinned to the minimum KeepRoomFor gave, so port boxes stay just wide
        // enough for WidestPort and never grow.
        port->setMaximumWidth(port->minimumWidth());
    }
    for (QLineEdit* edit : {edDestIP, edDestPort, edLocalPort})
        NameFromHint(edit);
    grid->addWidget(GreyLabel(page, QStringLiteral("Remote")), 3, 3, 1, 2, Qt::AlignCenter);
    grid->addWidget(lbLocalPort, 3, 5, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("TCP/UDP init:"), page), 4, 0);
    grid->addWidget(cbTcpUdp, 4, 1);
    grid->addWidget(AdvGlowButton17, 4, 2);
    grid->addWidget(edDestIP, 4, 3);
    grid->addWidget(edDestPort, 4, 4);
    grid->addWidget(edLocalPort, 4, 5);

    btnCipServer = NewButton(page, QStringLiteral("AT+CIPSERVER"));
    edServerPort = NewEdit(page, QStringLiteral("Server port "));
    KeepRoomFor(edServerPort, WidestPort);
    NameFromHint(edServerPort);
    btnCloseServer = NewButton(page, QStringLiteral("close server"));
    grid->addWidget(btnCipServer, 5, 2);
    grid->addWidget(edServerPort, 5, 3);
    grid->addWidget(btnCloseServer, 5, 4, 1, 2);

    cbSaveTransLink = NewCombo(page, {QStringLiteral("OFF"), QStringLiteral("ON")});
    // This combo alone starts on an item (OFF) and is not loaded from settings, so before any
    // choice AdvGlowButton22Click sends AT+SAVETRANSLINK=0.
    cbSaveTransLink->setCurrentIndex(0);
    AdvGlowButton22 = NewButton(page, QStringLiteral("AT+SAVETRANSLINK"));
    grid->addWidget(new QLabel(QStringLiteral("Transmission\nLink:"), page), 6, 0);
    grid->addWidget(cbSaveTransLink, 6, 1);
    grid->addWidget(AdvGlowButton22, 6, 2);
    grid->addWidget(GreyLabel(page, QStringLiteral("after power up")), 6, 3, 1, 3);

    auto* sendGroup = new QGroupBox(QStringLiteral(" Send data process "), page);
    auto* sendGrid = new QGridLayout(sendGroup);
    edDataToSend = NewEdit(sendGroup);
    AdvGlowButton18 = NewButton(sendGroup, QStringLiteral("AT+CIPSEND"));
    edDataLength = NewEdit(sendGroup);
    // Filled only by AdvGlowButton18Click from the data's byte count, so the user cannot type a
    // length that disagrees with the data.
    edDataLength->setEnabled(false);
    auto* lengthLabel = new QLabel(QStringLiteral("length:"), sendGroup);
    lengthLabel->setEnabled(false);
    AdvGlowButton15 = NewButton(sendGroup, QStringLiteral("Send DATA"));
    sendGrid->addWidget(new QLabel(QStringLiteral("Data to send:"), sendGroup), 0, 0);
    sendGrid->addWidget(edDataToSend, 0, 1, 1, 3);
    sendGrid->addWidget(new QLabel(QStringLiteral("Send TCP or UDP data:"), sendGroup), 1, 0);
    sendGrid->addWidget(AdvGlowButton18, 1, 1);
    sendGrid->addWidget(lengthLabel, 1, 2);
    sendGrid->addWidget(edDataLength, 1, 3);
    sendGrid->addWidget(AdvGlowButton15, 2, 1);
    grid->addWidget(sendGroup, 7, 0, 1, 6);

    AdvGlowButton20 = NewButton(page, QStringLiteral("AT+CIPCLOSE"));
    grid->addWidget(new QLabel(QStringLiteral("Close connections:"), page), 8, 0);
    grid->addWidget(AdvGlowButton20, 8, 2);
    Button1 = NewButton(page, QStringLiteral("Send FILE"));
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    // Stretch below the last used row keeps the rows together at the top.
    grid->setRowStretch(9, 1);

    connect(AdvGlowButton16, &QPushButton::clicked, this, &TForm1::AdvGlowButton16Click);
    connect(btnCipmux, &QPushButton::clicked, this, &TForm1::btnCipmuxClick);
    connect(AdvGlowButton17, &QPushButton::clicked, this, &TForm1::AdvGlowButton17Click);
    connect(btnCipServer, &QPushButton::clicked, this, &TForm1::btnCipServerClick);
    connect(btnCloseServer, &QPushButton::clicked, this, &TForm1::btnCloseServerClick);
    connect(AdvGlowButton22, &QPushButton::clicked, this, &TForm1::AdvGlowButton22Click);
    connect(AdvGlowButton18, &QPushButton::clicked, this, &TForm1::AdvGlowButton18Click);
    connect(AdvGlowButton15, &QPushButton::clicked, this, &TForm1::AdvGlowButton15Click);
    connect(AdvGlowButton20, &QPushButton::clicked, this, &TForm1::AdvGlowButton20Click);
    // activated: only the user's choice, never a selection made by code.
    connect(cbCipMode, &QComboBox::activated, this, &TForm1::cbCipModeChange);
    connect(cbCipmux, &QComboBox::activated, this, &TForm1::cbCipmuxChange);
    connect(cbLinkID, &QComboBox::activated, this, &TForm1::cbLinkIDChange);
    connect(cbTcpUdp, &QComboBox::activated, this, &TForm1::cbTcpUdpChange);
}

void TForm1::CreateStaPage()
{
    auto* page = new QWidget(PC);
    auto* layout = new QVBoxLayout(page);
    grSTAconfig = new QGroupBox(QStringLiteral(" STA config "), page);
    auto* grid = new QGridLayout(grSTAconfig);

    cbxWorkMode = NewCombo(grSTAconfig, {QStringLiteral("STA"), QStringLiteral("AP"), QStringLiteral("APSTA")},
                           QStringLiteral("AT+CWMODE=<mode>"));
    // One box on two pages: the page change moves it into the active page's group.
    FStaGrid = grid;
    grid->addWidget(new QLabel(QStringLiteral("Work mode:"), grSTAconfig), 0, 0);
    grid->addWidget(cbxWorkMode, 0, 1, Qt::AlignLeft);

    edSSID = NewEdit(grSTAconfig, QStringLiteral("AT+WSSSID=<ssid>"));
    // Typing stops at 32 characters. A longer SSID set by code is kept whole.
    LimitTypedLength(edSSID, 32);
    btnSCAN = NewButton(grSTAconfig, QStringLiteral("scan"), QStringLiteral(" Scan for Wi-Fi networks "));
    btnSCAN->setCursor(Qt::PointingHandCursor);
    grid->addWidget(new QLabel(QStringLiteral("SSID:"), grSTAconfig), 1, 0);
    grid->addWidget(edSSID, 1, 1);
    grid->addWidget(btnSCAN, 1, 2);
    grid->addWidget(GreyLabel(grSTAconfig, QStringLiteral("Note: case sensitive")), 2, 1);

    edSTApass = NewEdit(grSTAconfig, QStringLiteral("AT+WSKEY=<auth,encry,key>"));
    edSTApass->setEchoMode(QLineEdit::Password);
    edSTApass->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    CheckBox5 = new QCheckBox(QStringLiteral("show password"), grSTAconfig);
    AdvGlowButton8 = NewButton(grSTAconfig, QStringLiteral("connect"), QStringLiteral(" Join the network "));
    grid->addWidget(new QLabel(QStringLiteral("Password:"), grSTAconfig), 3, 0);
    grid->addWidget(edSTApass, 3, 1);
    grid->addWidget(AdvGlowButton8, 3, 2);
    grid->addWidget(CheckBox5, 4, 1);

    const QString addressHint = QStringLiteral("AT+WANN=<mode,address,mask,gateway>");
    rbSTADHCP = new QRadioButton(QStringLiteral("Get IP address from DHCP"), grSTAconfig);
    rbSTAstaticIP = new QRadioButton(QStringLiteral("Use static IP address"), grSTAconfig);
    rbSTADHCP->setToolTip(addressHint);
    rbSTAstaticIP->setToolTip(addressHint);
    grid->addWidget(rbSTADHCP, 5, 0, 1, 2);
    grid->addWidget(rbSTAstaticIP, 6, 0, 1, 2);

    grSTAstaticIP = new QGroupBox(grSTAconfig);
    auto* staticGrid = new QGridLayout(grSTAstaticIP);
    edSTAip = NewEdit(grSTAstaticIP, addressHint);
    edSTAmask = NewEdit(grSTAstaticIP, addressHint);
    edSTAgw = NewEdit(grSTAstaticIP, addressHint);
    int row = 0;
    // Each label is made the buddy of its box, and each address box gets room for WidestAddress.
    for (auto [caption, edit] : {std::pair{"IP Address:", edSTAip}, {"Subnet mask:", edSTAmask}, {"Gateway:", edSTAgw}}) {
        auto* label = new QLabel(QString::fromLatin1(caption), grSTAstaticIP);
        label->setBuddy(edit);
        KeepRoomFor(edit, WidestAddress);
        staticGrid->addWidget(label, row, 0);
        staticGrid->addWidget(edit, row++, 1);
    }
    // The button's parent is grSTAconfig, not grSTAstaticIP, so rbSTADHCPClick does not disable it
    // when it disables the static fields. It still sends the DHCP command.
    AdvGlowButton9 = NewButton(grSTAconfig, QStringLiteral("set"), QStringLiteral(" Set the station's address "));
    grid->addWidget(grSTAstaticIP, 7, 0, 1, 2);
    grid->addWidget(AdvGlowButton9, 7, 2, Qt::AlignBottom);

    ListView1 = new QTreeWidget(grSTAconfig);
    ListView1->setToolTip(QStringLiteral("AT+CWLAP"));
    ListView1->setHeaderLabels({QStringLiteral("sig"), QStringLiteral("SSID"), QStringLiteral("Security"),
                                QStringLiteral("chn")});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSortingEnabled(false);
    ListView1->header()->setSectionsClickable(false);
    // Columns 0 and 3 get fixed widths of 28 and 40, column 1 (SSID) stretches, and column 2 fits
    // its contents.
    ListView1->header()->setStretchLastSection(false); // the SSID takes the room left, not "chn"
    ListView1->header()->resizeSection(0, 28);
    ListView1->header()->resizeSection(3, 40);
    ListView1->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    ListView1->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    ListView1->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    ListView1->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    ListView1->setAccessibleName(QStringLiteral("Wi-Fi networks"));
    // Room for a usual SSID and the longest security name beside the fixed columns.
    {
        const QFontMetrics metrics = ListView1->fontMetrics();
        // Four text margins: one on each side of the two text columns measured below.
        const int textMargins = 4 * (ListView1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        const int scrollBar = ListView1->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The minimum is 28 + 40 for the fixed columns, plus a sample SSID and the longest
        // security name, plus margins, a vertical scroll bar and the frame on both sides.
        ListView1->setMinimumWidth(28 + 40 + metrics.horizontalAdvance(QStringLiteral("FRITZ!Box 7590 XY"))
                                   + metrics.horizontalAdvance(QStringLiteral("WPA_WPA2_PSK")) + textMargins
                                   + scrollBar + 2 * ListView1->frameWidth());
    }
    // The list fills column 3 beside rows 0-7. Column 3's stretch below lets it take the width
    // left over.
    grid->addWidget(ListView1, 0, 3, 8, 1);

    edSTAmac = NewEdit(grSTAconfig, QStringLiteral("AT+WSMAC"));
    // Disabled, so the user cannot type a MAC. Its label is disabled to match.
    edSTAmac->setEnabled(false);
    KeepRoomFor(edSTAmac, WidestMac);
    auto* macLabel = new QLabel(QStringLiteral("MAC Address:"), grSTAconfig);
    macLabel->setEnabled(false);
    grid->addWidget(macLabel, 8, 0);
    grid->addWidget(edSTAmac, 8, 1);
    grid->setColumnStretch(3, 1);
    layout->addWidget(grSTAconfig);
    layout->addStretch();

    connect(cbxWorkMode, &QComboBox::activated, this, &TForm1::cbxWorkModeChange);
    connect(btnSCAN, &QPushButton::clicked, this, &TForm1::btnSCANClick);
    connect(AdvGlowButton8, &QPushButton::clicked, this, &TForm1::AdvGlowButton8Click);
    connect(AdvGlowButton9, &QPushButton::clicked, this, &TForm1::AdvGlowButton9Click);
    // toggled: a change made by the answer parsing counts as a click.
    for (QRadioButton* radio : {rbSTADHCP, rbSTAstaticIP})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                rbSTADHCPClick();
        });
    connect(CheckBox5, &QCheckBox::toggled, this, &TForm1::CheckBox5Click);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &TForm1::ListView1DblClick);
    PC->addTab(page, QStringLiteral("&STA"));
}

void TForm1::CreateApPage()
{
    auto* page = new QWidget(PC);
    auto* layout = new QVBoxLayout(page);
    grAPconfig = new QGroupBox(QStringLiteral(" AP config "), page);
    auto* columns = new QHBoxLayout(grAPconfig);
    auto* grid = new QGridLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(grid, 3);
    // Stretch factors 3 and 2 split the group's width between the form and the client list with
    // the DHCP range.
    columns->addLayout(right, 2);
    FApGrid = grid;
    grid->addWidget(new QLabel(QStringLiteral("Work mode:"), grAPconfig), 0, 0);
    // The work-mode box comes here on this page; its row keeps the box's height meanwhile.
    grid->setRowMinimumHeight(0, cbxWorkMode->sizeHint().height());

    const QString keyHint = QStringLiteral("AT+WAKEY=<auth,encry,key>");
    const QString apHint = QStringLiteral("AT+WAP=<wifi_mode,ssid,channel>");
    // Index order matters: AdvGlowButton12Click turns the index into the module's encryption
    // number.
    cbAPencryption = NewCombo(grAPconfig,
                              {QStringLiteral("OPEN"), QStringLiteral("WPA_PSK"), QStringLiteral("WPA2_PSK"),
                               QStringLiteral("WPA_WPA2_PSK"), QStringLiteral("WPA2_Enterprise")},
                              keyHint);
    QStringList channels;
    // Channels 1-11. Item text is the number sent.
    for (int channel = 1; channel <= 11; ++channel)
        channels << QString::number(channel);
    cbAPchannel = NewCombo(grAPconfig, channels, apHint);
    grid->addWidget(new QLabel(QStringLiteral("Encryption:"), grAPconfig), 1, 0);
    grid->addWidget(cbAPencryption, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("channel:"), grAPconfig), 1, 2);
    grid->addWidget(cbAPchannel, 1, 3);

    edAPssid = NewEdit(grAPconfig, apHint);
    QFont bold = edAPssid->font();
    bold.setBold(true);
    edAPssid->setFont(bold);
    grid->addWidget(new QLabel(QStringLiteral("SSID:"), grAPconfig), 2, 0);
    grid->addWidget(edAPssid, 2, 1, 1, 3);
    grid->addWidget(GreyLabel(grAPconfig, QStringLiteral("Note: case sensitive")), 3, 1, 1, 3);

    edAPpass = NewEdit(grAPconfig, keyHint);
    // Typed passwords stop at 20 characters. Longer text set by code is kept whole.
    LimitTypedLength(edAPpass, 20);
    edAPmaxConn = NewEdit(grAPconfig, QStringLiteral(" Most stations at a time "));
    cbxAPhiddenSSID = new QCheckBox(QStringLiteral("Hidden SSID"), grAPconfig);
    AdvGlowButton12 = NewButton(grAPconfig, QStringLiteral("set"), QStringLiteral(" Set the access point "));
    grid->addWidget(new QLabel(QStringLiteral("Password:"), grAPconfig), 4, 0);
    grid->addWidget(edAPpass, 4, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("MAX conn:"), grAPconfig), 5, 0);
    grid->addWidget(edAPmaxConn, 5, 1);
    grid->addWidget(cbxAPhiddenSSID, 5, 2, 1, 2);
    grid->addWidget(AdvGlowButton12, 6, 3);

    const QString lanHint = QStringLiteral("AT+LANN=<ipaddress,mask>");
    edAPip = NewEdit(grAPconfig, lanHint);
    edAPmask = NewEdit(grAPconfig, lanHint);
    edAPgw = NewEdit(grAPconfig, lanHint);
    AdvGlowButton13 = NewButton(grAPconfig, QStringLiteral("set"), QStringLiteral(" Set AP address "));
    edAPmac = NewEdit(grAPconfig);
    edAPmac->setEnabled(false);
    // Both read-only and disabled. The label is disabled the same way.
    edAPmac->setReadOnly(true);
    KeepRoomFor(edAPmac, WidestMac);
    for (QLineEdit* edit : {edAPip, edAPmask, edAPgw})
        KeepRoomFor(edit, WidestAddress);
    auto* macLabel = new QLabel(QStringLiteral("MAC Address:"), grAPconfig);
    macLabel->setEnabled(false);
    grid->addWidget(new QLabel(QStringLiteral("IP Address:"), grAPconfig), 7, 0);
    grid->addWidget(edAPip, 7, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Subnet mask:"), grAPconfig), 8, 0);
    grid->addWidget(edAPmask, 8, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Gateway:"), grAPconfig), 9, 0);
    grid->addWidget(edAPgw, 9, 1, 1, 2);
    grid->addWidget(AdvGlowButton13, 9, 3);
    grid->addWidget(macLabel, 10, 0);
    grid->addWidget(edAPmac, 10, 1, 1, 2);
    grid->setRowStretch(11, 1);

    ListBox1 = new QListWidget(grAPconfig);
    ListBox1->setToolTip(QStringLiteral("AT+WALK"));
    ListBox1->setAccessibleName(QStringLiteral("Wireless clients"));
    BitBtn3 = NewButton(grAPconfig, QStringLiteral("refresh"), QStringLiteral("AT+WALK"));
    auto* clientsRow = new QHBoxLayout;
    clientsRow->addWidget(new QLabel(QStringLiteral("Wireless clients:"), grAPconfig));
    clientsRow->addWidget(BitBtn3);
    right->addLayout(clientsRow);
    right->addWidget(ListBox1, 1);

    cbxAPdhcp = new QCheckBox(QStringLiteral("DHCP Enabled"), grAPconfig);
    auto* rangeGroup = new QGroupBox(QStringLiteral(" DHCP Range "), grAPconfig);
    auto* rangeGrid = new QGridLayout(rangeGroup);
    cbxAPdefaultRange = new QCheckBox(QStringLiteral("Default range"), rangeGroup);
    edAPDHCPFrom = NewEdit(rangeGroup);
    edAPDHCPTo = NewEdit(rangeGroup);
    edAPleaseTime = NewEdit(rangeGroup);
    // The range boxes start with the default range before any answer or stored value arrives.
    FillDefaultDhcpRange();
    KeepRoomFor(edAPDHCPFrom, WidestAddress);
    KeepRoomFor(edAPDHCPTo, WidestAddress);
    AdvGlowButton14 = NewButton(rangeGroup, QStringLiteral("set"), QStringLiteral(" Set the DHCP range "));
    rangeGrid->addWidget(cbxAPdefaultRange, 0, 0, 1, 3);
    rangeGrid->addWidget(new QLabel(QStringLiteral("from:"), rangeGroup), 1, 0);
    rangeGrid->addWidget(edAPDHCPFrom, 1, 1, 1, 2);
    rangeGrid->addWidget(new QLabel(QStringLiteral("to:"), rangeGroup), 2, 0);
    rangeGrid->addWidget(edAPDHCPTo, 2, 1, 1, 2);
    rangeGrid->addWidget(new QLabel(QStringLiteral("Lease time:"), rangeGroup), 3, 0);
    rangeGrid->addWidget(edAPleaseTime, 3, 1);
    rangeGrid->addWidget(new QLabel(QStringLiteral("min"), rangeGroup), 3, 2);
    rangeGrid->addWidget(AdvGlowButton14, 4, 1, 1, 2);
    right->addWidget(cbxAPdhcp);
    right->addWidget(rangeGroup);
    layout->addWidget(grAPconfig);
    layout->addStretch();

    connect(AdvGlowButton12, &QPushButton::clicked, this, &TForm1::AdvGlowButton12Click);
    connect(AdvGlowButton13, &QPushButton::clicked, this, &TForm1::AdvGlowButton13Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    // clicked: the user's click only; the answer parsing's changes send nothing.
    connect(cbxAPdhcp, &QCheckBox::clicked, this, &TForm1::cbxAPdhcpClick);
    // toggled, unlike cbxAPdhcp's clicked, so a check set by code also refills the default range.
    connect(cbxAPdefaultRange, &QCheckBox::toggled, this, &TForm1::cbxAPdefaultRangeClick);
    connect(AdvGlowButton14, &QPushButton::clicked, this, &TForm1::AdvGlowButton14Click);
    PC->addTab(page, QStringLiteral("A&P"));
}

// ---- settings ----

void TForm1::LoadCommandPageSettings()
{
    edSSID->setText(XwFormSR1->ReadRegINI(QStringLiteral("sta_ssid"), QString()));
    // The default -1 leaves the encryption box with no selection when nothing is stored.
    cbAPencryption->setCurrentIndex(XwFormSR1->ReadRegINI(QStringLiteral("sta_encryption"), -1));
    // A stored value that does not decrypt for this user gives an empty box.
    edSTApass->setText(UnprotectString(XwFormSR1->ReadRegINI(QStringLiteral("sta_pass"), QString())));
}

void TForm1::LoadTcpUdpPageSettings()
{
    // The defaults pick the first item ("0" or "TCP") when nothing is stored.
    cbCipMode->setCurrentIndex(XwFormSR1->ReadRegINI(QStringLiteral("+cipmode"), 0));
    cbCipmux->setCurrentIndex(XwFormSR1->ReadRegINI(QStringLiteral("+cipmux"), 0));
    cbLinkID->setCurrentIndex(XwFormSR1->ReadRegINI(QStringLiteral("+linkID"), 0));
    cbTcpUdp->setCurrentIndex(XwFormSR1->ReadRegINI(QStringLiteral("cip_tcp_udp"), 0));
    // setCurrentIndex from code does not emit activated, so no change handler runs. The page's
    // enable states and colours are therefore updated here by hand. In mode 1 this call also puts
    // Multiple conn and Link ID back to index 0.
    UpdateTcpUdpControls();

    // These defaults fill the boxes only when nothing was stored. AdvGlowButton17Click and
    // btnCipServerClick save new values.
    edDestIP->setText(XwFormSR1->ReadRegINI(QStringLiteral("edDestIP"), "192.168.0.100"));
    edDestPort->setText(XwFormSR1->ReadRegINI(QStringLiteral("edDestPort"), "8888"));
    edLocalPort->setText(XwFormSR1->ReadRegINI(QStringLiteral("edLocalPort"), "4444"));
    edServerPort->setText(XwFormSR1->ReadRegINI(QStringLiteral("server_port"), "3333"));
    edDataToSend->setText(XwFormSR1->ReadRegINI(QStringLiteral("edDataToSend"), "data to send out"));
}

// ---- sending ----

void TForm1::SendAt(const QString& command)
{
    XwComPort1->SendString(command, false);
}

void TForm1::QueueCommands(const QStringList& commands, int ms)
{
    // New commands go after anything already queued. ms goes to StartCommandQueue, and every
    // caller here passes 1000.
    CommandQueue << commands;
    StartCommandQueue(ms);
}

QString TForm1::LinkIdPart() const
{
    // No link ID in transparent mode (CIPMODE 1) or with single connection (CIPMUX 0). Otherwise
    // the ID and a comma are returned. For example, mode 0, mux 1 and link 2 give "2,", which
    // becomes AT+CIPSEND=2,<length>.
    if (cbCipMode->currentText() == QLatin1String("1") || cbCipmux->currentText() == QLatin1String("0"))
        return {};
    return cbLinkID->currentText() + QLatin1Char(',');
}

// ---- top row ----

void TForm1::btnReadAllClick()
{
    // ComPortConnectDisconnect is called only when the port is closed, so a clicked Read All opens
    // the port rather than closing it before queueing.
    if (!XwComPort1->Connected())
        ComPortConnectDisconnect();
    QueueCommands(ReadAllCommands, 1000);
}

void TForm1::AdvGlowButton1Click()
{
    // The RS232 window may not exist, and then the click does nothing.
    if (!RS232Window)
        return;
    RS232Window->show();
    RS232Window->raise();
    RS232Window->activateWindow();
}

void TForm1::AdvGlowButton23Click()
{
    // Same as the RS232 button: no UDP window, no action.
    if (!UdpWindow)
        return;
    UdpWindow->show();
    UdpWindow->raise();
    UdpWindow->activateWindow();
}

// ---- page "TCP / UDP" ----

void TForm1::UpdateTcpUdpControls()
{
    const bool normalMode = cbCipMode->currentText() == QLatin1String("0");
    const bool tcp = cbTcpUdp->currentText() == QLatin1String("TCP");
    // Transparent mode puts Multiple conn and Link ID back to "0", matching the AT+CIPMUX=0 that
    // AdvGlowButton16Click queues for mode 1.
    if (cbCipMode->currentText() == QLatin1String("1")) {
        cbCipmux->setCurrentIndex(0);
        cbLinkID->setCurrentIndex(0);
    }
    // TCP: the server port box is tinted and the local port box is white. UDP: the other way
    // round, with the local port in RemoteColor.
    SetEditColor(edServerPort, tcp ? ServerPortColor : QColor(Qt::white));
    SetEditColor(edLocalPort, tcp ? QColor(Qt::white) : RemoteColor);
    // Mux and link controls are enabled only when the mode text is exactly "0". Mode 1, or no
    // selection, disables them.
    for (QWidget* control : {static_cast<QWidget*>(lbCipmux), static_cast<QWidget*>(cbCipmux),
                             static_cast<QWidget*>(lbLinkID), static_cast<QWidget*>(cbLinkID),
                             static_cast<QWidget*>(btnCipmux)})
        control->setEnabled(normalMode);
    // Server controls apply to TCP only. The local port applies to UDP only.
    btnCipServer->setEnabled(tcp);
    edServerPort->setEnabled(tcp);
    btnCloseServer->setEnabled(tcp);
    edLocalPort->setEnabled(!tcp);
    lbLocalPort->setEnabled(!tcp);
}

void TForm1::cbCipModeChange()
{
    UpdateTcpUdpControls();
    XwFormSR1->SaveRegINI(QStringLiteral("+cipmode"), cbCipMode->currentIndex());
}

void TForm1::cbCipmuxChange()
{
    XwFormSR1->SaveRegINI(QStringLiteral("+cipmux"), cbCipmux->currentIndex());
}

void TForm1::cbLinkIDChange()
{
    XwFormSR1->SaveRegINI(QStringLiteral("+linkID"), cbLinkID->currentIndex());
}

void TForm1::cbTcpUdpChange()
{
    XwFormSR1->SaveRegINI(QStringLiteral("cip_tcp_udp"), cbTcpUdp->currentIndex());
    UpdateTcpUdpControls();
}

void TForm1::AdvGlowButton16Click()
{
    // Mode 0 goes out alone. Any other text, including an empty one, queues AT+CIPMUX=0 before
    // AT+CIPMODE=1, so single connection is set before transparent mode.
    if (cbCipMode->currentText() == QLatin1String("0"))
        SendAt(QStringLiteral("AT+CIPMODE=0"));
    else
        QueueCommands({QStringLiteral("AT+CIPMUX=0"), QStringLiteral("AT+CIPMODE=1")}, 1000);
}

void TForm1::btnCipmuxClick()
{
    SendAt(QStringLiteral("AT+CIPMUX=") + cbCipmux->currentText());
}

void TForm1::AdvGlowButton17Click()
{
    XwFormSR1->SaveRegINI(QStringLiteral("edDestIP"), edDestIP->text());
    XwFormSR1->SaveRegINI(QStringLiteral("edDestPort"), edDestPort->text());
    XwFormSR1->SaveRegINI(QStringLiteral("edLocalPort"), edLocalPort->text());
    const QString protocol = cbTcpUdp->currentText();
    const QString start = QStringLiteral("AT+CIPSTART=") + LinkIdPart() + Quoted(protocol) + QLatin1Char(',') +
                          Quoted(edDestIP->text()) + QLatin1Char(',') + edDestPort->text();
    // TCP adds ",10". UDP adds the local port and ",0", for example ...,8888,4444,0. With no
    // protocol selected nothing is sent, but the three boxes are still saved.
    if (protocol == QLatin1String("TCP"))
        SendAt(start + QStringLiteral(",10"));
    else if (protocol == QLatin1String("UDP"))
        SendAt(start + QLatin1Char(',') + edLocalPort->text() + QStringLiteral(",0"));
}

void TForm1::btnCipServerClick()
{
    XwFormSR1->SaveRegINI(QStringLiteral("server_port"), edServerPort->text());
    // CIPMUX=1 goes into the queue ahead of the server command, because both are queued before the
    // queue starts. Port 3333 gives AT+CIPMUX=1 then AT+CIPSERVER=1,3333.
    CommandQueue << QStringLiteral("AT+CIPMUX=1");
    // Shows mux 1 on the page. Set by code, so activated is not emitted and cbCipmuxChange does
    // not save it.
    cbCipmux->setCurrentIndex(cbCipmux->findText(QStringLiteral("1")));
    QueueCommands({QStringLiteral("AT+CIPSERVER=1,") + edServerPort->text()}, 1000);
}

void TForm1::btnCloseServerClick()
{
    SendAt(QStringLiteral("AT+CIPSERVER=0"));
}

void TForm1::AdvGlowButton22Click()
{
    // OFF sends the disable form and ignores the address boxes.
    if (cbSaveTransLink->currentText() == QLatin1String("OFF")) {
        SendAt(QStringLiteral("AT+SAVETRANSLINK=0"));
        return;
    }
    const QString protocol = cbTcpUdp->currentText();
    const QString link = QStringLiteral("AT+SAVETRANSLINK=1,") + Quoted(edDestIP->text()) + QLatin1Char(',') +
                         edDestPort->text() + QLatin1Char(',') + Quoted(protocol);
    if (protocol == QLatin1String("TCP"))
        SendAt(link);
    else if (protocol == QLatin1String("UDP"))
        SendAt(link + QLatin1Char(',') + edLocalPort->text());
}

void TForm1::AdvGlowButton18Click()
{
    // Transparent mode sends a bare AT+CIPSEND without a length, and clears the length box so no
    // old count is left showing.
    if (cbCipMode->currentText() == QLatin1String("1")) {
        SendAt(QStringLiteral("AT+CIPSEND"));
        edDataLength->clear();
        return;
    }
    // The module counts the bytes on the wire, which UTF-8 makes longer than the text.
    const QString data = edDataToSend->text();
    // "Grüße" has 5 characters but 7 UTF-8 bytes, so UTF-8 mode sends 7. Otherwise the length is
    // the size of the text in the system code page.
    const qsizetype length = XwComPort1->UTF8() ? data.toUtf8().size() : ToSystemCodePage(data).size();
    edDataLength->setText(QString::number(length));
    // The command reads the length back from the box, so what is shown and what is sent always
    // agree. For example, mux 1 and link 0 give AT+CIPSEND=0,7.
    SendAt(QStringLiteral("AT+CIPSEND=") + LinkIdPart() + edDataLength->text());
}

void TForm1::AdvGlowButton15Click()
{
    // The data goes out as typed, unquoted. It is meant to follow the module's reply to
    // AT+CIPSEND, which the user triggers first.
    SendAt(edDataToSend->text());
    XwFormSR1->SaveRegINI(QStringLiteral("edDataToSend"), edDataToSend->text());
}

void TForm1::AdvGlowButton20Click()
{
    // Single connection closes without an ID. Otherwise the selected link ID is appended, as in
    // AT+CIPCLOSE=3.
    if (cbCipmux->currentText() == QLatin1String("0"))
        SendAt(QStringLiteral("AT+CIPCLOSE"));
    else
        SendAt(QStringLiteral("AT+CIPCLOSE=") + cbLinkID->currentText());
}

// ---- pages "STA" and "AP" ----

void TForm1::cbxWorkModeChange()
{
    // Index 0 STA gives 1, 1 AP gives 2, 2 APSTA gives 3.
    SendAt(QStringLiteral("AT+CWMODE=%1").arg(cbxWorkMode->currentIndex() + 1));
}

void TForm1::PCChange()
{
    QWidget* page = PC->currentWidget();
    // The box takes the cell beside the group's "Work mode:" label.
    if (page && page->isAncestorOf(grSTAconfig)) {
        // Reparenting hides a widget in Qt, which is why show() is called after the box is placed
        // in the grid.
        cbxWorkMode->setParent(grSTAconfig);
        FStaGrid->addWidget(cbxWorkMode, 0, 1, Qt::AlignLeft);
    } else if (page && page->isAncestorOf(grAPconfig)) {
        cbxWorkMode->setParent(grAPconfig);
        FApGrid->addWidget(cbxWorkMode, 0, 1, Qt::AlignLeft);
    } else {
        // The box stays where it was on other pages, so the TCP / UDP, Terminal and Common tabs
        // leave it alone.
        return;
    }
    cbxWorkMode->show();
}

void TForm1::btnSCANClick()
{
    // The list is emptied and grid lines turned off before the scan. The sort option is queued
    // ahead of AT+CWLAP so it applies to that scan.
    ListView1->clear();
    SetNetworkGridLines(false);
    QueueCommands({QStringLiteral("AT+CWLAPOPT=1,23"), QStringLiteral("AT+CWLAP")}, 1000);
}

void TForm1::AdvGlowButton8Click()
{
    // For example AT+CWJAP_DEF="MyNet","secret". The SSID is saved as typed, and the password only
    // in protected form.
    SendAt(QStringLiteral("AT+CWJAP_DEF=") + Quoted(edSSID->text()) + QLatin1Char(',') + Quoted(edSTApass->text()));
    XwFormSR1->SaveRegINI(QStringLiteral("sta_ssid"), edSSID->text());
    XwFormSR1->SaveRegINI(QStringLiteral("sta_pass"), ProtectString(edSTApass->text()));
}

void TForm1::AdvGlowButton9Click()
{
    if (rbSTAstaticIP->isChecked()) {
        // The order sent is IP, gateway, mask, not the order on screen, where the mask comes
        // before the gateway.
        SendAt(QStringLiteral("AT+CIPSTA_DEF=") + Quoted(edSTAip->text()) + QLatin1Char(',') +
               Quoted(edSTAgw->text()) + QLatin1Char(',') + Quoted(edSTAmask->text()));
    } else if (rbSTADHCP->isChecked()) {
        // The firmware's numbers are <mode>,<enable>, mode 1 the station: the access
        // point's DHCP is left as it is.
        TAPSTAconfig.apstadhcp |= 2;
        SendAt(QStringLiteral("AT+CWDHCP_DEF=1,1"));
    }
}

void TForm1::rbSTADHCPClick()
{
    // The static address fields are usable only while "Use static IP address" is checked. The set
    // button sits outside this group.
    SetChildControlsEnabled(grSTAstaticIP, rbSTAstaticIP->isChecked());
}

void TForm1::CheckBox5Click()
{
    edSTApass->setEchoMode(CheckBox5->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TForm1::ListView1DblClick()
{
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty())
        return;
    // Column 1 holds the SSID and column 2 the security name.
    edSSID->setText(selected.first()->text(1));
    // MatchFixedString matches the security name ignoring case. A name the box lacks gives -1,
    // which clears the selection.
    cbAPencryption->setCurrentIndex(cbAPencryption->findText(selected.first()->text(2), Qt::MatchFixedString));
}

void TForm1::AdvGlowButton12Click()
{
    // A blank SSID sends nothing.
    if (edAPssid->text().trimmed().isEmpty())
        return;
    // The module numbers encryption with WEP as 1, which the box does not offer.
    const int index = cbAPencryption->currentIndex();
    // OPEN 0 stays 0, WPA_PSK 1 becomes 2, WPA2_PSK 3, WPA_WPA2_PSK 4, WPA2_Enterprise 5. No
    // selection, -1, passes through unchanged.
    const int ecn = index > 0 ? index + 1 : index;
    // Parameters in order: SSID, password, channel, encryption, max connections, hidden flag. The
    // multi-argument arg fills every placeholder in one pass, so a "%1" inside an SSID is not
    // replaced again.
    SendAt(QStringLiteral("AT+CWSAP_DEF=%1,%2,%3,%4,%5,%6")
               .arg(Quoted(edAPssid->text()), Quoted(edAPpass->text()), cbAPchannel->currentText(),
                    QString::number(ecn), edAPmaxConn->text(),
                    cbxAPhiddenSSID->isChecked() ? QStringLiteral("1") : QStringLiteral("0")));
}

void TForm1::AdvGlowButton13Click()
{
    // Like the STA command, the order is IP, gateway, mask.
    SendAt(QStringLiteral("AT+CIPAP_DEF=") + Quoted(edAPip->text()) + QLatin1Char(',') + Quoted(edAPgw->text()) +
           QLatin1Char(',') + Quoted(edAPmask->text()));
}

void TForm1::BitBtn3Click()
{
    // The client list is cleared before AT+CWLIF is sent.
    ListBox1->clear();
    SendAt(QStringLiteral("AT+CWLIF"));
}

void TForm1::cbxAPdhcpClick()
{
    // Checking sends the fixed default range and lease, not the range boxes' values. Unchecking
    // sends AT+CWDHCPS_DEF=0.
    SendAt(cbxAPdhcp->isChecked() ? DefaultDhcpCommand : QStringLiteral("AT+CWDHCPS_DEF=0"));
}

void TForm1::cbxAPdefaultRangeClick()
{
    // Only a check refills the boxes. Unchecking leaves the current values for editing.
    if (cbxAPdefaultRange->isChecked())
        FillDefaultDhcpRange();
    // Room is set again after the boxes may have been refilled.
    KeepRoomFor(edAPDHCPFrom, WidestAddress);
    KeepRoomFor(edAPDHCPTo, WidestAddress);
}

void TForm1::FillDefaultDhcpRange()
{
    // Used at construction, on the default-range check and by the set button, so the boxes always
    // show the same defaults DefaultDhcpCommand sends.
    edAPDHCPFrom->setText(DefaultDhcpFrom);
    edAPDHCPTo->setText(DefaultDhcpTo);
    edAPleaseTime->setText(DefaultLeaseTime);
}

void TForm1::AdvGlowButton14Click()
{
    // Default range sends the fixed command and refills the boxes, ignoring whatever they held.
    if (cbxAPdefaultRange->isChecked()) {
        SendAt(DefaultDhcpCommand);
        FillDefaultDhcpRange();
    KeepRoomFor(edAPDHCPFrom, WidestAddress);
    KeepRoomFor(edAPDHCPTo, WidestAddress);
        return;
    }
    // Text that is not a number gives -1. Below 1 the box becomes 10 and above 2880 it becomes
    // 2880, so "abc" or "0" gives 10 and "5000" gives 2880. The sent value is read back from the
    // box.
    const int lease = StrToIntDef(edAPleaseTime->text(), -1);
    if (lease < 1)
        edAPleaseTime->setText(QStringLiteral("10"));
    else if (lease > 2880)
        edAPleaseTime->setText(QStringLiteral("2880"));
    SendAt(QStringLiteral("AT+CWDHCPS_DEF=1,") + edAPleaseTime->text() + QLatin1Char(',') +
           Quoted(edAPDHCPFrom->text()) + QLatin1Char(',') + Quoted(edAPDHCPTo->text()));
}
