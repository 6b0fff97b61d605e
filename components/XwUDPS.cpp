/*
 * Wraps a UDP server thread and one-shot client threads in a component that receives packets,
 * sends datagrams and lists the machine's network adapters. Received packets reach a hidden
 * message window as WM_UDP_PACKET and are copied into fields and handed to OnGetPacketUDP. The
 * handler's reply travels back on the packet object. The threads reach the component through a
 * shared block whose Component pointer is cleared when the component is destroyed, so a thread
 * ending later no longer calls in. After a layout loads the component, the owner form's OnClose is
 * hooked so closing stops the server; stopping waits briefly, then abandons a thread that has not
 * ended.
 */
#include "XwUDPS.h"

#include "Codepage.h"
#include "NetworkAdapters.h"
#include "XwTools.h"
#include "XwUDPThreads.h"

#include <QHostInfo>

namespace {

// Counts of DelayWithMessages(1) calls, each at least a millisecond with events handled, before
// and after the warning box.
constexpr int kFirstStopWaits = 31;
constexpr int kSecondStopWaits = 301;

// An adapter reporting this as its address is skipped, and reporting it as its gateway marks it as
// having none.
const QString kNoAddress = QStringLiteral("0.0.0.0");

QString MacText(const QByteArray& address)
{
    // Example: bytes 00 1a 2b give 00-1A-2B.
    return QString::fromLatin1(address.toHex('-').toUpper());
}

const QString kUnknownFailure = QStringLiteral("unknown failure");

void ListAdapters(QStringList& List, const TAdapterQuery& query, bool allAdapters, bool addressForm, bool macForm)
{
    List.clear();
    // Each failed query, or one with no adapters, yields a single explanatory line instead of
    // adapters.
    if (query.Error == ERROR_NOT_SUPPORTED) {
        List << QStringLiteral("GetAdaptersInfo is not supported by the operating system running on the local computer.");
        return;
    }
    if (query.Error == ERROR_NO_DATA || (query.Error == ERROR_SUCCESS && query.Adapters.isEmpty())) {
        List << QStringLiteral("No network adapter on the local computer.");
        return;
    }
    if (query.Error != ERROR_SUCCESS) {
        List << QStringLiteral("GetAdaptersInfo failed with error #%1").arg(query.Error);
        return;
    }
    for (const TAdapterInfo& adapter : query.Adapters) {
        // Adapters without an address are always left out; those without a gateway only when
        // allAdapters is false.
        if ((!allAdapters && adapter.Gateway == kNoAddress) || adapter.IpAddress == kNoAddress)
            continue;
        const QString mac = MacText(adapter.Address);
        // macForm wins over addressForm; with neither, each adapter gives eight descriptive lines.
        if (macForm) {
            List << mac;
        } else if (addressForm) {
            List << adapter.IpAddress;
        } else {
            List << QStringLiteral("Desc: ") + adapter.Description << QStringLiteral("Name: ") + adapter.AdapterName
                 << QStringLiteral("MAC: ") + mac << QStringLiteral("IP: ") + adapter.IpAddress
                 << QStringLiteral("Mask: ") + adapter.IpMask << QStringLiteral("Gateway: ") + adapter.Gateway
                 << QStringLiteral("DHCP enabled: %1").arg(adapter.DhcpEnabled ? 1 : 0)
                 << QStringLiteral("DHCP: ") + adapter.DhcpServer;
        }
    }
}

QString NetBiosMacOf(const TAdapterQuery& query)
{
    const QByteArray zero(6, '\0');
    for (const TAdapterInfo& adapter : query.Adapters) {
        const QByteArray mac = adapter.Address.left(6);
        // The first adapter whose leading six bytes are not all zero gives hex without separators,
        // e.g. 001A2B3C4D5E; a shorter address is compared with as many zeros, and none found
        // gives empty text.
        if (!mac.isEmpty() && mac != zero.left(mac.size()))
            return QString::fromLatin1(mac.toHex().toUpper());
    }
    return {};
}

} // namespace

TXwUDPS::TXwUDPS(QObject* AOwner)
    : TComponent(AOwner), FShared(std::make_shared<TXwUDPSShared>()), FHiddenWindow(new TMessageWindow(this))
{
    // The threads post to this window's handle, and its messages go to WndProc.
    FHiddenWindow->WndProc = [this](TMessage& msg) { WndProc(msg); };
    FShared->ParentHandle = FHiddenWindow->Handle();
    // Threads reach the component only through FShared, which can outlive it; the destructor
    // clears Component.
    FShared->Component = this;
    FpcName = QHostInfo::localHostName();
    // Made by a window's layout, it reads them once loaded: one look at the adapters.
    if (!HasState(csLoading))
        ReadPcAddresses();
}

