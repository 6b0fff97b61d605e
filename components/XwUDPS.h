#pragma once

#include "TComponent.h"
#include "TForm.h"
#include "TMessageWindow.h"
#include "XwSendTally.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

struct TAdapterQuery;
class TThread;
class TUDPThread;
class TXwUDPS;

// A received datagram or client answer on its way from a thread to the main thread.
constexpr unsigned WM_UDP_PACKET = WM_USER + 1501;

struct TUdpPacket {
    QString Data;
    QString DataHEX;
    QString PeerIP;
    QString PeerPort;
    QString UdpResponse; // the handler's reply, handed back to the delivering thread
};

// One datagram queued on the server; a tally, when given, follows what becomes of it.
// It keeps copies of its own: the caller's strings are often a window's texts, released
// inside Qt's widgets, whose reference counting ThreadSanitizer cannot follow.
struct TmyData {
    TmyData(const QString& ip, const QString& port, const QByteArray& data, TXwSendTallyPtr tally = {})
        : Mstr(data.constData(), data.size()), Mip(ip.constData(), ip.size()), mPort(port.constData(), port.size()),
          Tally(std::move(tally))
    {
    }
    QByteArray Mstr;
    QString Mip;
    QString mPort;
    TXwSendTallyPtr Tally;
};

// The settings the threads read at every use.
struct TUDPSettings {
    bool UTF8 = false;
    bool GetDataAsHex = false;
    bool UDPBroadcast = false;
    int UDPRxTimeout = 100;
    QString UDPLineEndRx;
    QString UDPLineEndTx;
};

// What the component shares with its threads. Threads hold it, never the component, so a
// thread that outlives the component still finds its lock, settings and window handle.
class TXwUDPSShared {
public:
    // Guards Settings and the server's send list.
    mutable std::mutex csCriticalSection;
    TUDPSettings Settings;
    TMessageTarget ParentHandle;
    TXwUDPS* Component = nullptr; // read and written on the main thread only

    TUDPSettings Snapshot() const
    {
        std::lock_guard lock(csCriticalSection);
        return Settings;
    }
};

using TOnGetPacketUDP = std::function<void(TObject* Sender, const QString& PacketUDP, const QString& PacketUDPHex,
                                           const QString& PeerIP, const QString& PeerPort, QString& Response)>;
using TOnUDPStatus = std::function<void(TObject* Sender, bool Active, qint32 Error, const QString& ErrorDesc)>;

// UDP link: one server thread bound to a local address and port, a short-lived client
// thread per client send, and the computer's own addresses.
class TXwUDPS : public TComponent {
    Q_OBJECT
public:
    explicit TXwUDPS(QObject* AOwner);
    ~TXwUDPS() override;

    void Loaded() override;

    bool UDPActive() const { return FUDPActive; }
    void SetUDPActive(bool value);
    bool UTF8() const { return FShared->Snapshot().UTF8; }
    void SetUTF8(bool value) { Change(&TUDPSettings::UTF8, value); }
    bool GetDataAsHex() const { return FShared->Snapshot().GetDataAsHex; }
    void SetGetDataAsHex(bool value) { Change(&TUDPSettings::GetDataAsHex, value); }
    bool UDPBroadcast() const { return FShared->Snapshot().UDPBroadcast; }
    void SetUDPBroadcast(bool value) { Change(&TUDPSettings::UDPBroadcast, value); }
    int UDPRxTimeout() const { return FShared->Snapshot().UDPRxTimeout; }
    void SetUDPRxTimeout(int value) { Change(&TUDPSettings::UDPRxTimeout, value); }
    QString UDPLineEndRx() const { return FShared->Snapshot().UDPLineEndRx; }
    void SetUDPLineEndRx(const QString& value) { Change(&TUDPSettings::UDPLineEndRx, value); }
    QString UDPLineEndTx() const { return FShared->Snapshot().UDPLineEndTx; }
    void SetUDPLineEndTx(const QString& value) { Change(&TUDPSettings::UDPLineEndTx, value); }

