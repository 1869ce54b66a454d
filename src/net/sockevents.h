#pragma once
// What a page's endpoint tells its page, typed: a block read, the result of
// a connect, a peer that closed, a client accepted or refused. The socket
// gathers what one turn of the loop brings into one posted event
// (CSockBatch), so a burst costs one wake-up of the loop; the page's event()
// hands it to its CSocketSink (DispatchSockEvent), in order. The event is
// owned by Qt's queue: when the page is gone, it is dropped with its blocks.
#include <netinet/in.h>

#include <QByteArray>
#include <QEvent>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Where a block came from, or which client an event is about: 0 for a
// TcpClient socket, the client id on a listener, the sender (PackSender) of
// a datagram.
using SockSource = std::int64_t;

class CSocketSink {
 public:
  virtual ~CSocketSink() = default;
  // The bytes of one read (1..kSockReadMax), or of one datagram.
  virtual void OnSockBlock(const QByteArray& block, SockSource source) = 0;
  // A TcpClient's connect finished: 0 connected, else its errno.
  virtual void OnSockConnected(int err) = 0;
  // The peer closed: 0 for a TcpClient, else the client that left.
  virtual void OnSockClosed(SockSource client) = 0;
  // A listener took a client, named from now on by `client`.
  virtual void OnSockAccepted(SockSource client, const sockaddr_in& peer) = 0;
  // A listener hung up on a client at once: `err` 0 past the maximum of
  // clients, EMFILE or ENFILE for the first of a burst refused for want of
  // descriptors (`peer` empty when none could be taken).
  virtual void OnSockRejected(const std::optional<sockaddr_in>& peer, int err) = 0;
};

class CSockEvent : public QEvent {
 public:
  static QEvent::Type EventType();
  CSockEvent();

  enum class Kind : std::uint8_t { Block, Connected, Closed, Accepted, Rejected };
  struct Item {
    Kind kind;
    bool hasPeer = false;
    int err = 0;
    SockSource source = 0;
    sockaddr_in peer{};
    QByteArray block;
  };
  std::vector<Item> items;
  int Blocks() const;
};

// For event() overrides: true when `e` is a CSockEvent, after handing its
// items to `sink` in order (the rest is dropped when a handler destroys the
// sink's object); false otherwise.
bool DispatchSockEvent(QEvent* e, CSocketSink* sink);

// Gathers the events of one turn for one page and posts them as one event.
// The page is kept as a guarded pointer: when it is gone, nothing is
// gathered or posted.
class CSockBatch {
 public:
  explicit CSockBatch(QObject* target);
  ~CSockBatch();  // posts what is left
  CSockBatch(const CSockBatch&) = delete;
  CSockBatch& operator=(const CSockBatch&) = delete;

  bool Active() const { return !m_target.isNull(); }
  void AddBlock(QByteArray block, SockSource source);
  void AddConnected(int err);
  void AddClosed(SockSource client);
  void AddAccepted(SockSource client, const sockaddr_in& peer);
  void AddRejected(const std::optional<sockaddr_in>& peer, int err);
  // Posts what was added since the last Post(), if anything, as one event.
  void Post();
  int Size() const;

 private:
  CSockEvent::Item& Add(CSockEvent::Kind kind);
  QPointer<QObject> m_target;
  std::unique_ptr<CSockEvent> m_event;
};
