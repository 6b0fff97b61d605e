#pragma once

// Waits about ms milliseconds while the calling thread's events (posted messages,
// timers, sends from workers) go on being handled.
void ProcessMessagesFor(int ms);
