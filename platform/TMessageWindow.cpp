#include "TMessageWindow.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>

// Lives on the main thread; knows its window until the window goes.
class TMessageChannel : public QObject {
public:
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
    return QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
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
    TMessage message{msg, wParam, lParam, 0, std::move(obj)};
    TMessageChannel* channel = target.get();
    // The lambda keeps the channel alive until it has run.
    QMetaObject::invokeMethod(
        channel, [keep = target, message]() mutable { keep->Deliver(message); }, Qt::QueuedConnection);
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
    QMetaObject::invokeMethod(
        target.get(), [&]() { target->Deliver(message); }, Qt::BlockingQueuedConnection);
    return message.Result;
}
