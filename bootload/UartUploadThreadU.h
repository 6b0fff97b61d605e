#pragma once

#include "BlsInfo.h"
#include "BootloadDefs.h"
#include "CheckWiFiThreadU.h"
#include "TThread.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class TBootLink;
class TUDPBlockSocket;
class TXwBootload;

// The component's worker: one discovery, bootloader check or upload, over UDP or a
// serial port. Holds only copies and shared state, and reports by posting to the
// component's window, so it may outlive the component. Frees itself when done.
class TUploadThread : public TThread {
public:
    // Copies from the component what the run needs and marks it as not closable.
    explicit TUploadThread(const TXwBootload& parent);

    bool CheckBLS = false;
    bool UseQuarvel_WIFI = false;
    bool GetWiFiList = false;
    QString WifiPassword;
    QString RemoteIP;
    QString RemotePort;
    QString ComPort;
    QString BaudRate;
    bool UseSoftReset = true;
    bool UseBluetooth = false;
    QString SoftResetCmd;
    bool UseCRinRSTcommand = true;
    QByteArray WsadBin;
    QByteArray WsadHex;
    QStringList ModsList;

    // The module checks' results of a discovery, shared with those checks.
    std::shared_ptr<TDiscoverySlots> InfoArray;
    // -1 undecided, 0 go, 1 refuse; written by the component after OnInfoBLS.
    std::atomic<int> StopBadTarget{-1};

protected:
    void Execute() override;

private:
    void RunUDP();
    void RunUART();
    void DiscoverModules(TUDPBlockSocket& socket);
    bool WaitForSlots();
    void RunUDPBootloader(TUDPBlockSocket& socket);
    void RunBootloader(TBootLink& link);
    bool WaitBLSPrompt(TBootLink& link);
    void EndWithLinkError(const TBootLink& link);
    QString ReadBLSInfo(TBootLink& link);
    bool WaitForDecision();
    bool SendPages(TBootLink& link, const QByteArray& image);
    QByteArray SoftResetCommand() const;

    void PostToComponent(unsigned message, const QString& text, qintptr lParam);
    void PostStatus(const QString& text, int code);
    void PostActionStatus(int status);

    TMessageTarget FParentHandle;
    std::shared_ptr<std::atomic<bool>> FCanClose;
    QString FLocalIP;
    QString FDiscoveryHost;
    QString FModulePort;
    QString FSearchKeyword;
    TBootDialect FDialect;
    TBLSINFO FBLSInfo;
    QByteArray FImage;
    int FProgress = 0;
    quint32 FUploadStart = 0;
};
