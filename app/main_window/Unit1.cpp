/*
 * Builds and runs the program's main window, which owns the serial port, UDP, USB-detector and
 * bootloader components. It builds the serial and UDP terminal windows and their frames only after
 * its own first frame, and tears them down again when it closes. TAfterFirstFrame holds those
 * startup steps until the window is exposed or the user first acts, and CreateProgramWindows and
 * FreeProgramWindows bracket the whole run. Port events go from XwComPort1's handlers into the
 * terminal frames, the status bar and the serial window. WndProc takes posted messages, such as
 * the request to release the serial port and to take it back, and settings are read and stored
 * through XwFormSR1.
 */
#include "Unit1.h"

#include "AtText.h"
#include "Codepage.h"
#include "WindowLook.h"
#include "Dialogs.h"
#include "Keyboard.h"
#include "PortReleaseServer.h"
#include "TUDPBlockSocket.h" // Fetch
#include "UpdateCheck.h"
#include "XwBootLoad.h"
#include "XwComPort.h"
#include "XwFormSR.h"
#include "XwTools.h"
#include "XwUDPS.h"
#include "frameTerminalU.h"
#include "frameUDPTerminalU.h"
#include "frmATcommandsScriptU.h"
#include "frmComPortSettingsU.h"
#include "frmEditCustomButtonsU.h"
#include "frmRS232u.h"
#include "frmUDPTerminalu.h"
#include "frmWiFiListU.h"
#include "frm_reklamaU.h"
#include "xw_usb_detector.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <utility>

// Set by TForm1's constructor and cleared by its destructor; the terminal windows are built after
// the first frame, so they and the frames stay null until then.
TForm1* Form1 = nullptr;
TfrmRS232* RS232Window = nullptr;
TfrmUDPTerminal* UdpWindow = nullptr;
TframeTerminal* SerialTerminalFrame = nullptr;
TframeUDPTerminal* UdpTerminalFrame = nullptr;
// Whether the port was open when a release request came; a later retake request reopens the port
// only when this is true.
bool PortHeldBeforeRelease = false;
// Makes the Shift-key placement reset happen at most once per run.
bool PlacementResetDone = false;
QString CustomProfilePath;
QString CustomProfileName;

namespace {
// WParam of WM_PORT_RELEASE and its two requests.
constexpr quintptr PortReleaseWParam = 100;
// LParam values of WM_PORT_RELEASE: 200 releases the port, 201 takes it back.
constexpr qintptr PortReleaseRequest = 200;
constexpr qintptr PortRetakeRequest = 201;

// The close waits this many passes of 10 ms for the serial worker to disconnect.
constexpr int DisconnectPasses = 1000;
// With 1000 passes of 10 ms, the close waits about 10 s, plus event-processing time, before it
// gives up on the disconnect.
constexpr quint32 DisconnectPassMs = 10;

// Terminal line colours. The two error colours are chosen by the frame's dark-theme box, and
// clDisconnected also marks the "No available COM Ports" line.
const QColor clLime(0x00, 0xFF, 0x00);
const QColor clRed(0xFF, 0x00, 0x00);
const QColor clSilver(0xC0, 0xC0, 0xC0);
const QColor clDisconnected(0xFF, 0x80, 0x80);
const QColor clNewPort(0x77, 0xBB, 0xFF);
const QColor clPortRemoved(0xFF, 0xCC, 0xFF);
const QColor clErrorLight(0xFF, 0x00, 0x80);
const QColor clErrorDark(0xFF, 0x9D, 0xCE);

// Framing line printed above and below the port list when a USB serial port arrives.
const QString PortListRule = QStringLiteral("-------------------");

// Keeps the order of names, so an index into the result matches the name list; for example, index
// 1 of the balloon list is "balloon_1".
QList<QIcon> LoadIcons(const QStringList& names)
{
    QList<QIcon> icons;
    for (const QString& name : names)
        icons.append(QIcon(QStringLiteral(":/orvik/%1.png").arg(name)));
    return icons;
}

// A tool window of the main block; the program ends with the main window, not with it.
template <typename TWindow>
TWindow* CreateToolWindow()
{
    auto* window = new TWindow;
    // With this off, closing a tool window never counts toward the application quitting on its
    // last window.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    return window;
}

// Takes the pointer by reference so the global is nulled, which keeps later null checks such as
// the one on frmWiFiList valid; deleting a null pointer does nothing, so a second call is
// harmless.
template <typename TWindow>
void FreeWindow(TWindow*& window)
{
    delete window;
    window = nullptr;
}
} // namespace

// The steps run once, on the event loop's first pass after the window's first frame is on
// screen, so the window need not wait for them; a key or click that comes sooner runs them first.
class TAfterFirstFrame : public QObject {
public:
    // Parented to the window, so it is deleted with it. The filter is installed on the whole
    // application because input may go to any child widget.
    explicit TAfterFirstFrame(QWidget* window) : QObject(window), FWindow(window) { qApp->installEventFilter(this); }

