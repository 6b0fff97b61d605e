#include "XwComPort.h"

#include "Codepage.h"
#include "Dialogs.h"
#include "XwTools.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace {

constexpr int kDisconnectWaits = 50;  // of 100 ms, for Connected := False
constexpr int kCloseQueryWaits = 301; // of 10 ms, before the worker is given up

} // namespace

TATCommandItem* TATCommands::Add()
{
    FItems.push_back(std::make_unique<TATCommandItem>());
    return FItems.back().get();
}

TATCommandItem* TATCommands::Insert(int Index)
{
    const auto at = FItems.begin() + std::clamp<qsizetype>(Index, 0, qsizetype(FItems.size()));
    return FItems.insert(at, std::make_unique<TATCommandItem>())->get();
}

void TATCommands::Assign(const TATCommands& Source)
{
    if (&Source == this)
        return;
    FItems.clear();
    for (const auto& item : Source.FItems)
        Add()->Assign(*item);
}

QStringList SerialCommPortNames(const QList<TSerialCommEntry>& entries)
{
    QStringList names;
    for (const TSerialCommEntry& entry : entries)
        names.append(entry.PortName.section(QChar(u'\0'), 0, 0).trimmed());
    names.sort(Qt::CaseSensitive);
    return names;
}

TXwComPort::TXwComPort(QObject* AOwner)
    : TComponent(AOwner), FShared(std::make_shared<TXwComShared>()), FCheckTimer(new QTimer(this)),
      FConTimeOutTimer(new QTimer(this))
{
    FShared->Publish(FSettings);
    CreateWindow();
    FCheckTimer->setInterval(FCheckInterval);
    connect(FCheckTimer, &QTimer::timeout, this, &TXwComPort::CheckTimerTick);
    FConTimeOutTimer->setInterval(FCheckInterval + qRound(FCheckInterval / 4.0));
    connect(FConTimeOutTimer, &QTimer::timeout, this, &TXwComPort::ConTimeOutTimerTick);
    FConTimeOutTimer->start();
}

TXwComPort::~TXwComPort()
{
    FCheckTimer->stop();
    FConTimeOutTimer->stop();
    if (FHookedForm)
        FHookedForm->OnCloseQuery = FSaveFormCloseQuery;
    // A worker still running is told to stop and left to end alone: it holds only the
    // shared state and the handle of the window that goes with us.
    if (FComThread) {
        StopWorker();
        FComThread->Abandon();
    }
}

void TXwComPort::CreateWindow()
{
    FWindow = std::make_unique<TMessageWindow>();
    FWindow->WndProc = [this](TMessage& Message) { WndProc(Message); };
}

void TXwComPort::Loaded()
{
    TComponent::Loaded();
    if (TForm* form = OwnerForm()) {
        FHookedForm = form;
        FSaveFormCloseQuery = form->OnCloseQuery;
        form->OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    }
    SetActive(Active());
    Set_RTS(_RTS());
    Set_DTR(_DTR());
}

void TXwComPort::SetActive(bool Value)
{
    const bool loading = HasState(csLoading);
    if (Value == Active() && loading)
        return;
    if (Value && !loading) {
        FShared->Fastop = false;
        if (!FComThread)
            StartWorker();
        else if (!FComThread->KeepRunning())
            FRestartWorker = true; // too late for a stopping worker: a new one follows its end
        return;
    }
    if (loading)
        FShared->Active = Value;
    FCheckTimer->stop();
    FConTimeOutTimer->stop();
    if (FComThread)
        StopWorker();
}

void TXwComPort::StartWorker()
{
    FComThread = new TXwComThread(FShared, FWindow->Handle(), true);
    FComThread->FT_STOP = false;
    FShared->Active = true;
    Raise(OnActive);
    FComThread->Start();
}

void TXwComPort::StopWorker()
{
    FShared->Fastop = true;
    RequestStop();
}

void TXwComPort::RequestStop()
{
    FRestartWorker = false;
    FComThread->FT_STOP = true;
}

