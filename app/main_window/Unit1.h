#pragma once

#include "TForm.h"
#include "TMessageWindow.h"

#include <QIcon>
#include <QLabel>
#include <QList>
#include <QPointer>

#include <functional>

class QHBoxLayout;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeWidget;
class TAfterFirstFrame;
class TXwBootload;
class TXwComPort;
class TXwFormSR;
class TXwUDPS;
class TXwUsbDetector;
class TframeTerminal;
class TframeUDPTerminal;
class TfrmRS232;
class TfrmUDPTerminal;

// A status-bar panel that can act as a button. A text wider than the panel is cut with
// "..." and given whole as the panel's hint.
class TStatusPanel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    TNotifyEvent OnClick;

    QSize minimumSizeHint() const override;
    // The text as the panel shows it now, without its formatting.
    QString ShownText() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString PlainText() const;
    void UpdateHint();
};

// The main window.
class TForm1 : public TForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- BEGIN command pages and queue (Unit1Pages.cpp, Unit1Queue.cpp) ----
    // Top-row buttons "RS232 TERM", "READ ALL - AT CONFIG (RS232)", "UDP TERM".
    void CreateTopButtons(QHBoxLayout* row);
    // The pages "Terminal", "TCP / UDP", "STA", "AP", "Common" of PC.
    void CreateCommandPages();
    // The page controls' settings keys, read at create; each is written when its control is used.
    void LoadCommandPageSettings();
    void LoadTcpUdpPageSettings();

    // Command queue and received text (Unit1Queue.cpp).
    void StartCommandQueue(int ms);
    void atTimerTimer();
    void tmoAtTinerTimer();
    void plusTimerTimer();
    void XwComPort1RxString(TObject* Sender, const QString& ABuf);
    void ParseModuleAnswer(const QString& text);
    // Posted before each input box; relabels the box's cancel button.
    void FixInputBoxCaption();

    // Handlers of the pages (Unit1Pages.cpp), callable as the user's action.
    void UpdateTcpUdpControls();
    void btnReadAllClick();
    void AdvGlowButton1Click();
    void AdvGlowButton23Click();
    void AdvGlowButton16Click();
    void btnCipmuxClick();
    void AdvGlowButton17Click();
    void btnCipServerClick();
    void btnCloseServerClick();
    void AdvGlowButton22Click();
    void AdvGlowButton18Click();
    void AdvGlowButton15Click();
    void AdvGlowButton20Click();
    void cbCipModeChange();
    void cbCipmuxChange();
    void cbLinkIDChange();
    void cbTcpUdpChange();
    void cbxWorkModeChange();
    void PCChange();
    void btnSCANClick();
    void AdvGlowButton8Click();
    void AdvGlowButton9Click();
    void rbSTADHCPClick();
    void CheckBox5Click();
    void ListView1DblClick();
    void AdvGlowButton12Click();
    void AdvGlowButton13Click();
    void BitBtn3Click();
    void cbxAPdhcpClick();
    void cbxAPdefaultRangeClick();
    void AdvGlowButton14Click();

    // Controls. The first use of a Qt type names its class key, declaring it for this header.
    // Top row.
    QPushButton* AdvGlowButton1 = nullptr;  // "RS232 TERM"
    QPushButton* btnReadAll = nullptr;
    QPushButton* AdvGlowButton23 = nullptr; // "UDP TERM"
    // Page "Terminal".
    QPushButton* AdvGlowButton6 = nullptr;
    QPushButton* AdvGlowButton10 = nullptr;
    QPushButton* AdvGlowButton11 = nullptr;
    QPushButton* AdvGlowButton21 = nullptr;
    QPushButton* btnCWSAP = nullptr;
    QPushButton* AdvGlowButton2 = nullptr;
    QPushButton* AdvGlowButton3 = nullptr;
    QPushButton* AdvGlowButton4 = nullptr;
    QPushButton* AdvGlowButton5 = nullptr;
    QPushButton* AdvGlowButton7 = nullptr;
    QPushButton* AdvGlowButton19 = nullptr;
    class QGroupBox* grCustomCommands = nullptr; // " Custom Commands ", filled by the custom buttons
    // Page "TCP / UDP".
    class QComboBox* cbCipMode = nullptr;
    QPushButton* AdvGlowButton16 = nullptr;
    QLabel* lbCipmux = nullptr;
    QComboBox* cbCipmux = nullptr;
    QPushButton* btnCipmux = nullptr;
    QLabel* lbLinkID = nullptr;
    QComboBox* cbLinkID = nullptr;
    QComboBox* cbTcpUdp = nullptr;
    QPushButton* AdvGlowButton17 = nullptr;
    class QLineEdit* edDestIP = nullptr;
    QLineEdit* edDestPort = nullptr;
    QLabel* lbLocalPort = nullptr;
    QLineEdit* edLocalPort = nullptr;
    QPushButton* btnCipServer = nullptr;
    QLineEdit* edServerPort = nullptr;
    QPushButton* btnCloseServer = nullptr;
    QComboBox* cbSaveTransLink = nullptr;
    QPushButton* AdvGlowButton22 = nullptr;
    QLineEdit* edDataToSend = nullptr;
    QPushButton* AdvGlowButton18 = nullptr;
    QLineEdit* edDataLength = nullptr;
    QPushButton* AdvGlowButton15 = nullptr;
    QPushButton* AdvGlowButton20 = nullptr;
    QPushButton* Button1 = nullptr; // "Send FILE", hidden
    // Page "STA".
    QGroupBox* grSTAconfig = nullptr;
    QComboBox* cbxWorkMode = nullptr; // shown on "STA" and "AP"
    QLineEdit* edSSID = nullptr;
    QPushButton* btnSCAN = nullptr;
    QLineEdit* edSTApass = nullptr;
    class QCheckBox* CheckBox5 = nullptr;
    QPushButton* AdvGlowButton8 = nullptr;
    class QRadioButton* rbSTADHCP = nullptr;
    QRadioButton* rbSTAstaticIP = nullptr;
    QGroupBox* grSTAstaticIP = nullptr;
    QLineEdit* edSTAip = nullptr;
    QLineEdit* edSTAmask = nullptr;
    QLineEdit* edSTAgw = nullptr;
    QPushButton* AdvGlowButton9 = nullptr;
    QTreeWidget* ListView1 = nullptr; // the network list
    QLineEdit* edSTAmac = nullptr;
    // Page "AP".
    QGroupBox* grAPconfig = nullptr;
    QComboBox* cbAPencryption = nullptr;
    QComboBox* cbAPchannel = nullptr;
    QLineEdit* edAPssid = nullptr;
    QLineEdit* edAPpass = nullptr;
    QLineEdit* edAPmaxConn = nullptr;
    QCheckBox* cbxAPhiddenSSID = nullptr;
    QPushButton* AdvGlowButton12 = nullptr;
    class QListWidget* ListBox1 = nullptr; // wireless clients
    QPushButton* BitBtn3 = nullptr;
    QLineEdit* edAPip = nullptr;
    QLineEdit* edAPmask = nullptr;
    QLineEdit* edAPgw = nullptr;
    QPushButton* AdvGlowButton13 = nullptr;
    QLineEdit* edAPmac = nullptr;
    QCheckBox* cbxAPdhcp = nullptr;
    QCheckBox* cbxAPdefaultRange = nullptr;
    QLineEdit* edAPDHCPFrom = nullptr;
    QLineEdit* edAPDHCPTo = nullptr;
    QLineEdit* edAPleaseTime = nullptr;
    QPushButton* AdvGlowButton14 = nullptr;