    void Add(std::function<void()> step) { FSteps.append(std::move(step)); }
    bool Ran() const { return FRan; }

    // FRan is set before the steps run, so a repeated Expose or input event during a step returns
    // here. RunAfterFirstFrame also sees Ran() and puts new steps into a fresh helper instead of
    // this emptied list.
    void Run()
    {
        if (FRan)
            return;
        FRan = true;
        // The filter is removed first, so events raised by the steps do not come back through it.
        qApp->removeEventFilter(this);
        for (const std::function<void()>& step : std::exchange(FSteps, {}))
            step();
    }

protected:
    // Expose of the window's own native window queues Run, which then happens once the frame has
    // been presented. Input events run the steps at once, so the key or click sees the built
    // windows. Returning false never swallows an event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Expose:
            if (watched == FWindow->windowHandle() && FWindow->windowHandle()->isExposed())
                QMetaObject::invokeMethod(this, &TAfterFirstFrame::Run, Qt::QueuedConnection);
            break;
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            Run();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* FWindow;
    QList<std::function<void()>> FSteps;
    bool FRan = false;
};

// The pictures live in the app library, which the linker would otherwise leave out.
static void InitResources()
{
    // Called from TForm1's constructor before any ":/orvik/" picture is loaded.
    Q_INIT_RESOURCE(orvik);
}

void CreateProgramWindows()
{
    // The constructor stores itself in Form1, and FreeProgramWindows deletes it.
    new TForm1;
    // Hidden at start: they need not hold back the main window's first frame.
    Form1->RunAfterFirstFrame([] {
        frmComPortSettings = CreateToolWindow<TfrmComPortSettings>();
        frm_reklama = CreateToolWindow<Tfrm_reklama>();
        frmEditCustomButtons = CreateToolWindow<TfrmEditCustomButtons>();
        frmWiFiList = CreateToolWindow<TfrmWiFiList>();
        frmATcommandsScript = CreateToolWindow<TfrmATcommandsScript>();
    });
}

// Pending deleteLater calls run first, so windows that freed themselves are gone before the rest
// are deleted. Tool windows go before Form1, whose destructor still needs them whole. The frame
// pointers are only nulled, because the frames died with their windows.
void FreeProgramWindows()
{
    // The terminal windows free themselves when the main window closes them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FreeWindow(RS232Window);
    FreeWindow(UdpWindow);
    FreeWindow(frmATcommandsScript);
    FreeWindow(frmWiFiList);
    FreeWindow(frmEditCustomButtons);
    FreeWindow(frm_reklama);
    FreeWindow(frmComPortSettings);
    delete Form1;
    SerialTerminalFrame = nullptr;
    UdpTerminalFrame = nullptr;
}

// Acts as a click only when the left button is released inside the panel, as a button does.
// OnClick is optional.
void TStatusPanel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
}

// Lets the panel shrink to an "M…" width plus margins but never asks for more than the label
// needs. For example, a full hint of 50 and a least width of 20 give 20; the height is unchanged.
QSize TStatusPanel::minimumSizeHint() const
{
    const QSize full = QLabel::minimumSizeHint();
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("M\u2026"));
    return {qMin(full.width(), least + contentsMargins().left() + contentsMargins().right()), full.height()};
}

// The rich-text update panel holds HTML, which is parsed here so width checks and tooltips use the
// visible characters.
QString TStatusPanel::PlainText() const
{
    return textFormat() == Qt::PlainText ? text() : QTextDocumentFragment::fromHtml(text()).toPlainText();
}

// The full text while the panel is at least as wide as the label wants; otherwise ElideToWidth
// fits it to the content width.
QString TStatusPanel::ShownText() const
{
    if (width() >= QLabel::minimumSizeHint().width())
        return PlainText();
    return ElideToWidth(fontMetrics(), PlainText(), contentsRect().width());
}

// The tooltip carries the whole text only when the shown text is shortened. It is set only on
// change, so repeated paints do not reset it.
void TStatusPanel::UpdateHint()
{
    const QString whole = PlainText();
    const QString hint = ShownText() == whole ? QString() : whole;
    if (toolTip() != hint)
        setToolTip(hint);
}

// An uncut panel paints as a normal label and keeps rich formatting. A shortened one draws the
// plain, shortened text in the foreground colour with the label's alignment.
void TStatusPanel::paintEvent(QPaintEvent* event)
{
    UpdateHint();
    if (toolTip().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()), ShownText());
}

// A width change can start or end the shortening, so the tooltip is recomputed.
void TStatusPanel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateHint();
}

