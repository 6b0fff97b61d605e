#include "TThread.h"

#include "EventWait.h"
#include "TMessageWindow.h"

#include <future>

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
    FThread = std::thread([this, ready = assigned.get_future()] {
        ready.wait();
        Run();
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

void TThread::Synchronize(const std::function<void()>& fn)
{
    RunOnMainThread(fn);
}
