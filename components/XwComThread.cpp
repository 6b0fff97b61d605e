#include "XwComThread.h"

#include "Codepage.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

namespace {

constexpr int kLineTimeout = 100;     // ms for one complete line, in total
constexpr int kRawPacketTimeout = 50; // ms per chunk without framing
constexpr int kBinPacketTimeout = 500; // ms per chunk in byte-chunk mode
constexpr int kMaxWriteFailures = 3;   // failed writes tolerated before giving up

int NumberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

// The RS485 address byte: 255 for a general call, else the configured address.
QByteArray RS485Address(const QString& address, bool generalCall)
{
    if (generalCall)
        return QByteArray(1, char(0xFF));
    const int code = NumberOr(address, 16);
    return QByteArray(1, char(code >= 0 && code <= 255 ? code : 16));
}

// A line read in line mode: the LF that a CR LF module leaves in front of the next line
// goes, and CR CR becomes one CR.
void TidyLine(QString& text)
{
    if (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\r"), QLatin1String("\r"));
}

QString ChecksumFrame(const QString& line)
{
    int sum = 0;
    for (const QChar c : line)
        sum += c.unicode();
    return QStringLiteral("$#%1@").arg(sum) + line;
}

} // namespace

QByteArray DecodeLineEnd(const QByteArray& notation)
{
    QByteArray decoded = notation;
    decoded.replace("#CR", "\r");
    decoded.replace("#LF", "\n");
    return decoded;
}

QString XwWriteErrorText(int code, const QString& portDesc)
{
    static const char* const names[] = {"ErrAlreadyInUse", "ErrWrongParameter", "ErrPortNotOpen", "ErrNoDeviceAnswer",
                                        "ErrMaxBuffer",    "ErrTimeout",        "ErrNotRead",     "ErrFrame",
                                        "ErrOverrun",      "ErrRxOver",         "ErrRxParity",    "ErrTxFull"};
    if (code <= ErrAlreadyOwned)
        return QStringLiteral("err - ") + portDesc;
    QString text = QString::number(code) + QStringLiteral(" - Synaser Eror: ");
    if (code <= ErrTxFull)
        text += QLatin1String(names[code - ErrAlreadyInUse]);
    return text;
}

TXwComThread::TXwComThread(std::shared_ptr<TXwComShared> Parent, TMessageTarget ParentHandle, bool CreateSuspended)
    : TThread(CreateSuspended), FTParent(std::move(Parent)), FParentHandle(std::move(ParentHandle)),
      FTSerial(std::make_unique<TBlockSerial>())
{
    FTSerial->DeadlockTimeout = 1000;
    FTSerial->AtTimeout = 1000;
    FTSerial->InterPacketTimeout = true;
    FTSerial->MaxLineLength = kXwMaxRxBlock;
    FTSerial->Purge();
    FTSerial->OnStatus = [this](TBlockSerial*, THookSerialReason reason, const QString&) {
        if (reason == THookSerialReason::HR_SerialClose)
            FTConnected = false;
    };
}

TXwComThread::~TXwComThread()
{
    // Closing the port reports to the status hook, which writes FTConnected: close it
    // while the members the hook touches still exist.
    FTSerial.reset();
}

bool TXwComThread::AddSendString(const QString& str, bool gc, TXwSendTallyPtr tally)
{
    std::lock_guard lock(FTCS);
    if (FTQueueClosed)
        return false;
    if (tally)
        ++tally->Queued;
    FTSendBuffer.push_back({str, gc, std::move(tally), FTNextId++});
    return true;
}

int TXwComThread::QueueCount() const
{
    std::lock_guard lock(FTCS);
    return int(FTSendBuffer.size());
}

void TXwComThread::ClearQueue()
{
    std::lock_guard lock(FTCS);
    DropQueued();
}

void TXwComThread::DropQueued()
{
    for (const TQueuedLine& line : FTSendBuffer)
        TallyLeft(line.Tally, false);
    FTSendBuffer.clear();
}

void TXwComThread::Withdraw(const TXwSendTally* tally)
{
    std::lock_guard lock(FTCS);
    std::erase_if(FTSendBuffer, [&](const TQueuedLine& line) {
        if (line.Tally.get() != tally || line.Id == FTWriting || line.Sent > 0)
            return false;
        TallyLeft(line.Tally, false);
        return true;
    });
}

// The run has ended: what waits is dropped, and nothing new is taken, so no sender waits
// for lines that will never go out.
void TXwComThread::CloseQueue()
{
    std::lock_guard lock(FTCS);
    FTQueueClosed = true;
    DropQueued();
}

QString TXwComThread::LastFramedLine() const
{
    std::lock_guard lock(FTCS);
    return FTSendBuffer.empty() ? QString() : FTcrcStr;
}

bool TXwComThread::KeepRunning()
{
    std::lock_guard lock(FTRunLock);
    FT_STOP = false;
    return !FTEnding;
}

// A stop that the component asked for ends the run; once decided, it stays decided.
bool TXwComThread::StopSeen()
{
    std::lock_guard lock(FTRunLock);
    FTEnding = FTEnding || FT_STOP || FTParent->Fastop || !FTParent->Active;
    return FTEnding;
}

void TXwComThread::DriveOutputLine(TModemLine line, bool active)
{
    if (!FTConnected)
        return;
    if (line == TModemLine::RTS)
        FTSerial->SetRTS(active);
    else
        FTSerial->SetDTR(active);
}

qintptr TXwComThread::Notify(unsigned msg, quintptr wParam, qintptr lParam, std::shared_ptr<void> obj)
{
    return SendMessage(FParentHandle, msg, wParam, lParam, std::move(obj));
}

void TXwComThread::ReportError(int code, const QString& desc)
{
    FTLastError = code;
    FTLastErrorDesc = desc;
    Notify(WM_COMPORT_ERROR);
}

void TXwComThread::ReportDisconnected()
{
    Notify(WM_COMPORT_DISCONNECTED);
}

void TXwComThread::ClosePort()
{
    FTSerial->Purge();
    FTSerial->CloseSocket();
    FTConnected = false;
}

void TXwComThread::Execute()
{
    FreeOnTerminate = true;
    try {
        if (FTParent->Connected && !FTConnected)
            OpenPort(FTParent->Settings());
        FTParent->AT_WORK = false;
        try {
            while (!Terminated() && Pass() == TPass::Next) {
            }
        } catch (const std::exception& e) {
            Notify(WM_COMPORT_EXCEPTION, 0, 0,
                   std::make_shared<QString>(QStringLiteral("XwComPort1 MainThread ERROR: ") + QString::fromLocal8Bit(e.what())));
        }
        {
            std::lock_guard lock(FTRunLock);
            FTEnding = true;
        }
        if (FTConnected) {
            ClosePort();
            ReportDisconnected();
        }
        FTParent->Active = false;
        Notify(WM_COMPORT_ACTIVE);
    } catch (...) {
        ReportError(-200, QStringLiteral("Thread exception"));
        if (FTParent->Active)
            ReportDisconnected();
    }
    CloseQueue();
    Notify(WM_COMPORT_THREADEND);
}

TXwComThread::TPass TXwComThread::Pass()
{
    if (StopSeen()) {
        ClosePort();
        ReportDisconnected();
        return TPass::Leave;
    }
    if (FTTimeOut.exchange(false)) {
        ClosePort();
        ReportDisconnected();
    }
    const TXwComSettings s = FTParent->Settings();
    const bool reopen = FTReopen.exchange(false);
    if (!FTConnected && FTParent->Connected) {
        OpenPort(s);
    } else if (FTConnected && reopen) {
        FTSerial->Purge();
        OpenPort(s);
    }
    if (!FTConnected) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return TPass::Next;
    }
    if (FTSerial->CanReadEx(10) && Receive(s) == TPass::Leave)
        return TPass::Leave;
    FTSerial->GetCommState();
    if (const int code = FTSerial->LastError(); code != 0) {
        const QString desc = FTSerial->LastErrorDesc();
        FT_STOP = true;
        DeliverLeftovers(s);
        ReportError(code, desc);
        return TPass::Leave;
    }
    WatchModemLines();
    SendHead(s);
    return TPass::Next;
}

