#pragma once
// Posted and sent window messages on top of Qt's event queue.
//
// A message is (msg, wParam, lParam) plus an optional owned payload. The
// payload is owned by the event object: when the target is gone and Qt drops
// the event, the payload is freed with it. A receiver derives from
// CMessageTarget and routes CMessageEvent in its event() override through
// DispatchMessageEvent (its "message map").

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <vector>

using UINT = unsigned int;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using DWORD = std::uint32_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Message numbers, kept with their numeric values.
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_OPEN_PAGE = 2356;    // 0x934
constexpr UINT WM_PAGE_CLOSED = 2359;  // 0x937

// One message with its owned payload.
struct CMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  QByteArray payload;
};

class CMessageEvent : public QEvent {
 public:
  static QEvent::Type EventType();
  CMessageEvent(UINT msg, WPARAM w, LPARAM l, QByteArray payload = {});

  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  QByteArray payload;  // owned bytes travelling with the message
  // Further messages for the same target (see CMessageBatch), delivered by
  // DispatchMessageEvent after this one, in order.
  std::vector<CMessage> following;
};

class CMessageTarget {
 public:
  virtual ~CMessageTarget() = default;
  // The receiver's message map. `payload` is the owned data of the message
  // (empty for plain messages). Unknown messages return 0.
  virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray& payload) = 0;
};

// Queues the message for `target`; it is delivered later on the UI thread, in
// posting order. A null target drops the message (and frees the payload).
void PostMessage(QObject* target, UINT msg, WPARAM wParam, LPARAM lParam, QByteArray payload = {});

// Gathers messages for one target and posts them as one event: the target
// gets them as separate messages, in the order they were added, at the
// place in the queue where the batch was posted. Each post wakes the event
// loop once (a system call), so a burst of messages from one turn of the
// loop costs one wake-up instead of one per message. The target is kept as
// a guarded pointer: when it is gone, nothing is posted.
class CMessageBatch {
 public:
  explicit CMessageBatch(QObject* target);
  ~CMessageBatch();  // posts what is left
  CMessageBatch(const CMessageBatch&) = delete;
  CMessageBatch& operator=(const CMessageBatch&) = delete;

  void Add(UINT msg, WPARAM wParam, LPARAM lParam, QByteArray payload = {});
  // Posts the messages added since the last Post(), if any, as one event.
  void Post();
  int Size() const;

 private:
  QPointer<QObject> m_target;
  std::unique_ptr<CMessageEvent> m_event;
};

// Delivers at once (synchronously). Returns 0 when the target is null or is
// no CMessageTarget.
LRESULT SendMessage(QObject* target, UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray& payload = {});

// For event() overrides: returns true and calls target->OnMessage when `e`
// is a CMessageEvent (once per message it carries, in order; the rest is
// dropped when the target is destroyed by one of them), false otherwise.
bool DispatchMessageEvent(QEvent* e, CMessageTarget* target);
