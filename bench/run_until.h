#pragma once
// Waiting in a benchmark without spinning: the event loop runs, and a timer
// looks at the condition every few milliseconds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

namespace bench {

// Runs the event loop until pred() holds or timeoutMs is up; `tick` runs at
// every look meanwhile. Returns pred().
inline bool RunUntil(const std::function<bool()>& pred, int timeoutMs, const std::function<void()>& tick = {},
                     int everyMs = 5) {
  if (pred()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(everyMs);
  QElapsedTimer elapsed;
  elapsed.start();
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (tick) tick();
    if (pred() || elapsed.elapsed() > timeoutMs) loop.quit();
  });
  poll.start();
  loop.exec();
  return pred();
}

// The same, looking at the condition after every event the loop handles
// rather than on a timer: for waits far shorter than a timer's tick. It
// sleeps while nothing happens.
inline bool RunUntilEvent(const std::function<bool()>& pred, int timeoutMs) {
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(timeoutMs);
  while (!pred() && guard.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return pred();
}

}  // namespace bench
