/*
 * A blocking serial port over POSIX termios. Connect opens and locks the device in raw,
 * non-blocking mode and Config sets framing and speed. The Send functions write against a stall
 * deadline, and the Recv functions read through the private buffer FBuffer, whose unread part
 * starts at FBufferPos and which FillBuffer tops up one poll-guarded read at a time. Every
 * operation records its outcome through SetResult under FErrorLock, while FHandleLock keeps
 * FHandle steady for SetRTS/SetDTR on another thread. The shared TestHook may watch or answer
 * modem-line and write calls.
 */
#include "TBlockSerial.h"

#include <QElapsedTimer>

#include <asm/ioctls.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// The kernel's termios2, for speeds that have no Bxxx constant (76800 and the like).
struct termios2 {
    // Field order and sizes must match the kernel's struct, because the TCGETS2/TCSETS2 ioctls
    // copy it as raw memory.
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};
// The kernel's BOTHER flag in c_cflag: the speed is then taken from c_ispeed/c_ospeed instead of
// the CBAUD bits.
constexpr tcflag_t kBOTHER = 0010000;

// FillBuffer grows FBuffer by this much before a read and shrinks it back to what actually came.
constexpr int kReadChunk = 16 * 1024;

// Returns 0 for any rate without a Bxxx constant (76800 gives 0), which makes Config fall back to
// setting the speed through termios2.
speed_t StandardSpeed(int baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    case 3000000: return B3000000;
    case 4000000: return B4000000;
    default: return 0;
    }
}

// A modem-line call that a device without modem lines refuses.
bool Unsupported(int error)
{
    // DriveLine ignores these errors, so driving lines on a pty leaves LastError untouched.
    return error == ENOTTY || error == EINVAL;
}

// A value outside the enum gives 0, which tests and drives no bit.
int ModemFlagOf(TModemLine line)
{
    switch (line) {
    case TModemLine::DTR: return TIOCM_DTR;
    case TModemLine::RTS: return TIOCM_RTS;
    case TModemLine::CTS: return TIOCM_CTS;
    case TModemLine::DSR: return TIOCM_DSR;
    case TModemLine::DCD: return TIOCM_CAR;
    case TModemLine::RI: return TIOCM_RNG;
    }
    return 0;
}

// A countdown used for overall timeouts; Left never goes below 0, and Restart grants the full span
// again, as RecvTerminated does per packet and SendBuffer per write that made progress.
class TDeadline {
public:
    explicit TDeadline(int ms) : FMs(ms) { FTimer.start(); }
    void Restart() { FTimer.restart(); }
    int Left() const { return int(qMax<qint64>(0, FMs - FTimer.elapsed())); }

private:
    int FMs;
    QElapsedTimer FTimer;
};

} // namespace

// One instance is shared by every port object, built on first use.
TSerialTestHook& TBlockSerial::TestHook()
{
    static TSerialTestHook hook;
    return hook;
}

TBlockSerial::TBlockSerial() = default;

// An open port has its lines dropped and is closed here, and OnStatus receives HR_SerialClose.
TBlockSerial::~TBlockSerial()
{
    CloseSocket();
}

int TBlockSerial::LastError() const
{
    std::lock_guard lock(FErrorLock);
    return FLastError;
}

QString TBlockSerial::LastErrorDesc() const
{
    std::lock_guard lock(FErrorLock);
    return FLastErrorDesc;
}

QString TBlockSerial::GetErrorDesc(int code)
{
    switch (code) {
    case 0: return QStringLiteral("OK");
    case ErrInvalidHandle: return QStringLiteral("The handle is invalid (port not open)");
    case ErrAlreadyOwned: return QStringLiteral("Port is held by another program");
    case ErrAlreadyInUse: return QStringLiteral("Port object is already connected");
    case ErrWrongParameter: return QStringLiteral("Wrong parameter");
    case ErrPortNotOpen: return QStringLiteral("Port not open");
    case ErrNoDeviceAnswer: return QStringLiteral("No answer from the device");
    case ErrMaxBuffer: return QStringLiteral("Line longer than the receive limit");
    case ErrTimeout: return QStringLiteral("Timeout");
    case ErrNotRead: return QStringLiteral("Reading failed");
    case ErrFrame: return QStringLiteral("Framing error");
    case ErrOverrun: return QStringLiteral("Overrun error");
    case ErrRxOver: return QStringLiteral("Receive queue overflow");
    case ErrRxParity: return QStringLiteral("Parity error");
    case ErrTxFull: return QStringLiteral("Transmit queue full");
    default: return QString::fromLocal8Bit(std::strerror(code));
    }
}

