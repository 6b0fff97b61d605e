#include "XwUDPThreads.h"

#include "Codepage.h"
#include "Dialogs.h"

#include <QApplication>
#include <QScopeGuard>

namespace {

constexpr int kSocketTimeoutMs = 20000;
constexpr int kMulticastTTL = 64;
constexpr int kBurstGapMs = 10;
constexpr int kLineEndRecvMs = 100;
constexpr int kClientAnswerGapMs = 1000;
constexpr int kClientRecvMs = 5000;

const QByteArray CRLF = QByteArrayLiteral("\r\n");
const QByteArray CR = QByteArrayLiteral("\r");
const QByteArray LF = QByteArrayLiteral("\n");

bool ApplicationTerminating()
{
    return !QCoreApplication::instance() || QCoreApplication::closingDown();
}

} // namespace

void UdpMessageBox(const QString& text)
{
    MessageBox(nullptr, text, QApplication::applicationName(), MB_OK);
}

QByteArray UdpLineEndBytes(const QString& lineEnd, bool lfKnown)
{
    if (lineEnd.compare(QLatin1String("CRLF"), Qt::CaseInsensitive) == 0)
        return CRLF;
    if (lineEnd.compare(QLatin1String("CR"), Qt::CaseInsensitive) == 0)
        return CR;
    if (lfKnown && lineEnd.compare(QLatin1String("LF"), Qt::CaseInsensitive) == 0)
        return LF;
    return ToSystemCodePage(lineEnd);
}

QString UdpHexView(const QByteArray& data)
{
    return QStringLiteral("HEX(%1) %2\r\n").arg(data.size()).arg(QString::fromLatin1(data.toHex().toUpper()));
}

// ---------------------------------------------------------------------------------------

TUDPWorker::TUDPWorker(std::shared_ptr<TXwUDPSShared> shared)
    : TThread(true), FShared(std::move(shared)), FParentHandle(FShared->ParentHandle)
{
    FreeOnTerminate = true;
}

bool TUDPWorker::DeliverPiece(const QByteArray& piece, const TUDPBlockSocket& socket)
{
    const TUDPSettings settings = FShared->Snapshot();
    if (settings.GetDataAsHex)
        FUDPDataHEX = UdpHexView(piece);
    FUDPData = TextFromWire(piece, settings.UTF8);
    FUDPPeerIP = socket.GetRemoteSinIP();
    FUDPPeerPort = QString::number(socket.GetRemoteSinPort());
    const bool delivered = DeliverPacket();
    FUDPData.clear();
    return delivered;
}

bool TUDPWorker::DeliverPacket()
{
    auto packet = std::make_shared<TUdpPacket>();
    packet->Data = FUDPData;
    packet->DataHEX = FUDPDataHEX;
    packet->PeerIP = FUDPPeerIP;
    packet->PeerPort = FUDPPeerPort;
    const auto address = reinterpret_cast<quintptr>(packet.get());
    // The window procedure answers 1; 0 means the window is gone.
    const bool delivered = SendMessage(FParentHandle, WM_UDP_PACKET, address, 0, packet) != 0;
    FUDPResponse = packet->UdpResponse;
    return delivered;
}

// ---------------------------------------------------------------------------------------

TUDPThread::TUDPThread(bool CreateSuspended, std::shared_ptr<TXwUDPSShared> shared, const QString& localIP,
                       const QString& localPort)
    : TUDPWorker(std::move(shared)), FUDPLocalHostIP(localIP), FUDPLocalPort(localPort)
{
    FUDPSrvSock.SetTimeout(kSocketTimeoutMs);
    if (!CreateSuspended)
        Start();
}

void TUDPThread::UdpSrvSendTo(const QString& ip, const QString& port, const QByteArray& data, TXwSendTallyPtr tally)
{
    try {
        std::lock_guard lock(FShared->csCriticalSection);
        if (FUDPSendListClosed)
            return;
        FUDPSendList.emplace_back(ip, port, data, tally);
        if (tally)
            ++tally->Queued;
    } catch (...) {
        // A datagram that cannot be queued is dropped.
    }
}

void TUDPThread::Withdraw(const TXwSendTally* tally)
{
    std::lock_guard lock(FShared->csCriticalSection);
    std::erase_if(FUDPSendList, [&](const TmyData& item) {
        if (item.Tally.get() != tally)
            return false;
        TallyLeft(item.Tally, false);
        return true;
    });
}

void TUDPThread::Execute()
{
    try {
        Serve();
    } catch (const std::exception& e) {
        ShowServerError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowServerError(QStringLiteral("unknown failure"));
    }
    CleanUp();
}

void TUDPThread::Serve()
{
    if (!ReportBind())
        return;
    while (!F_STOP) {
        if (FUDPSrvSock.CanRead(kBurstGapMs))
            ReceivePart();
        SendPart();
        if (Terminated() && ApplicationTerminating())
            break;
    }
}