    QString UDPRxPort() const { return FUDPRxPort; }
    void SetUDPRxPort(const QString& value) { FUDPRxPort = value; }
    QString UDPTxPort() const { return FUDPTxPort; }
    void SetUDPTxPort(const QString& value) { FUDPTxPort = value; }
    QString UDPLocalIP() const { return FUDPLocalIP; }
    void SetUDPLocalIP(const QString& value) { FUDPLocalIP = value; }
    QString Version() const { return QStringLiteral("1.5"); }

    // The computer's own addresses; assigning recomputes from the computer.
    QString pcIP() const { return FpcIP; }
    QStringList pcIPs();
    void SetpcIPs(const QStringList&) { FillPcIPs(); }
    QString pcName() const { return FpcName; }
    void SetpcName(const QString&);
    QString pcMAC() const { return FpcMAC; }
    void SetpcMAC(const QString&);
    void RefreshPcIP();

    // Text goes out as UTF-8 when UTF8 is on, otherwise in the code page.
    void UDPServerSendTo(const QString& ip, const QString& port, const QString& data,
                         const TXwSendTallyPtr& Tally = {});
    // Takes the datagrams of a tally that have not been sent back from the server's list;
    // the one being sent and every other datagram stay.
    void WithdrawQueued(const TXwSendTally& Tally);
    void UDPClientSendTo(const QString& sIP, const QString& sPort, const QString& AData);

    static QByteArray ConvertWin1250toUTF8(const QByteArray& value);
    static QByteArray ConvertUTF8toWin1250(const QByteArray& value);

    TOnGetPacketUDP OnGetPacketUDP;
    TOnUDPStatus OnUDPStatus;

protected:
    virtual void DoUDPStatus();
    virtual void DoGetPacketUDP();

private:
    friend class TUDPThread;

    template <typename T, typename V>
    void Change(T TUDPSettings::*field, const V& value)
    {
        std::lock_guard lock(FShared->csCriticalSection);
        FShared->Settings.*field = value;
    }

    void WndProc(TMessage& msg);
    void HandlePacket(const TUdpPacket& packet);
    void StopServer();
    void UDPThreadTerminated(TThread* Sender);
    // Called on the main thread by the server after its bind.
    void UDPThreadBound(TUDPThread* thread, int error, const QString& errorDesc);
    void FillPcIPs();
    // The addresses and the MAC address, from one look at the adapters.
    void ReadPcAddresses();
    void TakePcIP(const TAdapterQuery& adapters);
    void HookMasterForm();
    void UnhookMasterForm();
    void MasterFormClose(TObject* Sender, TCloseAction& Action);

    std::shared_ptr<TXwUDPSShared> FShared;
    TMessageWindow* FHiddenWindow = nullptr;
    TUDPThread* FUDPThread = nullptr;
    bool FUDPActive = false;
    int FUDPError = 0;
    QString FUDPErrorDesc;
    QString FUDPRxPort = QStringLiteral("0");
    QString FUDPTxPort = QStringLiteral("0");
    QString FUDPLocalIP = QStringLiteral("127.0.0.1");
    QString FpcIP;
    QStringList FpcIPs;
    QString FpcName;
    QString FpcMAC;
    QString FPacketUDP;
    QString FPacketUDPHex;
    QString FPeerIP;
    QString FPeerPort;
    QString FUdpResponse;
    QPointer<TForm> FHookedForm;
    TCloseEvent FSavedOnFormClose;
};

// Fills List with the computer's adapters: every adapter or only those with a gateway;
// as addresses, MAC texts, or eight descriptive lines each. A failed query leaves its
// error line as the only content.
void ListNetworkAdapters(QStringList& List, bool allAdapters, bool addressForm, bool macForm);

// A MAC address of the computer, 12 upper-case hex digits: the first non-zero hardware
// address of the adapters; empty when none.
QString GetNetBiosMac();
