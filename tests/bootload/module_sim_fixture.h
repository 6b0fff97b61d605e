#pragma once

// A Wi-Fi module on the loopback network, for tests and benchmarks: it answers the
// discovery broadcast on <broadcast>:port and the module check on its own address:port.
// Header-only so the benchmarks can use it without the test library.

#include "../support/UdpPorts.h"
#include "TThread.h"
#include "TUDPBlockSocket.h"
#include "XwBootLoad.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

enum class TModuleKind {
    Esp,       // answers the keyword with its info marker
    AtCommand, // answers with its address, then speaks "+ok" and AT commands
    Silent,    // answers the discovery, never the check
};

struct TModuleSimConfig {
    QString Address = QStringLiteral("127.0.0.2");
    quint16 Port = 0;
    QString Broadcast = QStringLiteral("127.255.255.255");
    TModuleKind Kind = TModuleKind::AtCommand;
    QByteArray Keyword = "WE-V56IPGAFGGOQBO";
    QByteArray Name = "Module";
    int DiscoveryAnswers = 1;
    bool TwoFieldAnswer = false; // a discovery answer without the name field
    QString ClaimedAddress;      // the address its discovery answer names; default: its own
    QByteArray DiscoveryAnswer;  // sent as it stands in place of "<address>,<mac>,<name>"
    QByteArray EspAnswer;        // default: "<name>:ext#info: 8899,UDP,Server,115200,"
    bool AnswersOk = true;       // answers "+ok" (optional for the check)
    QByteArray AtAnswer = "\r\n+ok\r\n\r\n";
    QByteArray CidAnswer = "+ok=ORVIK\r\n\r\n";
    QByteArray NetpAnswer = "+ok=UDP,Server,8899\r\n\r\n";
    QByteArray UartAnswer = "+ok=115200,8,1,None,NFC\r\n\r\n";
    int ReplyDelayMs = 0; // before every answer on the command port
    bool HoldAnswers = false; // answers on the command port wait for Release()
};

// A host on the loopback network hears a search on the broadcast address and a check on its
// own address, both on the one port; true when both sockets are bound.
inline bool BindSearchedHost(TUDPBlockSocket& discovery, TUDPBlockSocket& command, const QString& broadcast,
                             const QString& address, quint16 port)
{
    discovery.EnableReuse(true);
    discovery.Bind(broadcast, QString::number(port));
    const bool discoveryBound = discovery.LastError() == 0;
    command.EnableReuse(true);
    command.Bind(address, QString::number(port));
    return discoveryBound && command.LastError() == 0;
}

class TModuleSim {
public:
    explicit TModuleSim(TModuleSimConfig config) : FConfig(std::move(config))
    {
        FBound = BindSearchedHost(FDiscovery, FCommand, FConfig.Broadcast, FConfig.Address, FConfig.Port);
        FThread = std::thread([this] { Run(); });
    }

    ~TModuleSim()
    {
        {
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FReleased.notify_all();
        FThread.join();
    }

    TModuleSim(const TModuleSim&) = delete;
    TModuleSim& operator=(const TModuleSim&) = delete;

    bool Bound() const { return FBound; }
    // Datagrams the module received on its command port, in order.
    QList<QByteArray> Commands() const
    {
        std::lock_guard lock(FLock);
        return FCommands;
    }
    int DiscoveriesSeen() const { return FDiscoveriesSeen; }
    // Answers sent on the command port.
    int AnswersSent() const { return FAnswersSent; }
    // Lets the held answers go; a check waits two seconds for each.
    void Release()
    {
        {
            std::lock_guard lock(FLock);
            FRelease = true;
        }
        FReleased.notify_all();
    }

private:
    void Run()
    {
        while (!FStop) {
            if (FDiscovery.CanRead(5))
                AnswerDiscovery(FDiscovery.RecvPacket(0));
            if (FCommand.CanRead(5))
                AnswerCommand(FCommand.RecvPacket(0));
        }
    }

    QByteArray Identity() const
    {
        const QString address = FConfig.ClaimedAddress.isEmpty() ? FConfig.Address : FConfig.ClaimedAddress;
        QByteArray answer = address.toLatin1() + ",ACCF23A0B1C2";
        return FConfig.TwoFieldAnswer ? answer : answer + "," + FConfig.Name;
    }

    void AnswerDiscovery(const QByteArray& packet)
    {
        if (packet != FConfig.Keyword)
            return;
        ++FDiscoveriesSeen;
        const QString ip = FDiscovery.GetRemoteSinIP();
        const QString port = QString::number(FDiscovery.GetRemoteSinPort());
        const QByteArray answer = FConfig.DiscoveryAnswer.isEmpty() ? Identity() : FConfig.DiscoveryAnswer;
        for (int i = 0; i < FConfig.DiscoveryAnswers; ++i)
            FCommand.SendTo(ip, port, answer);
    }

    void AnswerCommand(const QByteArray& packet)
    {
        {
            std::lock_guard lock(FLock);
            FCommands.append(packet);
        }
        QByteArray answer;
        if (packet == FConfig.Keyword) {
            if (FConfig.Kind == TModuleKind::Esp)
                answer = FConfig.EspAnswer.isEmpty() ? FConfig.Name + ":ext#info: 8899,UDP,Server,115200," : FConfig.EspAnswer;
            else if (FConfig.Kind == TModuleKind::AtCommand)
                answer = Identity();
        } else if (FConfig.Kind == TModuleKind::AtCommand) {
            if (packet == "+ok" && FConfig.AnswersOk)
                answer = "+ok";
            else if (packet == "AT+\r")
                answer = FConfig.AtAnswer;
            else if (packet == "AT+CID\r")
                answer = FConfig.CidAnswer;
            else if (packet == "AT+NETP=?\r")
                answer = FConfig.NetpAnswer;
            else if (packet == "AT+UART\r")
                answer = FConfig.UartAnswer;
        }
        if (answer.isEmpty())
            return;
        if (FConfig.HoldAnswers) {
            std::unique_lock lock(FLock);
            FReleased.wait(lock, [this] { return FRelease || FStop; });
        }
        if (FConfig.ReplyDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(FConfig.ReplyDelayMs));
        FCommand.SendTo(FCommand.GetRemoteSinIP(), QString::number(FCommand.GetRemoteSinPort()), answer);
        ++FAnswersSent;
    }

    TModuleSimConfig FConfig;
    TUDPBlockSocket FDiscovery;
    TUDPBlockSocket FCommand;
    bool FBound = false;
    std::atomic<bool> FStop{false};
    std::atomic<int> FDiscoveriesSeen{0};
    std::atomic<int> FAnswersSent{0};
    mutable std::mutex FLock; // guards FCommands and FRelease
    QList<QByteArray> FCommands;
    bool FRelease = false;
    std::condition_variable FReleased;
    std::thread FThread;
};

// Waits, handling the main thread's events, until no thread is left running (every
// module check has ended) and what they posted has been handled.
inline bool ThreadsEnded(int timeoutMs = 15000)
{
    if (!TThread::WaitForRunningThreads(timeoutMs))
        return false;
    QCoreApplication::sendPostedEvents();
    return true;
}

// What the check of the chosen module posts to its component, for a test that leaves the
// check itself out.
inline void PostChosenModuleCheck(TXwBootload& boot, unsigned msg, qintptr lParam)
{
    PostText(boot.WindowHandle(), msg, CheckedModule(boot.RemoteIP(), boot.ModulePort()), lParam);
}
