/*
 * Builds the UDP terminal frame: the peer's address and port with AT-command and server/client
 * choices, a Wi-Fi search button, the command line, display options, the text view, a progress
 * slider and a context menu. Received datagrams pass through TerminalTxRxString, which keeps codes
 * up to 128 and a fixed set of letters above that, filters control characters and renders through
 * FMarkup. FTerminalUdpSendCallback carries every send: typed commands, each key pressed in the
 * view, and each slider move as an AT+PROGBARPR command. Unlike the serial frame, it reaches the
 * main window through Form1 and other globals directly. AfterCreate reads settings through
 * FXwFormSr unchecked, so it must run after that is set.
 */
#include "frameUDPTerminalU.h"

#include "AtText.h"
#include "ScreenCursor.h"
#include "Unit1.h"
#include "XwBootLoad.h"
#include "TUDPBlockSocket.h" // Fetch
#include "WindowLook.h"
#include "XwFormSR.h"
#include "XwTools.h"
#include "XwUDPS.h"
#include "frmRS232u.h" // TDropDownComboBox
#include "frmUDPTerminalu.h"
#include "frmUdpSendFileU.h"
#include "frmWiFiListU.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The port box shows this while AT cmd is ticked, and btnSendClick never remembers it as the last
// port.
const QString kAtCommandPort = QStringLiteral("48899");
// The save dialogs use this key for their folder; the serial frame's hex export uses the same key.
const QString kExportFolderKey = QStringLiteral("log_term_save_path_udp");
// cbxAtcmdClick restores this port when AT cmd is unticked.
const QString kLastPortKey = QStringLiteral("last_non_udp_port");

// The letters above code 128 that the view keeps: the Polish ones.
bool IsPolishLetter(char16_t code)
{
    // Built once, on the first call.
    static const QSet<char16_t> letters = {211, 243, 260, 261, 262, 263, 280, 281, 321,
                                           322, 323, 324, 346, 347, 377, 378, 379, 380};
    return letters.contains(code);
}

// Keeps every character with a code up to 128 and drops higher codes outside the set; for example,
// a tab (9) and A (65) stay, while a character with code 300 is removed.
QString KeepPolishLetters(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() <= 128 || IsPolishLetter(c.unicode()))
            kept += c;
    return kept;
}

// The progress bar moves one page per press on its groove and does not repeat while the
// button is held: each move sends a command, and when a send is refused its message box
// takes the mouse release, so a repeat would go on behind the box.
class TTrackBar : public QSlider {
public:
    using QSlider::QSlider;

protected:
    // The base handler makes the single page step and starts its repeat; clearing the repeat
    // action right after leaves only that step.
    void mousePressEvent(QMouseEvent* event) override
    {
        QSlider::mousePressEvent(event);
        setRepeatAction(SliderNoAction);
    }
};

// A row of controls without margins, so the rows line up inside the panel.
QHBoxLayout* NewRow(QWidget* owner)
{
    // The layout is installed on owner, so each row is the layout of its own widget.
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    return row;
}

TXwUDPS* MainUdp()
{
    // Null when the main window does not exist; every caller checks the result.
    return Form1 ? Form1->XwUDPS1 : nullptr;
}

// The list window shows that a search runs until the search's events fill it.
void ShowSearchRunning(TfrmWiFiList* list)
{
    list->pbar->setEnabled(true);
    list->pbar->show();
    list->lbErrorSearchWiFi->hide();
    list->ListView1->hide();
    // The palette is copied and changed, so only the label's text colour turns yellow.
    QPalette colours = list->Label1->palette();
    colours.setColor(QPalette::WindowText, Qt::yellow);
    list->Label1->setPalette(colours);
    list->Label1->setText(QStringLiteral("Searching for Wi-Fi networks\nplease, wait ..."));
    list->show();
    list->raise();
}

} // namespace

// Passes the history key "recentUdpCMDs" and "udp" to the base. This frame has no start-up timer
// and no Links table.
TframeUDPTerminal::TframeUDPTerminal(QWidget* AOwner) : TTerminalFrame(AOwner, QStringLiteral("recentUdpCMDs"), QStringLiteral("udp"))
{
    setObjectName(QStringLiteral("frameUDPTerminal"));
    CreateControls();
    CreateMarkup();
}

TframeUDPTerminal::~TframeUDPTerminal() = default;

