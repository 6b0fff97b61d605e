#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A worker thread in the style the components expect: started by Start(),
// stopped by a flag, OnTerminate and Synchronize on the main thread, optionally freeing
// itself when done. A running thread is never killed: Abandon() lets it run out alone.
class TThread {
public:
    // A thread cannot run before its subclass is built, so it always waits for Start();
    // the flag stays for the callers' sake.
    explicit TThread(bool CreateSuspended);
    virtual ~TThread();

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    bool Finished() const { return FFinished; }
    bool Started() const { return FStarted; }

    // Waits until Execute has returned, processing the main thread's events meanwhile.
    void WaitFor();

    // Last resort for a thread that does not stop: the object forgets the OS thread,
    // which runs out on its own. Whatever Execute touches must then be shared-owned.
    void Abandon();

    // At the program's end: threads left to run out alone (freeing themselves, or
    // abandoned) finish before the statics they use are gone. Waits at most timeoutMs,
    // processing the main thread's events, and says whether none is left. The default
    // covers a module check, which waits up to two seconds for an answer.
    static bool WaitForRunningThreads(int timeoutMs = 5000);

    bool FreeOnTerminate = false;
    std::function<void(TThread* Sender)> OnTerminate;

protected:
    virtual void Execute() = 0;

    // Runs fn on the main thread and waits for it; a direct call on the main thread.
    void Synchronize(const std::function<void()>& fn);

private:
    void Run();

    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FStarted{false};
};
