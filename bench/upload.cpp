// Pages per second of a 64 KiB upload in 128-byte pages to a bootloader that answers
// every page at once, over UDP loopback and over a pseudo-terminal.
#include "../tests/bootload/boot_sim_fixture.h"
#include "../tests/bootload/module_sim_fixture.h"
#include "BenchSupport.h"
#include "EventWait.h"
#include "XwBootLoad.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int ImageBytes = 64 * 1024;
// 64 KiB in 128-byte pages is 512 pages.
constexpr int PageBytes = 128;

// Pages per second from the first page request to the last page's progress; 0 on failure.
double TimeUpload(TXwBootload& boot)
{
    QElapsedTimer timer;
    qint64 pagesMs = -1;
    bool ended = false;
    int status = -1;
    // The timer starts when the erase is reported ended, so the erase time is left out.
    boot.OnEraseFlashEnd = [&](TObject*) { timer.start(); };
    boot.OnUploadProgress = [&](TObject*, const QString&, int progress) {
        // The elapsed time is taken in microseconds when progress reaches 100.
        if (progress == 100)
            pagesMs = timer.nsecsElapsed() / 1000;
    };
    boot.OnActionEnd = [&](TObject*, TMBaction, int result) {
        ended = true;
        status = result;
    };
    boot.SetWsadBIN(QByteArray(ImageBytes, '\x5A'));
    boot.UploadBIN();
    // Waits for the action to end, with no time limit.
    while (!ended)
        ProcessMessagesFor(1);
    // Returns 0 when the action failed or 100 % was never reported.
    if (status != 0 || pagesMs <= 0)
        return 0;
    // For example, 512 pages in 256,000 µs gives 2000 pages/s.
    return (ImageBytes / PageBytes) / (double(pagesMs) / 1e6);
}

double UdpPagesPerSecond()
{
    TBootSim sim{TBootSimConfig()};
    QObject owner;
    auto* boot = new TXwBootload(&owner);
    boot->SetDiscoveryTarget(QStringLiteral("127.255.255.255:%1").arg(UnusedUdpPort()));
    boot->SetUseQuarvel_WIFI(true);
    boot->SetRemoteIP(QStringLiteral("127.0.0.1"));
    boot->SetRemotePort(QString::number(sim.Port()));
    PostChosenModuleCheck(*boot, WM_BL_WIFI_CONNECT, WIFI_CONNECT_PASSED); // as after a passed check
    // The upload may start only once the Wi-Fi side is active.
    while (!boot->WiFiActive())
        ProcessMessagesFor(1);
    return TimeUpload(*boot);
}

double UartPagesPerSecond()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // Without a pseudo-terminal, the result is 0, and main exits with 1.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return 0;
    // Raw mode on both ends means the bytes pass unchanged, with no echo, line editing or line-end
    // translation.
    for (int fd : {master, slave}) {
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    double result = 0;
    {
        // The simulator and the component live in this block, so both are gone before the
        // descriptors are closed.
        TBootSim sim(TBootSimConfig(), master);
        QObject owner;
        auto* boot = new TXwBootload(&owner);
        boot->SetComPort(QString::fromLocal8Bit(name));
        boot->SetBaudrate(QStringLiteral("115200"));
        result = TimeUpload(*boot);
    }
    ::close(master);
    ::close(slave);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const TPrivateHome config;
    UseOffscreenUnlessSet();
    QApplication app(argc, argv);

    const double udp = UdpPagesPerSecond();
    const double uart = UartPagesPerSecond();
    std::printf("upload: udp %.0f pages/s, uart %.0f pages/s\n", udp, uart);
    // Fails when either link gave 0.
    return udp > 0 && uart > 0 ? 0 : 1;
}
