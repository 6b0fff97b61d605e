// How long a discovery takes with 1, 8 and 32 modules on loopback addresses; the
// modules' checks run in parallel, so more modules should cost little more time. Then how
// long one takes beside a host that answers the search every 20 ms without end.
#include "../tests/bootload/chatty_host_fixture.h"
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

std::vector<std::unique_ptr<TModuleSim>> StartModules(int modules, quint16 port)
{
    std::vector<std::unique_ptr<TModuleSim>> sims;
    for (int i = 0; i < modules; ++i) {
        TModuleSimConfig config;
        config.Address = QStringLiteral("127.0.0.%1").arg(i + 2);
        config.Port = port;
        config.Kind = i % 2 ? TModuleKind::Esp : TModuleKind::AtCommand;
        sims.push_back(std::make_unique<TModuleSim>(config));
    }
    return sims;
}

// Milliseconds of one discovery on the given port that finds `modules` modules; -1 when it
// found another number.
qint64 TimeSearch(quint16 port, int modules)
{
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

qint64 TimeDiscovery(int modules)
{
    const quint16 port = UnusedUdpPort();
    const auto sims = StartModules(modules, port);
    return TimeSearch(port, modules);
}

// One module and, beside it, a host answering every 20 ms for longer than any search.
qint64 TimeDiscoveryBesideChattyHost()
{
    const quint16 port = UnusedUdpPort();
    const auto sims = StartModules(1, port);
    TChattyHostConfig config;
    config.Address = QStringLiteral("127.0.0.200");
    config.Port = port;
    const TChattyHost host(config);
    return TimeSearch(port, 1);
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
    const qint64 chatty = TimeDiscoveryBesideChattyHost();
    if (chatty < 0) {
        std::printf("discovery: beside a host answering every 20 ms: the module was not found\n");
        return 1;
    }
    std::printf("discovery: 1 module beside a host answering every 20 ms in %lld ms\n", chatty);
    return 0;
}
