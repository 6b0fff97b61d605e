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