bool TUDPThread::ReportBind()
{
    FUDPSrvSock.Bind(FUDPLocalHostIP, FUDPLocalPort);
    const int error = FUDPSrvSock.LastError();
    const QString errorDesc = FUDPSrvSock.LastErrorDesc();
    if (error == 0)
        FUDPSrvSock.SetMulticastTTL(kMulticastTTL);
    Synchronize([&] {
        if (TXwUDPS* component = FShared->Component; component && !FAbandoned)
            component->UDPThreadBound(this, error, errorDesc);
    });
    return error == 0;
}

int TUDPThread::UsedRxTimeout()
{
    std::lock_guard lock(FShared->csCriticalSection);
    int& timeout = FShared->Settings.UDPRxTimeout;
    if (timeout < 1)
        timeout = 1;
    return timeout;
}

void TUDPThread::ReceivePart()
{
    const int timeout = UsedRxTimeout();
    const QByteArray T = UdpLineEndBytes(FShared->Snapshot().UDPLineEndRx, true);
    if (T.isEmpty())
        ReceiveDatagrams(timeout);
    else if (T != CRLF && T != CR && T != LF)
        ReceiveTerminated(T);
    else
        ReceiveLines(T);
}

void TUDPThread::ReceiveLines(const QByteArray& T)
{
    while (FUDPSrvSock.CanRead(kBurstGapMs) && !Stopping()) {
        QByteArray data = FUDPSrvSock.RecvPacket(kLineEndRecvMs);
        if (data.isEmpty())
            continue;
        data += T;
        if (!FAbandoned)
            DeliverPiece(data, FUDPSrvSock);
    }
}

void TUDPThread::ReceiveDatagrams(int timeout)
{
    while (FUDPSrvSock.CanReadEx(kBurstGapMs) && !Stopping()) {
        const QByteArray data = FUDPSrvSock.RecvPacket(timeout);
        if (FUDPSrvSock.LastError() == 0 && !FAbandoned)
            DeliverPiece(data, FUDPSrvSock);
        if (ApplicationTerminating())
            break;
    }
}

// Takes in the datagrams that come without a pause, looking at the stop request between
// pieces. The pieces their terminators end are joined and handed on when the burst is over;
// an unfinished rest waits in the socket's buffer for the datagrams that complete it, over
// later cycles too, so the queued sends go out meanwhile. A text that never gets its
// terminator comes out of the socket at the bound rather than pile up.
void TUDPThread::ReceiveTerminated(const QByteArray& T)
{
    FUDPSrvSock.ConvertLineEnd = false;
    FUDPSrvSock.MaxLineLength = kUdpMaxRxPiece;
    QByteArray collected;
    while (!Stopping()) {
        const QByteArray piece = FUDPSrvSock.RecvTerminated(0, T);
        const int error = FUDPSrvSock.LastError();
        if (error == WSAETIMEDOUT) {
            if (FUDPSrvSock.CanRead(kBurstGapMs))
                continue;
            break;
        }
        if (error != 0 && error != WSAENOBUFS)
            return; // a failed receive drops what the burst collected
        Collect(collected, piece);
    }
    if (!collected.isEmpty())
        HandOn(collected);
}

// Whatever would take the collected text past the bound is handed on first.
void TUDPThread::Collect(QByteArray& collected, QByteArrayView piece)
{
    while (collected.size() + piece.size() > kUdpMaxRxPiece) {
        const qsizetype room = kUdpMaxRxPiece - collected.size();
        collected += piece.first(room);
        piece = piece.sliced(room);
        HandOn(std::exchange(collected, {}));
    }
    collected += piece;
}

void TUDPThread::HandOn(const QByteArray& collected)
{
    if (!FAbandoned && DeliverPiece(collected, FUDPSrvSock))
        SendReply();
}

void TUDPThread::SendReply()
{
    const QString response = std::exchange(FUDPResponse, QString());
    if (response.isEmpty())
        return;
    const TUDPSettings settings = FShared->Snapshot();
    const QByteArray reply = TextToWire(response, settings.UTF8) + UdpLineEndBytes(settings.UDPLineEndRx, false);
    FUDPSrvSock.SendString(reply); // to the sender of the last datagram
}

void TUDPThread::SendPart()
{
    std::optional<TmyData> item;
    {
        // Taken out before it goes, so a withdrawal meanwhile cannot touch it.
        std::lock_guard lock(FShared->csCriticalSection);
        if (FUDPSendList.empty())
            return;
        item = std::move(FUDPSendList.front());
        FUDPSendList.pop_front();
    }
    bool sent = false;
    const auto settle = qScopeGuard([&] { TallyLeft(item->Tally, sent); });
    const TUDPSettings settings = FShared->Snapshot();
    FUDPSrvSock.EnableBroadcast(settings.UDPBroadcast);
    FUDPSrvSock.Connect(item->Mip, item->mPort);
    if (FUDPSrvSock.LastError() == 0) {
        FUDPSrvSock.SendString(item->Mstr + UdpLineEndBytes(settings.UDPLineEndTx, false));
        sent = FUDPSrvSock.LastError() == 0;
    }
}

