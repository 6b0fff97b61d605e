#pragma once

// Set-up and figures every benchmark program shares.

#include <QTemporaryDir>
#include <QtGlobal>
#include <sys/resource.h>

// Runs headless unless a platform is chosen.
inline void UseOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Keeps the settings a benchmark writes out of the user's own while it lives.
class TBenchConfigHome {
public:
    TBenchConfigHome() { qputenv("XDG_CONFIG_HOME", FDir.path().toLocal8Bit()); }

private:
    QTemporaryDir FDir;
};

// The most memory the process has held so far.
inline double PeakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}