void TXwComThread::OpenPort(const TXwComSettings& s)
{
    static const char parity[] = {'N', 'O', 'E', 'M', 'S'};
    const int speed = NumberOr(s.BaudRate, 9600);
    const int bits = NumberOr(s.DataBits, 8);
    FTSerial->Purge();
    FTSerial->DeadlockTimeout = 1000;
    FTSerial->ConvertLineEnd = true;
    FTSerial->Connect(s.ComPort);
    if (FTSerial->LastError() != 0)
        ReportError(FTSerial->LastError(), FTSerial->LastErrorDesc());
    FTSerial->Config(speed, bits, parity[s.ParityBits], s.StopBits == sbTwoStopBits ? 2 : 0, false, false);
    // The first failure of the configuration steps counts; a later success must not hide it.
    int code = FTSerial->LastError();
    QString desc = FTSerial->LastErrorDesc();
    FTSerial->Purge();
    FTSerial->SetRTS(!s.RTS);
    FTSerial->SetDTR(!s.DTR);
    if (code == 0) {
        code = FTSerial->LastError();
        desc = FTSerial->LastErrorDesc();
    }
    if (code != 0) {
        ReportError(code, desc);
        FT_STOP = true;
        return;
    }
    FTConnected = true;
    FTTimeOut = false;
    Notify(WM_COMPORT_CONNECTED);
}