TForm1::TForm1(QWidget* parent) : TForm(parent)
{
    // Set first, so code run by the constructor and component handlers can already reach the
    // window through Form1.
    Form1 = this;
    InitResources();
    setObjectName(QStringLiteral("Form1"));
    BeginLayout();
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
    // Posted messages reach WndProc through this message window, which is where update-check
    // results and port release requests arrive.
    FMessageWindow = new TMessageWindow(this);
    FMessageWindow->WndProc = [this](TMessage& Message) { WndProc(Message); };
    CreateLayout();
    CreateComponents();
    EndLayout();
}

// Form1 is cleared only while it still points here, so another instance stored there stays
// untouched.
TForm1::~TForm1()
{
    // The destroy handlers (placement, FormDestroy) need this window whole.
    RaiseDestroy();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::CreateLayout()
{
    setWindowTitle(QStringLiteral("Orvik ESP Terminal"));
    // The smallest outer size, 600 by 554, less the frame; larger when the texts need it.
    FitWindowToText(this, {584, 515}, {584, 515});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 0);
    auto* row = new QHBoxLayout;
    CreateTopButtons(row);
    // Created disabled here, and nothing in this file enables it.
    btnTcpTerm = new QPushButton(QStringLiteral("&TCP TERM"), this);
    btnTcpTerm->setEnabled(false);
    row->addWidget(btnTcpTerm);
    imgLogo = new QLabel(this);
    imgLogo->setPixmap(QPixmap(QStringLiteral(":/orvik/logo.png")).scaledToHeight(28, Qt::SmoothTransformation));
    // The buttons' captions come first; the logo takes what room is left.
    imgLogo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    imgLogo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(imgLogo, 1);
    column->addLayout(row);

    PC = new QTabWidget(this);
    CreateCommandPages();
    column->addWidget(PC, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    // Panel 0 shows the connection state (see ShowConnectionState); panel 1 shows the update check
    // as clickable rich text.
    StatusPanels[0] = new TStatusPanel(QStringLiteral("Disconnected"), StatusBar1);
    StatusPanels[0]->setMinimumWidth(80);
    StatusPanels[1] = new TStatusPanel(QStringLiteral("wait for update check ..."), StatusBar1);
    StatusPanels[1]->setTextFormat(Qt::RichText);
    StatusPanels[1]->setCursor(Qt::PointingHandCursor);
    for (TStatusPanel* panel : StatusPanels) {
        panel->setAlignment(Qt::AlignCenter);
        StatusBar1->addWidget(panel);
    }
    column->addWidget(StatusBar1);

    // Six signal icons, indices 0 to 5, and two balloon icons; the USB balloon hint uses index 1.
    ImageList1 = LoadIcons({QStringLiteral("signal_0"), QStringLiteral("signal_1"), QStringLiteral("signal_2"),
                            QStringLiteral("signal_3"), QStringLiteral("signal_4"), QStringLiteral("signal_5")});
    ImageList2 = LoadIcons({QStringLiteral("balloon_0"), QStringLiteral("balloon_1")});
}

void TForm1::CreateComponents()
{
    // These port settings are starting values only: ComPortConnectDisconnect replaces the port,
    // baud rate, parity and stop bits with the user's choices at each connect.
    XwComPort1 = new TXwComPort(this);
    XwComPort1->SetName(QStringLiteral("XwComPort1"));
    XwComPort1->SetLineEnd(QByteArrayLiteral("#CR#LF"));
    XwComPort1->SetUseMsgQueuesFromThread(false);
    XwComPort1->SetComPort(QStringLiteral("COM35"));
    XwComPort1->SetBaudRate(QStringLiteral("76800"));
    XwComPort1->SetDataBits(QStringLiteral("8"));
    XwComPort1->SetParityBits(prNone);
    XwComPort1->SetStopBits(sbOneStopBit);
    XwComPort1->OnConnected = [this](TObject* Sender) { XwComPort1Connected(Sender); };
    XwComPort1->OnDisconnected = [this](TObject* Sender) { XwComPort1Disconnected(Sender); };
    XwComPort1->OnComError = [this](TObject* Sender, int Error, const QString& Desc) {
        XwComPort1ComError(Sender, Error, Desc);
    };
    XwComPort1->OnSendStr = [this](TObject* Sender, const QString& AString) { XwComPort1SendStr(Sender, AString); };
    XwComPort1->OnRxString = [this](TObject* Sender, const QString& ABuf) { XwComPort1RxString(Sender, ABuf); };

    XwFormSR1 = new TXwFormSR(this);
    XwFormSR1->SetName(QStringLiteral("XwFormSR1"));

    XwUDPS1 = new TXwUDPS(this);
    XwUDPS1->SetName(QStringLiteral("XwUDPS1"));
    XwUDPS1->SetGetDataAsHex(true);
    XwUDPS1->SetUDPRxPort(QStringLiteral("0"));
    XwUDPS1->SetUDPTxPort(QStringLiteral("0"));
    XwUDPS1->SetUDPLocalIP(QStringLiteral("127.0.0.1"));
    ConnectUdpHandlers();

    XwUsbDetector1 = new TXwUsbDetector(this);
    XwUsbDetector1->SetName(QStringLiteral("XwUsbDetector1"));
    XwUsbDetector1->OnComDetect = [this](TObject* Sender, const QString& ComPort, int inout) {
        XwUsbDetector1ComDetect(Sender, ComPort, inout);
    };

    XwBootload1 = new TXwBootload(this);
    XwBootload1->SetName(QStringLiteral("XwBootload1"));
    XwBootload1->SetSoftRSTCommand(QStringLiteral("AT+RST?"));
    AssignBootloadHandlers();

    // atTimer starts at once and fires every 2 s; the 3.5 s and 1.1 s timers are only set up here.
    atTimer = new QTimer(this);
    atTimer->setInterval(2000);
    connect(atTimer, &QTimer::timeout, this, &TForm1::atTimerTimer);
    atTimer->start();
    tmoAtTiner = new QTimer(this);
    tmoAtTiner->setInterval(3500);
    connect(tmoAtTiner, &QTimer::timeout, this, &TForm1::tmoAtTinerTimer);
    plusTimer = new QTimer(this);
    plusTimer->setInterval(1100);
    connect(plusTimer, &QTimer::timeout, this, &TForm1::plusTimerTimer);
    CreateUpdateComponents();
}

void TForm1::FormCreate(TObject*)
{
    // The custom button profile's folder and file are read into the globals before
    // ReadCustomButtons.
    CustomProfilePath = XwFormSR1->ReadRegINI(QStringLiteral("last_at_cust_button_path"), DefaultCustomProfileFolder());
    CustomProfileName = XwFormSR1->ReadRegINI(QStringLiteral("last_at_cust_button_name"),
                                              QStringLiteral("custom_at_buttons.txt"));
    ReadCustomButtons();
    CommandQueue.clear();
    LoadCommandPageSettings();
    PC->setCurrentIndex(0);
    StartUpdateCheck();
}

void TForm1::FormShow(TObject*)
{
    // Each show runs this, but the terminal windows are built only once. The flag stops a second
    // queueing while the first still waits, and FormClose clears it.
    if (RS232Window || FTerminalWindowsQueued)
        return;
    FTerminalWindowsQueued = true;
    RunAfterFirstFrame([this] { BuildTerminalWindows(); });
}

// Reuses the pending helper while it has not run. Once it has run, or was deleted, a new helper
// collects the step and runs it on the window's next expose or the user's next input.
void TForm1::RunAfterFirstFrame(std::function<void()> step)
{
    if (!FFirstFrameSteps || FFirstFrameSteps->Ran()) {
        delete FFirstFrameSteps.data();
        FFirstFrameSteps = new TAfterFirstFrame(this);
    }
    FFirstFrameSteps->Add(std::move(step));
}

// Runs the pending startup steps at once instead of waiting for the first frame or input.
void TForm1::FinishStartup()
{
    if (FFirstFrameSteps)
        FFirstFrameSteps->Run();
}

bool TForm1::StartupPending() const
{
    return FFirstFrameSteps && !FFirstFrameSteps->Ran();
}

void TForm1::BuildTerminalWindows()
{
    // The order matters: the port list is filled before the saved port is read, so on first start
    // the fallback is its first entry, or an empty string when the system lists none.
    RS232Window = new TfrmRS232;
    UdpWindow = new TfrmUDPTerminal;
    // The program shows them at start and when data comes: they come up without taking the
    // keyboard from the window in use, not even for a moment, so no typed key goes astray.
    // The user's own request to show one activates it.
    RS232Window->setAttribute(Qt::WA_ShowWithoutActivating);
    UdpWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    UdpWindow->FillLocalAddresses(XwUDPS1);
    CheckAndSetVisibleComPorts();
    // First start: the first port the system lists, or none.
    RS232Window->cbComPort->setEditText(XwFormSR1->ReadRegINI(QStringLiteral("comport"), RS232Window->cbComPort->itemText(0)));
    RS232Window->ComboBox1->setEditText(XwFormSR1->ReadRegINI(QStringLiteral("baudrate"), QStringLiteral("115200")));
    // Frames are made before the UDP settings below, which write into the frame's boxes.
    CreateSerialTerminalFrame();
    CreateUdpTerminalFrame();

    UdpWindow->edLocalRxPort->setText(XwFormSR1->ReadRegINI(QStringLiteral("udp_RX_port"), QStringLiteral("2300")));
    UdpTerminalFrame->edRemoteIP->setText(
        XwFormSR1->ReadRegINI(QStringLiteral("udp_remote_ip"), QStringLiteral("127.0.0.1")));
    UdpTerminalFrame->edRemotePort->setText(
        XwFormSR1->ReadRegINI(QStringLiteral("udp_remote_port"), QStringLiteral("4444")));
    if (XwFormSR1->ReadRegINI(QStringLiteral("udp_send_as_server"), true))
        UdpTerminalFrame->rbSendAsServer->setChecked(true);
    else
        UdpTerminalFrame->rbSendAsClient->setChecked(true);
    UdpTerminalFrame->cbxAtcmd->setChecked(XwFormSR1->ReadRegINI(QStringLiteral("cbxATcmd"), false));
    // Runs after the remote IP is set, because the hint is compared with that box.
    ApplyRemoteNameHint();

    // Windows are shown before placement, so frameGeometry holds real sizes, and kept on screen
    // after any Shift reset has moved them.
    ShowSerialWindowAtStart();
    ShowUdpWindowAtStart();
    ResetPlacementsOnShift();
    EnsureFormOnScreen(this);
    EnsureFormOnScreen(RS232Window);
    EnsureFormOnScreen(UdpWindow);
    // They came after the main window's first frame, behind it: it stays in front and keeps
    // the keyboard, as when they were shown before it.
    raise();
    activateWindow();
}

// The hint is shown only when the part Fetch takes from a copy before "-" equals the remote IP
// box; the copy keeps the whole hint for SetRemoteIPHint.
void TForm1::ApplyRemoteNameHint()
{
    const QString hint = XwFormSR1->ReadRegINI(QStringLiteral("remote_ip_name_hint"), QString());
    QString rest = hint;
    const bool shown = Fetch(rest, QStringLiteral("-")) == UdpTerminalFrame->edRemoteIP->text();
    UdpTerminalFrame->SetRemoteIPHint(hint, shown);
    if (shown)
        UdpTerminalFrame->Memo1->appendPlainText(QStringLiteral("IP selected: ") + hint.trimmed());
}

void TForm1::ShowSerialWindowAtStart()
{
    // Read also for a hidden window: the close stores the boxes as the user's choices.
    RS232Window->cbxAutoscroll->setChecked(XwFormSR1->ReadRegINI(QStringLiteral("rs232_term_autoscroll"), true));
    RS232Window->cbxTimeStamps->setChecked(XwFormSR1->ReadRegINI(QStringLiteral("rs232_term_timestamps"), false));
    if (!XwFormSR1->ReadRegINI(QStringLiteral("rs232_term_visible"), true))
        return;
    RS232Window->show();
    // A stored tag of 0 marks the first run: the window is placed beside the main window once, and
    // tag 1 is saved so later starts keep the stored position.
    RS232Window->Tag = XwFormSR1->ReadRegINI(QStringLiteral("rs232frm_tag"), 0);
    if (RS232Window->Tag == 0) {
        PlaceSerialWindowFirstRun();
        RS232Window->Tag = 1;
        XwFormSR1->SaveRegINI(QStringLiteral("rs232frm_tag"), 1);
    }
}

void TForm1::ShowUdpWindowAtStart()
{
    if (!XwFormSR1->ReadRegINI(QStringLiteral("udp_term_visible"), true))
        return;
    UdpWindow->show();
    // Same first-run rule as the serial window, under the key "udpfrm_tag".
    UdpWindow->Tag = XwFormSR1->ReadRegINI(QStringLiteral("udpfrm_tag"), 0);
    if (UdpWindow->Tag == 0) {
        PlaceUdpWindowFirstRun();
        UdpWindow->Tag = 1;
        XwFormSR1->SaveRegINI(QStringLiteral("udpfrm_tag"), 1);
    }
}

// The serial window goes to the left of the main window, the UDP window to its right.
void TForm1::PlaceSerialWindowFirstRun()
{
    // Only the x changes. For example, with the main window at x 500 and a 400-wide serial window,
    // it moves to 500 - 10 - 200 = 290.
    RS232Window->move(x() - 10 - RS232Window->frameGeometry().width() / 2, RS232Window->y());
}

void TForm1::PlaceUdpWindowFirstRun()
{
    // For example, with the main window at x 500 and a 400-wide UDP window, it moves to 500 + 10 +
    // 200 = 710; y is kept.
    UdpWindow->move(x() + 10 + UdpWindow->frameGeometry().width() / 2, UdpWindow->y());
}

// Holding Shift at startup resets the stored positions of all three windows. The main window is
// reset before the others are placed, since the placements read its x().
void TForm1::ResetPlacementsOnShift()
{
    if (!IsShiftDown() || PlacementResetDone)
        return;
    XwFormSR1->ResetPos();
    UdpWindow->XwFormSR1->ResetPos();
    PlaceUdpWindowFirstRun();
    RS232Window->XwFormSR1->ResetPos();
    PlaceSerialWindowFirstRun();
    PlacementResetDone = true;
}

void TForm1::CreateSerialTerminalFrame()
{
    if (SerialTerminalFrame)
        return;
    // A child of pnlTerm, so it is deleted with the serial window. pnlTerm must already have a
    // layout, and FXwFormSr must be set before AfterCreate.
    SerialTerminalFrame = new TframeTerminal(RS232Window->pnlTerm);
    SerialTerminalFrame->FXwFormSr = XwFormSR1;
    SerialTerminalFrame->AfterCreate();
    // Text sent from the frame goes out through XwComPort1 by way of SerialSendCallback.
    SerialTerminalFrame->RegisterSendStringCallback([this](const QString& abuf) { SerialSendCallback(abuf); });
    RS232Window->pnlTerm->layout()->addWidget(SerialTerminalFrame);
    SerialTerminalFrame->show();
}

void TForm1::CreateUdpTerminalFrame()
{
    if (UdpTerminalFrame)
        return;
    // Built like the serial frame, with the shared XwFormSR1 set before AfterCreate; sent text
    // goes through UdpSendCallback.
    UdpTerminalFrame = new TframeUDPTerminal(UdpWindow->pnlTerm);
    UdpTerminalFrame->FXwFormSr = XwFormSR1;
    UdpTerminalFrame->AfterCreate();
    UdpTerminalFrame->RegisterUdpSendStringCallback([this](const QString& abuf) { UdpSendCallback(abuf); });
    UdpWindow->pnlTerm->layout()->addWidget(UdpTerminalFrame);
    UdpTerminalFrame->show();
}

void TForm1::SerialSendCallback(const QString& abuf)
{
    XwComPort1->SendString(abuf, false);
}

void TForm1::FormClose(TObject*, TCloseAction&)
{
    // Closed before its first frame: what waited for it is not built any more.
    delete FFirstFrameSteps.data();
    FTerminalWindowsQueued = false;
    if (frmWiFiList)
        frmWiFiList->Close();
    // Stored before the windows close, since the values are read from their widgets.
    StoreTerminalSettings();
    // A disconnect that times out is reported, and the port is deactivated either way.
    if (XwComPort1->Connected()) {
        if (!DisconnectAndWait())
            MessageBox(nullptr, QStringLiteral("OnClose ERROR: XwComPort Timeout"), QApplication::applicationName(),
                       MB_OK);
        XwComPort1->SetActive(false);
    }
    if (XwUDPS1->UDPActive())
        XwUDPS1->SetUDPActive(false);
    if (SerialTerminalFrame)
        SerialTerminalFrame->FrameClose();
    if (UdpTerminalFrame)
        UdpTerminalFrame->FrameClose();
    // The frames go with their windows.
    RS232WindowFinalClose = true;
    if (RS232Window)
        RS232Window->Close();
    SerialTerminalFrame = nullptr;
    UdpWindowFinalClose = true;
    if (UdpWindow)
        UdpWindow->Close();
    UdpTerminalFrame = nullptr;
    // A last check after everything closed: the port should be disconnected by now.
    if (XwComPort1->Connected())
        MessageBox(nullptr, QStringLiteral("ERROR! XwComPort still connected on close!"),
                   QApplication::applicationName(), MB_OK);
}

void TForm1::StoreTerminalSettings()
{
    // Each group is guarded, because a close before the first frame leaves the windows and frames
    // null. The stored visibility decides whether the window shows at the next start.
    if (RS232Window) {
        XwFormSR1->SaveRegINI(QStringLiteral("rs232_term_visible"), RS232Window->isVisible());
        XwFormSR1->SaveRegINI(QStringLiteral("rs232_term_autoscroll"), RS232Window->cbxAutoscroll->isChecked());
        XwFormSR1->SaveRegINI(QStringLiteral("rs232_term_timestamps"), RS232Window->cbxTimeStamps->isChecked());
    }
    if (UdpWindow) {
        XwFormSR1->SaveRegINI(QStringLiteral("udp_term_visible"), UdpWindow->isVisible());
        XwFormSR1->SaveRegINI(QStringLiteral("udp_RX_port"), UdpWindow->edLocalRxPort->text());
    }
    if (UdpTerminalFrame) {
        XwFormSR1->SaveRegINI(QStringLiteral("udp_remote_ip"), UdpTerminalFrame->edRemoteIP->text());
        XwFormSR1->SaveRegINI(QStringLiteral("udp_remote_port"), UdpTerminalFrame->edRemotePort->text());
        XwFormSR1->SaveRegINI(QStringLiteral("udp_send_as_server"), UdpTerminalFrame->rbSendAsServer->isChecked());
        XwFormSR1->SaveRegINI(QStringLiteral("cbxATcmd"), UdpTerminalFrame->cbxAtcmd->isChecked());
        XwFormSR1->SaveRegINI(QStringLiteral("remote_ip_name_hint"), UdpTerminalFrame->RemoteIPHint());
    }
}

// Polls up to 1000 passes while events are processed, so the disconnect notification can arrive.
// An already-disconnected port returns true with no pass. A disconnect reported after 30 ms ends
// after about three passes.
bool TForm1::DisconnectAndWait()
{
    XwComPort1->SetConnected(false);
    for (int pass = 0; pass < DisconnectPasses && XwComPort1->Connected(); ++pass) {
        QCoreApplication::processEvents();
        DelayWithMessages(DisconnectPassMs);
    }
    return !XwComPort1->Connected();
}

void TForm1::FormDestroy(TObject*)
{
    CommandQueue.clear();
}

// Always allows the restart, and closes the frames and the port before it, without the close's
// error messages; the frame pointers stay set.
void TForm1::WebUpdate1AppRestart(TObject*, bool& Allow)
{
    Allow = true;
    if (SerialTerminalFrame)
        SerialTerminalFrame->FrameClose();
    if (UdpTerminalFrame)
        UdpTerminalFrame->FrameClose();
    if (XwComPort1->Connected()) {
        DisconnectAndWait();
        XwComPort1->SetActive(false);
    }
}

// The two checks are independent; any other message is ignored.
void TForm1::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_UPDATE_CHECKED)
        OnUpdateChecked(Message);
    // The WParam must be 100; other values are ignored.
    if (Message.Msg == WM_PORT_RELEASE && Message.WParam == PortReleaseWParam)
        ReleasePort(Message.LParam);
}

