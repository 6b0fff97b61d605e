#pragma once

// A serial bootloader for tests and benchmarks, reached over UDP on 127.0.0.1 (as a
// Wi-Fi module bridges it) or on the master side of a pseudo-terminal. It prompts with
// "?", answers "u" + info byte with its information, and after "w" requests pages with
// "@" until the end byte. Header-only so the benchmarks can use it.

#include "TUDPBlockSocket.h"

#include <QByteArray>
#include <QList>
#include <atomic>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

struct TBootSimConfig {
    QByteArray Reply = "&128,0x7000,ATmega328P,16000000,1.0*";
    int PageSize = 128;
    bool Silent = false;
    int StopAfterPages = -1; // no more requests after this many pages
    // Bytes other than a page request sent just before request i (i = pages received so
    // far): each one is a missed request to the host, without any waiting.
    QList<int> NoiseBeforeRequest;
};

// What the bootloader saw.
struct TBootSimLog {
    QByteArray BeforeRequest; // what came before the information request
    QByteArray InfoByte;
    bool EraseSeen = false;
    QList<QByteArray> Pages;
    QByteArray PageMarks; // the byte before each page
    bool EndByteSeen = false;
    QByteArray AfterEnd; // anything that came after the end byte
};

class TBootSim {
public:
    // UDP: the bootloader listens on 127.0.0.1, Port() tells where.
    explicit TBootSim(TBootSimConfig config) : FConfig(std::move(config))
    {
        FSocket.Bind(QStringLiteral("127.0.0.1"), QStringLiteral("0"));
        FThread = std::thread([this] { Run(); });
    }
    // Serial: the bootloader plays the master side of a pty (not owned).
    TBootSim(TBootSimConfig config, int ptyMaster) : FConfig(std::move(config)), FPty(ptyMaster)
    {
        FThread = std::thread([this] { Run(); });
    }
    ~TBootSim()
    {
        FStop = true;
        FThread.join();
    }
    TBootSim(const TBootSim&) = delete;
    TBootSim& operator=(const TBootSim&) = delete;

    int Port() const { return FSocket.GetLocalSinPort(); }
    TBootSimLog Log() const
    {
        std::lock_guard lock(FLock);
        return FLog;
    }

private:
    enum class TState { Prompt, InfoByte, Info, Pages, Done };
    using Clock = std::chrono::steady_clock;

    bool IsPty() const { return FPty >= 0; }

    QByteArray Read(int ms)
    {
        if (!IsPty()) {
            if (!FSocket.CanRead(ms))
                return {};
            const QByteArray data = FSocket.RecvPacket(0);
            FPeerIp = FSocket.GetRemoteSinIP();
            FPeerPort = QString::number(FSocket.GetRemoteSinPort());
            return data;
        }
        pollfd entry{FPty, POLLIN, 0};
        if (::poll(&entry, 1, ms) <= 0)
            return {};
        char buffer[4096];
        const ssize_t n = ::read(FPty, buffer, sizeof buffer);
        return n > 0 ? QByteArray(buffer, n) : QByteArray();
    }

    void Send(const QByteArray& data)
    {
        if (!IsPty()) {
            if (!FPeerIp.isEmpty())
                FSocket.SendTo(FPeerIp, FPeerPort, data);
            return;
        }
        for (qsizetype done = 0; done < data.size();) {
            const ssize_t n = ::write(FPty, data.constData() + done, size_t(data.size() - done));
            if (n <= 0)
                return;
            done += n;
        }
    }

    void Run()
    {
        auto lastPrompt = Clock::now();
        while (!FStop) {
            for (char byte : Read(2))
                Feed(byte);
            if (FState == TState::Prompt && !FConfig.Silent && Clock::now() - lastPrompt > std::chrono::milliseconds(30)) {
                Send("?");
                lastPrompt = Clock::now();
            }
        }
    }

    void RequestPage() { Send(QByteArray(FConfig.NoiseBeforeRequest.value(FRequests++), '.') + "@"); }

    void Feed(char byte)
    {
        std::lock_guard lock(FLock);
        switch (FState) {
        case TState::Prompt:
            if (byte == 'u')
                FState = TState::InfoByte;
            else
                FLog.BeforeRequest.append(byte);
            break;
        case TState::InfoByte:
            FLog.InfoByte = QByteArray(1, byte);
            Send(FConfig.Reply);
            FState = TState::Info;
            break;
        case TState::Info:
            if (byte == 'w') {
                FLog.EraseSeen = true;
                FState = TState::Pages;
                RequestPage();
            }
            break;
        case TState::Pages:
            FeedPage(byte);
            break;
        case TState::Done:
            FLog.AfterEnd.append(byte);
            break;
        }
    }

    void FeedPage(char byte)
    {
        if (FPage.isEmpty() && byte == '\0') {
            FLog.EndByteSeen = true;
            FState = TState::Done;
            return;
        }
        FPage.append(byte);
        if (FPage.size() < FConfig.PageSize + 1)
            return;
        FLog.PageMarks.append(FPage[0]);
        FLog.Pages.append(FPage.mid(1));
        FPage.clear();
        const int pages = int(FLog.Pages.size());
        if (pages == FConfig.StopAfterPages)
            return;
        RequestPage();
    }

    TBootSimConfig FConfig;
    TUDPBlockSocket FSocket;
    int FPty = -1;
    QString FPeerIp;
    QString FPeerPort;
    TState FState = TState::Prompt;
    QByteArray FPage;
    qsizetype FRequests = 0;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    TBootSimLog FLog;
    std::thread FThread;
};
