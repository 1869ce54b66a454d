/*
 * Carries window-style messages over Qt's event queue. PostMessage and CMessageBatch wrap messages
 * in a CMessageEvent, which the receiver's event() hands to DispatchMessageEvent to be unpacked
 * into OnMessage calls. SendMessage calls OnMessage directly, so it overtakes messages still
 * queued.
 */
#include "platform/winmsg.h"

#include <QCoreApplication>

QEvent::Type CMessageEvent::EventType() {
  // Registered once, on first use; posting and dispatching must compare the same number.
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
  if (m->following.empty()) {
    target->OnMessage(m->message, m->wParam, m->lParam, m->payload);
    return true;
  }
  // A handler may destroy its target: the rest of the batch then goes with
  // the event, as Qt drops the posted events of a destroyed receiver.
  QPointer<QObject> alive = dynamic_cast<QObject*>(target);
  // A target that is no QObject cannot be watched; it gets the whole batch unchecked.
  const bool guarded = !alive.isNull();
  target->OnMessage(m->message, m->wParam, m->lParam, m->payload);
  for (const CMessage& next : m->following) {
    // If the second of three messages destroys the target, the third is skipped here.
    if (guarded && alive.isNull()) break;
    target->OnMessage(next.message, next.wParam, next.lParam, next.payload);
  }
  return true;
}

CMessageBatch::CMessageBatch(QObject* target) : m_target(target) {}

CMessageBatch::~CMessageBatch() { Post(); }

void CMessageBatch::Add(UINT msg, WPARAM wParam, LPARAM lParam, QByteArray payload) {
  if (!m_target) return;
  // The first message becomes the event itself and later ones go into following, so three adds
  // leave two there and Size() gives 1 + 2.
  if (!m_event) {
    m_event = std::make_unique<CMessageEvent>(msg, wParam, lParam, std::move(payload));
    return;
  }
  m_event->following.push_back({msg, wParam, lParam, std::move(payload)});
}

void CMessageBatch::Post() {
  if (!m_event) return;
  // release() hands the event to Qt, which deletes it after delivery; with the target gone,
  // reset() below frees it instead.
  if (m_target) QCoreApplication::postEvent(m_target, m_event.release());
  m_event.reset();
}

int CMessageBatch::Size() const { return m_event ? 1 + static_cast<int>(m_event->following.size()) : 0; }
