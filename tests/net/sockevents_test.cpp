// What a socket tells its page, as one posted event per turn: every kind
// reaches the page's sink in order, and a page that goes away while it
// handles one takes the rest of the event with it.
#include "net/sockevents.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <cerrno>
#include <string>
#include <vector>

namespace {

// Writes each callback down as one string, so the kinds, their values and their order can all be
// checked by comparing a single vector.
struct Sink : QObject, CSocketSink {
  std::vector<std::string> heard;
  bool deleteOnBlock = false;
  void OnSockBlock(const QByteArray& block, SockSource source) override {
    heard.push_back("block " + block.toStdString() + " " + std::to_string(source));
    // Has to stay the last statement: heard and the flag are gone after it, and control still
    // returns into DispatchSockEvent with the sink destroyed.
    if (deleteOnBlock) delete this;
  }
  void OnSockConnected(int err) override { heard.push_back("connected " + std::to_string(err)); }
  void OnSockClosed(SockSource client) override { heard.push_back("closed " + std::to_string(client)); }
  void OnSockAccepted(SockSource client, const sockaddr_in& peer) override {
    heard.push_back("accepted " + std::to_string(client) + " " + std::to_string(ntohs(peer.sin_port)));
  }
  void OnSockRejected(const std::optional<sockaddr_in>& peer, int err) override {
    heard.push_back("rejected " + (peer ? std::to_string(ntohs(peer->sin_port)) : std::string("-")) + " " +
                    std::to_string(err));
  }
  // When a callback has deleted the sink, DispatchSockEvent must return true; a false would run
  // QObject::event on the destroyed object.
  bool event(QEvent* e) override { return DispatchSockEvent(e, this) || QObject::event(e); }
};

// Stores the port in network byte order, which the sink undoes with ntohs: Peer(4001) is heard as
// 4001.
sockaddr_in Peer(unsigned port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  return a;
}

TEST(SockEvents, OneTurnIsOneEventDeliveredInOrderLaterOnTheLoop) {
  Sink sink;
  {
    // The inner scope matters: the batch must end before the events are sent below, and until then
    // the sink hears nothing.
    CSockBatch batch(&sink);
    batch.AddAccepted(1, Peer(4001));
    batch.AddBlock("ab", 1);
    batch.AddRejected(Peer(4002), 0);
    batch.AddRejected(std::nullopt, EMFILE);
    batch.AddBlock("c", 1);
    batch.AddClosed(1);
    // The kinds are interleaved, with two rejects between the blocks "ab" and "c", so a delivery
    // grouped by kind would fail the comparison.
    batch.AddConnected(ECONNREFUSED);
    EXPECT_EQ(batch.Size(), 7);
    EXPECT_TRUE(sink.heard.empty());  // nothing from inside the socket's handler
  }
  int events = 0;
  struct Counter : QObject {
    int* n;
    explicit Counter(int* count) : n(count) {}
    // Installed on the application, it sees events before their receivers do; returning false lets
    // them go on to the sink.
    bool eventFilter(QObject*, QEvent* e) override {
      *n += e->type() == CSockEvent::EventType();
      return false;
    }
  } counter(&events);
  QCoreApplication::instance()->installEventFilter(&counter);
  QCoreApplication::sendPostedEvents(&sink, CSockEvent::EventType());
  QCoreApplication::instance()->removeEventFilter(&counter);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(sink.heard, (std::vector<std::string>{"accepted 1 4001", "block ab 1", "rejected 4002 0",
                                                  "rejected - " + std::to_string(EMFILE), "block c 1", "closed 1",
                                                  "connected " + std::to_string(ECONNREFUSED)}));
}

TEST(SockEvents, APageDestroyedByOneOfThemHearsNoMoreAndAGonePageGetsNothing) {
  auto* sink = new Sink;
  sink->deleteOnBlock = true;
  // Becomes null when the QObject is destroyed, whereas the raw sink pointer would dangle and
  // could not be tested.
  QPointer<QObject> alive = sink;
  {
    CSockBatch batch(sink);
    batch.AddBlock("x", 0);
    batch.AddBlock("y", 0);  // would reach freed memory
    batch.AddClosed(0);
  }
  QCoreApplication::sendPostedEvents(nullptr, CSockEvent::EventType());
  EXPECT_TRUE(alive.isNull());

  auto* gone = new Sink;
  // Built while the page still exists, so the batch has to notice a deletion that happens between
  // its construction and the next Add.
  CSockBatch late(gone);
  delete gone;
  late.AddBlock("z", 0);  // the page is gone: nothing is kept or posted
  EXPECT_EQ(late.Size(), 0);
  EXPECT_FALSE(late.Active());
}

}  // namespace