void TframeUDPTerminal::CreateControls()
{
    QVBoxLayout* column = CreatePanel();

    // Peer, send mode and the search. Each group of radio buttons has a parent of its own.
    auto* peer = new QWidget(pnlTerm);
    auto* peerRow = NewRow(peer);
    edRemoteIP = new QLineEdit(QStringLiteral("127.0.0.1"), peer);
    edRemotePort = new QLineEdit(QStringLiteral("2200"), peer);
    KeepRoomFor(edRemoteIP, WidestAddress);
    KeepRoomFor(edRemotePort, WidestPort);
    // The port box is kept at its minimum width, while the address field takes the row's stretch.
    edRemotePort->setMaximumWidth(edRemotePort->minimumWidth());
    edRemoteIP->setAccessibleName(QStringLiteral("remote IP address"));
    edRemotePort->setAccessibleName(QStringLiteral("remote port"));
    cbxAtcmd = new QCheckBox(QStringLiteral("AT cmd"), peer);
    rbSendAsServer = new QRadioButton(QStringLiteral("as Server"), peer);
    rbSendAsClient = new QRadioButton(QStringLiteral("as Client"), peer);
    rbSendAsServer->setChecked(true);
    AdvGlowButton2 = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QString(), peer);
    AdvGlowButton2->setToolTip(QStringLiteral(" WiFi Search "));
    NameFromHint(AdvGlowButton2);
    auto* ipLabel = new QLabel(QStringLiteral("&IP:"), peer);
    ipLabel->setBuddy(edRemoteIP);
    auto* portLabel = new QLabel(QStringLiteral("P&ort:"), peer);
    portLabel->setBuddy(edRemotePort);
    peerRow->addWidget(ipLabel);
    peerRow->addWidget(edRemoteIP, 1);
    peerRow->addWidget(portLabel);
    peerRow->addWidget(edRemotePort);
    peerRow->addWidget(cbxAtcmd);
    peerRow->addWidget(rbSendAsServer);
    peerRow->addWidget(rbSendAsClient);
    peerRow->addWidget(AdvGlowButton2);
    column->addWidget(peer);

    auto* command = new QWidget(pnlTerm);
    auto* commandRow = NewRow(command);
    cbATcmd = new QComboBox(command);
    SetEditableAsTyped(cbATcmd, [this] { btnSendClick(); });
    cbATcmd->setInsertPolicy(QComboBox::NoInsert);
    cbATcmd->setMaxVisibleItems(32);
    cbATcmd->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cbATcmd->setMinimumContentsLength(12);
    btnSend = new QPushButton(QStringLiteral("&Send"), command);
    btnSend->setDefault(true);
    // Return in the peer's address or port sends, as the default button does in a dialog.
    for (QLineEdit* edit : {edRemoteIP, edRemotePort})
        connect(edit, &QLineEdit::returnPressed, btnSend, &QPushButton::click);
    // Icon-only button; NameFromHint is given the tooltip's text.
    AdvGlowButton1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogDiscardButton), QString(), command);
    AdvGlowButton1->setToolTip(QStringLiteral(" Erase this line from list "));
    NameFromHint(AdvGlowButton1);
    btnOpenHex = new QPushButton(QStringLiteral("CLEA&R"), command);
    btnOpenHex->setToolTip(QStringLiteral(" Clear Terminal  [RALT+R] "));
    cbxUtf8 = new QCheckBox(QStringLiteral("UTF-8"), command);
    cbxShowIpInfo = new QCheckBox(QStringLiteral("IP Info"), command);
    commandRow->addWidget(cbATcmd);
    commandRow->addWidget(btnSend);
    commandRow->addWidget(AdvGlowButton1);
    commandRow->addWidget(btnOpenHex);
    commandRow->addWidget(cbxUtf8);
    commandRow->addWidget(cbxShowIpInfo);
    column->addWidget(command);

    auto* options = new QWidget(pnlTerm);
    auto* optionRow = NewRow(options);
    cbxShowCRLF = new QCheckBox(QStringLiteral("CR / LF"), options);
    cbxShowNonASCII = new QCheckBox(QStringLiteral("Non ASCII"), options);
    cbFontName = new QComboBox(options);
    cbFontName->addItems(FontFamiliesOrFixed({QStringLiteral("Arial"), QStringLiteral("Calibri"), QStringLiteral("Courier New"),
                                              QStringLiteral("Consolas"), QStringLiteral("Tahoma"), QStringLiteral("Verdana")}));
    // Courier New, or the family FontFamilyOrFixed gives for it, is selected until AfterCreate
    // restores the saved index.
    cbFontName->setCurrentIndex(cbFontName->findText(FontFamilyOrFixed(QStringLiteral("Courier New"))));
    auto* fontSize = new TDropDownComboBox(options);
    fontSize->addItems({QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"),
                        QStringLiteral("18"), QStringLiteral("20")});
    // The sizes are read each time the list opens; see cbFontSizeDropDown.
    fontSize->OnDropDown = [this] { cbFontSizeDropDown(); };
    cbFontSize = fontSize;
    rbLight = new QRadioButton(QStringLiteral("Light"), options);
    rbDark = new QRadioButton(QStringLiteral("Dark"), options);
    rbLight->setChecked(true);
    optionRow->addWidget(new QLabel(QStringLiteral("Show:"), options));
    optionRow->addWidget(cbxShowCRLF);
    optionRow->addWidget(cbxShowNonASCII);
    auto* fontLabel = new QLabel(QStringLiteral("&Font:"), options);
    fontLabel->setBuddy(cbFontName);
    optionRow->addWidget(fontLabel);
    optionRow->addWidget(cbFontName);
    optionRow->addWidget(cbFontSize);
    optionRow->addWidget(new QLabel(QStringLiteral("Theme:"), options));
    optionRow->addWidget(rbLight);
    optionRow->addWidget(rbDark);
    optionRow->addStretch();
    column->addWidget(options);

    Memo1 = new QPlainTextEdit(pnlTerm);
    Memo1->setAccessibleName(QStringLiteral("UDP terminal"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setUndoRedoEnabled(false); // a long session would keep every datagram twice
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view starts at size 10 in that family, before any saved sizes are loaded.
    Memo1->setFont(QFont(FontFamilyOrFixed(QStringLiteral("Courier New")), 10));
    column->addWidget(Memo1, 1);

    TrackBar1 = new TTrackBar(Qt::Horizontal, pnlTerm);
    // Every value change sends a command, including changes made from code; see TrackBar1Change.
    TrackBar1->setRange(0, 100);
    TrackBar1->setTickPosition(QSlider::TicksBothSides);
    TrackBar1->setAccessibleName(QStringLiteral("progress"));
    column->addWidget(TrackBar1);

    PopupMenu1 = new QMenu(this);
    SaveLOGtofile1 = PopupMenu1->addAction(QStringLiteral("Save LOG to file"));
    SaveLOGtofile1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Only Save LOG has a shortcut, active while the focus is inside the frame.
    SaveLOGtofile1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(SaveLOGtofile1);
    PopupMenu1->addSeparator();
    SendFile1 = PopupMenu1->addAction(QStringLiteral("Send File"));
    SaveHEXas1 = PopupMenu1->addAction(QStringLiteral("Save HEX as ..."));
    PopupMenu1->addSeparator();
    DisplayasHEX = PopupMenu1->addAction(QStringLiteral("Display as HEX"));
    // cbxUtf8Click and DisplayasHEXClick hand the checked states to the main UDP component.
    DisplayasHEX->setCheckable(true);

    Memo1->installEventFilter(this);
    cbATcmd->lineEdit()->installEventFilter(this);
    // Leaving the address field runs edRemoteIPExit.
    edRemoteIP->installEventFilter(this);

    connect(btnSend, &QPushButton::clicked, this, &TframeUDPTerminal::btnSendClick);
    connect(AdvGlowButton1, &QPushButton::clicked, this, &TframeUDPTerminal::AdvGlowButton1Click);
    connect(btnOpenHex, &QPushButton::clicked, this, &TframeUDPTerminal::btnOpenHexClick);
    // Ticking from code reacts as a click does (the main window restores the box at start).
    connect(cbxAtcmd, &QCheckBox::toggled, this, &TframeUDPTerminal::cbxAtcmdClick);
    connect(AdvGlowButton2, &QPushButton::clicked, this, &TframeUDPTerminal::AdvGlowButton2Click);
    connect(TrackBar1, &QSlider::valueChanged, this, &TframeUDPTerminal::TrackBar1Change);
    // toggled also fires when the box is set from code, so the main UDP component follows a
    // restored state.
    connect(cbxUtf8, &QCheckBox::toggled, this, &TframeUDPTerminal::cbxUtf8Click);
    connect(DisplayasHEX, &QAction::triggered, this, &TframeUDPTerminal::DisplayasHEXClick);
    // The two theme buttons are exclusive, so Light's toggled signal fires on every switch and one
    // connection covers both buttons.
    connect(rbLight, &QRadioButton::toggled, this, &TframeUDPTerminal::rbLightClick);
    connect(cbFontName, &QComboBox::activated, this, &TframeUDPTerminal::cbFontNameChange);
    connect(cbFontSize, &QComboBox::activated, this, &TframeUDPTerminal::cbFontSizeChange);
    connect(SaveLOGtofile1, &QAction::triggered, this, &TframeUDPTerminal::SaveLOGtofile1Click);
    connect(SaveHEXas1, &QAction::triggered, this, &TframeUDPTerminal::SaveHEXas1Click);
    connect(SendFile1, &QAction::triggered, this, &TframeUDPTerminal::SendFile1Click);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(at)); });
}

