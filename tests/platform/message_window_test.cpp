/*
 * Tests message windows. Messages posted and sent from worker threads reach WndProc on the main
 * thread in each sender's order. A send on the main thread calls WndProc directly and returns its
 * Result. Messages to a destroyed window are dropped, and the object posted with them is freed.
 */
#include "TMessageWindow.h"
#include "TThread.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TPoster : public TThread {
public:
    TPoster(TMessageTarget target, unsigned first) : TThread(true), FTarget(std::move(target)), FFirst(first) {}

protected:
    void Execute() override
    {
        for (unsigned i = 0; i < 200; ++i) {
            // Odd numbers are posted and even numbers are sent, so the order must hold across both
            // kinds of message.
            if (i % 2)
                PostMessage(FTarget, WM_USER + 1, FFirst + i);
            else
                SendMessage(FTarget, WM_USER + 1, FFirst + i);
        }
    }

private:
    TMessageTarget FTarget;
    unsigned FFirst;
};

} // namespace

TEST(MessageWindow, PostsAndSendsFromWorkersArriveInOrderPerSender)
{
    TMessageWindow window;
    std::vector<quintptr> fromA, fromB;
    window.WndProc = [&](TMessage& m) {
        // WParam values below 1000 come from poster a, and values from 1000 up come from poster b.
        ASSERT_TRUE(IsMainThread());
        (m.WParam < 1000 ? fromA : fromB).push_back(m.WParam);
        m.Result = 7;
    };
    TPoster a(window.Handle(), 0), b(window.Handle(), 1000);
    a.Start();
    b.Start();
    a.WaitFor();
    b.WaitFor();
    // Waits until both lists hold all 200 values, since posted messages may still be queued after
    // the threads finish.
    ASSERT_TRUE(WaitUntil([&] { return fromA.size() == 200 && fromB.size() == 200; }));
    for (size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(fromA[i], i);
        EXPECT_EQ(fromB[i], 1000 + i);
    }
}

TEST(MessageWindow, SendOnMainThreadIsDirectAndReturnsResult)
{
    TMessageWindow window;
    window.WndProc = [](TMessage& m) { m.Result = qintptr(m.WParam) * 2; };
    // On the main thread the send runs WndProc at once, so 21 comes back doubled as 42.
    EXPECT_EQ(window.SendMessage(WM_USER, 21), 42);
}

TEST(MessageWindow, MessagesToAGoneWindowAreDroppedAndFreeTheirObject)
{
    auto payload = std::make_shared<int>(5);
    std::weak_ptr<int> watch = payload;
    TMessageTarget target;
    {
        TMessageWindow window;
        window.WndProc = [](TMessage&) { FAIL() << "a gone window got a message"; };
        target = window.Handle();
        // The posted message owns the only other reference to payload, so dropping the message
        // must release it.
        window.PostMessage(WM_USER, 0, 0, std::move(payload));
    }
    // A send to the gone target returns 0 and never reaches WndProc.
    EXPECT_EQ(SendMessage(target, WM_USER), 0);
    ProcessMessagesFor(20);
    EXPECT_TRUE(watch.expired());
}
