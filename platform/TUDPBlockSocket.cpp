/*
 * Implements a blocking IPv4 UDP socket over POSIX calls; EnsureOpen creates the socket whenever
 * an operation needs one. Each public operation clears the error first and records failures
 * through SetError, which also fills the description text. Resolve turns text into a sockaddr_in.
 * Connect only stores the destination, and each received datagram replaces it with its sender.
 * Line receives append datagrams to FBuffer and let CutLine split lines off it, with
 * FPairedLineEnd carrying a half-seen CR/LF pair over to the next datagram. TrimSpaces and Fetch
 * are standalone text helpers.
 */
#include "TUDPBlockSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// Receive buffer size; no IPv4 UDP payload is larger, so one recvfrom takes a whole datagram.
constexpr int kMaxDatagram = 65536;
constexpr char CR = '\r';
constexpr char LF = '\n';

// Empty text means port 0, and a decimal number must fit 16 bits ("70000" fails). Any other text
// is looked up as a UDP service name with the reentrant getservbyname_r, whose s_port is in
// network byte order.
bool ParsePort(const QString& text, quint16& port)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        port = 0;
        return true;
    }
    bool isNumber = false;
    const uint value = trimmed.toUInt(&isNumber);
    if (isNumber) {
        if (value > 65535)
            return false;
        port = static_cast<quint16>(value);
        return true;
    }
    servent entry{};
    servent* found = nullptr;
    char scratch[1024];
    const QByteArray name = trimmed.toLatin1();
    if (getservbyname_r(name.constData(), "udp", &entry, scratch, sizeof scratch, &found) != 0 || !found)
        return false;
    port = ntohs(static_cast<quint16>(found->s_port));
    return true;
}

// Empty text gives INADDR_ANY and a dotted address is parsed directly. Otherwise getaddrinfo
// resolves the name, limited to IPv4, and the first result is taken.
bool ParseHost(const QString& text, in_addr& address)
{
    const QByteArray host = text.trimmed().toLatin1();
    if (host.isEmpty()) {
        address.s_addr = htonl(INADDR_ANY);
        return true;
    }
    if (inet_pton(AF_INET, host.constData(), &address) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &result) != 0 || !result)
        return false;
    address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
    freeaddrinfo(result);
    return true;
}

QString AddressText(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return QString::fromLatin1(text);
}

bool IsLineEnd(char c)
{
    return c == CR || c == LF;
}

} // namespace

TUDPBlockSocket::TUDPBlockSocket() = default;

TUDPBlockSocket::~TUDPBlockSocket()
{
    CloseSocket();
}

// Clears the error even when the socket is already open, so a repeated call is a no-op with error
// 0. SOCK_CLOEXEC keeps the descriptor from being inherited across exec.
void TUDPBlockSocket::CreateSocket()
{
    SetError(0);
    if (FSocket >= 0)
        return;
    FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0)
        SetError(errno);
}

// Also resets the destination, the line buffer and the pending pair, so a reopened socket starts
// with no remote and no leftover bytes.
void TUDPBlockSocket::CloseSocket()
{
    if (FSocket >= 0)
        ::close(FSocket);
    FSocket = -1;
    FHasRemote = false;
    FBuffer.clear();
    FPairedLineEnd = 0;
}

bool TUDPBlockSocket::EnsureOpen()
{
    if (FSocket < 0)
        CreateSocket();
    return FSocket >= 0;
}

// The port is checked before the host, so a bad port reports WSATYPE_NOT_FOUND even when the host
// is bad too. The address is zeroed first so that sin_zero stays clear.
bool TUDPBlockSocket::Resolve(const QString& ip, const QString& port, sockaddr_in& address)
{
    address = {};
    address.sin_family = AF_INET;
    quint16 portNumber = 0;
    if (!ParsePort(port, portNumber)) {
        SetError(WSATYPE_NOT_FOUND);
        return false;
    }
    if (!ParseHost(ip, address.sin_addr)) {
        SetError(WSAHOST_NOT_FOUND);
        return false;
    }
    address.sin_port = htons(portNumber);
    return true;
}

