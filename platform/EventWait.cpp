/*
 * Runs a nested event loop that a single-shot timer quits, so events keep being handled during the
 * wait.
 */
#include "EventWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void ProcessMessagesFor(int ms)
{
    if (!QCoreApplication::instance())
        return;
    QEventLoop loop;
    QTimer::singleShot(ms < 0 ? 0 : ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
