/*
 * Carries socket happenings to a page through Qt's event queue, many to one event. CSockBatch
 * collects items in the order they are added and posts them as a single CSockEvent; on the
 * receiving side DispatchSockEvent replays them in that order as calls on a CSocketSink.
 */
#include "net/sockevents.h"

#include <QCoreApplication>
#include <algorithm>

QEvent::Type CSockEvent::EventType() {
  // Registered once, on the first call; later calls must return the same type or DispatchSockEvent
  // would not recognise the event.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

CSockEvent::CSockEvent() : QEvent(EventType()) {}

int CSockEvent::Blocks() const {
  return static_cast<int>(std::count_if(items.begin(), items.end(), [](const Item& i) { return i.kind == Kind::Block; }));
}

bool DispatchSockEvent(QEvent* e, CSocketSink* sink) {
  // false tells the caller that the event was not handled here.
  if (e->type() != CSockEvent::EventType() || !sink) return false;
  const auto* ev = static_cast<CSockEvent*>(e);
  // A handler may destroy the page: the rest goes with the event, as Qt
  // drops the posted events of a destroyed receiver.
  const QPointer<QObject> alive = dynamic_cast<QObject*>(sink);
  // A sink that is no QObject cannot be watched, so it gets all items.
  const bool guarded = !alive.isNull();
  for (const CSockEvent::Item& item : ev->items) {
    if (guarded && alive.isNull()) break;
    switch (item.kind) {
      case CSockEvent::Kind::Block:
        sink->OnSockBlock(item.block, item.source);
        break;
      case CSockEvent::Kind::Connected:
        sink->OnSockConnected(item.err);
        break;
      case CSockEvent::Kind::Closed:
        sink->OnSockClosed(item.source);
        break;
      case CSockEvent::Kind::Accepted:
        sink->OnSockAccepted(item.source, item.peer);
        break;
      case CSockEvent::Kind::Rejected:
        sink->OnSockRejected(item.hasPeer ? std::optional<sockaddr_in>(item.peer) : std::nullopt, item.err);
        break;
    }
  }
  return true;
}

CSockBatch::CSockBatch(QObject* target) : m_target(target) {}

// Leaving the scope sends whatever has not been posted yet.
CSockBatch::~CSockBatch() { Post(); }

CSockEvent::Item& CSockBatch::Add(CSockEvent::Kind kind) {
  // Made with the first item, so an empty batch posts nothing.
  if (!m_event) m_event = std::make_unique<CSockEvent>();
  CSockEvent::Item& item = m_event->items.emplace_back();
  item.kind = kind;
  return item;
}

void CSockBatch::AddBlock(QByteArray block, SockSource source) {
  if (!m_target) return;
  CSockEvent::Item& item = Add(CSockEvent::Kind::Block);
  item.source = source;
  item.block = std::move(block);
}

void CSockBatch::AddConnected(int err) {
  if (!m_target) return;
  Add(CSockEvent::Kind::Connected).err = err;
}

void CSockBatch::AddClosed(SockSource client) {
  if (!m_target) return;
  Add(CSockEvent::Kind::Closed).source = client;
}

void CSockBatch::AddAccepted(SockSource client, const sockaddr_in& peer) {
  if (!m_target) return;
  CSockEvent::Item& item = Add(CSockEvent::Kind::Accepted);
  item.source = client;
  item.hasPeer = true;
  item.peer = peer;
}

void CSockBatch::AddRejected(const std::optional<sockaddr_in>& peer, int err) {
  if (!m_target) return;
  CSockEvent::Item& item = Add(CSockEvent::Kind::Rejected);
  item.err = err;
  // Without a peer hasPeer is left alone, and the sink is handed nullopt.
  if (peer) {
    item.hasPeer = true;
    item.peer = *peer;
  }
}

void CSockBatch::Post() {
  if (!m_event) return;
  // postEvent takes ownership, hence release(). If the target is gone, the reset below deletes the
  // event instead; either way the next Add starts a new one.
  if (m_target) QCoreApplication::postEvent(m_target, m_event.release());
  m_event.reset();
}

int CSockBatch::Size() const { return m_event ? static_cast<int>(m_event->items.size()) : 0; }