// After a failed Connect, ErrInvalidHandle carries that failure's text: if Connect failed with
// EACCES, a later Purge gives code 6 with "Permission denied".
void TBlockSerial::SetResult(int code)
{
    std::lock_guard lock(FErrorLock);
    FLastError = code;
    FLastErrorDesc = code == ErrInvalidHandle && !FOpenFailure.isEmpty() ? FOpenFailure : GetErrorDesc(code);
}

// The lock is taken only after SetResult returns, because SetResult locks the same non-recursive
// mutex itself.
void TBlockSerial::FailConnect(int code)
{
    SetResult(code);
    std::lock_guard lock(FErrorLock);
    FOpenFailure = FLastErrorDesc;
}

bool TBlockSerial::RequireOpen()
{
    if (InstanceActive())
        return true;
    SetResult(ErrInvalidHandle);
    return false;
}

void TBlockSerial::Status(THookSerialReason reason, const QString& value)
{
    if (OnStatus)
        OnStatus(this, reason, value);
}

// The order is: open, confirm a terminal, lock, set raw mode, publish the handle, then raise the
// lines and purge.
void TBlockSerial::Connect(const QString& comport)
{
    if (InstanceActive()) {
        SetResult(ErrAlreadyInUse);
        return;
    }
    // O_NONBLOCK keeps open from waiting for carrier and makes reads and writes return at once;
    // all waiting is done by poll. O_NOCTTY keeps the port from becoming the controlling terminal.
    const int fd = ::open(comport.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // EBUSY, which a port another process set to TIOCEXCL returns, maps to ErrAlreadyOwned;
        // other errno values are stored as they are.
        FailConnect(errno == EBUSY ? ErrAlreadyOwned : errno);
        return;
    }
    termios tio{};
    // tcgetattr fails on anything that is not a terminal, so regular files and other devices are
    // refused here.
    if (::tcgetattr(fd, &tio) != 0) { // not a terminal
        FailConnect(errno);
        ::close(fd);
        return;
    }
    // The lock keeps other programs of ours out; TIOCEXCL everyone else but root.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        FailConnect(ErrAlreadyOwned);
        ::close(fd);
        return;
    }
    ::ioctl(fd, TIOCEXCL);
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver. VMIN and VTIME of 0
    // make read return at once with whatever is there.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &tio);
    {
        // Handle and device name are set together under the lock, so a DriveLine on another thread
        // sees both or neither.
        std::lock_guard lock(FHandleLock);
        FHandle = fd;
        FDevice = comport;
    }
    // Levels remembered from an earlier port must not show through on a device without modem
    // lines.
    FModemBits = 0;
    {
        std::lock_guard lock(FErrorLock);
        FOpenFailure.clear();
    }
    SetResult(0);
    SetRTS(true);
    SetDTR(true);
    // Purging after raising the lines discards anything received before this object owned the
    // port.
    Purge();
    Status(THookSerialReason::HR_Connect, comport);
}

