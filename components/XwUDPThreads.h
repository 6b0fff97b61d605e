#pragma once

#include "TThread.h"
#include "TUDPBlockSocket.h"
#include "XwUDPS.h"

#include <QPointer>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>

// Longest piece a UDP thread hands on with its own line end: text that never gets its
// line end, or a burst of ended pieces that never pauses, goes on in pieces of this size,
// so a peer cannot make memory grow. Larger than any one datagram.
constexpr qsizetype kUdpMaxRxPiece = 64 * 1024;

// Terminator from a line-end setting: "CRLF", "CR" and, when lfKnown, "LF" by name (any
// case); any other text literally in the system code page; empty for none.
QByteArray UdpLineEndBytes(const QString& lineEnd, bool lfKnown);

// A plain message box centred on the screen; main thread only.
void UdpMessageBox(const QString& text);

// "HEX(n) " followed by the bytes as upper-case hex digits and CR LF.
QString UdpHexView(const QByteArray& data);

// What both UDP threads share: the component's state and the hand-over of one piece.
class TUDPWorker : public TThread {
public:
    explicit TUDPWorker(std::shared_ptr<TXwUDPSShared> shared);

protected:
    // Builds the hex view and reads the piece as the settings say, then delivers it
    // from the sender of the socket's last datagram. False when the window is gone.
    bool DeliverPiece(const QByteArray& piece, const TUDPBlockSocket& socket);
    // Sends WM_UDP_PACKET and waits until the main thread has handled it; the handler's
    // reply is then in FUDPResponse.
    bool DeliverPacket();

    std::shared_ptr<TXwUDPSShared> FShared;
    TMessageTarget FParentHandle;
    QString FUDPData;
    QString FUDPDataHEX;
    QString FUDPPeerIP;
    QString FUDPPeerPort;
    QString FUDPResponse;
};

// The server: binds, frames what it receives, replies, and sends the queued datagrams
// from its own socket, one per cycle.
class TUDPThread : public TUDPWorker {
public:
    TUDPThread(bool CreateSuspended, std::shared_ptr<TXwUDPSShared> shared, const QString& localIP,
               const QString& localPort);

    // Main thread; queues one datagram, unless the server has ended.
    void UdpSrvSendTo(const QString& ip, const QString& port, const QByteArray& data, TXwSendTallyPtr tally = {});
    // Main thread; removes the datagrams of this tally still in the list.
    void Withdraw(const TXwSendTally* tally);

    // The stop flag, set by the component.
    std::atomic<bool> F_STOP{false};
    // Set when the component gave up waiting: the thread runs out without reaching it.
    std::atomic<bool> FAbandoned{false};

protected:
    void Execute() override;

private:
    enum class TRxMode { LineEnd, Datagram, Terminator };

    void Serve();
    bool ReportBind();
    void ReceivePart();
    void ReceiveLines(const QByteArray& T);
    void ReceiveDatagrams(int timeout);
    void ReceiveTerminated(const QByteArray& T);
    void Collect(QByteArray& collected, QByteArrayView piece);
    void HandOn(const QByteArray& collected);
    void SendReply();
    void SendPart();
    void CleanUp();
    void ShowServerError(const QString& text);
    bool Stopping() const { return F_STOP || Terminated(); }
    int UsedRxTimeout();

    TUDPBlockSocket FUDPSrvSock;
    QString FUDPLocalHostIP;
    QString FUDPLocalPort;
    std::deque<TmyData> FUDPSendList;
    bool FUDPSendListClosed = false; // under csCriticalSection: the server no longer sends
};

// One client send: a datagram from a free local port, then every answer that arrives
// within a second of the previous one, for as long as its component is there.
class TUDPClientThread : public TUDPWorker {
public:
    TUDPClientThread(bool CreateSuspended, std::shared_ptr<TXwUDPSShared> shared);

    QString FRemoteIP;
    QString FRemotePort;
    QString FData;

protected:
    void Execute() override;

private:
    void Exchange(TUDPBlockSocket& socket);
    // Reads one answer; false when it could not be handed over.
    bool ReceiveAnswer(TUDPBlockSocket& socket);
    bool ReceiveLines(TUDPBlockSocket& socket, const QByteArray& T);
    // The next line, or with cut set a piece of one too long for the bound; nothing when no
    // line ends in time or the component is gone.
    std::optional<QByteArray> NextLine(TUDPBlockSocket& socket, const QByteArray& T, bool& cut);
    bool HandOn(const QByteArray& text, const TUDPBlockSocket& socket);
    // The program's close destroys the component: answers have nowhere to go any more.
    bool ComponentGone() const { return FComponent.isNull(); }

    // Taken on the main thread when the thread is made. Only its guard, an atomic count, is
    // read here; the component itself is never touched.
    const QPointer<TXwUDPS> FComponent;
};
