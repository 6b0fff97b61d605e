/*
 * Two ways of talking to a bootloader behind one interface. The UDP link keeps the rest of each
 * datagram in FBuffer, so single bytes, whole packets and stop-terminated replies can all be taken
 * from the same stream of datagrams. The serial link hands each call to the port and adds the
 * pauses and modem-line pulses that the port needs. SetUpBootSocket prepares the socket before a
 * UDP link is built on it. In both links RequestInfo sends "u" and then the information byte, and
 * collects the reply up to the stop text.
 */
#include "BootLink.h"

#include "TBlockSerial.h"
#include "TUDPBlockSocket.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

constexpr int ReplyWaitMs = 2000;
// All of an information reply over UDP, however its datagrams are paced: as long as the
// serial link gives the same reply. Even MaxInfoReply bytes take only about a second at
// 9600 baud.
constexpr int InfoReplyTotalMs = 5000;

} // namespace

void UploadDelay(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SetUpBootSocket(TUDPBlockSocket& socket, const QString& bindIp, const QString& ip, const QString& port)
{
    // The error is checked after each step, so the first failure skips the rest and its error is
    // what the caller reads.
    const auto ok = [&socket] { return socket.LastError() == 0; };
    socket.Bind(bindIp, QStringLiteral("0"));
    if (ok())
        socket.SetTimeout(20000);
    if (ok())
        socket.SetMulticastTTL(64);
    if (ok())
        socket.EnableBroadcast(true);
    if (ok())
        socket.Connect(ip, port);
    return ok();
}

TUdpBootLink::TUdpBootLink(TUDPBlockSocket& socket, const QString& noResponseText)
    : FSocket(socket), FNoResponseText(noResponseText)
{
}

bool TUdpBootLink::CanRead(int ms)
{
    // Buffered bytes count as readable without asking the socket.
    return !FBuffer.isEmpty() || FSocket.CanRead(ms);
}

quint8 TUdpBootLink::RecvByte(int ms)
{
    // A new datagram is read only when the buffer is empty. A 3-byte datagram therefore serves
    // three RecvByte calls.
    if (FBuffer.isEmpty())
        FBuffer = FSocket.RecvPacket(ms);
    // A time-out returns 0, which cannot be told apart from a received zero byte.
    if (FBuffer.isEmpty())
        return 0;
    const quint8 byte = quint8(FBuffer[0]);
    FBuffer.remove(0, 1);
    return byte;
}

QByteArray TUdpBootLink::RecvPacket(int ms)
{
    // The rest of a partly read datagram comes out whole before any new datagram.
    if (!FBuffer.isEmpty())
        return std::exchange(FBuffer, QByteArray());
    return FSocket.RecvPacket(ms);
}

bool TUdpBootLink::Send(const QByteArray& data)
{
    FSocket.SendString(data);
    return FSocket.LastError() == 0;
}

int TUdpBootLink::ErrorCode() const
{
    return FSocket.LastError();
}

QString TUdpBootLink::ErrorText() const
{
    return FSocket.LastErrorDesc();
}

std::optional<QByteArray> TUdpBootLink::RequestInfo(char infoByte, const QByteArray& stop)
{
    Send(QByteArrayLiteral("u"));
    Send(QByteArray(1, infoByte));
    // Once the reply has begun, the time-out covers all of it rather than each datagram.
    const bool interPacket = !CanRead(ReplyWaitMs);
    return RecvTerminated(1000, stop, interPacket);
}

std::optional<QByteArray> TUdpBootLink::RecvTerminated(int ms, const QByteArray& stop, bool interPacket)
{
    // The total bound starts on entry, so the renewals in the loop can never stretch the wait past
    // 5000 ms.
    const QDeadlineTimer whole(InfoReplyTotalMs);
    QDeadlineTimer deadline(ms);
    for (;;) {
        const qsizetype at = stop.isEmpty() ? -1 : FBuffer.indexOf(stop);
        // The reply is too long when the stop text lies past MaxInfoReply, or when it has not
        // appeared and the buffer already holds MaxInfoReply plus the stop's length. With stop
        // "*", 1025 bytes without "*" give nullopt.
        if (at > MaxInfoReply || (at < 0 && FBuffer.size() >= MaxInfoReply + stop.size()))
            return std::nullopt;
        if (at >= 0) {
            const QByteArray reply = FBuffer.left(at);
            // The reply and its stop text leave the buffer; bytes after the stop stay for later
            // reads.
            FBuffer.remove(0, at + stop.size());
            return reply;
        }
        const int left = int(deadline.remainingTime());
        // An expired deadline, or no datagram within the time left, ends the call with nullopt.
        if (left <= 0 || !FSocket.CanRead(left))
            return std::nullopt;
        FBuffer += FSocket.RecvPacket(left);
        if (interPacket)
            deadline = std::min(QDeadlineTimer(ms), whole);
    }
}

TUartBootLink::TUartBootLink(TBlockSerial& port, const QString& portName) : FPort(port), FPortName(portName)
{
}

bool TUartBootLink::CanRead(int ms)
{
    return FPort.CanRead(ms);
}

quint8 TUartBootLink::RecvByte(int ms)
{
    return FPort.RecvByte(ms);
}

bool TUartBootLink::ReadFailed() const
{
    // A time-out is silence, not a failure; any other port error means the link is gone.
    return FPort.LastError() != 0 && FPort.LastError() != ErrTimeout;
}

QByteArray TUartBootLink::RecvPacket(int ms)
{
    return FPort.RecvPacket(ms);
}

bool TUartBootLink::Send(const QByteArray& data)
{
    FPort.SendString(data);
    return FPort.LastError() == 0;
}

int TUartBootLink::ErrorCode() const
{
    return FPort.LastError();
}

QString TUartBootLink::ErrorText() const
{
    return QStringLiteral("Port %1 error # %2").arg(FPortName, FPort.LastErrorDesc());
}

QString TUartBootLink::NoResponseText() const
{
    return FPortName + QStringLiteral(" - no response from BLS");
}

std::optional<QByteArray> TUartBootLink::RequestInfo(char infoByte, const QByteArray& stop)
{
    // Pauses of 50 ms come before the "u" and before the information byte.
    UploadDelay(50);
    FPort.SendString(QByteArrayLiteral("u"));
    UploadDelay(50);
    FPort.SendString(QByteArray(1, infoByte));
    // The reply must start within 2000 ms; only then is it read with the 5000 ms limits.
    if (FPort.LastError() != 0 || !FPort.CanRead(ReplyWaitMs))
        return std::nullopt;
    FPort.DeadlockTimeout = 5000;
    FPort.InterPacketTimeout = false;
    const QByteArray reply = FPort.RecvTerminated(5000, stop);
    if (FPort.LastError() != 0)
        return std::nullopt;
    return reply;
}

void TUartBootLink::AfterErase()
{
    // Waits 400 ms after the erase command, then sets DTR.
    UploadDelay(400);
    FPort.SetDTR(true);
}

void TUartBootLink::AfterEnd()
{
    // After 250 ms, turns DTR off for 25 ms and back on, then does the same with RTS.
    UploadDelay(250);
    FPort.SetDTR(false);
    UploadDelay(25);
    FPort.SetDTR(true);
    FPort.SetRTS(false);
    UploadDelay(25);
    FPort.SetRTS(true);
}
