#pragma once
// Bounded waits on conditions, running the event loop meanwhile.
#include <functional>

// Processes events until pred() holds or timeoutMs passes; returns pred().
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
// Processes events for about ms milliseconds (to show that something does
// NOT happen within a window; never to wait for something that should).
void PumpEvents(int ms);
