#include "TMessageWindow.h"
#include "TThread.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class TSyncingThread : public TThread {
public:
    explicit TSyncingThread(std::atomic<int>* destroyed = nullptr) : TThread(true), FDestroyed(destroyed) {}
    ~TSyncingThread() override
    {
        if (FDestroyed)
            ++*FDestroyed;
    }
    bool SyncOnMain = false;

protected:
    void Execute() override
    {
        Synchronize([this] { SyncOnMain = IsMainThread(); });
    }

private:
    std::atomic<int>* FDestroyed;
};

} // namespace

TEST(Thread, SynchronizeAndOnTerminateRunOnTheMainThreadWhileItWaits)
{
    TSyncingThread thread;
    bool terminateOnMain = false;
    thread.OnTerminate = [&](TThread*) { terminateOnMain = IsMainThread(); };
    EXPECT_FALSE(thread.Started());
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(thread.SyncOnMain);
    EXPECT_TRUE(terminateOnMain);
    EXPECT_TRUE(thread.Finished());
}

TEST(Thread, FreeOnTerminateDeletesItselfAfterOnTerminate)
{
    std::atomic<int> destroyed{0};
    auto* thread = new TSyncingThread(&destroyed);
    bool terminated = false;
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&](TThread*) { terminated = true; };
    thread->Start();
    ASSERT_TRUE(WaitUntil([&] { return destroyed.load() == 1; }));
    EXPECT_TRUE(terminated);
}

namespace {

// Runs until released, then hands its result to the main thread, as a module check does.
class TGatedThread : public TSyncingThread {
public:
    using TSyncingThread::TSyncingThread;
    std::atomic<bool> Release{false};

protected:
    void Execute() override
    {
        while (!Release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        TSyncingThread::Execute();
    }
};

} // namespace

// At the program's end the threads left to run out alone are waited for, while the main
// thread still answers their Synchronize calls, and only as long as the caller allows.
TEST(Thread, ThreadsLeftToRunOutAreWaitedForAtTheEnd)
{
    std::atomic<int> destroyed{0};
    auto* thread = new TGatedThread(&destroyed);
    thread->FreeOnTerminate = true;
    thread->Start();
    EXPECT_FALSE(TThread::WaitForRunningThreads(50));
    thread->Release = true;
    EXPECT_TRUE(TThread::WaitForRunningThreads());
    EXPECT_EQ(destroyed.load(), 1);
}