TXwUDPS::~TXwUDPS()
{
    // Cleared first, so an OnTerminate from a thread still running finds no component.
    FShared->Component = nullptr;
    // The owner's close has stopped the server; one still running is told to stop and
    // runs out alone, away from this object.
    if (FUDPThread) {
        FUDPThread->FAbandoned = true;
        FUDPThread->F_STOP = true;
        FUDPThread = nullptr;
    }
    // The form's own OnClose is put back before the hidden window is deleted.
    UnhookMasterForm();
    delete FHiddenWindow;
}

void TXwUDPS::Loaded()
{
    const bool fromLayout = HasState(csLoading);
    TComponent::Loaded();
    if (!fromLayout)
        return;
    HookMasterForm();
    ReadPcAddresses();
}

void TXwUDPS::SetUDPActive(bool value)
{
    if (value == FUDPActive)
        return;
    if (!value) {
        StopServer();
        return;
    }
    // A thread may still be held while FUDPActive is false, e.g. after a failed bind reported by
    // UDPThreadBound; no second thread is started then.
    if (FUDPThread)
        return;
    auto* thread = new TUDPThread(true, FShared, FUDPLocalIP, FUDPRxPort);
    // Captures the shared block, not this, so a thread ending after the component is gone calls
    // nothing.
    thread->OnTerminate = [shared = FShared](TThread* Sender) {
        if (TXwUDPS* component = shared->Component)
            component->UDPThreadTerminated(Sender);
    };
    FUDPThread = thread;
    // Started only after OnTerminate and FUDPThread are set, so even a quick end reaches
    // UDPThreadTerminated with a matching pointer.
    thread->Start();
    // Marked active at once; UDPThreadBound later sets it from the bind result.
    FUDPActive = true;
}

void TXwUDPS::StopServer()
{
    if (FUDPThread)
        FUDPThread->F_STOP = true;
    const auto waitForEnd = [this](int times) {
        // The loop ends as soon as FUDPThread is cleared, which UDPThreadTerminated does.
        for (int i = 0; i < times && FUDPThread; ++i)
            DelayWithMessages(1);
    };
    waitForEnd(kFirstStopWaits);
    if (FUDPThread) {
        // The user is told only after the first, short wait fails, before the longer one.
        UdpMessageBox(QStringLiteral("Wait for thread end!"));
        waitForEnd(kSecondStopWaits);
    }
    if (FUDPThread) {
        // Never killed: it runs out on its own and no longer reaches this component,
        // so a new server can start at once.
        FUDPThread->FAbandoned = true;
        FUDPThread->Abandon();
        FUDPThread = nullptr;
    }
    FUDPActive = false;
}

void TXwUDPS::UDPThreadTerminated(TThread* Sender)
{
    // A report from an abandoned or earlier thread is ignored, so it cannot clear a newer server.
    if (Sender != FUDPThread)
        return;
    FUDPThread = nullptr;
    FUDPActive = false;
    DoUDPStatus();
}

void TXwUDPS::UDPThreadBound(TUDPThread* thread, int error, const QString& errorDesc)
{
    if (thread != FUDPThread)
        return;
    FUDPError = error;
    FUDPErrorDesc = errorDesc;
    // Error 0 means bound; any other code leaves the server inactive and is reported through
    // OnUDPStatus with its text.
    FUDPActive = error == 0;
    DoUDPStatus();
}

void TXwUDPS::DoUDPStatus()
{
    if (OnUDPStatus)
        OnUDPStatus(this, FUDPActive, FUDPError, FUDPErrorDesc);
}

void TXwUDPS::DoGetPacketUDP()
{
    if (OnGetPacketUDP)
        OnGetPacketUDP(this, FPacketUDP, FPacketUDPHex, FPeerIP, FPeerPort, FUdpResponse);
}

void TXwUDPS::WndProc(TMessage& msg)
{
    if (msg.Msg != WM_UDP_PACKET)
        return;
    // Marked handled even when the packet is missing or the handler throws.
    msg.Result = 1;
    // msg.Obj is a shared pointer cast to TUdpPacket with no type check; the message number alone
    // decides.
    const auto packet = std::static_pointer_cast<TUdpPacket>(msg.Obj);
    if (!packet)
        return;
    try {
        HandlePacket(*packet);
    } catch (...) {
        UdpMessageBox(QStringLiteral("procedure TXwUDPS.WndProc(var msg: TMessage); ---> ERROR: ")
                      + ExceptionText(std::current_exception(), kUnknownFailure));
    }
    // Whatever the handler left is the reply to this delivery; it goes back with the
    // packet, so another thread's delivery handled meanwhile cannot overwrite it.
    packet->UdpResponse = FUdpResponse;
}

void TXwUDPS::HandlePacket(const TUdpPacket& packet)
{
    FPacketUDP = packet.Data;
    FPacketUDPHex = packet.DataHEX;
    FPeerIP = packet.PeerIP;
    FPeerPort = packet.PeerPort;
    // Cleared before the callback, so a handler that sets nothing sends back no reply rather than
    // the previous packet's.
    FUdpResponse.clear();
    DoGetPacketUDP();
}