TXwComThread::TPass TXwComThread::Receive(const TXwComSettings& s)
{
    QString text;
    if (!s.AutoCR) {
        text = FromSystemCodePage(ReceiveChunks(kRawPacketTimeout));
    } else if (s.RxBIN) {
        const QByteArray chunks = ReceiveChunks(kBinPacketTimeout);
        if (chunks != "\n")
            text = FromSystemCodePage(chunks);
    } else {
        text = ReceiveLine(s, kLineTimeout).value_or(QString());
        if (FTParent->Fastop && StopSeen()) {
            FTSerial->Purge();
            ClosePort();
            ReportDisconnected();
            return TPass::Leave;
        }
        if (s.CheckDoubleCRend) {
            if (!text.isEmpty())
                FEmptyReads = 0;
            else if (FEmptyReads < 3 && ++FEmptyReads == 2)
                text = s.DoubleCRstring;
        }
        TidyLine(text);
    }
    if (text.isEmpty())
        return TPass::Next;
    if (!s.UseMsgQueuesFromThread) {
        FTSendBuf = text;
        if (FT_STOP && StopSeen())
            return TPass::Leave;
    }
    HandOver(text);
    return TPass::Next;
}

QByteArray TXwComThread::ReceiveChunks(int packetTimeout)
{
    QByteArray text;
    while (text.size() < kXwMaxRxBlock && !FT_STOP && !Terminated() && FTSerial->CanReadEx(10)) {
        const QByteArray chunk = FTSerial->RecvPacket(packetTimeout);
        if (FTSerial->LastError() != 0)
            break;
        text += chunk;
    }
    return text;
}

// A line within timeout ms, with its terminator unless the settings drop it; nothing when
// no complete line came. A framed line is read as UTF-8 when the link carries UTF-8.
std::optional<QString> TXwComThread::ReceiveLine(const TXwComSettings& s, int timeout)
{
    const QByteArray terminator = DecodeLineEnd(s.LineEnd);
    QByteArray line;
    if (!terminator.isEmpty()) {
        FTSerial->InterPacketTimeout = false;
        line = FTSerial->RecvTerminated(timeout, terminator);
        FTSerial->InterPacketTimeout = true;
    } else {
        line = FTSerial->RecvPacket(timeout);
    }
    const bool utf8 = s.UTF8 && !terminator.isEmpty();
    switch (FTSerial->LastError()) {
    case 0: return TextFromWire(s.DoNotAddEnterOnRxEvent ? line : line + terminator, utf8);
    case ErrMaxBuffer: return TextFromWire(line, utf8); // a device that never ends its line: delivered in pieces
    default: return std::nullopt;
    }
}

// The port is gone, but what it handed over before still reaches the window: every
// complete line as its own block, the rest as one block.
void TXwComThread::DeliverLeftovers(const TXwComSettings& s)
{
    const bool lines = s.AutoCR && !s.RxBIN;
    // Each block takes at least one byte, so this ends even on a port that still reads.
    for (int left = FTSerial->WaitingData(); left > 0 && FTSerial->WaitingData() > 0; --left) {
        std::optional<QString> text = lines ? ReceiveLine(s, 0) : std::nullopt;
        if (!text) {
            const QByteArray rest = FTSerial->RecvPacket(0);
            if (rest.isEmpty())
                return;
            text = TextFromWire(rest, lines && s.UTF8);
        }
        if (lines)
            TidyLine(*text);
        if (!text->isEmpty())
            HandOver(*text);
    }
}