// The last resort for a worker that does not end: it runs out alone, and a fresh state
// and window make sure nothing it still does reaches this component.
void TXwComPort::ForgetWorker()
{
    FComThread->Abandon();
    FComThread = nullptr;
    FRestartWorker = false;
    auto fresh = std::make_shared<TXwComShared>();
    fresh->Publish(FSettings);
    fresh->Connected = FShared->Connected.load();
    for (int i = 0; i < 4; ++i)
        fresh->ModemLevels[i] = FShared->ModemLevels[i].load();
    FShared = fresh;
    CreateWindow();
}

void TXwComPort::SetConnected(bool Value)
{
    if (Value == Connected())
        return;
    FShared->Connected = Value;
    if (Value || !FComThread)
        return;
    RequestStop();
    for (int i = 0; i < kDisconnectWaits && FComThread; ++i)
        DelayWithMessages(100);
}

void TXwComPort::Set_RTS(bool Value)
{
    SetSetting(&TXwComSettings::RTS, Value);
    if (FComThread)
        FComThread->DriveOutputLine(TModemLine::RTS, !Value);
}

void TXwComPort::Set_DTR(bool Value)
{
    SetSetting(&TXwComSettings::DTR, Value);
    if (FComThread)
        FComThread->DriveOutputLine(TModemLine::DTR, !Value);
}

void TXwComPort::SetCheckInterval(int Value)
{
    FCheckInterval = Value;
    FConTimeOutTimer->setInterval(3 * Value);
}

void TXwComPort::SetEnableCheckTimer(bool Value)
{
    FEnableCheckTimer = Value;
    if (Value) {
        FCheckTimer->start(FCheckInterval); // the period asked for counts from now
        FConTimeOutTimer->start();
    } else {
        FCheckTimer->stop();
        FConTimeOutTimer->stop();
    }
}

QStringList TXwComPort::AvailableComPorts()
{
    return SerialCommPortNames(ReadSerialCommMap());
}

bool TXwComPort::CanSend() const
{
    return Active() && Connected() && FComThread && FComThread->Connected();
}

void TXwComPort::Queue(const QString& line, bool AsGeneralCall, const TXwSendTallyPtr& Tally)
{
    if (FComThread)
        FComThread->AddSendString(line, AsGeneralCall || GeneralCall(), Tally);
}

bool TXwComPort::SendString(const QString& Adata, bool AsGeneralCall, const TXwSendTallyPtr& Tally)
{
    if (!CanSend())
        return false;
    if (OnSendStr)
        OnSendStr(this, Adata);
    QString line = Adata;
    if (AutoCR() && !LineEnd().trimmed().isEmpty())
        line += FromSystemCodePage(DecodeLineEnd(LineEnd()));
    Queue(line, AsGeneralCall, Tally);
    return false;
}

bool TXwComPort::SendStringWithoutLineEnd(const QString& Adata, bool AsGeneralCall)
{
    if (!CanSend())
        return false;
    Queue(Adata, AsGeneralCall);
    return false;
}

void TXwComPort::SendStringEx(const QString& str, const QString& atend, bool withCR)
{
    SetAutoCR(withCR);
    SetCheckDoubleCRend(!atend.isEmpty());
    SetDoubleCRstring(atend);
    SendString(str, false);
}

void TXwComPort::PurgeTx()
{
    if (!CanSend())
        return;
    FComThread->ClearQueue();
    FComThread->RequestReopen();
}

void TXwComPort::WithdrawQueued(const TXwSendTally& Tally)
{
    if (FComThread)
        FComThread->Withdraw(&Tally);
}

int TXwComPort::GetQueue() const
{
    return FComThread ? FComThread->QueueCount() : -1;
}

QString TXwComPort::GetLine() const
{
    return FComThread ? FComThread->LastFramedLine() : QString();
}

void TXwComPort::Raise(const TNotifyEvent& event)
{
    if (event)
        event(this);
}

void TXwComPort::DoComError()
{
    if (FComThread && OnComError)
        OnComError(this, FComThread->FTLastError, FComThread->FTLastErrorDesc);
}

