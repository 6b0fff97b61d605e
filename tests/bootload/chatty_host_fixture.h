#pragma once

// A host on the loopback network that answers a Wi-Fi module search without end: once it
// has seen the search keyword it sends the searcher an answer every PeriodMs, until it has
// sent MaxAnswers, MaxRunMs have passed or it is destroyed. It takes the module checks
// on its own address:port and answers none of them.
// Header-only so the benchmarks can use it without the test library.

#include "module_sim_fixture.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <thread>

struct TChattyHostConfig {
    QString Address = QStringLiteral("127.0.0.9");
    quint16 Port = 0;
    QString Broadcast = QStringLiteral("127.255.255.255");
    QByteArray Keyword = "WE-V56IPGAFGGOQBO";
    QByteArray Answer; // default: "<address>,ACCF23A0B1C9,Chatty", a well-formed answer
    int PeriodMs = 20;
    int MaxAnswers = 2000;
    int MaxRunMs = 60000;
};

class TChattyHost {
public:
    explicit TChattyHost(TChattyHostConfig config) : FConfig(std::move(config))
    {
        if (FConfig.Answer.isEmpty())
            FConfig.Answer = FConfig.Address.toLatin1() + ",ACCF23A0B1C9,Chatty";
        FBound = BindSearchedHost(FDiscovery, FCommand, FConfig.Broadcast, FConfig.Address, FConfig.Port);
        FThread = std::thread([this] { Run(); });
    }

    ~TChattyHost()
    {
        FStop = true;
        FThread.join();
    }

    TChattyHost(const TChattyHost&) = delete;
    TChattyHost& operator=(const TChattyHost&) = delete;

    bool Bound() const { return FBound; }
    int AnswersSent() const { return FAnswersSent; }
    // Datagrams that reached its own address: one keyword per module check.
    int ChecksSeen() const { return FChecksSeen; }

private:
    void Run()
    {
        QElapsedTimer running;
        QString searcherIp;
        QString searcherPort;
        qint64 nextAnswerMs = 0;
        while (!FStop) {
            if (FDiscovery.CanRead(1) && FDiscovery.RecvPacket(0) == FConfig.Keyword && searcherIp.isEmpty()) {
                searcherIp = FDiscovery.GetRemoteSinIP();
                searcherPort = QString::number(FDiscovery.GetRemoteSinPort());
                running.start();
            }
            if (FCommand.CanRead(1)) {
                FCommand.RecvPacket(0);
                ++FChecksSeen;
            }
            if (searcherIp.isEmpty() || FAnswersSent >= FConfig.MaxAnswers || running.elapsed() > FConfig.MaxRunMs)
                continue;
            while (running.elapsed() >= nextAnswerMs && FAnswersSent < FConfig.MaxAnswers) {
                FCommand.SendTo(searcherIp, searcherPort, FConfig.Answer);
                ++FAnswersSent;
                nextAnswerMs += FConfig.PeriodMs;
            }
        }
    }

    TChattyHostConfig FConfig;
    TUDPBlockSocket FDiscovery;
    TUDPBlockSocket FCommand;
    bool FBound = false;
    std::atomic<bool> FStop{false};
    std::atomic<int> FAnswersSent{0};
    std::atomic<int> FChecksSeen{0};
    std::thread FThread;
};