void TXwComThread::HandOver(const QString& text)
{
    // Set before the post, so a handler of the block already sees the module at work.
    FTParent->AT_WORK = true;
    PostMessage(FParentHandle, WM_COMPORT_RX, 0, text.size(), std::make_shared<TMsgObject>(text));
}

void TXwComThread::WatchModemLines()
{
    using TRead = bool (TBlockSerial::*)();
    static const std::pair<TXwModemInput, TRead> inputs[] = {
        {miCTS, &TBlockSerial::CTS}, {miDSR, &TBlockSerial::DSR}, {miDCD, &TBlockSerial::Carrier}, {miRING, &TBlockSerial::Ring}};
    for (const auto& [input, read] : inputs) {
        const bool level = (FTSerial.get()->*read)();
        if (level != FTParent->ModemLevels[input]) {
            FTParent->ModemLevels[input] = level;
            Notify(WM_COMPORT_MODEMLINE, input, level);
        }
    }
}

void TXwComThread::SendHead(const TXwComSettings& s)
{
    TQueuedLine head;
    {
        std::lock_guard lock(FTCS);
        if (FTSendBuffer.empty())
            return;
        head = FTSendBuffer.front();
        FTWriting = head.Id;
    }
    const QByteArray address = s.UseRS485 ? RS485Address(s.RS485adr, head.GeneralCall) : QByteArray();
    const QString line = s.UseCRC ? ChecksumFrame(head.Line) : head.Line;
    {
        std::lock_guard lock(FTCS);
        FTcrcStr = FromSystemCodePage(address) + line;
    }
    const TWrite write = WriteLine(s, address, line, head.Sent);
    const int code = write.Code;
    const bool giveUp = code != 0 && code != kPortBusy && ++FWriteFailures > kMaxWriteFailures && code != ErrFrame;
    // A line that went out whole leaves the queue whatever the port reported after it:
    // written again, it would reach the peer twice. Otherwise only its rest goes next pass.
    TLineFate fate = write.Whole ? TLineFate::Written : TLineFate::Kept;
    if (giveUp) {
        FWriteFailures = 0;
        ReportError(code, code > ErrAlreadyOwned ? QStringLiteral("999 - Synaser ErrFrame")
                                                 : QStringLiteral("err - ") + FTSerial->LastErrorDesc());
        // The close purges what the port still holds: the line cannot count as gone out.
        fate = TLineFate::Dropped;
    }
    const int left = EndWrite(head.Id, fate, head.Sent);
    if (fate == TLineFate::Written && left >= 0)
        Notify(WM_COMPORT_TXPROGRESS, quintptr(left));
    if (giveUp) {
        ClosePort();
        ReportDisconnected();
    }
}

// Writes what has not gone out yet of one framed line; sent counts the line's bytes that
// went out, over all attempts. The port's code, or kPortBusy when the port was still busy.
TXwComThread::TWrite TXwComThread::WriteLine(const TXwComSettings& s, const QByteArray& address, const QString& line,
                                             qsizetype& sent)
{
    QByteArray bytes;
    if (s.UseCRC) {
        bytes = address + ToSystemCodePage(line) + '\r';
    } else {
        if (!FTSerial->CanWrite(10))
            return {kPortBusy, false};
        bytes = address + TextToWire(line, s.UTF8);
    }
    sent = qMin(sent, bytes.size());
    sent += FTSerial->SendBuffer(bytes.constData() + sent, int(bytes.size() - sent));
    const int code = FTSerial->LastError();
    if (code != 0 && !s.UseCRC)
        ReportError(code, XwWriteErrorText(code, FTSerial->LastErrorDesc()));
    return {code, sent == bytes.size()};
}

// The write of a line is over: it stays at the head, or leaves the queue, unless a purge
// took it meanwhile. The lines left, or -1 when the line was no longer there.
int TXwComThread::EndWrite(quint64 id, TLineFate fate, qsizetype sent)
{
    std::lock_guard lock(FTCS);
    FTWriting = 0;
    if (FTSendBuffer.empty() || FTSendBuffer.front().Id != id)
        return -1;
    FTSendBuffer.front().Sent = sent;
    if (fate != TLineFate::Kept) {
        TallyLeft(FTSendBuffer.front().Tally, fate == TLineFate::Written);
        FTSendBuffer.pop_front();
    }
    return int(FTSendBuffer.size());
}