void TBlockSerial::Config(int baud, int bits, char parity, int stop, bool softflow, bool hardflow)
{
    if (!RequireOpen())
        return;
    const int fd = FHandle;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        SetResult(errno);
        return;
    }
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // Accepted: 5 to 8 data bits, a positive baud, parity N, O, E, M or S, and stop 0 or 2;
    // anything else leaves the port unchanged.
    if (bits < 5 || bits > 8 || baud <= 0 || !QByteArrayLiteral("NOEMS").contains(parity) || (stop != 0 && stop != 2)) {
        SetResult(ErrWrongParameter);
        return;
    }
    // Every field set below is cleared first, so an earlier Config leaves no parity, stop or flow
    // bits behind.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= sizes[bits - 5] | CLOCAL | CREAD;
    switch (parity) {
    case 'O': tio.c_cflag |= PARENB | PARODD; break;
    case 'E': tio.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is fixed: with PARODD it is always 1 (mark), without it always 0
    // (space).
    case 'M': tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (stop == 2)
        tio.c_cflag |= CSTOPB;
    if (hardflow)
        tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (softflow)
        tio.c_iflag |= IXON | IXOFF;
    const speed_t speed = StandardSpeed(baud);
    ::cfsetispeed(&tio, speed ? speed : B38400);
    ::cfsetospeed(&tio, speed ? speed : B38400);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        SetResult(errno);
        return;
    }
    // For a non-standard rate, e.g. 76800, B38400 is applied first. TCGETS2 then reads back those
    // settings, and only CBAUD is replaced by BOTHER with 76800 in both speed fields.
    if (!speed) {
        termios2 tio2{};
        if (::ioctl(fd, TCGETS2, &tio2) != 0) {
            SetResult(errno);
            return;
        }
        tio2.c_cflag = (tio2.c_cflag & ~tcflag_t(CBAUD)) | kBOTHER;
        tio2.c_ispeed = tio2.c_ospeed = speed_t(baud);
        if (::ioctl(fd, TCSETS2, &tio2) != 0) {
            SetResult(errno);
            return;
        }
    }
    SetResult(0);
}

void TBlockSerial::CloseSocket()
{
    if (!InstanceActive())
        return;
    // The lines are dropped while the descriptor is still valid.
    SetRTS(false);
    SetDTR(false);
    {
        // Closing under the lock keeps a DriveLine on another thread from using a closed or reused
        // descriptor number.
        std::lock_guard lock(FHandleLock);
        ::ioctl(FHandle, TIOCNXCL); // the tty may outlive us (a pty kept open by its owner)
        ::close(FHandle);
        FHandle = -1;
    }
    // The receive state is cleared so a later Connect returns no bytes from this port. FDevice
    // stays set and is what the status hook reports.
    FBuffer.clear();
    FBufferPos = 0;
    FSkipPairOf = 0;
    Status(THookSerialReason::HR_SerialClose, FDevice);
}

// The local buffer is cleared even when no port is open; that case then ends in ErrInvalidHandle.
void TBlockSerial::Purge()
{
    FBuffer.clear();
    FBufferPos = 0;
    FSkipPairOf = 0;
    if (!RequireOpen())
        return;
    SetResult(::tcflush(FHandle, TCIOFLUSH) == 0 ? 0 : errno);
}

void TBlockSerial::Flush()
{
    if (!RequireOpen())
        return;
    SetResult(::tcdrain(FHandle) == 0 ? 0 : errno);
}

// LastError is not touched. E.g. 10 unread bytes in FBuffer plus 5 in the driver give 15; a closed
// port counts only the buffer.
int TBlockSerial::WaitingData()
{
    int pending = 0;
    if (InstanceActive())
        ::ioctl(FHandle, FIONREAD, &pending);
    return int(FBuffer.size() - FBufferPos) + pending;
}

// TIOCOUTQ gives the bytes still in the driver's output queue.
int TBlockSerial::SendingData()
{
    if (!RequireOpen())
        return 0;
    int queued = 0;
    if (::ioctl(FHandle, TIOCOUTQ, &queued) != 0) {
        SetResult(errno);
        return 0;
    }
    SetResult(0);
    return queued;
}

namespace {
constexpr short PortGone = POLLHUP | POLLERR | POLLNVAL;
}

// Waits up to timeout ms for input: poll's events, 0 when nothing came, or -1 when polling
// itself failed (LastError says why).
int TBlockSerial::PollInput(int timeout)
{
    // EINTR counts as nothing arrived, so callers retry within their own deadlines. A negative
    // timeout makes poll wait without limit.
    pollfd pfd{FHandle, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, timeout);
    if (ready < 0 && errno != EINTR) {
        SetResult(errno);
        return -1;
    }
    return ready > 0 ? pfd.revents : 0;
}