private:
    void CreateTerminalPage();
    void CreateTcpUdpPage(QWidget* page);
    void CreateStaPage();
    void CreateApPage();
    void SendAt(const QString& command);
    void QueueCommands(const QStringList& commands, int ms);
    bool AskInput(const QString& caption, const QString& prompt, QString& value);
    void SetNetworkGridLines(bool on);
    // The grids of the groups " STA config " and " AP config ", which take the work-mode box in turn.
    class QGridLayout* FStaGrid = nullptr;
    QGridLayout* FApGrid = nullptr;
    void FillDefaultDhcpRange();
    // Link id and "," for AT+CIPSTART and AT+CIPSEND; empty in transparent mode or single link.
    QString LinkIdPart() const;

public:
    // ---- END command pages and queue ----

    // ---- BEGIN UDP terminal handlers (Unit1Udp.cpp) ----
    // Assigns XwUDPS1's events to the handlers below.
    void ConnectUdpHandlers();
    // The UDP frame's send callback: one datagram to the frame's peer, as client or
    // through the running server.
    void UdpSendCallback(const QString& abuf);
    // One received datagram or client answer, shown in the UDP frame.
    void XwUDPS1GetPacketUDP(TObject* Sender, const QString& PacketUDP, const QString& PacketUDPHex,
                             const QString& PeerIP, const QString& PeerPort, QString& Response);
    // The server started, stopped or failed to bind.
    void XwUDPS1UDPStatus(TObject* Sender, bool Active, qint32 Error, const QString& ErrorDesc);
    // ---- END UDP terminal handlers ----

    // ---- BEGIN Wi-Fi module list and custom buttons (Unit1WiFi.cpp, Unit1Custom.cpp) ----
    // Handlers of XwBootload1's search and module-check events, shown in the Wi-Fi list.
    void AssignBootloadHandlers();
    void XwBootload1GetWiFiList(TObject* Sender, const QList<struct TWIFIitem>& WiFiList, int cnt);
    // action is a TMBaction, passed as its number so this header needs no bootloader types.
    void XwBootload1ActionEnd(TObject* Sender, int action, int status);
    void XwBootload1Status(TObject* Sender, const QString& Description, int Error);
    void XwBootload1WiFiConnect(TObject* Sender, bool Success);

    // Custom AT buttons: the group " Custom Commands " and the current profile.
    void CreateCustomCommandsGroup();
    void ReadCustomButtons();
    // Click on a custom button (0 for btnATCustom1 ... 3 for btnATCustom4): queues its commands.
    void btnATCustomClick(int index);
    void Label41Click(); // "HELP"
    void Label42Click(); // "EDIT"
    void Label43Click(); // "Load Profile"
    // Asks for a profile file, in a dialog over the given window, and makes it the current
    // profile; false when cancelled or when the file is far too large for a profile.
    bool PickCustomProfile(QWidget* dialogOwner);

    QPushButton* btnATCustom1 = nullptr;
    QPushButton* btnATCustom2 = nullptr;
    QPushButton* btnATCustom3 = nullptr;
    QPushButton* btnATCustom4 = nullptr;
    QLabel* lbCustomFname = nullptr;
    QLabel* Label41 = nullptr;
    QLabel* Label42 = nullptr;
    QLabel* Label43 = nullptr;
    // ---- END Wi-Fi module list and custom buttons ----

    // ---- BEGIN script tool and file sending (Unit1Script.cpp) ----
    // Hidden test buttons: "Send FILE" (page "TCP / UDP") announces a file with
    // "+FILESEND:name,size" and sends its bytes; "Button2" (page "Terminal") sends 128 long lines.
    void Button1Click();
    void Button2Click();
    QPushButton* Button2 = nullptr;
    // ---- END script tool and file sending ----

    // ---- BEGIN update check, companion and advertisement (Unit1Update.cpp) ----
    // The update components, the companion's store and the click handlers of panel 1 and "TCP TERM".
    void CreateUpdateComponents();
    // Starts the update-check thread with the update settings.
    void StartUpdateCheck();
    // WM_UPDATE_CHECKED: unpacks the companion and shows the update state, once per run.
    void OnUpdateChecked(TMessage& Message);
    void ShowUpdateStatus();
    void StatusBar1PanelClick(TObject* Sender, int PanelIndex);
    void btnTcpTermClick(TObject* Sender);
    void ShowAdvertisement();
    // atTimer's part: its first tick starts the advertisement.
    void StartAdvertisementOnce();
    // The update settings: the control file's address ("update_url", empty: no check) and the log.
    QString UpdateURL() const;
    QString UpdateLogFileName() const;

    class TWebUpdate* WebUpdate1 = nullptr;
    class TWebUpdateWizard* WebUpdateWizard1 = nullptr;
    class TCompanionStore* mxStorage1 = nullptr;
    // The program's folder; the companion goes next to the program when this can be written.
    QString ProgramFolder;
    // Where the companion was unpacked; empty until then.
    QString CompanionFile;

