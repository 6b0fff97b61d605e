// Received-line throughput of the serial-port component: a pseudo-terminal peer floods
// lines of 40 bytes, and the program counts the blocks that reach OnRxString.
// Usage: bench_serial_rx [lines]   (200000 by default)

#include "BenchSupport.h"
#include "EventWait.h"
#include "XwComPort.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kLineBytes = 40;
constexpr double kLineRateBytesPerSecond = 92160.0; // 921600 baud, 10 bits a byte

// A pty pair in raw mode; the slave's path is what the component opens.
struct TPty {
    int master = -1;
    int slave = -1;
    QString path;

    // When openpty fails, path stays empty, and main checks for that before using the pair.
    TPty()
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        for (int fd : {master, slave}) {
            termios tio{};
            tcgetattr(fd, &tio);
            // Raw mode on both ends keeps the terminal layer from echoing or rewriting the \r\n
            // line ends, so the component gets the bytes as they were sent.
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
        path = QString::fromLocal8Bit(name);
    }
    ~TPty()
    {
        ::close(master);
        ::close(slave);
    }
};

// Writes lines in blocks of 100, then the rest: 250 lines go out as 100, 100 and 50. A short write
// resumes where it stopped, and a failed write ends the flood.
void Flood(int fd, int lines)
{
    QByteArray line(kLineBytes - 2, 'x');
    line += "\r\n";
    const QByteArray chunk = line.repeated(100);
    for (int sent = 0; sent < lines; sent += 100) {
        const QByteArray part = lines - sent >= 100 ? chunk : line.repeated(lines - sent);
        for (qsizetype done = 0; done < part.size();) {
            const ssize_t n = ::write(fd, part.constData() + done, size_t(part.size() - done));
            if (n < 0)
                return;
            done += n;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const TPrivateHome home;
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 200000;

    TPty pty;
    if (pty.path.isEmpty()) {
        std::fprintf(stderr, "serial_rx: no pseudo-terminal\n");
        return 1;
    }
    TXwComPort port(nullptr);
    port.SetComPort(pty.path);
    port.SetLineEnd("#CR#LF");
    port.SetBaudRate(QStringLiteral("921600"));
    int received = 0;
    bool connected = false;
    port.OnConnected = [&](TObject*) { connected = true; };
    port.OnRxString = [&](TObject*, const QString&) { ++received; };
    port.SetActive(true);
    port.SetConnected(true);
    // The flood starts only after OnConnected, so no line is written before the port reads.
    while (!connected)
        ProcessMessagesFor(5);

    QElapsedTimer timer;
    timer.start();
    std::thread peer(Flood, pty.master, lines);
    // Counting ends when every line has arrived or after 120 s, so a lost line does not hang the
    // run; the exit code then reports the shortfall.
    while (received < lines && timer.elapsed() < 120000)
        ProcessMessagesFor(1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    peer.join();
    port.SetConnected(false);
    port.SetActive(false);

    const double linesPerSecond = received / seconds;
    // 92160 / 40 gives 2304 lines a second, the most a real 921600-baud link could carry, and the
    // report measures the component against it.
    const double lineRate = kLineRateBytesPerSecond / kLineBytes;
    std::printf("serial_rx: %d of %d lines in %.3f s\n", received, lines, seconds);
    std::printf("serial_rx: %.0f lines/s, %.1f times the 921600-baud line rate, peak RSS %.1f MiB\n", linesPerSecond,
                linesPerSecond / lineRate, PeakRssMiB());
    return received == lines ? 0 : 1;
}