void TXwUDPS::UDPServerSendTo(const QString& ip, const QString& port, const QString& data,
                              const TXwSendTallyPtr& Tally)
{
    try {
        // Text becomes UTF-8 bytes in the caller's thread; without a running server the data is
        // not sent and the tally is not touched.
        const QByteArray bytes = TextToWire(data, UTF8());
        if (FUDPThread)
            FUDPThread->UdpSrvSendTo(ip, port, bytes, Tally);
    } catch (...) {
        UdpMessageBox(QStringLiteral("UDPServerSendTo - error: ")
                      + ExceptionText(std::current_exception(), kUnknownFailure));
    }
}

void TXwUDPS::WithdrawQueued(const TXwSendTally& Tally)
{
    // Without a server nothing is queued, so there is nothing to withdraw.
    if (FUDPThread)
        FUDPThread->Withdraw(&Tally);
}

void TXwUDPS::UDPClientSendTo(const QString& sIP, const QString& sPort, const QString& AData)
{
    // Each send starts its own thread holding the shared block; the thread is not kept here.
    auto* thread = new TUDPClientThread(true, FShared);
    thread->FRemoteIP = sIP;
    thread->FRemotePort = sPort;
    thread->FData = AData;
    thread->Start();
}

QByteArray TXwUDPS::ConvertWin1250toUTF8(const QByteArray& value)
{
    return Cp1250ToUtf8(value);
}

QByteArray TXwUDPS::ConvertUTF8toWin1250(const QByteArray& value)
{
    return Utf8ToCp1250(value);
}

QStringList TXwUDPS::pcIPs()
{
    FillPcIPs();
    return FpcIPs;
}

void TXwUDPS::FillPcIPs()
{
    // All adapters, listed as IP addresses.
    ListNetworkAdapters(FpcIPs, true, true, false);
}

void TXwUDPS::RefreshPcIP()
{
    TakePcIP(QueryAdapters());
}

void TXwUDPS::TakePcIP(const TAdapterQuery& adapters)
{
    QStringList addresses;
    // Only adapters with a gateway count; the first one's address becomes FpcIP, and FpcIP stays
    // as it was when none qualifies.
    ListAdapters(addresses, adapters, false, true, false);
    if (!addresses.isEmpty())
        FpcIP = addresses.first();
}

void TXwUDPS::ReadPcAddresses()
{
    // One adapter query serves the address list, the chosen address and the MAC.
    const TAdapterQuery adapters = QueryAdapters();
    ListAdapters(FpcIPs, adapters, true, true, false);
    TakePcIP(adapters);
    FpcMAC = NetBiosMacOf(adapters);
}

void TXwUDPS::SetpcName(const QString&)
{
    // The argument is ignored; the name is read again from the host.
    FpcName = QHostInfo::localHostName();
}

void TXwUDPS::SetpcMAC(const QString&)
{
    QStringList macs;
    // The argument is ignored; the first MAC in list form among adapters with a gateway is taken
    // with its dashes removed, so 00-1A-2B gives 001A2B.
    ListNetworkAdapters(macs, false, false, true);
    if (!macs.isEmpty())
        FpcMAC = macs.first().remove(QLatin1Char('-'));
}

void TXwUDPS::HookMasterForm()
{
    TForm* form = OwnerForm();
    // Hooks only once, and only when the owner is a form.
    if (!form || FHookedForm)
        return;
    FHookedForm = form;
    FSavedOnFormClose = form->OnClose;
    form->OnClose = [this](TObject* Sender, TCloseAction& Action) { MasterFormClose(Sender, Action); };
}

void TXwUDPS::UnhookMasterForm()
{
    if (FHookedForm)
        FHookedForm->OnClose = FSavedOnFormClose;
    FHookedForm = nullptr;
}

void TXwUDPS::MasterFormClose(TObject* Sender, TCloseAction& Action)
{
    // The form's own handler runs first, then the server is stopped; an error while stopping is
    // shown in a box and not passed on.
    if (FSavedOnFormClose)
        FSavedOnFormClose(Sender, Action);
    try {
        if (FUDPActive)
            SetUDPActive(false);
    } catch (...) {
        UdpMessageBox(ExceptionText(std::current_exception(), kUnknownFailure));
    }
}

// ---------------------------------------------------------------------------------------

void ListNetworkAdapters(QStringList& List, bool allAdapters, bool addressForm, bool macForm)
{
    // Queries the adapters afresh on each call.
    ListAdapters(List, QueryAdapters(), allAdapters, addressForm, macForm);
}

QString GetNetBiosMac()
{
    // Queries the adapters afresh; empty when no adapter has a non-zero address.
    return NetBiosMacOf(QueryAdapters());
}