void TUDPBlockSocket::Bind(const QString& ip, const QString& port)
{
    SetError(0);
    sockaddr_in address;
    if (!EnsureOpen() || !Resolve(ip, port, address))
        return;
    if (::bind(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        SetError(errno);
}

// No connect() system call is made: the destination is only remembered and passed to each sendto,
// so datagrams from any sender are still received.
void TUDPBlockSocket::Connect(const QString& ip, const QString& port)
{
    SetError(0);
    sockaddr_in address;
    if (!EnsureOpen() || !Resolve(ip, port, address))
        return;
    FRemoteSin = address;
    FHasRemote = true;
}

// Each option setter opens the socket if needed, so options set before Bind apply to the socket
// that Bind then uses.
void TUDPBlockSocket::SetOption(int level, int option, int value)
{
    SetError(0);
    if (!EnsureOpen())
        return;
    if (::setsockopt(FSocket, level, option, &value, sizeof value) != 0)
        SetError(errno);
}

// Negative values clamp to 0, which for these options means no timeout. For example, 2500 ms gives
// tv_sec 2 and tv_usec 500000.
void TUDPBlockSocket::SetTimeout(int ms)
{
    SetError(0);
    if (!EnsureOpen())
        return;
    FTimeoutMs = ms < 0 ? 0 : ms;
    timeval tv{};
    tv.tv_sec = FTimeoutMs / 1000;
    tv.tv_usec = (FTimeoutMs % 1000) * 1000;
    if (::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0
        || ::setsockopt(FSocket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
        SetError(errno);
}

void TUDPBlockSocket::SetMulticastTTL(int ttl)
{
    SetOption(IPPROTO_IP, IP_MULTICAST_TTL, ttl);
}

void TUDPBlockSocket::EnableBroadcast(bool enable)
{
    SetOption(SOL_SOCKET, SO_BROADCAST, enable ? 1 : 0);
}

void TUDPBlockSocket::EnableReuse(bool enable)
{
    SetOption(SOL_SOCKET, SO_REUSEADDR, enable ? 1 : 0);
}

void TUDPBlockSocket::SetRecvBufferSize(int bytes)
{
    SetOption(SOL_SOCKET, SO_RCVBUF, bytes);
}

int TUDPBlockSocket::SendBuffer(const char* buffer, int length)
{
    SetError(0);
    if (!EnsureOpen())
        return 0;
    // Without a destination from Connect or from a receive, the send fails with EDESTADDRREQ. A
    // negative length sends an empty datagram.
    if (!FHasRemote) {
        SetError(EDESTADDRREQ);
        return 0;
    }
    const ssize_t sent = ::sendto(FSocket, buffer, static_cast<size_t>(length < 0 ? 0 : length), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&FRemoteSin), sizeof FRemoteSin);
    if (sent < 0) {
        SetError(errno);
        return 0;
    }
    return static_cast<int>(sent);
}

int TUDPBlockSocket::SendString(const QByteArray& data)
{
    return SendBuffer(data.constData(), static_cast<int>(data.size()));
}

// Connect replaces the stored destination, so later plain sends also go to ip:port. A resolve
// failure leaves its error set and sends nothing.
int TUDPBlockSocket::SendTo(const QString& ip, const QString& port, const QByteArray& data)
{
    Connect(ip, port);
    return FLastError == 0 ? SendString(data) : 0;
}

// poll is restarted on EINTR with the full timeout again, and a negative ms becomes 0, an
// immediate check. A timeout returns false with error 0.
bool TUDPBlockSocket::CanRead(int ms)
{
    SetError(0);
    if (FSocket < 0) {
        SetError(EBADF);
        return false;
    }
    pollfd entry{FSocket, POLLIN, 0};
    int result;
    do {
        result = ::poll(&entry, 1, ms < 0 ? 0 : ms);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        SetError(errno);
        return false;
    }
    return result > 0;
}

bool TUDPBlockSocket::CanReadEx(int ms)
{
    // The error stays: a loop stopped right after a timed-out receive must still see it.
    return !FBuffer.isEmpty() || CanRead(ms);
}

// Failure, like a closed socket, returns 0 without touching LastError.
int TUDPBlockSocket::WaitingData()
{
    int size = 0;
    if (FSocket < 0 || ::ioctl(FSocket, FIONREAD, &size) != 0)
        return 0;
    return size;
}

// Waits with poll and then reads with MSG_DONTWAIT, so SO_RCVTIMEO never applies here. If the
// datagram is gone between the two calls, EAGAIN is reported as a timeout. Each successful receive
// makes its sender the destination of later sends.
bool TUDPBlockSocket::ReceiveDatagram(int ms, QByteArray& data)
{
    if (!CanRead(ms)) {
        if (FLastError == 0)
            SetError(WSAETIMEDOUT);
        return false;
    }
    // Sized to the maximum before the read and shrunk to the received count after, so a 12-byte
    // datagram leaves data of size 12.
    data.resize(kMaxDatagram);
    sockaddr_in sender{};
    socklen_t senderSize = sizeof sender;
    ssize_t received;
    do {
        received = ::recvfrom(FSocket, data.data(), kMaxDatagram, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender),
                              &senderSize);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        SetError(errno == EAGAIN ? WSAETIMEDOUT : errno);
        data.clear();
        return false;
    }
    data.resize(received);
    FRemoteSin = sender;
    FHasRemote = true;
    return true;
}

// Clearing FPairedLineEnd means a CR or LF left over from a line receive is handed out here rather
// than skipped. std::exchange returns the whole buffer and leaves it empty.
QByteArray TUDPBlockSocket::RecvPacket(int ms)
{
    SetError(0);
    FPairedLineEnd = 0;
    if (!FBuffer.isEmpty())
        return std::exchange(FBuffer, {});
    QByteArray data;
    ReceiveDatagram(ms, data);
    return data;
}

// A limit of 0 or below turns the check off.
bool TUDPBlockSocket::LineTooLong(qsizetype length) const
{
    return MaxLineLength > 0 && length > MaxLineLength;
}

// Works in two modes. Usually it does an exact search for the terminator. With ConvertLineEnd and
// the CR LF terminator, the first CR or LF ends the line and an opposite partner directly after it
// is dropped. For example, "ab\r\ncd" and "ab\n\rcd" both give "ab" and leave "cd".
bool TUDPBlockSocket::CutLine(const QByteArray& terminator, QByteArray& line)
{
    const bool anyLineEnd = ConvertLineEnd && terminator == QByteArrayLiteral("\r\n");
    if (!anyLineEnd) {
        const qsizetype at = FBuffer.indexOf(terminator);
        if (at < 0 || LineTooLong(at))
            return false;
        line = FBuffer.left(at);
        FBuffer.remove(0, at + terminator.size());
        return true;
    }
    // The previous line ended on the last buffered byte, so its partner was unknown. If the new
    // data starts with that partner, the partner is dropped; either way the memory is cleared.
    if (FPairedLineEnd && !FBuffer.isEmpty()) {
        if (FBuffer.front() == FPairedLineEnd)
            FBuffer.remove(0, 1);
        FPairedLineEnd = 0;
    }
    const auto end = std::find_if(FBuffer.cbegin(), FBuffer.cend(), IsLineEnd);
    if (end == FBuffer.cend())
        return false;
    const qsizetype at = end - FBuffer.cbegin();
    // An overlong line is not cut here; RecvTerminated splits it into limit-sized pieces once
    // enough bytes are buffered.
    if (LineTooLong(at))
        return false;
    const char pair = *end == CR ? LF : CR;
    line = FBuffer.left(at);
    if (at + 1 < FBuffer.size()) {
        FBuffer.remove(0, at + (FBuffer.at(at + 1) == pair ? 2 : 1));
    } else {
        // The pair may still come in the next datagram.
        FBuffer.clear();
        FPairedLineEnd = pair;
    }
    return true;
}

// Loops three ways: cut a line from the buffer, or hand out a forced piece once no terminator can
// fall within the limit, or append one more datagram. Each datagram gets the full ms, so the total
// wait can exceed ms.
QByteArray TUDPBlockSocket::RecvTerminated(int ms, const QByteArray& terminator)
{
    if (terminator.isEmpty())
        return RecvPacket(ms);
    SetError(0);
    for (;;) {
        QByteArray line;
        if (CutLine(terminator, line))
            return line;
        // Enough is here to know that no line end comes within the limit.
        if (MaxLineLength > 0 && FBuffer.size() >= MaxLineLength + terminator.size()) {
            SetError(WSAENOBUFS);
            // For example, with MaxLineLength 4 and CR LF, a buffer "abcde\r" (6 bytes) has no
            // line end in reach, so "abcd" goes out and "e\r" stays.
            line = FBuffer.left(MaxLineLength);
            FBuffer.remove(0, MaxLineLength);
            return line;
        }
        QByteArray data;
        // A timeout returns empty while the partial line stays in FBuffer for the next call.
        if (!ReceiveDatagram(ms, data))
            return {};
        FBuffer += data;
    }
}

QByteArray TUDPBlockSocket::RecvString(int ms)
{
    return RecvTerminated(ms, QByteArrayLiteral("\r\n"));
}

QString TUDPBlockSocket::GetRemoteSinIP() const
{
    return FHasRemote ? AddressText(FRemoteSin.sin_addr) : QStringLiteral("0.0.0.0");
}

int TUDPBlockSocket::GetRemoteSinPort() const
{
    return FHasRemote ? ntohs(FRemoteSin.sin_port) : 0;
}

// Reads the socket's current name, so after a send has bound the socket implicitly, the port the
// system chose shows here. A closed socket gives 0.0.0.0.
QString TUDPBlockSocket::GetLocalSinIP() const
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (FSocket < 0 || ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return QStringLiteral("0.0.0.0");
    return AddressText(local.sin_addr);
}

int TUDPBlockSocket::GetLocalSinPort() const
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (FSocket < 0 || ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return 0;
    return ntohs(local.sin_port);
}

// The two codes without an errno get fixed text. Other codes go to the char* form of strerror_r,
// whose returned pointer is used because it need not point into text.
QString TUDPBlockSocket::GetErrorDesc(int error)
{
    switch (error) {
    case 0:
        return {};
    case WSAHOST_NOT_FOUND:
        return QStringLiteral("Host not found");
    case WSATYPE_NOT_FOUND:
        return QStringLiteral("Port not found");
    default: {
        char text[256] = {};
        return QString::fromLocal8Bit(strerror_r(error, text, sizeof text));
    }
    }
}

void TUDPBlockSocket::SetError(int error)
{
    FLastError = error;
    FLastErrorDesc = GetErrorDesc(error);
}

// Only the space character is trimmed: "  a\t " gives "a\t".
QString TrimSpaces(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

// For example, value "a , b , c" with delimiter "," returns "a" and leaves "b , c"; the next call
// returns "b" and leaves "c".
QString Fetch(QString& value, const QString& delimiter)
{
    const qsizetype at = delimiter.isEmpty() ? -1 : value.indexOf(delimiter);
    QString head;
    if (at < 0) {
        head = TrimSpaces(value);
        value.clear();
    } else {
        head = TrimSpaces(value.left(at));
        value = TrimSpaces(value.mid(at + delimiter.size()));
    }
    return head;
}
