// How long a discovery takes with 1, 8 and 32 modules on loopback addresses; the
// modules' checks run in parallel, so more modules should cost little more time.
#include "../tests/bootload/module_sim_fixture.h"
#include "BenchSupport.h"
#include "EventWait.h"
#include "XwBootLoad.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Runs = 3;

// Milliseconds of one discovery that finds `modules` modules; -1 when it found another number.
qint64 TimeDiscovery(int modules)
{
    const quint16 port = UnusedUdpPort();
    std::vector<std::unique_ptr<TModuleSim>> sims;
    for (int i = 0; i < modules; ++i) {
        TModuleSimConfig config;
        config.Address = QStringLiteral("127.0.0.%1").arg(i + 2);
        config.Port = port;
        config.Kind = i % 2 ? TModuleKind::Esp : TModuleKind::AtCommand;
        sims.push_back(std::make_unique<TModuleSim>(config));
    }
    QObject owner;
    auto* boot = new TXwBootload(&owner);
    boot->SetDiscoveryTarget(QStringLiteral("127.255.255.255:%1").arg(port));
    int found = -2;
    boot->OnActionEnd = [&](TObject*, TMBaction, int status) { found = status; };
    QElapsedTimer timer;
    timer.start();
    boot->GetWiFiModulesList();
    while (found == -2)
        ProcessMessagesFor(1);
    return found == modules ? timer.elapsed() : -1;
}

qint64 MedianDiscovery(int modules)
{
    std::vector<qint64> times;
    for (int run = 0; run < Runs; ++run)
        times.push_back(TimeDiscovery(modules));
    std::sort(times.begin(), times.end());
    return times[Runs / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const TPrivateHome config;
    UseOffscreenUnlessSet();
    QApplication app(argc, argv);

    qint64 one = 0;
    qint64 last = 0;
    for (int modules : {1, 8, 32}) {
        last = MedianDiscovery(modules);
        if (last < 0) {
            std::printf("discovery: %d modules: not all found\n", modules);
            return 1;
        }
        if (modules == 1)
            one = last;
        std::printf("discovery: %d modules in %lld ms (median of %d)\n", modules, last, Runs);
    }
    std::printf("discovery: 32 modules in %lld ms, %.2f times the 1-module time\n", last, double(last) / double(one));
    return 0;
}