void TUDPThread::CleanUp()
{
    FUDPSrvSock.CloseSocket();
    std::lock_guard lock(FShared->csCriticalSection);
    FUDPSendListClosed = true;
    for (const TmyData& item : FUDPSendList)
        TallyLeft(item.Tally, false);
    FUDPSendList.clear();
}

void TUDPThread::ShowServerError(const QString& text)
{
    Synchronize([&] { UdpMessageBox(QStringLiteral("!!! UDP Server END Thread !!! ERROR ") + text); });
}

// ---------------------------------------------------------------------------------------

TUDPClientThread::TUDPClientThread(bool CreateSuspended, std::shared_ptr<TXwUDPSShared> shared)
    : TUDPWorker(std::move(shared)), FComponent(FShared->Component)
{
    if (!CreateSuspended)
        Start();
}

void TUDPClientThread::Execute()
{
    TUDPBlockSocket socket;
    try {
        Exchange(socket);
    } catch (...) {
        // A client send ends silently.
    }
    socket.CloseSocket();
}

void TUDPClientThread::Exchange(TUDPBlockSocket& socket)
{
    const TUDPSettings settings = FShared->Snapshot();
    const QByteArray data = TextToWire(FData, settings.UTF8);
    socket.CreateSocket();
    socket.Bind(QStringLiteral("0.0.0.0"), QStringLiteral("0"));
    socket.SetTimeout(kSocketTimeoutMs);
    socket.SetMulticastTTL(kMulticastTTL);
    socket.EnableBroadcast(FRemoteIP.contains(QLatin1String("255")));
    socket.Connect(FRemoteIP, FRemotePort);
    if (socket.LastError() != 0 || data.isEmpty())
        return;
    socket.SendString(data + UdpLineEndBytes(settings.UDPLineEndTx, false));
    socket.MaxLineLength = kUdpMaxRxPiece;
    while (!ComponentGone() && socket.CanRead(kClientAnswerGapMs)) {
        if (!ReceiveAnswer(socket))
            return;
    }
    // The last piece of an answer never got its line end: hand over what came.
    if (!socket.Buffer().isEmpty())
        DeliverPiece(socket.RecvPacket(0), socket);
}

bool TUDPClientThread::ReceiveAnswer(TUDPBlockSocket& socket)
{
    const QByteArray T = UdpLineEndBytes(FShared->Snapshot().UDPLineEndRx, false);
    if (!T.isEmpty())
        return ReceiveLines(socket, T);
    const QByteArray datagram = socket.RecvPacket(kClientRecvMs);
    return socket.LastError() != 0 || HandOn(datagram, socket);
}

// The lines that come without a pause, joined by T. When the next line would take the text
// past the bound, the text goes on first, as if the pause had come there; a line too long
// for the bound comes in pieces of it, each joined to what follows without T.
bool TUDPClientThread::ReceiveLines(TUDPBlockSocket& socket, const QByteArray& T)
{
    socket.ConvertLineEnd = T == CR || T == CRLF;
    QByteArray text;
    bool ended = false; // text ends with a whole line: T goes before whatever follows
    do {
        bool cut = false;
        const std::optional<QByteArray> line = NextLine(socket, T, cut);
        // A piece that never gets its line end ends the answer and stays buffered.
        if (!line)
            break;
        const QByteArray joint = ended ? T : QByteArray();
        if (text.size() + joint.size() + line->size() > kUdpMaxRxPiece) {
            if (!HandOn(std::exchange(text, {}), socket))
                return false;
        } else {
            text += joint;
        }
        text += *line;
        ended = !cut;
    } while (!ComponentGone() && socket.CanReadEx(kBurstGapMs));
    return HandOn(text, socket);
}

// Takes in only the datagrams already there before it waits for another, so the component
// is looked at between datagrams however long a line goes on.
std::optional<QByteArray> TUDPClientThread::NextLine(TUDPBlockSocket& socket, const QByteArray& T, bool& cut)
{
    for (;;) {
        const QByteArray line = socket.ConvertLineEnd ? socket.RecvString(0) : socket.RecvTerminated(0, T);
        const int error = socket.LastError();
        if (error == 0 || error == WSAENOBUFS) {
            cut = error == WSAENOBUFS;
            return line;
        }
        if (error != WSAETIMEDOUT || ComponentGone() || !socket.CanRead(kClientRecvMs))
            return std::nullopt;
    }
}

bool TUDPClientThread::HandOn(const QByteArray& text, const TUDPBlockSocket& socket)
{
    return text.isEmpty() || DeliverPiece(text, socket);
}
