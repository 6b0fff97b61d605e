#pragma once

#include "TForm.h"
#include "TMessageWindow.h"

#include <QIcon>
#include <QLabel>
#include <QList>

class QHBoxLayout;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeWidget;
class TXwBootload;
class TXwComPort;
class TXwFormSR;
class TXwUDPS;
class TXwUsbDetector;
class TframeTerminal;
class TframeUDPTerminal;
class TfrmRS232;
class TfrmUDPTerminal;

// A status-bar panel that can act as a button.
class TStatusPanel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    TNotifyEvent OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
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
    // The page controls' settings keys, read at create and written at close.
    void LoadCommandPageSettings();
    void SaveCommandPageSettings();

    QTreeWidget* ListView1 = nullptr; // the network list
    // ---- END command pages and queue ----

    // Where other parts of the program post messages to this window.
    TMessageTarget Handle() const { return FMessageWindow->Handle(); }
    // The window's message procedure.
    virtual void WndProc(TMessage& Message);

    // Serial link.
    void ComPortConnectDisconnect();
    void CheckAndSetVisibleComPorts();
    void SerialSendCallback(const QByteArray& abuf);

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

private:
    void CreateLayout();
    void CreateComponents();
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);

    void FillLocalAddresses();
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
    void ReleasePort(qintptr request);

    TMessageWindow* FMessageWindow = nullptr;
};

extern TForm1* Form1;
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
// ---- END command queue globals ----
