/*
 * Filters the events of the whole application for signs of a lock key change and reports them
 * through one deferred callback, which carries no state.
 */
#include "shell/lockkeys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

CLockKeyWatcher::CLockKeyWatcher(QObject* parent, std::function<void()> onChange)
    : QObject(parent), m_onChange(std::move(onChange)) {
  if (qGuiApp) qGuiApp->installEventFilter(this);
}

CLockKeyWatcher::~CLockKeyWatcher() {
  if (qGuiApp) qGuiApp->removeEventFilter(this);
}

bool CLockKeyWatcher::eventFilter(QObject* watched, QEvent* e) {
  bool relevant = false;
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    relevant = key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock;
  } else if (e->type() == QEvent::ApplicationStateChange) {
    relevant = true;
  }
  if (relevant && !m_bQueued) {
    // The server updates its indicators after the key event; ask once the
    // event has been handled.
    m_bQueued = true;
    // With this as context, the call is dropped if the watcher dies first. The flag is cleared
    // before the callback, so events arriving during it can queue another.
    QTimer::singleShot(0, this, [this] {
      m_bQueued = false;
      m_onChange();
    });
  }
  return QObject::eventFilter(watched, e);
}