void TframeUDPTerminal::AfterCreate()
{
    aTermKey.clear();
    FTerminalUdpSendCallback = nullptr;
    LoadHistory();

    LoadViewSettings();
    // The saved font index is applied without checking its range.
    cbFontName->setCurrentIndex(FXwFormSr->ReadRegINI(QStringLiteral("udpFontName"), 0));
    // Both of these are saved only in FrameClose.
    cbxShowIpInfo->setChecked(FXwFormSr->ReadRegINI(QStringLiteral("udpShowIpInfo"), false));
    LoadTextSizes();
    ApplyTheme(!rbLight->isChecked());
}

void TframeUDPTerminal::RegisterUdpSendStringCallback(const TTerminalUdpSendCallback& aSendCallback)
{
    FTerminalUdpSendCallback = aSendCallback;
}

void TframeUDPTerminal::FrameClose()
{
    // When FXwFormSr is missing, nothing is saved, but the history and the callback are still
    // dropped.
    if (FXwFormSr) {
        SaveViewSettings();
        FXwFormSr->SaveRegINI(QStringLiteral("udpFontName"), cbFontName->currentIndex());
        FXwFormSr->SaveRegINI(QStringLiteral("udpShowIpInfo"), cbxShowIpInfo->isChecked());
    }
    RecentCommands.reset();
    FTerminalUdpSendCallback = nullptr;
}

