/*
 * Opens a pseudo-terminal pair, sets both ends raw, keeps the slave descriptor open and exposes
 * its path, and does retrying writes and polled reads on a non-blocking master. Read drains
 * everything buffered once poll reports data; ReadUntil repeats zero-wait reads, calling
 * ProcessMessagesFor(2) between them, until the needle appears or time runs out.
 */
#include "PtyPair.h"

#include "EventWait.h"

#include <QElapsedTimer>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    char name[256] = {};
    int slave = -1;
    if (openpty(&FMaster, &slave, name, nullptr, nullptr) != 0) {
        FMaster = -1;
        return;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    // Raw mode: no echo, line editing or newline translation, so bytes pass unchanged.
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    tcgetattr(FMaster, &tio);
    cfmakeraw(&tio);
    tcsetattr(FMaster, TCSANOW, &tio);
    // Non-blocking, so Read's drain loop ends once the buffer is empty.
    fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    FSlaveKeep = slave;
    FSlavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    CloseMaster();
    if (FSlaveKeep >= 0)
        ::close(FSlaveKeep);
}

void PtyPair::Write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (FMaster >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(FMaster, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // Nothing written: wait up to 10 ms for room, then retry until every byte is out or the
        // master closes.
        pollfd pfd{FMaster, POLLOUT, 0};
        ::poll(&pfd, 1, 10);
    }
}

QByteArray PtyPair::Read(int timeoutMs)
{
    QByteArray out;
    if (FMaster < 0)
        return out;
    pollfd pfd{FMaster, POLLIN, 0};
    if (::poll(&pfd, 1, timeoutMs) <= 0)
        return out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(FMaster, buf, sizeof buf)) > 0)
        out.append(buf, n);
    return out;
}

QByteArray PtyPair::ReadUntil(const QByteArray& needle, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains(needle) && timer.elapsed() < timeoutMs) {
        out += Read(0);
        if (!out.contains(needle))
            ProcessMessagesFor(2);
    }
    return out;
}

int PtyPair::SlavePending() const
{
    int pending = 0;
    if (FSlaveKeep >= 0)
        ::ioctl(FSlaveKeep, FIONREAD, &pending);
    return pending;
}

void PtyPair::CloseMaster()
{
    if (FMaster >= 0)
        ::close(FMaster);
    FMaster = -1;
}