// Reads what the port has (at most one chunk), waiting up to timeout ms for the first
// byte. Failed: the port is closed or its other end is gone; LastError tells which.
TBlockSerial::TFill TBlockSerial::FillBuffer(int timeout)
{
    // Returns Data only when read delivered bytes. Data arriving with a hangup is returned first,
    // so the last bytes are not lost before Failed.
    if (!RequireOpen())
        return TFill::Failed;
    const int events = PollInput(timeout);
    if (events < 0)
        return TFill::Failed;
    if (events & POLLIN) {
        // A fully consumed buffer is dropped so that repeated fills do not keep growing it.
        if (FBufferPos > 0 && FBufferPos == FBuffer.size()) {
            FBuffer.clear();
            FBufferPos = 0;
        }
        const qsizetype old = FBuffer.size();
        FBuffer.resize(old + kReadChunk);
        const ssize_t n = ::read(FHandle, FBuffer.data() + old, kReadChunk);
        // On a read error or 0 bytes the size returns to old, so no unfilled bytes are left in the
        // buffer.
        FBuffer.resize(old + qMax<ssize_t>(0, n));
        if (n > 0)
            return TFill::Data;
    }
    // POLLIN with nothing read and no hangup falls through to Timeout.
    if (events & PortGone) {
        SetResult(EIO);
        return TFill::Failed;
    }
    return TFill::Timeout;
}

// Returns up to length bytes, fewer when less is buffered (mid clamps). When the cursor has passed
// both 64 KiB and half the buffer (e.g. 120 of 200 KiB), the read part is removed; the buffer
// stays bounded without a copy on every call.
QByteArray TBlockSerial::TakeBuffered(qsizetype length)
{
    QByteArray out = FBuffer.mid(FBufferPos, length);
    FBufferPos += out.size();
    if (FBufferPos == FBuffer.size()) {
        FBuffer.clear();
        FBufferPos = 0;
    } else if (FBufferPos > 64 * 1024 && FBufferPos > FBuffer.size() / 2) {
        FBuffer.remove(0, FBufferPos);
        FBufferPos = 0;
    }
    return out;
}

// Buffered bytes answer at once, without a poll and without touching LastError.
bool TBlockSerial::CanRead(int timeout)
{
    if (FBufferPos < FBuffer.size())
        return true;
    if (!RequireOpen())
        return false;
    const int events = PollInput(timeout);
    if (events < 0)
        return false;
    // A port whose other end is gone is no quiet port: the caller learns it from LastError.
    if (!(events & POLLIN) && (events & PortGone)) {
        SetResult(EIO);
        return false;
    }
    SetResult(0);
    return (events & POLLIN) != 0;
}

