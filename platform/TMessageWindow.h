#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <memory>

constexpr unsigned WM_USER = 0x0400;

// One window message. Obj carries a data object from a worker to the receiver;
// it is freed with the last reference, so a message that is never handled leaks nothing.
struct TMessage {
    unsigned Msg = 0;
    quintptr WParam = 0;
    qintptr LParam = 0;
    qintptr Result = 0;
    std::shared_ptr<void> Obj;
};

class TMessageChannel;

// Where workers deliver to a window. Workers keep this handle, never the window: once
// the window is gone, posts are dropped and sends return 0 at once.
using TMessageTarget = std::shared_ptr<TMessageChannel>;

// A hidden window on the main thread. Post is queued and returns at once; send from
// another thread blocks until the main thread has handled it; from the main thread it
// is a direct call. Messages from one sender arrive in the order they were posted.
class TMessageWindow : public QObject {
    Q_OBJECT
public:
    explicit TMessageWindow(QObject* parent = nullptr);
    ~TMessageWindow() override;

    std::function<void(TMessage&)> WndProc;

    TMessageTarget Handle() const { return FChannel; }

    void PostMessage(unsigned msg, quintptr wParam = 0, qintptr lParam = 0, std::shared_ptr<void> obj = {}) const;
    qintptr SendMessage(unsigned msg, quintptr wParam = 0, qintptr lParam = 0, std::shared_ptr<void> obj = {}) const;

    // Runs the window procedure now, on the calling (main) thread.
    void Dispatch(TMessage& message);

private:
    TMessageTarget FChannel;
};

// Thread-safe forms of the two calls, for workers that hold only the handle.
void PostMessage(const TMessageTarget& target, unsigned msg, quintptr wParam = 0, qintptr lParam = 0,
                 std::shared_ptr<void> obj = {});
qintptr SendMessage(const TMessageTarget& target, unsigned msg, quintptr wParam = 0, qintptr lParam = 0,
                    std::shared_ptr<void> obj = {});

// True on the thread that runs the application's event loop.
bool IsMainThread();

// Runs fn on the main thread and waits for it (a direct call on the main thread).
// Returns false when there is no application to run it.
bool RunOnMainThread(const std::function<void()>& fn);
