#pragma once

#include <QElapsedTimer>
#include <functional>

#include "EventWait.h"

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