void TForm1::ReleasePort(qintptr request)
{
    // Release: remember whether the port was open, close it only if so, and mark the break in the
    // terminal. Retake: reopen only if this program held the port at the release and it is still
    // closed. For example, a release while closed stores false, so a retake does nothing. Any
    // other LParam is ignored.
    if (request == PortReleaseRequest) {
        PortHeldBeforeRelease = XwComPort1->Connected();
        if (!PortHeldBeforeRelease)
            return;
        ComPortConnectDisconnect();
        if (SerialTerminalFrame)
            SerialTerminalFrame->SendToTerminal(QStringLiteral("---- Vedaduz & Marlo Beacon BREAK ----"), clRed,
                                                fsItalic, 10);
    } else if (request == PortRetakeRequest && PortHeldBeforeRelease && !XwComPort1->Connected()) {
        ComPortConnectDisconnect();
    }
}

// ---- Serial connection ----

void TForm1::ComPortConnectDisconnect()
{
    // Toggles the port: an open port is disconnected and deactivated.
    if (XwComPort1->Connected()) {
        XwComPort1->SetConnected(false);
        XwComPort1->SetActive(false);
        return;
    }
    // Opening needs the serial window, because the port and baud rate come from its boxes.
    if (!RS232Window)
        return;
    XwComPort1->SetBaudRate(RS232Window->ComboBox1->currentText());
    XwComPort1->SetComPort(RS232Window->cbComPort->currentText());
    // Parity and stop bits come from the settings window only once it exists; before that, the
    // previous values stay.
    if (frmComPortSettings) {
        XwComPort1->SetParityBits(frmComPortSettings->ParityBits());
        XwComPort1->SetStopBits(frmComPortSettings->StopBits());
    }
    XwComPort1->SetActive(true);
    XwComPort1->SetConnected(true);
    // The port name is saved at each connect attempt, even if opening then fails and OnComError
    // reports it.
    XwFormSR1->SaveRegINI(QStringLiteral("comport"), RS232Window->cbComPort->currentText());
    // The clear-on-connect box is refreshed from the settings at each connect, then
    // btnOpenHexClick is called only when it is checked.
    RS232Window->cbxClearOnConnect->setChecked(XwFormSR1->ReadRegINI(QStringLiteral("clear_on_connect"), false));
    if (RS232Window->cbxClearOnConnect->isChecked() && SerialTerminalFrame)
        SerialTerminalFrame->btnOpenHexClick();
}

