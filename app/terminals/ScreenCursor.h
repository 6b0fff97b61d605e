#pragma once

// The screen cursor as one setting: the hourglass while work runs, the default otherwise.
// Clearing it drops every hourglass set before, however many were stacked.
void SetScreenCursor(bool busy);