// There is no redraw batching and no autoscroll setting here: the view scrolls to the end after
// every datagram.
void TframeUDPTerminal::TerminalTxRxString(const QString& abuf, bool aTxMode)
{
    PrepareMarkup(aTxMode);

    // Letters above 128 are removed before the control characters are filtered.
    const QString text = FilterControlChars(KeepPolishLetters(abuf), cbxShowCRLF->isChecked());
    FMarkup->BeginEdit();
    FMarkup->RenderUdpText(text);
    FMarkup->EndEdit();
    ScrollRichEditToEnd(Memo1);
}

void TframeUDPTerminal::SendToTerminal(const QString& abuf, const QColor& acolor, TFontStyles fstyle, int fsize)
{
    // Scrolls to the end on every write, like TerminalTxRxString.
    FMarkup->Write(QStringLiteral("\r\n") + abuf + QStringLiteral("\r\n"), acolor, fstyle, fsize);
    ScrollRichEditToEnd(Memo1);
}

void TframeUDPTerminal::SetRemoteIPHint(const QString& hint, bool shown)
{
    FRemoteIPHint = hint;
    FRemoteIPHintShown = shown;
    // The tooltip shows the hint only while shown is true, and it is cleared otherwise.
    edRemoteIP->setToolTip(shown ? hint : QString());
}

void TframeUDPTerminal::ApplyTheme(bool dark)
{
    // ThemeDark is set before the base applies the theme.
    ThemeDark = dark;
    TTerminalFrame::ApplyTheme(dark);
}

void TframeUDPTerminal::btnSendClick()
{
    // Sending on 2200 with AT cmd unticked remembers 2200. With AT cmd ticked, or with the port at
    // 48899, the remembered port stays as it was.
    if (!cbxAtcmd->isChecked() && edRemotePort->text() != kAtCommandPort && FXwFormSr)
        FXwFormSr->SaveRegINI(kLastPortKey, edRemotePort->text());
    const QString text = TerminalCommandText(cbATcmd->currentText());
    if (FTerminalUdpSendCallback)
        FTerminalUdpSendCallback(text);
    else
        ShowError(QStringLiteral("SendString Callback not assigned!\n\nUse RegisterSendStringCallback() procedure"));
    AddRecentCommand(text);
    cbATcmd->lineEdit()->selectAll();
    cbATcmd->setFocus();
}

void TframeUDPTerminal::Memo1KeyPress(const QString& key)
{
    // Control codes below 32 are skipped, except CR. Each remaining character is sent on its own
    // and kept in aTermKey as the last key.
    for (const QChar c : key) {
        if (c != QLatin1Char('\r') && c.unicode() < 32)
            continue;
        aTermKey = c;
        if (FTerminalUdpSendCallback)
            FTerminalUdpSendCallback(aTermKey);
    }
}

