#pragma once

// Set-up and figures every benchmark program shares. Each program holds a TPrivateHome
// while it runs, so nothing it stores reaches the user's own folders.

#include "../tests/support/PrivateHome.h"

#include <QtGlobal>
#include <sys/resource.h>

// Runs headless unless a platform is chosen.
inline void UseOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The most memory the process has held so far.
inline double PeakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}
