#pragma once

#include "BlsInfo.h"
#include "BootloadDefs.h"
#include "TComponent.h"
#include "TForm.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QIODevice;
class TMessageWindow;
class TUploadThread;

using TUploadProgressEvent = std::function<void(TObject* Sender, const QString& UploadTime, int Progress)>;
using TUploadStartEvent = std::function<void(TObject* Sender, int UploadSize)>;
using TInfoBLSEvent = std::function<void(TObject* Sender, const TBLSINFO& InfoBLS, TMBaction mbAction, bool& StopBadTarget)>;
using TBootStatusEvent = std::function<void(TObject* Sender, const QString& Description, int Error)>;
using TGetWiFiListEvent = std::function<void(TObject* Sender, const QList<TWIFIitem>& WiFiList, int cnt)>;
using TWiFiConnectEvent = std::function<void(TObject* Sender, bool Success)>;
using TActionEndEvent = std::function<void(TObject* Sender, TMBaction action, int status)>;

// Finds Wi-Fi modules on the local network, checks one, and uploads firmware to a
// bootloader over UDP (through a Wi-Fi module) or over a serial line. One action runs
// at a time on a worker thread; everything is reported through events on the main
// thread. While a worker runs, the owner window's close is refused.
class TXwBootload : public TComponent {
    Q_OBJECT
public:
    explicit TXwBootload(QObject* AOwner);
    ~TXwBootload() override;

    bool UseQuarvel_WIFI() const { return FUseQuarvel_WIFI; }
    void SetUseQuarvel_WIFI(bool value) { FUseQuarvel_WIFI = value; }
    QString WifiPassword() const { return FWifiPassword; }
    void SetWifiPassword(const QString& value) { FWifiPassword = value; }
    QString RemoteIP() const { return FRemoteIP; }
    void SetRemoteIP(const QString& value);
    QString RemotePort() const { return FRemotePort; }
    void SetRemotePort(const QString& value);
    QString LocalIP() const { return FLocalIP; }
    void SetLocalIP(const QString& value) { FLocalIP = value; }
    QString ComPort() const { return FComPort; }
    void SetComPort(const QString& value) { FComPort = value; }
    QString Baudrate() const { return FBaudrate; }
    void SetBaudrate(const QString& value) { FBaudrate = value; }
    bool UseBluetooth() const { return FUseBluetooth; }
    void SetUseBluetooth(bool value) { FUseBluetooth = value; }
    bool UseSoftRST() const { return FUseSoftRST; }
    void SetUseSoftRST(bool value) { FUseSoftRST = value; }
    bool UseCRafterSoftRST() const { return FUseCRafterSoftRST; }
    void SetUseCRafterSoftRST(bool value) { FUseCRafterSoftRST = value; }
    QString SoftRSTCommand() const { return FSoftRSTCommand; }
    void SetSoftRSTCommand(const QString& value) { FSoftRSTCommand = value; }
    bool WiFiActive() const { return FWiFiActive; }
    void SetWiFiActive(bool value);
    bool IsESP8266() const { return FIsESP8266; }
    // The image to upload: raw bytes or hex digits (read back for inspection only).
    void SetWsadBIN(const QByteArray& value) { FWsadBIN = value; }
    void SetWsadHEX(const QByteArray& value) { FWsadHEX = value; }
    QByteArray WsadBIN() const { return FWsadBIN; }
    QByteArray WsadHEX() const { return FWsadHEX; }
    QString Version() const { return QStringLiteral("1.1"); }

    // Where the discovery broadcasts ("address:port"); its port is the modules' command
    // port. Read from the settings at construction, default 255.255.255.255:48899.
    QString DiscoveryTarget() const { return FDiscoveryTarget; }
    void SetDiscoveryTarget(const QString& value) { FDiscoveryTarget = value; }
    // The module family's keyword, sent by the discovery and by a check without a password.
    QString SearchKeyword() const { return FSearchKeyword; }
    void SetSearchKeyword(const QString& value) { FSearchKeyword = value; }

    TUploadProgressEvent OnUploadProgress;
    TUploadStartEvent OnUploadStart;
    TNotifyEvent OnUploadOK;
    TInfoBLSEvent OnInfoBLS;
    TBootStatusEvent OnStatus;
    TNotifyEvent OnWaitThreadEnd;
    TGetWiFiListEvent OnGetWiFiList;
    TWiFiConnectEvent OnWiFiConnect;
    TActionEndEvent OnActionEnd;
    TNotifyEvent OnEraseFlashStart;
    TNotifyEvent OnEraseFlashEnd;

    // False from a worker's creation until it has closed its socket or port.
    TSharedFlag XwBootCanClose{true};
    qint32 WsadLength = 0;

    // Start an action; the outcome arrives through the events.
    void CheckBLS();
    void UploadBIN();
    void UploadHEX();
    void GetWiFiModulesList();

    // False when the file cannot be read or, for Intel HEX, its text is rejected (the
    // image is then empty); ReadError tells why.
    bool ReadHexFromFile(const QString& fileName);
    bool ReadBinFromFile(const QString& fileName);
    // Why the last file or HEX stream reading failed; empty after one that succeeded.
    QString ReadError() const { return FReadError; }
    QString StreamToString(QIODevice* stream) const;
    void LoadBINfromStream(QIODevice* stream);
    void LoadHEXfromStream(QIODevice* stream);

    void SetOwnerHeader(const QString& hd);
    QString GetOwnerHeader() const { return OwnerHeader; }

    // What a new worker copies; the module command port is DiscoveryTarget's.
    QString DiscoveryHost() const;
    QString ModulePort() const;
    TMessageTarget WindowHandle() const;

private:
    void WndProc(TMessage& message);
    void DoInfoBLS(const QString& text, bool& stop, TMBaction action);
    void DoWiFiConnect(bool success);
    void DoStatus(const QString& text, int code);
    bool IsChosenModule(const QString& checked) const;
    void MasterFormCloseQuery(TObject* Sender, bool& CanClose);

    bool MayStart(bool bootloaderAction);
    bool MayUpload(const QByteArray& image);
    TUploadThread* NewWorker(TMBaction action);
    void CopyBootloaderSettings(TUploadThread& worker) const;
    void StartWorker(TUploadThread* worker);
    void UploadThreadTerminated();
    QString KeywordOr(const QString& password) const;

    TMessageWindow* FXwBootLoadHWND;
    QPointer<TForm> FMasterForm;
    TUploadThread* FUploadThread = nullptr;
    QByteArray FWsadBIN;
    QByteArray FWsadHEX;
    QString FReadError;
    bool FStopBadTarget = false;

    bool FUseQuarvel_WIFI = false;
    QString FWifiPassword;
    QString FRemoteIP;
    QString FRemotePort;
    QString FLocalIP;
    QString FComPort;
    QString FBaudrate;
    bool FUseBluetooth = false;
    bool FUseSoftRST = true;
    bool FUseCRafterSoftRST = true;
    QString FSoftRSTCommand = QStringLiteral("AT+RST?");
    bool FWiFiActive = false;
    bool FIsESP8266 = false;
    QString FDiscoveryTarget;
    QString FSearchKeyword;

    bool FChangeIpProblem = false;
    bool FChangePortProblem = false;
    QList<TWIFIitem> FWiFiList;
    TCloseQueryEvent FOrgOnCloseQuery;
    TBootDialect FDialect;
    QString OwnerHeader;
    TMBaction FAction = _none;
    qint32 FActionStatus = 0;
};