bool TframeUDPTerminal::eventFilter(QObject* watched, QEvent* event)
{
    // No event is consumed, so unlike the serial frame the line edit also handles the double
    // click.
    if (watched == Memo1 && event->type() == QEvent::KeyPress)
        Memo1KeyPress(static_cast<QKeyEvent*>(event)->text());
    else if (watched == cbATcmd->lineEdit() && event->type() == QEvent::MouseButtonDblClick)
        cbATcmdDblClick();
    else if (watched == edRemoteIP && event->type() == QEvent::FocusOut)
        edRemoteIPExit();
    return QFrame::eventFilter(watched, event);
}

void TframeUDPTerminal::cbxAtcmdClick()
{
    const bool atMode = cbxAtcmd->isChecked();
    // The port box is locked while AT cmd is ticked and editable again afterwards.
    edRemotePort->setEnabled(!atMode);
    if (atMode)
        edRemotePort->setText(kAtCommandPort);
    else
        edRemotePort->setText(FXwFormSr ? FXwFormSr->ReadRegINI(kLastPortKey, "8899") : QStringLiteral("8899"));
}

void TframeUDPTerminal::edRemoteIPExit()
{
    QString rest = FRemoteIPHint;
    // Fetch works on a copy, so FRemoteIPHint stays whole. The tooltip is kept only while the part
    // that Fetch takes from the hint with "-" equals the typed address.
    SetRemoteIPHint(FRemoteIPHint, Fetch(rest, QStringLiteral("-")) == edRemoteIP->text());
}

void TframeUDPTerminal::AdvGlowButton2Click()
{
    // The list window shows the running search first, then the busy cursor is set.
    if (frmWiFiList)
        ShowSearchRunning(frmWiFiList);
    SetScreenCursor(true); // the search's events put the cursor back
    if (!Form1)
        return;
    // The PC's address is refreshed, then the local IP is taken from the UDP window's box when
    // that window exists, and the Wi-Fi module list is requested last.
    Form1->XwUDPS1->RefreshPcIP();
    if (UdpWindow)
        Form1->XwBootload1->SetLocalIP(UdpWindow->ComboBox1->currentText());
    Form1->XwBootload1->GetWiFiModulesList();
}

void TframeUDPTerminal::TrackBar1Change()
{
    // For example, a value of 35 sends AT+PROGBARPR=35,4.
    if (FTerminalUdpSendCallback)
        FTerminalUdpSendCallback(QStringLiteral("AT+PROGBARPR=%1,4").arg(TrackBar1->value()));
}

void TframeUDPTerminal::cbxUtf8Click()
{
    if (TXwUDPS* udp = MainUdp())
        udp->SetUTF8(cbxUtf8->isChecked());
}

void TframeUDPTerminal::DisplayasHEXClick()
{
    if (TXwUDPS* udp = MainUdp())
        udp->SetGetDataAsHex(DisplayasHEX->isChecked());
}

void TframeUDPTerminal::cbFontNameChange()
{
    // Unlike the serial frame, the choice is saved only in FrameClose.
    ApplyFontName();
}

void TframeUDPTerminal::cbFontSizeDropDown()
{
    // The second size is derived from the first by SmallFontSize.
    TermFontSize1 = BoxFontSize();
    TermFontSize2 = SmallFontSize(TermFontSize1);
}

QString TframeUDPTerminal::AskSaveFile()
{
    // The default name is UdpSaveLog.txt, and the dialog is given the UDP send-file window.
    return TTerminalFrame::AskSaveFile(kExportFolderKey, QStringLiteral("UdpSaveLog.txt"), UdpSendFileWindow());
}

void TframeUDPTerminal::StoreExportFolder(const QString& chosen)
{
    // Only the folder of the chosen file is kept.
    if (FXwFormSr)
        FXwFormSr->SaveRegINI(kExportFolderKey, QFileInfo(chosen).absolutePath());
}

void TframeUDPTerminal::SaveLOGtofile1Click()
{
    const QString chosen = AskSaveFile();
    if (chosen.isEmpty())
        return;
    // Unlike the serial log, the name gets no time prefix, and the folder is kept only when saving
    // succeeded.
    if (!SaveLogTo(chosen))
        return;
    StoreExportFolder(chosen);
}

void TframeUDPTerminal::SaveHEXas1Click()
{
    const QString chosen = AskSaveFile();
    if (chosen.isEmpty())
        return;
    SaveHexTo(chosen); // the folder is kept also when the export failed
    StoreExportFolder(chosen);
}

void TframeUDPTerminal::SendFile1Click()
{
    // Opens the UDP send-file window directly, without a check like the serial frame's Links
    // entry.
    ShowUdpSendFileWindow();
}
