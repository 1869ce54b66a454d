/*
 * Keeps a copy of each delivered message so that a test can check them once the event loop has
 * run. A posted message comes in as a Qt event through event() and ends in OnMessage, which
 * appends to the vector that Count and Find search.
 */
#pragma once
// Stands in for a page window: records every message it receives, with its
// payload, in arrival order.
#include <QObject>
#include <vector>

#include "platform/winmsg.h"

struct RecordedMessage {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  QByteArray payload;
};

class CMessageRecorder : public QObject, public CMessageTarget {
 public:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray& payload) override {
    messages.push_back({msg, wParam, lParam, payload});
    // Depends on both arguments, so a sender can tell that the handler's own result came back.
    return static_cast<LRESULT>(msg) + static_cast<LRESULT>(wParam);
  }
  bool event(QEvent* e) override { return DispatchMessageEvent(e, this) || QObject::event(e); }

  int Count(UINT msg) const {
    int n = 0;
    for (const auto& m : messages) n += m.msg == msg;
    return n;
  }
  int Count(UINT msg, WPARAM wParam) const {
    int n = 0;
    for (const auto& m : messages) n += m.msg == msg && m.wParam == wParam;
    return n;
  }
  // Gives the earliest match or null; the pointer refers into `messages`, so the next recorded
  // message may invalidate it.
  const RecordedMessage* Find(UINT msg, WPARAM wParam) const {
    for (const auto& m : messages)
      if (m.msg == msg && m.wParam == wParam) return &m;
    return nullptr;
  }

  std::vector<RecordedMessage> messages;
};
