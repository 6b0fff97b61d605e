#pragma once

#include "TMessageWindow.h"
#include "WebUpdate.h"

#include <QString>

// The end-of-check message a window receives from the update-check thread.
constexpr unsigned WM_UPDATE_CHECKED = 1124;

// What the check found; carried by the message and freed with it.
struct TUpdateCheckResult {
    bool UpdateAvailable = false;
    // The newer version's text; empty when the control file could not be read.
    QString NewVersionText;
    // Why the control file could not be read; empty when it was, or when no address is set
    // and nothing was asked.
    QString Error;
};

// Body of the update-check thread: asks the control file at url whether a newer version
// exists and posts WM_UPDATE_CHECKED with a TUpdateCheckResult to target. The whole
// exchange ends within deadlineMs.
void CheckForUpdateThreadProc(const QString& url, const QString& logFileName, const TMessageTarget& target,
                              int deadlineMs = CheckDeadlineMs);

// Starts CheckForUpdateThreadProc on a thread that frees itself when done.
void StartUpdateCheckThread(const QString& url, const QString& logFileName, const TMessageTarget& target);