void TForm1::CheckAndSetVisibleComPorts()
{
    if (!RS232Window)
        return;
    const QStringList ports = XwComPort1->AvailableComPorts();
    RS232Window->cbComPort->clear();
    RS232Window->cbComPort->addItems(ports);
    // With no ports, the box stays empty and no entry is selected.
    if (!ports.isEmpty())
        RS232Window->cbComPort->setCurrentIndex(0);
}

void TForm1::ShowConnectionState(bool connected)
{
    if (RS232Window)
        RS232Window->ShowConnectionState(connected);
    StatusPanels[0]->setText(connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
    // btnReadAll is usable only while the port is connected.
    btnReadAll->setEnabled(connected);
}

void TForm1::XwComPort1Connected(TObject*)
{
    ShowConnectionState(true);
    if (SerialTerminalFrame)
        SerialTerminalFrame->SendToTerminal(XwComPort1->ComPort() + QStringLiteral(" connected"), clLime, 0, 12);
    // Keyboard focus moves to the terminal only when the serial window is visible.
    if (RS232Window && RS232Window->isVisible() && SerialTerminalFrame)
        SerialTerminalFrame->Memo1->setFocus();
}

void TForm1::XwComPort1Disconnected(TObject*)
{
    ShowConnectionState(false);
    if (SerialTerminalFrame)
        SerialTerminalFrame->SendToTerminal(XwComPort1->ComPort() + QStringLiteral(" disconnected"), clDisconnected,
                                            0, 12);
}

void TForm1::XwComPort1ComError(TObject*, int Error, const QString& Desc)
{
    // Code 6 is the invalid-handle error of a port that failed to open.
    if (Error != 6 || !SerialTerminalFrame || !RS232Window)
        return;
    // The description holds the system's reason the port did not open ("Permission denied").
    QString reason = Desc.trimmed();
    // The first letter is lowered only when the second is lowercase, so words written in capitals
    // stay as they are. For example, "Permission denied" becomes "permission denied", while "I/O
    // error" is kept.
    if (reason.size() > 1 && reason[1].isLower())
        reason[0] = reason[0].toLower();
    // For example: "ERROR: Port COM3 already opened or not exist (permission denied)". The
    // parenthesis is left out when the reason is empty.
    SendErrorToTerminal(QStringLiteral("ERROR: Port ") + RS232Window->cbComPort->currentText()
                        + QStringLiteral(" already opened or not exist")
                        + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')'));
}

