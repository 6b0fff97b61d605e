#pragma once

// A Wi-Fi module with AT firmware 1.x on the module side of a pseudo-terminal, run by a
// thread of its own: echo on, each answer written as one burst (echo, answer lines,
// "OK", "ERROR" or "FAIL") unless another delivery is asked for, "busy p..." while a slow command runs, and
// SSIDs and passwords printed raw, as the firmware prints them. It records every command
// line it receives, as bytes.

#include "PtyPair.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

class AtModuleDouble {
public:
    enum class TDelivery {
        Burst,        // echo, answer and "OK" in one write
        ByteByByte,   // one byte a write, with a short pause after each
        RandomSplits, // pieces of 1 to 24 bytes with pauses of 0 to 3 ms
        Delayed,      // echo, then each answer line and "OK" after a pause
    };

    struct TNetwork {
        int Ecn;
        QByteArray Ssid;
        int Rssi;
        QByteArray Mac;
        int Channel;
    };

    // What the answers are made of; the set commands change it.
    struct TState {
        int Mode = 3;
        QByteArray ApSsid = R"(Lab, "Q" AP)";
        QByteArray ApPassword = R"(pa,ss"w\d1)";
        int ApChannel = 6;
        int ApEcn = 4;
        int ApMaxConn = 2;
        int ApHidden = 0;
        QByteArray ApIp = "192.168.4.1";
        QByteArray ApGateway = "192.168.4.1";
        QByteArray ApNetmask = "255.255.255.0";
        QByteArray ApMac = "1a:fe:34:a1:b2:c3";
        QByteArray StaIp = "192.168.0.57";
        QByteArray StaGateway = "192.168.0.1";
        QByteArray StaNetmask = "255.255.255.0";
        QByteArray StaMac = "18:fe:34:d4:e5:f6";
        QByteArray JoinedSsid = R"(Say "Hi", Bob)"; // empty: "No AP"
        QByteArray JoinedPassword;
        // Joins fail for this reason (1 time-out, 2 wrong password, 3 no such network,
        // 4 failed), answered "+CWJAP:<reason>" and "FAIL", and leave the station unjoined; 0 they succeed.
        int JoinFailure = 0;
        QByteArray JoinedBssid = "aa:bb:cc:dd:ee:ff";
        int JoinedChannel = 6;
        int JoinedRssi = -61;
        int Dhcp = 1; // bit 0 access point, bit 1 station
        int DhcpServer = 1;
        int DhcpLease = 120;
        QByteArray DhcpFrom = "192.168.4.2";
        QByteArray DhcpTo = "192.168.4.101";
        QList<QByteArray> Clients{"192.168.4.2,5c:cf:7f:00:00:03"};
        // In the order the module lists them (it sorts by signal when asked to).
        QList<TNetwork> Networks{{3, R"(Say "Hi", Bob)", -51, "aa:bb:cc:dd:ee:ff", 6},
                                 {0, "Cafe", -62, "aa:bb:cc:dd:ee:01", 1},
                                 {4, R"(a\b,"c")", -71, "aa:bb:cc:dd:ee:02", 11},
                                 {2, " spaced ", -88, "aa:bb:cc:dd:ee:03", 3}};
        int ScanMask = 0x7FF; // fields of a "+CWLAP:(" row; "AT+CWLAPOPT" changes it
        int ScanSort = 0;
    };

    explicit AtModuleDouble(PtyPair& pty, TDelivery delivery = TDelivery::Burst, unsigned seed = 1);
    ~AtModuleDouble();
    AtModuleDouble(const AtModuleDouble&) = delete;
    AtModuleDouble& operator=(const AtModuleDouble&) = delete;

    void SetDelivery(TDelivery delivery);
    // The module stays busy for ms after the echo of every command that begins with
    // command; whatever arrives meanwhile is answered "busy p...".
    void SetBusy(const QByteArray& command, int ms);

    TState State() const;
    void SetState(const TState& state);
    // Every command line received, without its line end, in order.
    QList<QByteArray> Commands() const;
    void ClearCommands();

private:
    using TClock = std::chrono::steady_clock;

    void Run();
    void TakeLine(const QByteArray& line);
    // The answer lines and the closing "OK", "ERROR" or "FAIL".
    QList<QByteArray> Answer(const QByteArray& command);
    void Write(const QList<QByteArray>& pieces);
    void WriteNow(const QByteArray& bytes);
    QByteArray NetworkRow(const TNetwork& network) const;

    PtyPair& FPty;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    TDelivery FDelivery;
    std::mt19937 FRandom;
    TState FState;
    QList<QByteArray> FCommands;
    QByteArray FBusyCommand;
    int FBusyMs = 0;
    TClock::time_point FBusyUntil{};
    QList<QByteArray> FAfterBusy; // the answer written when the busy time is over
    QByteArray FInput;
    std::thread FThread;
};
