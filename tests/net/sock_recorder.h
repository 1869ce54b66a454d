#pragma once
// Stands in for a page: records what its socket tells it, in arrival order,
// as one record per event (a block: its length, source and bytes followed by
// their terminating zero; a state event: its kind and number, an address as
// the bytes of its sockaddr_in).
#include <QObject>
#include <cstring>
#include <optional>
#include <vector>

#include "net/sockevents.h"
#include "platform/winmsg.h"

// A record's kind: a block or a state event.
constexpr UINT WM_SOCK_DATA = 1;
constexpr UINT WM_SOCK_STATE = 2;
// The kinds of state events in a record's wParam.
constexpr WPARAM SOCK_EVT_CONNECT = 0;
constexpr WPARAM SOCK_EVT_CLOSE = 1;
constexpr WPARAM SOCK_EVT_ACCEPT = 2;
constexpr WPARAM SOCK_EVT_REJECT = 3;

struct RecordedMessage {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  QByteArray payload;
};

class CSockRecorder : public QObject, public CSocketSink {
 public:
  void OnSockBlock(const QByteArray& block, SockSource source) override {
    OnMessage(WM_SOCK_DATA, static_cast<WPARAM>(block.size()), source,
              QByteArray(block.constData(), block.size() + 1));
  }
  void OnSockConnected(int err) override { OnMessage(WM_SOCK_STATE, SOCK_EVT_CONNECT, err, {}); }
  void OnSockClosed(SockSource client) override { OnMessage(WM_SOCK_STATE, SOCK_EVT_CLOSE, client, {}); }
  void OnSockAccepted(SockSource client, const sockaddr_in& peer) override {
    OnMessage(WM_SOCK_STATE, SOCK_EVT_ACCEPT, client, Bytes(peer));
  }
  void OnSockRejected(const std::optional<sockaddr_in>& peer, int err) override {
    OnMessage(WM_SOCK_STATE, SOCK_EVT_REJECT, err, peer ? Bytes(*peer) : QByteArray());
  }
  virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray& payload) {
    messages.push_back({msg, wParam, lParam, payload});
    return 0;
  }
  bool event(QEvent* e) override { return DispatchSockEvent(e, this) || QObject::event(e); }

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
  const RecordedMessage* Find(UINT msg, WPARAM wParam) const {
    for (const auto& m : messages)
      if (m.msg == msg && m.wParam == wParam) return &m;
    return nullptr;
  }

  std::vector<RecordedMessage> messages;

 private:
  static QByteArray Bytes(const sockaddr_in& peer) { return QByteArray(reinterpret_cast<const char*>(&peer), sizeof peer); }
};