void TForm1::SendErrorToTerminal(const QString& text)
{
    if (!SerialTerminalFrame)
        return;
    // The error colour follows the frame's theme: the lighter pink on the dark background.
    SerialTerminalFrame->SendToTerminal(text, SerialTerminalFrame->rbDark->isChecked() ? clErrorDark : clErrorLight, 0,
                                        10);
}

void TForm1::XwComPort1SendStr(TObject*, const QString& AString)
{
    if (!RS232Window)
        return;
    // The first send on an open port shows the serial window if it was not shown yet this run.
    if (!RS232WindowShown && XwComPort1->Connected())
        RS232Window->show();
    // Without AutoCR, nothing further is done: no Wi-Fi list clearing and no echo.
    if (!XwComPort1->AutoCR())
        return;
    // Compares the first eight characters without regard to case, so "at+cwlap=…" also clears the
    // list before new results arrive.
    if (AString.left(8).toUpper() == QStringLiteral("AT+CWLAP"))
        ListView1->clear();
    if (!SerialTerminalFrame)
        return;
    // The echo is the line as the wire carries it: a character the code page lacks shows as
    // the '?' that went out in its place.
    const bool utf8 = XwComPort1->UTF8();
    SerialTerminalFrame->TerminalTxRxString(TextFromWire(TextToWire(AString + RS232Window->EchoLineEnd(), utf8), utf8),
                                            true);
}

