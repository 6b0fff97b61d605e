#pragma once

#include "SerialComm.h"
#include "TComponent.h"
#include "TForm.h"
#include "XwComThread.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

using TOnComError = std::function<void(TObject* Sender, int Error, const QString& Desc)>;
using TOnRxString = std::function<void(TObject* Sender, const QString& ABuf)>;
using TOnSendStr = std::function<void(TObject* Sender, const QString& AString)>;
using TOnTxBufProgress = std::function<void(TObject* Sender, int Position)>;
using TOnATCommandRx = std::function<void(TObject* Sender, const QString& AParams)>;

class TATCommandItem {
public:
    QString ATcmd;
    TOnATCommandRx OnATCommandRx;

    QString DisplayName() const { return ATcmd; }
    void Assign(const TATCommandItem& Source) { ATcmd = Source.ATcmd; }
};

// The AT commands stored with the component's layout.
class TATCommands {
public:
    TATCommandItem* Add();
    TATCommandItem* Insert(int Index);
    TATCommandItem* GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }
    void SetItem(int Index, const TATCommandItem& Value) { GetItem(Index)->Assign(Value); }
    int Count() const { return int(FItems.size()); }
    void Assign(const TATCommands& Source);

private:
    std::vector<std::unique_ptr<TATCommandItem>> FItems;
};

// Port names of the system's serial-port map, trimmed, cut at a NUL, sorted as plain text.
QStringList SerialCommPortNames(const QList<TSerialCommEntry>& entries);

// The serial-port component: settings, queued sending and events on the main thread,
// with one worker thread that owns the port.
class TXwComPort : public TComponent {
    Q_OBJECT
public:
    explicit TXwComPort(QObject* AOwner);
    ~TXwComPort() override;

    void Loaded() override;

    // Link state.
    bool Active() const { return FShared->Active; }
    void SetActive(bool Value);
    bool Connected() const { return FShared->Connected; }
    void SetConnected(bool Value);
    bool AT_WORK() const { return FShared->AT_WORK; }

    // Port settings, read at each open.
    QString ComPort() const { return FSettings.ComPort; }
    void SetComPort(const QString& Value) { SetSetting(&TXwComSettings::ComPort, Value); }
    QString BaudRate() const { return FSettings.BaudRate; }
    void SetBaudRate(const QString& Value) { SetSetting(&TXwComSettings::BaudRate, Value); }
    QString DataBits() const { return FSettings.DataBits; }
    void SetDataBits(const QString& Value) { SetSetting(&TXwComSettings::DataBits, Value); }
    TParityBits ParityBits() const { return FSettings.ParityBits; }
    void SetParityBits(TParityBits Value) { SetSetting(&TXwComSettings::ParityBits, Value); }
    TStopBits StopBits() const { return FSettings.StopBits; }
    void SetStopBits(TStopBits Value) { SetSetting(&TXwComSettings::StopBits, Value); }
    // True holds the line inactive; applied at once while the port is open.
    bool _RTS() const { return FSettings.RTS; }
    void Set_RTS(bool Value);
    bool _DTR() const { return FSettings.DTR; }
    void Set_DTR(bool Value);

    // Framing settings, read by the worker at each pass.
    bool AutoCR() const { return FSettings.AutoCR; }
    void SetAutoCR(bool Value) { SetSetting(&TXwComSettings::AutoCR, Value); }
    QByteArray LineEnd() const { return FSettings.LineEnd; }
    void SetLineEnd(const QByteArray& Value) { SetSetting(&TXwComSettings::LineEnd, Value); }
    bool RxBIN() const { return FSettings.RxBIN; }
    void SetRxBIN(bool Value) { SetSetting(&TXwComSettings::RxBIN, Value); }
    bool UTF8() const { return FSettings.UTF8; }
    void SetUTF8(bool Value) { SetSetting(&TXwComSettings::UTF8, Value); }
    bool DoNotAddEnterOnRxEvent() const { return FSettings.DoNotAddEnterOnRxEvent; }
    void SetDoNotAddEnterOnRxEvent(bool Value) { SetSetting(&TXwComSettings::DoNotAddEnterOnRxEvent, Value); }
    bool CheckDoubleCRend() const { return FSettings.CheckDoubleCRend; }
    void SetCheckDoubleCRend(bool Value) { SetSetting(&TXwComSettings::CheckDoubleCRend, Value); }
    QString DoubleCRstring() const { return FSettings.DoubleCRstring; }
    void SetDoubleCRstring(const QString& Value) { SetSetting(&TXwComSettings::DoubleCRstring, Value); }
    bool UseMsgQueuesFromThread() const { return FSettings.UseMsgQueuesFromThread; }
    void SetUseMsgQueuesFromThread(bool Value) { SetSetting(&TXwComSettings::UseMsgQueuesFromThread, Value); }
    bool UseCRC() const { return FSettings.UseCRC; }
    void SetUseCRC(bool Value) { SetSetting(&TXwComSettings::UseCRC, Value); }
    bool UseRS485() const { return FSettings.UseRS485; }
    void SetUseRS485(bool Value) { SetSetting(&TXwComSettings::UseRS485, Value); }
    QString RS485adr() const { return FSettings.RS485adr; }
    void SetRS485adr(const QString& Value) { SetSetting(&TXwComSettings::RS485adr, Value); }
    bool GeneralCall() const { return FSettings.GeneralCall; }
    void SetGeneralCall(bool Value) { SetSetting(&TXwComSettings::GeneralCall, Value); }