private:
    void UnpackCompanion();

public:
    // ---- END update check, companion and advertisement ----

    // Where other parts of the program post messages to this window.
    TMessageTarget Handle() const { return FMessageWindow->Handle(); }
    // The window's message procedure.
    virtual void WndProc(TMessage& Message);

    // Serial link.
    void ComPortConnectDisconnect();
    void CheckAndSetVisibleComPorts();
    void SerialSendCallback(const QString& abuf);

    void CreateSerialTerminalFrame();
    void CreateUdpTerminalFrame();

    // Raised by the update wizard before it restarts the program.
    void WebUpdate1AppRestart(TObject* Sender, bool& Allow);

    // Handlers of the serial-port component and the arrival detector.
    void XwComPort1Connected(TObject* Sender);
    void XwComPort1Disconnected(TObject* Sender);
    void XwComPort1ComError(TObject* Sender, int Error, const QString& Desc);
    void XwComPort1SendStr(TObject* Sender, const QString& AString);
    void XwUsbDetector1ComDetect(TObject* Sender, const QString& ComPort, int inout);

    TXwComPort* XwComPort1 = nullptr;
    TXwFormSR* XwFormSR1 = nullptr;
    TXwUDPS* XwUDPS1 = nullptr;
    TXwUsbDetector* XwUsbDetector1 = nullptr;
    TXwBootload* XwBootload1 = nullptr;
    QTimer* atTimer = nullptr;
    QTimer* tmoAtTiner = nullptr;
    QTimer* plusTimer = nullptr;
    QList<QIcon> ImageList1; // signal strength, 0 to 5
    QList<QIcon> ImageList2; // pictures of the port balloon

    QTabWidget* PC = nullptr;
    QPushButton* btnTcpTerm = nullptr;
    QLabel* imgLogo = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    TStatusPanel* StatusPanels[2] = {nullptr, nullptr};

    // Runs step once the main window's first frame is on screen, or sooner when a key or
    // click comes first; steps run in the order given.
    void RunAfterFirstFrame(std::function<void()> step);
    // Runs at once what waits for the first frame.
    void FinishStartup();
    // True while something waits for the first frame.
    bool StartupPending() const;

