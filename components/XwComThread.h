#pragma once

#include "TBlockSerial.h"
#include "TMessageWindow.h"
#include "TThread.h"
#include "XwSendTally.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

enum TParityBits { prNone, prOdd, prEven, prMark, prSpace };
enum TStopBits { sbOneStopBit, sbTwoStopBits };

// Messages the worker sends to its component's hidden window. Blocks are posted; the
// others are sent, so the worker waits until the main thread has raised the event.
enum : unsigned {
    WM_COMPORT_RX = WM_USER + 501,
    WM_COMPORT_ACTIVE,       // Active changed
    WM_COMPORT_CONNECTED,    // port open and configured
    WM_COMPORT_DISCONNECTED, // port closed while it was to be open
    WM_COMPORT_ERROR,        // the worker's stored error is to be reported
    WM_COMPORT_MODEMLINE,    // WParam: TXwModemInput, LParam: new level
    WM_COMPORT_TXPROGRESS,   // WParam: lines still queued
    WM_COMPORT_EXCEPTION,    // Obj: QString to show in a box
    WM_COMPORT_THREADEND,    // the run has ended
};

enum TXwModemInput : quintptr { miCTS, miDSR, miDCD, miRING };

// Longest text delivered as one block while no line end (or no pause) comes: a device
// that never ends a line must not make memory grow.
constexpr int kXwMaxRxBlock = 64 * 1024;

// "#CR" stands for CR and "#LF" for LF (upper case only), everything else for itself.
QByteArray DecodeLineEnd(const QByteArray& notation);

// Error text of a failed plain write, by the port's code and its own text.
QString XwWriteErrorText(int code, const QString& portDesc);

// One received block on its way from the worker to the main thread.
class TMsgObject {
public:
    explicit TMsgObject(QString msg) : fMsg(std::move(msg)) {}
    const QString& Msg() const { return fMsg; }

private:
    QString fMsg;
};

// The component's settings as the worker reads them, copied whole at each pass.
struct TXwComSettings {
    QString ComPort; // none until one is chosen
    QString BaudRate = QStringLiteral("9600");
    QString DataBits = QStringLiteral("8");
    TParityBits ParityBits = prNone;
    TStopBits StopBits = sbOneStopBit;
    bool RTS = true; // true holds the line inactive
    bool DTR = true;
    bool AutoCR = true;
    QByteArray LineEnd = QByteArrayLiteral("#CR");
    bool RxBIN = false;
    bool UTF8 = false;
    bool DoNotAddEnterOnRxEvent = false;
    bool CheckDoubleCRend = false;
    QString DoubleCRstring = QStringLiteral("#5A5A#");
    bool UseMsgQueuesFromThread = true;
    bool UseCRC = false;
    bool UseRS485 = false;
    QString RS485adr;
    bool GeneralCall = false;
};

// What a component shares with its worker. The worker holds only this and the
// component's window handle, so a worker that was given up on can never reach the
// component: the component then takes a fresh state and a fresh window.
class TXwComShared {
public:
    TXwComSettings Settings() const
    {
        std::lock_guard lock(FLock);
        return FSettings;
    }
    void Publish(const TXwComSettings& settings)
    {
        std::lock_guard lock(FLock);
        FSettings = settings;
    }

    std::atomic<bool> Active{false};
    std::atomic<bool> Connected{false};
    std::atomic<bool> Fastop{false};
    std::atomic<bool> AT_WORK{false};
    std::atomic<bool> ModemLevels[4] = {}; // by TXwModemInput, as the worker last saw them

private:
    mutable std::mutex FLock;
    TXwComSettings FSettings;
};

// The worker of one serial-port component: opens the port while the component wants it
// connected, frames what arrives into blocks, writes the send queue one line per pass.
class TXwComThread : public TThread {
public:
    TXwComThread(std::shared_ptr<TXwComShared> Parent, TMessageTarget ParentHandle, bool CreateSuspended);
    ~TXwComThread() override;

    // Queues a line; a tally, when given, follows it. False once the run has ended: nothing
    // would write the line any more.
    bool AddSendString(const QString& str, bool gc, TXwSendTallyPtr tally = {});
    int QueueCount() const;
    void ClearQueue();
    // Removes the lines of this tally that wait, not the one being written nor one that has
    // partly gone out.
    void Withdraw(const TXwSendTally* tally);
    // The last line as framed for writing, or empty while the queue is empty.
    QString LastFramedLine() const;

    // The port is open.
    bool Connected() const { return FTConnected; }
    // Drives RTS or DTR now while the port is open; may be called from the main thread.
    void DriveOutputLine(TModemLine line, bool active);
    // Purge both buffers and run the open routine again, at the next pass.
    void RequestReopen() { FTReopen = true; }
    // Withdraws the stop request; false when the run has already decided to end.
    bool KeepRunning();

    int FTLastError = 0;
    QString FTLastErrorDesc;

    std::atomic<bool> FT_STOP{false};
    std::atomic<bool> FTTimeOut{false};

protected:
    void Execute() override;

private:
    struct TQueuedLine {
        QString Line;
        bool GeneralCall = false;
        TXwSendTallyPtr Tally;
        quint64 Id = 0;
        qsizetype Sent = 0; // bytes of the framed line that went out in earlier attempts
    };
    struct TWrite {
        int Code = 0;
        bool Whole = false; // every byte of the framed line has gone out
    };
    enum class TPass { Next, Leave };
    enum class TLineFate { Written, Kept, Dropped };
    static constexpr int kPortBusy = -1; // the output queue did not drain: nothing written

    TPass Pass();
    bool StopSeen();
    void OpenPort(const TXwComSettings& s);
    TPass Receive(const TXwComSettings& s);
    std::optional<QString> ReceiveLine(const TXwComSettings& s, int timeout);
    QByteArray ReceiveChunks(int packetTimeout);
    void DeliverLeftovers(const TXwComSettings& s);
    void HandOver(const QString& text);
    void WatchModemLines();
    void SendHead(const TXwComSettings& s);
    TWrite WriteLine(const TXwComSettings& s, const QByteArray& address, const QString& line, qsizetype& sent);
    int EndWrite(quint64 id, TLineFate fate, qsizetype sent);
    void CloseQueue();
    void DropQueued(); // under FTCS
    void ClosePort();
    void ReportError(int code, const QString& desc);
    void ReportDisconnected();
    qintptr Notify(unsigned msg, quintptr wParam = 0, qintptr lParam = 0, std::shared_ptr<void> obj = {});

    std::shared_ptr<TXwComShared> FTParent;
    TMessageTarget FParentHandle;
    std::unique_ptr<TBlockSerial> FTSerial;
    std::atomic<bool> FTConnected{false};
    std::atomic<bool> FTReopen{false};
    std::mutex FTRunLock; // a stop seen by the run and one withdrawn by the component are decided in turn
    bool FTEnding = false;
    QString FTSendBuf;

    mutable std::mutex FTCS;
    std::deque<TQueuedLine> FTSendBuffer;
    quint64 FTNextId = 1;
    quint64 FTWriting = 0;     // the line being written, which a withdrawal leaves alone
    bool FTQueueClosed = false; // the run has ended: lines are no longer taken
    QString FTcrcStr;

    // State of the run.
    int FEmptyReads = 0;
    int FWriteFailures = 0;
};
