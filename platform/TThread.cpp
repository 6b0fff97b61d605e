/*
 * Runs a subclass's Execute on a std::thread that Start creates and Run drives. Run swallows
 * exceptions, fires OnTerminate through Synchronize, sets FFinished and may delete the object. A
 * file-wide counter tracks OS threads still alive, so WaitForRunningThreads can process
 * main-thread events until they end. WaitFor and the destructor compare thread ids so that they
 * never join the calling thread itself.
 */
#include "TThread.h"

#include "EventWait.h"
#include "TMessageWindow.h"

#include <QDeadlineTimer>

#include <future>

namespace {
// Counts threads from Start until their lambda returns, including self-freeing and abandoned ones
// whose objects are already gone.
std::atomic<int> RunningThreads{0};
}

TThread::TThread(bool /*CreateSuspended*/)
{
}

TThread::~TThread()
{
    if (!FThread.joinable())
        return;
    if (FThread.get_id() == std::this_thread::get_id()) {
        FThread.detach(); // freeing itself at its end
        return;
    }
    Terminate();
    FThread.join();
}

void TThread::Start()
{
    if (FStarted.exchange(true))
        return;
    // A thread that frees itself must not end before FThread holds it.
    std::promise<void> assigned;
    ++RunningThreads;
    FThread = std::thread([this, ready = assigned.get_future()] {
        ready.wait();
        Run(); // may free this
        --RunningThreads;
    });
    assigned.set_value();
}

void TThread::Run()
{
    try {
        Execute();
    } catch (...) {
        // Execute reports its own failures; nothing may escape the thread.
    }
    if (OnTerminate)
        Synchronize([this] { OnTerminate(this); });
    FFinished = true;
    if (FreeOnTerminate)
        delete this;
}

void TThread::WaitFor()
{
    if (!FStarted)
        return;
    if (FThread.joinable() && FThread.get_id() == std::this_thread::get_id())
        return;
    // Polls FFinished instead of joining at once, so the main thread's events keep being processed
    // while Execute and OnTerminate run.
    while (!FFinished)
        ProcessMessagesFor(1);
    if (FThread.joinable())
        FThread.join();
}

void TThread::Abandon()
{
    if (FThread.joinable())
        FThread.detach();
}

bool TThread::WaitForRunningThreads(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (RunningThreads > 0 && !deadline.hasExpired())
        ProcessMessagesFor(1);
    return RunningThreads == 0;
}

void TThread::Synchronize(const std::function<void()>& fn)
{
    RunOnMainThread(fn);
}