private:
    void CreateLayout();
    void CreateComponents();
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    void BuildTerminalWindows();

    void ApplyRemoteNameHint();
    void ShowSerialWindowAtStart();
    void ShowUdpWindowAtStart();
    void PlaceSerialWindowFirstRun();
    void PlaceUdpWindowFirstRun();
    void ResetPlacementsOnShift();
    void StoreTerminalSettings();
    // Clears Connected and waits for the worker's disconnection; false on time-out.
    bool DisconnectAndWait();
    void ShowConnectionState(bool connected);
    // An error line in the serial view, in the error colour of the view's theme.
    void SendErrorToTerminal(const QString& text);
    void ReleasePort(qintptr request);

    TMessageWindow* FMessageWindow = nullptr;
    QPointer<TAfterFirstFrame> FFirstFrameSteps;
    bool FTerminalWindowsQueued = false;
};

extern TForm1* Form1;

// The windows of the main block, created in its order (the main window first, not yet
// shown), and freed at its end.
void CreateProgramWindows();
void FreeProgramWindows();

extern TfrmRS232* RS232Window;
extern TfrmUDPTerminal* UdpWindow;
extern TframeTerminal* SerialTerminalFrame;
extern TframeUDPTerminal* UdpTerminalFrame;
// The serial port was connected when the last release request came.
extern bool PortHeldBeforeRelease;
// The Shift-held placement reset has been done in this run.
extern bool PlacementResetDone;
// The custom-button profile: folder (with its trailing separator) and file name.
extern QString CustomProfilePath;
extern QString CustomProfileName;

// ---- BEGIN command queue globals (Unit1Queue.cpp) ----
// AT commands waiting for the queue timer, first line next.
extern QStringList CommandQueue;
// A queued command has been sent and the queue is being served.
extern bool QueueBusy;
// "+++" has been sent and the plus timer runs.
extern bool TransparentExitPending;

// The module's settings as the answer parsing last read them.
struct TAPSTAsettings {
    int cwmode = 0;
    QString apssid;
    QString appass;
    int apencryption = 0;
    int apchannel = 0;
    int apmaxconn = 0;
    int aphiddenssid = 0;
    int apdhcpleasetime = 0;
    QString apdhcpfrom;
    QString apdhcpto;
    QString apip;
    QString apgw;
    QString apmask;
    QString apmac;
    QString apdhcpstart;
    QString apdhcpstop;
    quint8 apstadhcp = 0; // bit 0 access point DHCP, bit 1 station DHCP
    QString stassid;
    QString stapass;
    QString staip;
    QString stagw;
    QString stamask;
    QString stamac;
};
extern TAPSTAsettings TAPSTAconfig;
// ---- END command queue globals ----

// ---- BEGIN UDP terminal globals (Unit1Udp.cpp) ----
// ---- END UDP terminal globals ----

// ---- BEGIN Wi-Fi module list and custom buttons globals (Unit1WiFi.cpp, Unit1Custom.cpp) ----
// The command text of custom buttons 1 to 4 as the last profile read gave it.
extern QString CustomButtonCommands[4];
// Where the default profile lives: the program's folder, or the user's config folder when
// the program's folder cannot be written (an installed program); ends with a separator.
QString DefaultCustomProfileFolder();
// ---- END Wi-Fi module list and custom buttons globals ----

// ---- BEGIN update check, companion and advertisement globals (Unit1Update.cpp) ----
// The update check's answer: a newer version exists.
extern bool UpdateAvailable;
// The newer version's text; empty when the control file could not be read.
extern QString NewVersionText;
// The end-of-check handler has run.
extern bool CompanionUnpacked;
// Status panel 1 shows the update state.
extern bool UpdateStatusShown;
// The advertisement download has been tried.
extern bool AdvertStarted;
// ---- END update check, companion and advertisement globals ----
