#pragma once

#include <QElapsedTimer>
#include <functional>

#include "EventWait.h"

// The deadline of a step that waits for the window system (a window shown, framed, given the
// keyboard): a loaded machine can hold the X server and the window manager up for seconds.
constexpr int WindowSystemStepMs = 20000;

// Waits, processing events, until cond holds or timeoutMs passes; returns cond's last value.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeoutMs)
            return cond();
        ProcessMessagesFor(2);
    }
    return true;
}