void TXwComPort::DoRxString()
{
    // The handler gets its own copy: nothing done while it runs can change its block. It
    // runs from a copy too, so a handler that frees the component is not freed under itself.
    const QString block = FRxString;
    const TOnRxString handler = OnRxString;
    const QPointer<TXwComPort> self(this);
    if (handler)
        handler(this, block);
    if (self)
        RestartTimers();
}

// Blocks are handled once each, in arrival order. A handler that processes events (a view
// keeping itself responsive, a wait) must not be entered again with the next block: that
// block waits here and is delivered when the handler has returned.
void TXwComPort::DeliverRx(QString block)
{
    FRxPending.push_back(std::move(block));
    if (FRxDelivering)
        return;
    FRxDelivering = true;
    // Cleared also when a handler throws, or the next block would never be delivered.
    const QPointer<TXwComPort> self(this);
    const auto done = qScopeGuard([&self] {
        if (self)
            self->FRxDelivering = false;
    });
    while (self && !FRxPending.empty()) {
        FRxString = std::move(FRxPending.front());
        FRxPending.pop_front();
        DoRxString();
    }
}

// A received block: the next keep-alive is due a full period later, and the time-out
// watches again from now, so a module that goes quiet later is still noticed.
void TXwComPort::RestartTimers()
{
    FConTimeOutTimer->stop();
    FCheckTimer->stop();
    if (FEnableCheckTimer) {
        FCheckTimer->start();
        FConTimeOutTimer->start();
    }
}

void TXwComPort::ModemLineChanged(TXwModemInput input, bool level)
{
    bool* const fields[] = {&_CTS, &_DSR, &_DCD, &_RING};
    const TNotifyEvent* const events[] = {&OnGetCTS, &OnGetDSR, &OnGetDCD, &OnGetRING};
    *fields[input] = level;
    Raise(*events[input]);
}

void TXwComPort::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_COMPORT_RX:
        DeliverRx(std::static_pointer_cast<TMsgObject>(Message.Obj)->Msg());
        break;
    case WM_COMPORT_ACTIVE: Raise(OnActive); break;
    case WM_COMPORT_CONNECTED: Raise(OnConnected); break;
    case WM_COMPORT_DISCONNECTED:
        FShared->Connected = false;
        FShared->AT_WORK = false;
        Raise(OnDisconnected);
        break;
    case WM_COMPORT_ERROR: DoComError(); break;
    case WM_COMPORT_MODEMLINE: ModemLineChanged(TXwModemInput(Message.WParam), Message.LParam != 0); break;
    case WM_COMPORT_TXPROGRESS:
        FTxProgress = int(Message.WParam);
        if (OnTxProgress)
            OnTxProgress(this, FTxProgress);
        break;
    case WM_COMPORT_EXCEPTION:
        MessageBox(nullptr, *std::static_pointer_cast<QString>(Message.Obj), QString(), MB_OK);
        break;
    case WM_COMPORT_THREADEND:
        // Cleared first, so a handler may start the link again.
        FComThread = nullptr;
        Raise(OnThreadEnd);
        if (std::exchange(FRestartWorker, false) && !FComThread)
            StartWorker();
        break;
    default: break;
    }
}

void TXwComPort::CheckTimerTick()
{
    if (!FComThread)
        return;
    FCheckTimer->setInterval(FCheckInterval);
    if (FComThread->QueueCount() == 0)
        FComThread->AddSendString(FCheckCmd, false);
}

void TXwComPort::ConTimeOutTimerTick()
{
    const bool checking = FCheckTimer->isActive();
    if (checking && Active() && Connected() && FComThread)
        FComThread->FTTimeOut = true;
    if (checking)
        Raise(OnATTimeOut);
}

void TXwComPort::FormCloseQuery(TObject* Sender, bool& CanClose)
{
    if (FSaveFormCloseQuery)
        FSaveFormCloseQuery(Sender, CanClose);
    if (!CanClose || !FComThread)
        return;
    RequestStop();
    for (int i = 0; i < kCloseQueryWaits && FComThread; ++i)
        DelayWithMessages(10);
    if (FComThread)
        ForgetWorker();
}
