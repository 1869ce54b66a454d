#include "platform/winmsg.h"

#include <QCoreApplication>

QEvent::Type CMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

CMessageEvent::CMessageEvent(UINT msg, WPARAM w, LPARAM l, QByteArray data)
    : QEvent(EventType()), message(msg), wParam(w), lParam(l), payload(std::move(data)) {}

void PostMessage(QObject* target, UINT msg, WPARAM wParam, LPARAM lParam, QByteArray payload) {
  if (!target) return;
  QCoreApplication::postEvent(target, new CMessageEvent(msg, wParam, lParam, std::move(payload)));
}

LRESULT SendMessage(QObject* target, UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray& payload) {
  auto* t = dynamic_cast<CMessageTarget*>(target);
  if (!t) return 0;
  return t->OnMessage(msg, wParam, lParam, payload);
}

bool DispatchMessageEvent(QEvent* e, CMessageTarget* target) {
  if (e->type() != CMessageEvent::EventType() || !target) return false;
  auto* m = static_cast<CMessageEvent*>(e);
  target->OnMessage(m->message, m->wParam, m->lParam, m->payload);
  return true;
}