    // Keep-alive.
    QString CheckCmd() const { return FCheckCmd; }
    void SetCheckCmd(const QString& Value) { FCheckCmd = Value; }
    int CheckInterval() const { return FCheckInterval; }
    void SetCheckInterval(int Value);
    bool EnableCheckTimer() const { return FEnableCheckTimer; }
    void SetEnableCheckTimer(bool Value);
    const QTimer& CheckTimer() const { return *FCheckTimer; }
    const QTimer& ConTimeOutTimer() const { return *FConTimeOutTimer; }

    TATCommands& ATCommands() { return FATCommands; }
    void SetATCommands(const TATCommands& Value) { FATCommands.Assign(Value); }

    // Reading reloads the list of the computer's serial ports.
    QStringList AvailableComPorts();

    // Sending: only while active, connected and the port is open; the result is always false.
    // A tally, when given, follows what becomes of the line.
    bool SendString(const QString& Adata, bool AsGeneralCall = false, const TXwSendTallyPtr& Tally = {});
    bool SendStringWithoutLineEnd(const QString& Adata, bool AsGeneralCall = false);
    void SendStringEx(const QString& str, const QString& atend, bool withCR);
    void PurgeTx();
    // Takes the lines of a tally that have not gone out back from the queue; the line being
    // written and every other line stay.
    void WithdrawQueued(const TXwSendTally& Tally);
    int GetQueue() const;
    QString GetLine() const;

    // Last levels of the modem input lines as the worker saw them.
    bool _CTS = false;
    bool _DSR = false;
    bool _DCD = false;
    bool _RING = false;

    TNotifyEvent OnActive;
    TNotifyEvent OnConnected;
    TNotifyEvent OnDisconnected;
    TOnComError OnComError;
    TOnRxString OnRxString;
    TNotifyEvent OnGetCTS;
    TNotifyEvent OnGetDSR;
    TNotifyEvent OnGetDCD;
    TNotifyEvent OnGetRING;
    TNotifyEvent OnATTimeOut;
    TOnSendStr OnSendStr;
    TOnTxBufProgress OnTxProgress;
    TNotifyEvent OnThreadEnd;

protected:
    virtual void DoComError();
    virtual void DoRxString();

private:
    template <typename T>
    void SetSetting(T TXwComSettings::*field, const T& value)
    {
        FSettings.*field = value;
        FShared->Publish(FSettings);
    }
    bool CanSend() const;
    void Queue(const QString& line, bool AsGeneralCall, const TXwSendTallyPtr& Tally = {});
    void StartWorker();
    void StopWorker();
    void RequestStop();
    void ForgetWorker();
    void CreateWindow();
    void WndProc(TMessage& Message);
    void DeliverRx(QString block);
    void RestartTimers();
    void ModemLineChanged(TXwModemInput input, bool level);
    void CheckTimerTick();
    void ConTimeOutTimerTick();
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void Raise(const TNotifyEvent& event);

    TXwComSettings FSettings;
    std::shared_ptr<TXwComShared> FShared;
    TXwComThread* FComThread = nullptr; // frees itself; cleared by its end message
    bool FRestartWorker = false;         // Active := True came too late to keep the ending worker
    std::unique_ptr<TMessageWindow> FWindow;
    QString FRxString;                  // the block being delivered
    std::deque<QString> FRxPending;     // blocks that arrived while a handler ran
    bool FRxDelivering = false;
    int FTxProgress = 0;
    QString FCheckCmd = QStringLiteral("AT");
    int FCheckInterval = 5000;
    bool FEnableCheckTimer = false;
    QTimer* FCheckTimer;
    QTimer* FConTimeOutTimer;
    TATCommands FATCommands;
    QPointer<TForm> FHookedForm;
    TCloseQueryEvent FSaveFormCloseQuery;
};