// Polls SendingData every millisecond. A closed port returns false with ErrInvalidHandle, and a
// timeout of 0 makes one check.
bool TBlockSerial::CanWrite(int timeout)
{
    TDeadline deadline(timeout);
    for (;;) {
        const int queued = SendingData();
        if (LastError() != 0)
            return false;
        if (queued == 0)
            return true;
        if (deadline.Left() == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TBlockSerial::SendString(const QByteArray& data)
{
    SendBuffer(data.constData(), int(data.size()));
}

int TBlockSerial::SendBuffer(const void* buffer, int length)
{
    if (!RequireOpen())
        return 0;
    // A negative length sends nothing; the caller's memory is wrapped, not copied, and is used
    // only during this call.
    const QByteArray data = QByteArray::fromRawData(static_cast<const char*>(buffer), qMax(length, 0));
    if (const auto& hook = TestHook().OnWrite) {
        if (const int code = hook(FDevice, data)) {
            SetResult(code);
            return 0;
        }
    }
    serial_icounter_struct before{};
    // If the driver has no counters (a pty), counted is false and no line error is checked after
    // the write.
    const bool counted = ::ioctl(FHandle, TIOCGICOUNT, &before) == 0;
    TDeadline deadline(DeadlockTimeout);
    int done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(FHandle, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += int(n);
            // The deadline restarts on each write that made progress, so DeadlockTimeout limits
            // how long a stall may last, not the whole transfer.
            deadline.Restart();
            continue;
        }
        // EAGAIN means the output queue is full; the loop then waits for POLLOUT in slices of at
        // most 50 ms.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            SetResult(errno);
            return done;
        }
        pollfd pfd{FHandle, POLLOUT, 0};
        if (deadline.Left() == 0 || ::poll(&pfd, 1, qMin(deadline.Left(), 50)) < 0) {
            SetResult(ErrTimeout);
            return done;
        }
    }
    if (const auto& hook = TestHook().OnWritten) {
        if (const int code = hook(FDevice, data)) {
            SetResult(code);
            return done;
        }
    }
    // Line errors the driver counted meanwhile, as the port reports them after a write.
    int code = 0;
    serial_icounter_struct after{};
    if (counted && ::ioctl(FHandle, TIOCGICOUNT, &after) == 0) {
        // Only one line error is reported, in this order: framing, then overrun, then parity.
        if (after.frame != before.frame)
            code = ErrFrame;
        else if (after.overrun != before.overrun || after.buf_overrun != before.buf_overrun)
            code = ErrOverrun;
        else if (after.parity != before.parity)
            code = ErrRxParity;
    }
    SetResult(code);
    return done;
}

void TBlockSerial::SendByte(quint8 data)
{
    SendString(QByteArray(1, char(data)));
}

// Returns everything already buffered; only an empty buffer triggers one fill. On Failed,
// FillBuffer's error code stays.
QByteArray TBlockSerial::RecvPacket(int timeout)
{
    if (FBufferPos == FBuffer.size()) {
        const TFill fill = FillBuffer(timeout);
        if (fill != TFill::Data) {
            if (fill == TFill::Timeout)
                SetResult(ErrTimeout);
            return {};
        }
    }
    SetResult(0);
    return TakeBuffered(FBuffer.size() - FBufferPos);
}

// A Timeout before the deadline (an EINTR, or POLLIN with no bytes) only loops again. A length of
// 0 or less returns nothing with result 0.
QByteArray TBlockSerial::RecvBufferStr(int length, int timeout)
{
    TDeadline deadline(timeout);
    TFill fill = TFill::Data;
    while (FBuffer.size() - FBufferPos < length) {
        fill = FillBuffer(deadline.Left());
        if (fill == TFill::Failed || (fill == TFill::Timeout && deadline.Left() == 0))
            break;
    }
    const bool complete = FBuffer.size() - FBufferPos >= length;
    QByteArray out = TakeBuffered(length);
    // A failed fill keeps FillBuffer's error; otherwise a short result gives ErrTimeout.
    if (fill != TFill::Failed)
        SetResult(complete ? 0 : ErrTimeout);
    return out;
}

// buffer must have room for length bytes.
int TBlockSerial::RecvBufferEx(void* buffer, int length, int timeout)
{
    const QByteArray data = RecvBufferStr(length, timeout);
    std::memcpy(buffer, data.constData(), size_t(data.size()));
    return int(data.size());
}

// A received zero byte and a timeout both return 0; only LastError tells them apart.
quint8 TBlockSerial::RecvByte(int timeout)
{
    const QByteArray data = RecvBufferStr(1, timeout);
    return data.isEmpty() ? 0 : quint8(data[0]);
}

QByteArray TBlockSerial::RecvTerminated(int timeout, const QByteArray& terminator)
{
    const bool anyLineEnd = ConvertLineEnd && terminator == "\r\n";
    TDeadline deadline(timeout);
    // Only bytes from here on are searched again, so each buffered byte is scanned once per call.
    qsizetype scanned = FBufferPos; // no line end starts before this
    for (;;) {
        // The previous line ended on the last buffered byte. If the next byte is its partner, it
        // belongs to that line end: "abc\r" then "\ndef" gives "abc" and then "def", with no empty
        // line between them. The flag is cleared once that byte has been seen.
        if (FSkipPairOf && FBufferPos < FBuffer.size()) {
            if (FBuffer[FBufferPos] == FSkipPairOf)
                TakeBuffered(1);
            FSkipPairOf = 0;
            scanned = FBufferPos;
        }
        qsizetype end = -1;
        qsizetype endLength = terminator.size();
        if (anyLineEnd) {
            for (qsizetype i = scanned; i < FBuffer.size() && end < 0; ++i)
                if (FBuffer[i] == '\r' || FBuffer[i] == '\n')
                    end = i;
            if (end >= 0) {
                // CR pairs with LF and LF with CR; a CR followed by another CR ends two lines, the
                // second one empty.
                const char partner = FBuffer[end] == '\r' ? '\n' : '\r';
                endLength = 1;
                if (end + 1 < FBuffer.size())
                    endLength = FBuffer[end + 1] == partner ? 2 : 1;
                else
                    FSkipPairOf = partner; // the pair may be split between two reads
            }
        } else if (!terminator.isEmpty()) {
            end = FBuffer.indexOf(terminator, scanned);
        }
        if (end >= 0) {
            QByteArray line = TakeBuffered(end - FBufferPos);
            TakeBuffered(endLength);
            SetResult(0);
            return line;
        }
        // The oldest MaxLineLength bytes are returned with ErrMaxBuffer; the rest stays for the
        // next call.
        if (MaxLineLength > 0 && FBuffer.size() - FBufferPos >= MaxLineLength) {
            SetResult(ErrMaxBuffer);
            return TakeBuffered(MaxLineLength);
        }
        // The search restarts terminator length minus one bytes back, so a terminator split across
        // reads is found: with 10 buffered bytes and CR LF, byte 9 is scanned again.
        scanned = qMax(FBufferPos, FBuffer.size() - qMax<qsizetype>(1, terminator.size()) + 1);
        const TFill fill = FillBuffer(deadline.Left());
        if (fill == TFill::Failed)
            return {};
        if (fill == TFill::Timeout) {
            if (deadline.Left() > 0)
                continue;
            SetResult(ErrTimeout);
            return {};
        }
        // Each packet that arrives starts the full timeout again; without this, timeout bounds the
        // whole line.
        if (InterPacketTimeout)
            deadline.Restart();
    }
}

void TBlockSerial::GetCommState()
{
    if (!RequireOpen())
        return;
    termios tio{};
    SetResult(::tcgetattr(FHandle, &tio) == 0 ? 0 : errno);
}

// A hook answer comes first. If TIOCMGET fails (a pty) or the port is closed, the last levels read
// are used; LastError is not touched.
bool TBlockSerial::ReadModemLine(TModemLine line)
{
    if (const auto& hook = TestHook().OnGet) {
        if (const std::optional<bool> level = hook(FDevice, line))
            return *level;
    }
    int bits = 0;
    if (InstanceActive() && ::ioctl(FHandle, TIOCMGET, &bits) == 0)
        FModemBits = bits;
    return (FModemBits & ModemFlagOf(line)) != 0;
}

bool TBlockSerial::CTS()
{
    return ReadModemLine(TModemLine::CTS);
}

bool TBlockSerial::DSR()
{
    return ReadModemLine(TModemLine::DSR);
}

bool TBlockSerial::Carrier()
{
    return ReadModemLine(TModemLine::DCD);
}

bool TBlockSerial::Ring()
{
    return ReadModemLine(TModemLine::RI);
}

void TBlockSerial::DriveLine(TModemLine line, bool value)
{
    const int flag = ModemFlagOf(line);
    // The lock is held through the ioctl, so CloseSocket cannot close the descriptor between the
    // check and its use.
    std::lock_guard lock(FHandleLock);
    if (FHandle < 0) {
        SetResult(ErrInvalidHandle);
        return;
    }
    // The hook sees the level before the device does, even when the device then refuses it.
    if (const auto& hook = TestHook().OnSet)
        hook(FDevice, line, value);
    // A successful ioctl leaves LastError as it was.
    if (::ioctl(FHandle, value ? TIOCMBIS : TIOCMBIC, &flag) != 0 && !Unsupported(errno))
        SetResult(errno);
}

void TBlockSerial::SetRTS(bool value)
{
    DriveLine(TModemLine::RTS, value);
}

void TBlockSerial::SetDTR(bool value)
{
    DriveLine(TModemLine::DTR, value);
}
