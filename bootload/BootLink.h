#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class TBlockSerial;
class TUDPBlockSocket;

// The longest information reply taken over UDP, stop text not counted. A real reply is one
// short line of five fields (about 40 bytes); the rest leaves room for prompts still on the
// way and a banner before it.
constexpr qsizetype MaxInfoReply = 1024;

// How long the bootloader's prompt is waited for on a link.
struct TPromptLimits {
    int FirstIdleLimit; // quiet polls allowed before the first quiet one
    int Passes;         // most polls
};

// The line to a bootloader as the protocol sees it: bytes in, whole items out, and the
// few steps in which UDP and a serial port differ.
class TBootLink {
public:
    virtual ~TBootLink() = default;

    virtual bool CanRead(int ms) = 0;
    // One byte; 0 when none came in time or the read failed.
    virtual quint8 RecvByte(int ms) = 0;
    // The last read failed for another reason than silence: the link is gone.
    virtual bool ReadFailed() const = 0;
    // What is waiting, else what arrives within ms.
    virtual QByteArray RecvPacket(int ms) = 0;
    // One item (a datagram, or one write); false on an error, described by ErrorCode/ErrorText.
    virtual bool Send(const QByteArray& data) = 0;
    virtual int ErrorCode() const = 0;
    virtual QString ErrorText() const = 0;

    virtual TPromptLimits PromptLimits() const = 0;
    virtual QString NoResponseText() const = 0;
    // The information request and its reply up to the stop text (removed); nullopt
    // when the request failed or no complete reply came.
    virtual std::optional<QByteArray> RequestInfo(char infoByte, const QByteArray& stop) = 0;
    // Steps after the erase command and after the end byte (serial: the modem lines).
    virtual void AfterErase() {}
    virtual void AfterEnd() {}
};

// Through a Wi-Fi module: every item is one datagram to the socket's destination.
class TUdpBootLink : public TBootLink {
public:
    TUdpBootLink(TUDPBlockSocket& socket, const QString& noResponseText);

    bool CanRead(int ms) override;
    quint8 RecvByte(int ms) override;
    // A lost datagram or an unreachable module looks like silence, and counts as such.
    bool ReadFailed() const override { return false; }
    QByteArray RecvPacket(int ms) override;
    bool Send(const QByteArray& data) override;
    int ErrorCode() const override;
    QString ErrorText() const override;
    TPromptLimits PromptLimits() const override { return {100, 200}; }
    QString NoResponseText() const override { return FNoResponseText; }
    std::optional<QByteArray> RequestInfo(char infoByte, const QByteArray& stop) override;

private:
    // The bytes before stop from what is buffered and further datagrams within ms (from
    // each datagram on when interPacket, yet within a bound for the whole reply); nullopt
    // on time-out and when more than MaxInfoReply bytes come before stop.
    std::optional<QByteArray> RecvTerminated(int ms, const QByteArray& stop, bool interPacket);

    TUDPBlockSocket& FSocket;
    QString FNoResponseText;
    QByteArray FBuffer; // received, not yet handed out
};

// Straight to a serial port.
class TUartBootLink : public TBootLink {
public:
    TUartBootLink(TBlockSerial& port, const QString& portName);

    bool CanRead(int ms) override;
    quint8 RecvByte(int ms) override;
    bool ReadFailed() const override;
    QByteArray RecvPacket(int ms) override;
    bool Send(const QByteArray& data) override;
    int ErrorCode() const override;
    QString ErrorText() const override;
    TPromptLimits PromptLimits() const override { return {10, 100}; }
    QString NoResponseText() const override;
    std::optional<QByteArray> RequestInfo(char infoByte, const QByteArray& stop) override;
    void AfterErase() override;
    void AfterEnd() override;

private:
    TBlockSerial& FPort;
    QString FPortName;
};

// A pause of the calling worker that nothing cuts short.
void UploadDelay(int ms);

// Binds the socket to bindIp (any port), sets its time-out, TTL and broadcast, and
// makes ip:port its destination. Stops at the first step that fails; false then, with
// the socket's error left for the caller.
bool SetUpBootSocket(TUDPBlockSocket& socket, const QString& bindIp, const QString& ip, const QString& port);
