#include "TThread.h"

#include "EventWait.h"
#include "TMessageWindow.h"

TThread::TThread(bool CreateSuspended) : FCreateSuspended(CreateSuspended)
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
    FThread = std::thread([this] { Run(); });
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