void TForm1::XwUsbDetector1ComDetect(TObject*, const QString& ComPort, int inout)
{
    // Port arrivals and removals are ignored while a port is connected, or before the serial
    // window and frame exist.
    if (!RS232Window || !SerialTerminalFrame || XwComPort1->Connected())
        return;
    // An inout value of 1 means the port arrived; any other value is treated as a removal.
    if (inout != 1) {
        SerialTerminalFrame->SendToTerminal(QStringLiteral("Serial Port ") + ComPort + QStringLiteral(" removed from PC!"),
                                            clPortRemoved, 0, 10);
        return;
    }
    // The new port goes into the box and is selected, so a typed name replaces it.
    RS232Window->cbComPort->setEditText(ComPort);
    RS232Window->cbComPort->lineEdit()->selectAll();
    SerialTerminalFrame->SendToTerminal(QStringLiteral("New Serial Port connected to PC: ") + ComPort, clNewPort, 0, 10);
    RS232Window->BalloonHint1->ShowHint(RS232Window->cbComPort, ComPort + QStringLiteral(" detected"),
                                        QStringLiteral("USB Detector - new serial port arrived  \u00A0"),
                                        ImageList2.value(1).pixmap(32, 32), 5000);
    // The wait lets events run, which is why the frame is checked again.
    DelayWithMessages(100);
    // The wait may have run a close of the serial window.
    if (!SerialTerminalFrame)
        return;
    const QStringList ports = XwComPort1->AvailableComPorts();
    if (ports.isEmpty()) {
        SerialTerminalFrame->SendToTerminal2(QStringLiteral("No available COM Ports"), clDisconnected, 0, 10);
        SerialTerminalFrame->SendToTerminal2(PortListRule, clSilver, 0, 10);
        return;
    }
    SerialTerminalFrame->SendToTerminal2(QStringLiteral("Available COM Ports"), clLime, 0, 10);
    SerialTerminalFrame->SendToTerminal2(PortListRule, clSilver, 0, 10);
    // Each name is trimmed before it is compared, and the arrived port gets " - New!" after it.
    for (const QString& port : ports) {
        const QString name = port.trimmed();
        SerialTerminalFrame->SendToTerminal2(name == ComPort ? name + QStringLiteral(" - New!") : name, clNewPort, 0,
                                             10);
    }
    SerialTerminalFrame->SendToTerminal2(PortListRule + QStringLiteral("\r\n"), clSilver, 0, 10);
}
