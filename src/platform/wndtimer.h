#pragma once
// Window timers with fixed ids: SetTimer(id, ms) (re)starts timer `id`,
// KillTimer(id) stops it, expiry calls the owner's callback with the id.
// The table is a child QObject of the window, so its timers die with it.

#include <QObject>
#include <functional>
#include <map>

#include "platform/winmsg.h"

class QTimer;

class CWndTimers : public QObject {
  Q_OBJECT
 public:
  // `onTimer` runs on every expiry with the timer's id.
  CWndTimers(QObject* window, std::function<void(UINT)> onTimer);

  // Periods below 10 ms run at 10 ms and above 0x7FFFFFFF ms at that maximum,
  // as the desktop platform does; a period of 0 never spins the loop.
  void SetTimer(UINT id, UINT elapseMs);
  void KillTimer(UINT id);
  bool IsActive(UINT id) const;
  int Interval(UINT id) const;  // -1 when the timer is not running

 private:
  std::function<void(UINT)> m_onTimer;
  std::map<UINT, QTimer*> m_timers;
};
