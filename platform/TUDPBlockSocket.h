#pragma once

#include <QByteArray>
#include <QString>
#include <netinet/in.h>

// Error codes of the UDP socket: 0 is no error, otherwise the system's errno value, or one
// of these for failures that have no errno of their own.
enum : int {
    WSAETIMEDOUT = 110,          // a receive waited its full time (ETIMEDOUT)
    WSAENOBUFS = 105,            // a line did not end within MaxLineLength (ENOBUFS)
    WSAHOST_NOT_FOUND = 11001,   // an address that does not resolve
    WSATYPE_NOT_FOUND = 10109,   // a port that is neither a number 0..65535 nor a UDP service name
};

// A blocking IPv4 datagram socket for worker threads, one thread per socket.
//
// Every operation sets LastError/LastErrorDesc (0 and empty on success). Sends go to the
// destination last set by Connect or, after a receive, to the sender of the datagram
// received last. RecvTerminated keeps what follows the terminator buffered for the next
// receive; RecvPacket hands out that buffer before reading a new datagram.
class TUDPBlockSocket {
public:
    TUDPBlockSocket();
    ~TUDPBlockSocket();

    TUDPBlockSocket(const TUDPBlockSocket&) = delete;
    TUDPBlockSocket& operator=(const TUDPBlockSocket&) = delete;

    // Opens the socket; Bind, Connect and the options open it on first use as well.
    void CreateSocket();
    void CloseSocket();
    bool IsOpen() const { return FSocket >= 0; }

    // ip "0.0.0.0" binds every local address, port "0" any free port. Names resolve.
    void Bind(const QString& ip, const QString& port);
    // Sets the destination of later sends; no packet is exchanged.
    void Connect(const QString& ip, const QString& port);

    // Send and receive time-outs of the blocking calls, in milliseconds.
    void SetTimeout(int ms);
    void SetMulticastTTL(int ttl);
    void EnableBroadcast(bool enable);   // SO_BROADCAST
    void EnableReuse(bool enable);       // SO_REUSEADDR; set it before Bind
    void SetRecvBufferSize(int bytes);   // SO_RCVBUF

    // One datagram each to the destination; return the bytes sent (0 on failure).
    int SendString(const QByteArray& data);
    int SendBuffer(const char* buffer, int length);
    // Connect followed by SendString.
    int SendTo(const QString& ip, const QString& port, const QByteArray& data);

    // True when a datagram is waiting or arrives within ms; a time-out is no error.
    bool CanRead(int ms);
    // True at once while received bytes are still buffered unread, leaving the error of
    // the last operation as it is; else CanRead(ms).
    bool CanReadEx(int ms);
    // Size of the datagram waiting in the system, 0 when none.
    int WaitingData();

    // The buffered bytes, else one datagram waiting up to ms. Empty on time-out (error
    // WSAETIMEDOUT set); an empty datagram is consumed and gives an empty result, error 0.
    QByteArray RecvPacket(int ms);
    // The bytes before the terminator, from the buffer and further datagrams, waiting up to
    // ms for each. The terminator is removed and the rest stays buffered. On time-out the
    // result is empty, everything stays buffered and the error is WSAETIMEDOUT.
    QByteArray RecvTerminated(int ms, const QByteArray& terminator);
    // RecvTerminated with CR LF; with ConvertLineEnd on, CR, LF, CR LF and LF CR all end a line.
    QByteArray RecvString(int ms);
    bool ConvertLineEnd = false;
    // Longest line the two hand out, 0 for no limit: a line that does not end within it comes
    // in pieces of this size, each with the error WSAENOBUFS, so buffering stays bounded.
    int MaxLineLength = 0;

    // Bytes received but not yet handed out.
    const QByteArray& Buffer() const { return FBuffer; }

    // The sender of the last datagram received.
    QString GetRemoteSinIP() const;
    int GetRemoteSinPort() const;
    // The bound address and port.
    QString GetLocalSinIP() const;
    int GetLocalSinPort() const;

    int LastError() const { return FLastError; }
    QString LastErrorDesc() const { return FLastErrorDesc; }

    // The text of an error code as LastErrorDesc gives it.
    static QString GetErrorDesc(int error);

private:
    bool EnsureOpen();
    bool Resolve(const QString& ip, const QString& port, sockaddr_in& address);
    bool ReceiveDatagram(int ms, QByteArray& data);
    // Takes the first line out of the buffer; false when none ends within MaxLineLength.
    bool CutLine(const QByteArray& terminator, QByteArray& line);
    bool LineTooLong(qsizetype length) const;
    void SetError(int error);
    void SetOption(int level, int option, int value);

    int FSocket = -1;
    int FTimeoutMs = 0;
    sockaddr_in FRemoteSin{};
    bool FHasRemote = false;
    QByteArray FBuffer;
    char FPairedLineEnd = 0; // with ConvertLineEnd: the CR or LF that would pair with a line end seen last
    int FLastError = 0;
    QString FLastErrorDesc;
};

// Text cutting shared by the application and the bootloader code.

// The text without spaces at both ends; line ends, tabs and other characters stay.
QString TrimSpaces(const QString& text);

// Cuts value at the first delimiter: returns the part before it and leaves the rest in
// value, both trimmed of spaces only, so line ends and tabs next to a cut survive. Without
// the delimiter (or with an empty one) the whole text is returned and value becomes empty.
QString Fetch(QString& value, const QString& delimiter);
