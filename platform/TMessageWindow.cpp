#include "TMessageWindow.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>

// Qt orders a queued call after its posting, and a blocking call's return after the call,
// inside its own code, which ThreadSanitizer does not see; it is told about each hand-over
// here, or it would report every message's data as a race.
#ifdef ORVIK_TSAN
#include <sanitizer/tsan_interface.h>
// In the runtime, though not every compiler's header declares them.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace {

// What the thread did so far is seen by whoever calls HandOverTaken on the same address.
inline void HandOverGiven([[maybe_unused]] const void* sync)
{
#ifdef ORVIK_TSAN
    __tsan_release(const_cast<void*>(sync));
#endif
}

inline void HandOverTaken([[maybe_unused]] const void* sync)
{
#ifdef ORVIK_TSAN
    __tsan_acquire(const_cast<void*>(sync));
#endif
}

// The queued call object Qt builds from our lambda is written inside invokeMethod, after
// the hand-over was given; its reader on the main thread is ordered by Qt's queue alone.
class THandOverCall {
public:
    THandOverCall()
    {
#ifdef ORVIK_TSAN
        __tsan_ignore_thread_begin();
#endif
    }
    ~THandOverCall()
    {
#ifdef ORVIK_TSAN
        __tsan_ignore_thread_end();
#endif
    }
    THandOverCall(const THandOverCall&) = delete;
    THandOverCall& operator=(const THandOverCall&) = delete;
};

// Runs fn on the main thread and waits: the call sees what the caller did, and the caller
// then sees what the call did.
bool CallOnMainThreadAndWait(QObject* context, const std::function<void()>& fn)
{
    int sync = 0;
    HandOverGiven(&sync);
    bool ran = false;
    {
        const THandOverCall call;
        ran = QMetaObject::invokeMethod(
            context,
            [&] {
                HandOverTaken(&sync);
                fn();
                HandOverGiven(&sync);
            },
            Qt::BlockingQueuedConnection);
    }
    HandOverTaken(&sync);
    return ran;
}

// A message on its way. Whoever runs it, or drops it undelivered at exit, sees what the
// poster wrote into it.
struct TPostedMessage {
    TMessageTarget Target;
    TMessage Message;

    ~TPostedMessage()
    {
        if (Target)
            HandOverTaken(Target.get());
    }
};

} // namespace

// Lives on the main thread; knows its window until the window goes.
class TMessageChannel : public QObject {
public:
    // The last holder may have been a worker: what it did with the channel comes first.
    ~TMessageChannel() override { HandOverTaken(this); }

    std::atomic<TMessageWindow*> Window{nullptr};

    void Deliver(TMessage& message)
    {
        if (TMessageWindow* window = Window.load())
            window->Dispatch(message);
    }
};

namespace {

TMessageTarget MakeChannel(TMessageWindow* window)
{
    auto* channel = new TMessageChannel;
    channel->Window = window;
    // The last holder may be a worker; the object itself must die on the main thread.
    return TMessageTarget(channel, [](TMessageChannel* c) {
        HandOverGiven(c);
        if (IsMainThread() || !QCoreApplication::instance())
            delete c;
        else
            c->deleteLater();
    });
}

} // namespace

bool IsMainThread()
{
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool RunOnMainThread(const std::function<void()>& fn)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (IsMainThread()) {
        fn();
        return true;
    }
    return CallOnMainThreadAndWait(app, fn);
}

TMessageWindow::TMessageWindow(QObject* parent) : QObject(parent), FChannel(MakeChannel(this))
{
}

TMessageWindow::~TMessageWindow()
{
    FChannel->Window = nullptr;
}

void TMessageWindow::Dispatch(TMessage& message)
{
    if (WndProc)
        WndProc(message);
}

void TMessageWindow::PostMessage(unsigned msg, quintptr wParam, qintptr lParam, std::shared_ptr<void> obj) const
{
    ::PostMessage(FChannel, msg, wParam, lParam, std::move(obj));
}

qintptr TMessageWindow::SendMessage(unsigned msg, quintptr wParam, qintptr lParam, std::shared_ptr<void> obj) const
{
    return ::SendMessage(FChannel, msg, wParam, lParam, std::move(obj));
}

void PostMessage(const TMessageTarget& target, unsigned msg, quintptr wParam, qintptr lParam, std::shared_ptr<void> obj)
{
    if (!target)
        return;
    TMessageChannel* channel = target.get();
    // The posted call keeps the channel alive until it has run. Messages of one channel are
    // delivered in order, so each delivery may see everything posted before it.
    HandOverGiven(channel);
    const THandOverCall call;
    QMetaObject::invokeMethod(
        channel,
        [posted = TPostedMessage{target, TMessage{msg, wParam, lParam, 0, std::move(obj)}}]() mutable {
            HandOverTaken(posted.Target.get());
            posted.Target->Deliver(posted.Message);
        },
        Qt::QueuedConnection);
}

qintptr SendMessage(const TMessageTarget& target, unsigned msg, quintptr wParam, qintptr lParam, std::shared_ptr<void> obj)
{
    if (!target || !target->Window.load())
        return 0;
    TMessage message{msg, wParam, lParam, 0, std::move(obj)};
    if (IsMainThread()) {
        target->Deliver(message);
        return message.Result;
    }
    if (!QCoreApplication::instance())
        return 0;
    CallOnMainThreadAndWait(target.get(), [&] { target->Deliver(message); });
    return message.Result;
}
