#pragma once
// State of the lock keys as the display server reports it.

#include <QObject>
#include <functional>

struct LockKeyState {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

// True and `out` filled when the display server tells the state (X11 with
// the keyboard extension); false elsewhere (offscreen, Wayland).
bool QueryLockKeys(LockKeyState* out);

// Calls `onChange` (soon, from the event loop) whenever a lock key may have
// changed: a lock key pressed or released in the application, or the
// application becoming active again. Child of `parent`.
class CLockKeyWatcher : public QObject {
  Q_OBJECT
 public:
  CLockKeyWatcher(QObject* parent, std::function<void()> onChange);
  ~CLockKeyWatcher() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::function<void()> m_onChange;
  bool m_bQueued = false;
};
