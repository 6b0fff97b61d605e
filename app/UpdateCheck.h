#pragma once

#include "TMessageWindow.h"

#include <QString>

// The end-of-check message a window receives from the update-check thread.
constexpr unsigned WM_UPDATE_CHECKED = 1124;

// What the check found; carried by the message and freed with it.
struct TUpdateCheckResult {
    bool UpdateAvailable = false;
    // The newer version's text; empty when the control file could not be read.
    QString NewVersionText;
};

// Body of the update-check thread: asks the control file at url whether a newer version
// exists and posts WM_UPDATE_CHECKED with a TUpdateCheckResult to target.
void CheckForUpdateThreadProc(const QString& url, const QString& logFileName, const TMessageTarget& target);

// Starts CheckForUpdateThreadProc on a thread that frees itself when done.
void StartUpdateCheckThread(const QString& url, const QString& logFileName, const TMessageTarget& target);
