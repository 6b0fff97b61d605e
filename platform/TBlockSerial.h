#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

// Error codes of the serial layer. Codes below ErrAlreadyOwned are the system's own
// (errno values); ErrInvalidHandle is what every port operation reports on an object
// whose port is not open, as Windows does with its invalid-handle code.
enum : int {
    ErrInvalidHandle = 6,
    ErrAlreadyOwned = 9991,
    ErrAlreadyInUse = 9992,
    ErrWrongParameter = 9993,
    ErrPortNotOpen = 9994,
    ErrNoDeviceAnswer = 9995,
    ErrMaxBuffer = 9996,
    ErrTimeout = 9997,
    ErrNotRead = 9998,
    ErrFrame = 9999,
    ErrOverrun = 10000,
    ErrRxOver = 10001,
    ErrRxParity = 10002,
    ErrTxFull = 10003,
};

enum class THookSerialReason { HR_SerialClose, HR_Connect, HR_CanRead, HR_CanWrite, HR_ReadCount, HR_WriteCount, HR_Wait };

class TBlockSerial;
using THookSerialStatus = std::function<void(TBlockSerial* Sender, THookSerialReason Reason, const QString& Value)>;

enum class TModemLine { DTR, RTS, CTS, DSR, DCD, RI };

// Test hook for what pseudo-terminals cannot show. OnSet sees every level a port object
// drives (port path, line, level); OnGet may answer a read of an input line in place of
// the device (nullopt: ask the device); OnWrite may fail a write with the code it
// returns (0: write); OnWritten may report a line error after all bytes went out, as a
// driver that counted one meanwhile does (0: none). They run on the thread that calls the
// port operation; set them before ports are opened and clear them after.
struct TSerialTestHook {
    std::function<void(const QString& port, TModemLine line, bool level)> OnSet;
    std::function<std::optional<bool>(const QString& port, TModemLine line)> OnGet;
    std::function<int(const QString& port, const QByteArray& data)> OnWrite;
    std::function<int(const QString& port, const QByteArray& data)> OnWritten;
};

// A blocking serial port on POSIX termios. One thread uses an object; only SetRTS and
// SetDTR may also be called from another thread meanwhile. Every operation leaves its
// result code in LastError (0 = success) and the text for it in LastErrorDesc. After a
// failed Connect, ErrInvalidHandle carries that failure's text ("Permission denied"), so
// whoever reports the port that did not open can say why.
class TBlockSerial {
public:
    TBlockSerial();
    ~TBlockSerial(); // closes the port
    TBlockSerial(const TBlockSerial&) = delete;
    TBlockSerial& operator=(const TBlockSerial&) = delete;

    // Opens any path (ptys included) exclusively, raises RTS and DTR and purges.
    // ErrAlreadyInUse when this object's port is already open; ErrAlreadyOwned when
    // another program holds the port.
    void Connect(const QString& comport);
    // parity: 'N', 'O', 'E', 'M' or 'S'; stop: 0 = one stop bit, 2 = two.
    void Config(int baud, int bits, char parity, int stop, bool softflow, bool hardflow);
    // Drops RTS and DTR, closes the port and reports HR_SerialClose.
    void CloseSocket();

    bool InstanceActive() const { return FHandle.load() >= 0; }
    QString Device() const { return FDevice; }

    // Discards both buffers of the port and this object's receive buffer.
    void Purge();
    // Waits until everything written has left the port.
    void Flush();

    // Bytes waiting in this object's buffer and in the port.
    int WaitingData();
    int WaitingDataEx() { return WaitingData(); }
    // Bytes written but not yet sent by the port.
    int SendingData();

    // True at once when this object still buffers received bytes, else when bytes
    // arrive within timeout ms.
    bool CanRead(int timeout);
    bool CanReadEx(int timeout) { return CanRead(timeout); }
    // True when the port's output queue is empty or empties within timeout ms.
    bool CanWrite(int timeout);

    // Writes all bytes, waiting at most DeadlockTimeout ms for the port to take more (then
    // ErrTimeout). SendBuffer returns how many bytes went out, also when it failed part-way
    // or the port reported a line error after them.
    void SendString(const QByteArray& data);
    int SendBuffer(const void* buffer, int length);
    void SendByte(quint8 data);

    // What is buffered or arrives within timeout ms; nothing and ErrTimeout when nothing came.
    QByteArray RecvPacket(int timeout);
    // Exactly length bytes, or what came and ErrTimeout after timeout ms (total).
    QByteArray RecvBufferStr(int length, int timeout);
    int RecvBufferEx(void* buffer, int length, int timeout);
    // One byte; 0 and ErrTimeout when none came.
    quint8 RecvByte(int timeout);
    // The text before the first terminator; what follows stays for the next call.
    // With ConvertLineEnd and the terminator CR LF, any of CR, LF, CR LF and LF CR ends
    // a line. Without a terminator in time: nothing, ErrTimeout, the bytes kept. When
    // MaxLineLength bytes wait without a terminator, they are returned with ErrMaxBuffer.
    QByteArray RecvTerminated(int timeout, const QByteArray& terminator);
    // A line ended by CR LF (any line end with ConvertLineEnd).
    QByteArray Recvstring(int timeout) { return RecvTerminated(timeout, QByteArrayLiteral("\r\n")); }

    // Checks that the port is still there; a non-zero LastError means it is gone.
    void GetCommState();

    // Modem input lines. A device without modem lines (a pty) keeps the last level read.
    bool CTS();
    bool DSR();
    bool Carrier();
    bool Ring();
    // Output lines; true drives the line active.
    void SetRTS(bool value);
    void SetDTR(bool value);

    int LastError() const;
    QString LastErrorDesc() const;
    static QString GetErrorDesc(int code);

    int DeadlockTimeout = 30000; // ms a write may wait
    int AtTimeout = 1000;        // ms, kept for AT-command helpers
    bool InterPacketTimeout = true; // RecvTerminated: the timeout restarts with every packet
    bool ConvertLineEnd = false;
    int MaxLineLength = 64 * 1024;
    THookSerialStatus OnStatus;

    static TSerialTestHook& TestHook();

private:
    void SetResult(int code);
    void FailConnect(int code);
    bool RequireOpen();
    enum class TFill { Data, Timeout, Failed };
    TFill FillBuffer(int timeout);
    int PollInput(int timeout);
    bool ReadModemLine(TModemLine line);
    void DriveLine(TModemLine line, bool value);
    void Status(THookSerialReason reason, const QString& value);
    QByteArray TakeBuffered(qsizetype length);

    std::atomic<int> FHandle{-1};
    QString FDevice;
    QByteArray FBuffer;   // received, not yet returned
    qsizetype FBufferPos = 0; // start of the unread part of FBuffer
    char FSkipPairOf = 0; // a line end at the end of the last read: skip its partner
    int FModemBits = 0;   // last levels read, for devices without modem lines
    int FLastError = 0;
    QString FLastErrorDesc;
    QString FOpenFailure; // why the last Connect failed; empty after a good one
    mutable std::mutex FErrorLock; // a line setting from another thread may set the error
    std::mutex FHandleLock;        // guards FHandle against a line setting from another thread
};
