/*
 * Keeps one QTimer per id, created on the first SetTimer and reused afterwards; KillTimer only
 * stops it.
 */
#include "platform/wndtimer.h"

#include <QTimer>

CWndTimers::CWndTimers(QObject* window, std::function<void(UINT)> onTimer)
    : QObject(window), m_onTimer(std::move(onTimer)) {}

void CWndTimers::SetTimer(UINT id, UINT elapseMs) {
  constexpr UINT kMin = 10, kMax = 0x7FFFFFFF;
  const UINT ms = elapseMs < kMin ? kMin : (elapseMs > kMax ? kMax : elapseMs);
  // operator[] adds a null entry for a new id, and the reference lets the new timer fill it.
  QTimer*& t = m_timers[id];
  if (!t) {
    t = new QTimer(this);
    t->setTimerType(Qt::PreciseTimer);
    connect(t, &QTimer::timeout, this, [this, id] {
      if (m_onTimer) m_onTimer(id);
    });
  }
  // Restarts a running timer with the new period; the clamp above makes the value fit an int.
  t->start(static_cast<int>(ms));
}

void CWndTimers::KillTimer(UINT id) {
  auto it = m_timers.find(id);
  if (it != m_timers.end()) it->second->stop();
}

bool CWndTimers::IsActive(UINT id) const {
  auto it = m_timers.find(id);
  return it != m_timers.end() && it->second->isActive();
}

int CWndTimers::Interval(UINT id) const {
  auto it = m_timers.find(id);
  return (it != m_timers.end() && it->second->isActive()) ? it->second->interval() : -1;
}
