// The asynchronous socket against real peers on 127.0.0.1: one handler call
// per readiness, the end of a stream after its data, no spinning notifiers,
// handlers that close or delete sockets, queued connect reports, the port
// rules of Bind() and the datagram receive buffer.
#include "platform/asyncsocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "platform/loopback_peer.h"
#include "support/wait.h"

namespace {

// Counts its notifications; by default drains what it is told about, so a
// level-triggered readiness is consumed. A hook replaces the default and may
// close or delete the socket.
class CProbeSocket : public CAsyncSocket {
 public:
  int receives = 0, accepts = 0, connects = 0, closes = 0, sends = 0;
  int connectErr = -1, closeErr = -1;
  QByteArray received;
  std::vector<std::unique_ptr<CProbeSocket>> accepted;
  std::function<void(CProbeSocket&)> onReceive, onClose;
  using CAsyncSocket::ReceiveAgainLater;

 protected:
  void OnReceive(int) override {
    ++receives;
    if (onReceive) return onReceive(*this);
    char buf[4096];
    int n;
    while ((n = Receive(buf, sizeof buf)) > 0) received.append(buf, n);
  }
  void OnAccept(int) override {
    ++accepts;
    auto conn = std::make_unique<CProbeSocket>();
    if (Accept(*conn)) accepted.push_back(std::move(conn));
  }
  void OnConnect(int err) override {
    ++connects;
    connectErr = err;
  }
  void OnClose(int err) override {
    ++closes;
    closeErr = err;
    if (onClose) onClose(*this);
  }
  void OnSend(int) override { ++sends; }
};

// A probe connected to a raw server peer.
struct Connected {
  CProbeSocket sock;
  RawFd server, peer;
  bool Open() {
    unsigned port = 0;
    server = RawTcpListener(&port);
    if (!server || !sock.Create(0, SOCK_STREAM) || !sock.Connect("127.0.0.1", port)) return false;
    peer = WaitAccept(server.get());
    return peer && WaitUntil([&] { return sock.connects == 1; }) && sock.connectErr == 0;
  }
};

// Turns of a real event loop within `ms`. An idle loop blocks in poll()
// and turns a handful of times; an enabled notifier whose readiness nobody
// consumes (the write side of a socket, say) makes it turn thousands of times.
int LoopTurns(int ms) {
  int turns = 0;
  QEventLoop loop;
  auto* d = QAbstractEventDispatcher::instance();
  auto c1 = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [&] { ++turns; });
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(c1);
  return turns;
}
constexpr int kIdleTurns = 100;

}  // namespace

TEST(AsyncSocket, IdleSocketsDoNotSpinTheLoop) {
  Connected c;  // watched the write side while connecting
  ASSERT_TRUE(c.Open());
  CProbeSocket listener, udp;
  ASSERT_TRUE(listener.Create(0, SOCK_STREAM));
  ASSERT_TRUE(listener.Listen());
  ASSERT_TRUE(udp.Create(0, SOCK_DGRAM));
  CProbeSocket idle;  // created, neither connected nor listening
  ASSERT_TRUE(idle.Create(0, SOCK_STREAM));
  EXPECT_LT(LoopTurns(200), kIdleTurns);
}

TEST(AsyncSocket, ConnectSucceedsOnceThenDataIsReported) {
  Connected c;
  ASSERT_TRUE(c.Open());
  ASSERT_TRUE(SendAll(c.peer.get(), "hello"));
  ASSERT_TRUE(WaitUntil([&] { return c.sock.received == "hello"; }));
  PumpEvents(50);
  EXPECT_EQ(c.sock.connects, 1);
  EXPECT_EQ(c.sock.closes, 0);
  EXPECT_EQ(c.sock.sends, 0);  // write readiness is not reported unasked
}

TEST(AsyncSocket, ImmediateConnectFailureIsReportedLaterFromTheLoop) {
  CProbeSocket s;
  ASSERT_TRUE(s.Create(0, SOCK_STREAM));
  EXPECT_FALSE(s.Connect("not an address", 80));
  EXPECT_EQ(s.connects, 0);  // never from inside Connect()
  ASSERT_TRUE(WaitUntil([&] { return s.connects == 1; }));
  EXPECT_EQ(s.connectErr, EINVAL);
  PumpEvents(50);
  EXPECT_EQ(s.connects, 1);
}

// Linux would take 0.0.0.0 for the local host and reach a listener there;
// the desktop platform refuses it.
TEST(AsyncSocket, ConnectToTheAnyAddressFailsLaterEvenWithALocalListener) {
  unsigned port = 0;
  RawFd server = RawTcpListener(&port);
  ASSERT_TRUE(server);
  CProbeSocket s;
  ASSERT_TRUE(s.Create(0, SOCK_STREAM));
  EXPECT_FALSE(s.Connect("0.0.0.0", port));
  EXPECT_EQ(s.GetLastError(), EADDRNOTAVAIL);
  EXPECT_EQ(s.connects, 0);  // reported from the loop, like any other failure
  ASSERT_TRUE(WaitUntil([&] { return s.connects == 1; }));
  EXPECT_EQ(s.connectErr, EADDRNOTAVAIL);
  EXPECT_FALSE(WaitAccept(server.get(), 100));
}

TEST(AsyncSocket, QueuedConnectReportIsDroppedWithItsSocketOrHandle) {
  int lateCalls = 0;
  struct Counting : CAsyncSocket {
    int* calls;
    explicit Counting(int* c) : calls(c) {}
    void OnConnect(int) override { ++*calls; }
  };
  auto gone = std::make_unique<Counting>(&lateCalls);
  ASSERT_TRUE(gone->Create(0, SOCK_STREAM));
  gone->Connect("bad", 1);
  gone.reset();

  Counting replaced(&lateCalls);
  ASSERT_TRUE(replaced.Create(0, SOCK_STREAM));
  replaced.Connect("bad", 1);
  replaced.Close();
  ASSERT_TRUE(replaced.Create(0, SOCK_STREAM));  // same object, new handle

  PumpEvents(100);
  EXPECT_EQ(lateCalls, 0);
}

TEST(AsyncSocket, EndOfStreamIsReportedOnceEvenWhenTheHandlerLeavesItOpen) {
  Connected c;
  ASSERT_TRUE(c.Open());
  ASSERT_TRUE(SendAll(c.peer.get(), "bye"));
  c.peer.reset();
  ASSERT_TRUE(WaitUntil([&] { return c.sock.closes == 1; }));
  const int receivesAtClose = c.sock.receives;
  PumpEvents(200);
  EXPECT_EQ(c.sock.closes, 1);
  EXPECT_EQ(c.sock.receives, receivesAtClose);
  EXPECT_EQ(c.sock.closeErr, 0);
  EXPECT_EQ(c.sock.received, "bye");
  EXPECT_TRUE(c.sock.IsOpen());
}

// A handler may bound its work per call (a page reads at most so much per
// turn of the loop): the rest is reported on later turns, and the end of the
// stream comes after the last byte, once, whatever the handler read when.
TEST(AsyncSocket, HandlerReadingInSlicesGetsAllDataThenTheEndOnce) {
  struct Case {
    int size, slice;
  };
  for (const Case k : {Case{0, 100}, Case{1, 100}, Case{100, 100}, Case{5000, 100}, Case{5000, 2000},
                       Case{200000, 4000}}) {
    SCOPED_TRACE(testing::Message() << k.size << " bytes read " << k.slice << " at a time");
    Connected c;
    ASSERT_TRUE(c.Open());
    std::vector<char> order;  // 'd' per read that returned data, 'c' per close
    c.sock.onReceive = [&](CProbeSocket& s) {
      char buf[4096];
      const int n = s.Receive(buf, k.slice);
      if (n > 0) {
        s.received.append(buf, n);
        order.push_back('d');
      }
    };
    c.sock.onClose = [&](CProbeSocket&) { order.push_back('c'); };
    QByteArray sent(k.size, Qt::Uninitialized);
    for (int i = 0; i < k.size; ++i) sent[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(SendAll(c.peer.get(), sent));
    c.peer.reset();  // sends and closes at once
    ASSERT_TRUE(WaitUntil([&] { return c.sock.closes == 1; }));
    PumpEvents(50);
    EXPECT_EQ(c.sock.closes, 1);
    EXPECT_EQ(c.sock.closeErr, 0);
    EXPECT_EQ(c.sock.received, sent);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), 'c');
    EXPECT_EQ(std::count(order.begin(), order.end(), 'c'), 1);
  }
}

TEST(AsyncSocket, EndIsReportedToAHandlerThatReadsNothing) {
  Connected c;
  ASSERT_TRUE(c.Open());
  c.sock.onReceive = [](CProbeSocket&) {};
  c.peer.reset();
  ASSERT_TRUE(WaitUntil([&] { return c.sock.closes == 1; }));
  PumpEvents(100);
  EXPECT_EQ(c.sock.closes, 1);
  EXPECT_LE(c.sock.receives, 1);
  EXPECT_LT(LoopTurns(200), kIdleTurns);
}

TEST(AsyncSocket, EndMetByAReadOutsideTheHandlerIsStillReported) {
  Connected c;
  ASSERT_TRUE(c.Open());
  c.sock.onReceive = [](CProbeSocket&) {};  // leaves the reading to the code below
  ASSERT_TRUE(SendAll(c.peer.get(), "tail"));
  c.peer.reset();
  QByteArray got;
  ASSERT_TRUE(WaitUntil([&] {
    char buf[16];
    const int n = c.sock.Receive(buf, sizeof buf);
    if (n > 0) got.append(buf, n);
    return n == 0;
  }));
  EXPECT_EQ(got, "tail");
  ASSERT_TRUE(WaitUntil([&] { return c.sock.closes == 1; }));
  PumpEvents(50);
  EXPECT_EQ(c.sock.closes, 1);
  EXPECT_EQ(c.sock.closeErr, 0);
}

TEST(AsyncSocket, ResetIsReportedOnceWithItsError) {
  Connected c;
  ASSERT_TRUE(c.Open());
  CloseWithReset(c.peer);
  ASSERT_TRUE(WaitUntil([&] { return c.sock.closes == 1; }));
  PumpEvents(200);
  EXPECT_EQ(c.sock.closes, 1);
  EXPECT_EQ(c.sock.closeErr, ECONNRESET);
}

TEST(AsyncSocket, HandlerClosingItsOwnSocketLeavesItReusable) {
  Connected c;
  ASSERT_TRUE(c.Open());
  c.sock.onClose = [](CProbeSocket& s) { s.Close(); };
  c.peer.reset();
  ASSERT_TRUE(WaitUntil([&] { return c.sock.closes == 1; }));
  EXPECT_FALSE(c.sock.IsOpen());
  PumpEvents(100);
  EXPECT_EQ(c.sock.closes, 1);

  // The same object connects again and is served as before.
  c.sock.onClose = nullptr;
  unsigned port = 0;
  RawFd server = RawTcpListener(&port);
  ASSERT_TRUE(c.sock.Create(0, SOCK_STREAM));
  c.sock.Connect("127.0.0.1", port);
  RawFd peer = WaitAccept(server.get());
  ASSERT_TRUE(peer);
  ASSERT_TRUE(WaitUntil([&] { return c.sock.connects == 2; }));
  ASSERT_TRUE(SendAll(peer.get(), "again"));
  ASSERT_TRUE(WaitUntil([&] { return c.sock.received == "again"; }));
}

TEST(AsyncSocket, HandlerMayDeleteItsOwnSocket) {
  bool deleted = false;
  auto* c = new Connected;
  ASSERT_TRUE(c->Open());
  RawFd peer = std::move(c->peer);
  c->sock.onClose = [&deleted, c](CProbeSocket&) {
    deleted = true;
    delete c;
  };
  peer.reset();
  ASSERT_TRUE(WaitUntil([&] { return deleted; }));
  PumpEvents(50);  // the detached notifier goes with the next loop turn
}

TEST(AsyncSocket, HandlerMayDeleteAnotherSocketThatIsAlsoReady) {
  auto sa = std::make_unique<Connected>(), sb = std::make_unique<Connected>();
  ASSERT_TRUE(sa->Open());
  ASSERT_TRUE(sb->Open());
  // Whichever is served first deletes the other, which is readable in the
  // same turn of the loop (both peers send before the loop runs again).
  int calls = 0;
  sa->sock.onReceive = [&](CProbeSocket&) {
    ++calls;
    sb.reset();
  };
  sb->sock.onReceive = [&](CProbeSocket&) {
    ++calls;
    sa.reset();
  };
  ASSERT_TRUE(SendAll(sa->peer.get(), "x"));
  ASSERT_TRUE(SendAll(sb->peer.get(), "y"));
  ASSERT_TRUE(WaitUntil([&] { return calls >= 1; }));
  PumpEvents(50);
  EXPECT_NE(sa == nullptr, sb == nullptr);
  // The survivor's hook reads nothing, so it is told again: readiness is
  // level-triggered and its notifier is untouched by the other's deletion.
  EXPECT_GT(calls, 1);
}

TEST(AsyncSocket, OnSendOnlyAfterASendWouldBlockAndOnlyOnce) {
  Connected c;
  ASSERT_TRUE(c.Open());
  const int small = 4096;
  c.sock.SetSockOpt(SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  PumpEvents(50);
  EXPECT_EQ(c.sock.sends, 0);

  const QByteArray chunk(65536, 'z');
  bool blocked = false;
  for (int i = 0; i < 10000 && !blocked; ++i) blocked = c.sock.Send(chunk.constData(), int(chunk.size())) < 0;
  ASSERT_TRUE(blocked);
  EXPECT_EQ(c.sock.GetLastError(), EAGAIN);
  PumpEvents(20);
  EXPECT_EQ(c.sock.sends, 0);  // the peer reads nothing yet: no room

  QByteArray sink;
  ASSERT_TRUE(WaitUntil([&] {
    WaitRead(c.peer.get(), &sink, 0, 0);
    return c.sock.sends == 1;
  }));
  PumpEvents(100);
  EXPECT_EQ(c.sock.sends, 1);
  EXPECT_LT(LoopTurns(200), kIdleTurns);  // stopped watching once told
}

TEST(AsyncSocket, AcceptYieldsAWatchedConnectionAndThePeerAddress) {
  CProbeSocket listener;
  ASSERT_TRUE(listener.Create(0, SOCK_STREAM));
  ASSERT_TRUE(listener.Listen());
  RawFd client = RawTcpClient(listener.LocalPort());
  ASSERT_TRUE(client);
  ASSERT_TRUE(WaitUntil([&] { return listener.accepts == 1; }));
  ASSERT_EQ(listener.accepted.size(), 1u);
  CProbeSocket& conn = *listener.accepted[0];
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  ASSERT_EQ(::getpeername(conn.m_hSocket, reinterpret_cast<sockaddr*>(&peer), &len), 0);
  EXPECT_EQ(ntohs(peer.sin_port), LocalPortOf(client.get()));
  ASSERT_TRUE(SendAll(client.get(), "in"));
  ASSERT_TRUE(WaitUntil([&] { return conn.received == "in"; }));
  EXPECT_EQ(conn.connects, 0);
}

TEST(AsyncSocket, DatagramSendToAndOversizedReceive) {
  CProbeSocket udp;
  QByteArray got;
  int lastErr = 0;
  udp.onReceive = [&](CProbeSocket& s) {
    char buf[100];
    sockaddr_in from{};
    const int n = s.ReceiveFrom(buf, sizeof buf, &from);
    if (n >= 0) got = QByteArray(buf, n) + ":" + QByteArray::number(ntohs(from.sin_port));
    else lastErr = s.GetLastError();
  };
  ASSERT_TRUE(udp.Create(0, SOCK_DGRAM));
  unsigned peerPort = 0;
  RawFd peer = RawUdp(&peerPort);
  ASSERT_TRUE(peer);

  ASSERT_TRUE(SendDatagram(peer.get(), udp.LocalPort(), QByteArray(101, 'L')));
  ASSERT_TRUE(WaitUntil([&] { return lastErr != 0; }));
  EXPECT_EQ(lastErr, EMSGSIZE);
  ASSERT_TRUE(SendDatagram(peer.get(), udp.LocalPort(), QByteArray(100, 's')));
  ASSERT_TRUE(WaitUntil([&] { return !got.isEmpty(); }));
  EXPECT_EQ(got, QByteArray(100, 's') + ":" + QByteArray::number(peerPort));  // nothing of the long one left

  EXPECT_EQ(udp.SendTo("abc", 3, peerPort, "127.0.0.1"), 3);
  QByteArray back;
  ASSERT_TRUE(WaitRead(peer.get(), &back, 3));
  EXPECT_EQ(back, "abc");
  EXPECT_EQ(udp.SendTo("abc", 3, peerPort, "localhost"), -1);  // dotted text only: no lookups
  EXPECT_EQ(udp.GetLastError(), EINVAL);

  // 0.0.0.0 is no destination (Linux would deliver it to the local host).
  EXPECT_EQ(udp.SendTo("abc", 3, peerPort, "0.0.0.0"), -1);
  EXPECT_EQ(udp.GetLastError(), EADDRNOTAVAIL);
  // An empty datagram goes out and counts 0.
  EXPECT_EQ(udp.SendTo("", 0, peerPort, "127.0.0.1"), 0);
  char buf[8];
  ASSERT_TRUE(WaitUntil([&] { return ::recv(peer.get(), buf, sizeof buf, 0) == 0; }));
  EXPECT_EQ(::recv(peer.get(), buf, sizeof buf, MSG_DONTWAIT), -1);  // "abc" to 0.0.0.0 never came
}

TEST(AsyncSocket, ReceiveManyTakesWaitingDatagramsInOneCall) {
  CProbeSocket udp;
  udp.onReceive = [](CProbeSocket&) {};  // the test reads
  ASSERT_TRUE(udp.Create(0, SOCK_DGRAM));
  RawFd sender = RawUdp(nullptr);
  constexpr int kSlot = 100;
  char buf[4 * kSlot];
  int lengths[4] = {};
  EXPECT_EQ(udp.ReceiveMany(buf, kSlot, 4, lengths), -1);
  EXPECT_EQ(udp.GetLastError(), EWOULDBLOCK);

  // Whole up to a slot, empty ones kept as empty, longer ones marked and
  // dropped whole; fewer than asked when no more are waiting.
  const std::vector<QByteArray> sent = {"a", QByteArray(), QByteArray(kSlot, 'f'), QByteArray(kSlot + 1, 'x'), "z"};
  for (const QByteArray& d : sent) ASSERT_TRUE(SendDatagram(sender.get(), udp.LocalPort(), d));
  ASSERT_EQ(udp.ReceiveMany(buf, kSlot, 4, lengths), 4);
  EXPECT_EQ(QByteArray(buf, lengths[0]), "a");
  EXPECT_EQ(lengths[1], 0);
  EXPECT_EQ(QByteArray(buf + 2 * kSlot, lengths[2]), QByteArray(kSlot, 'f'));
  EXPECT_EQ(lengths[3], -1);
  sockaddr_in from[4] = {};
  ASSERT_EQ(udp.ReceiveMany(buf, kSlot, 4, lengths, from), 1);
  EXPECT_EQ(QByteArray(buf, lengths[0]), "z");
  // The sender, when asked for.
  EXPECT_EQ(ntohl(from[0].sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(from[0].sin_port), LocalPortOf(sender.get()));

  CProbeSocket stream;  // datagram sockets only
  ASSERT_TRUE(stream.Create(0, SOCK_STREAM));
  EXPECT_EQ(stream.ReceiveMany(buf, kSlot, 4, lengths), -1);
  EXPECT_EQ(stream.GetLastError(), EINVAL);
}

TEST(AsyncSocket, ReceiveAgainLaterCallsOnceMoreWithoutNewDataUnlessClosed) {
  CProbeSocket udp;
  ASSERT_TRUE(udp.Create(0, SOCK_DGRAM));
  int asked = 0;
  udp.onReceive = [&](CProbeSocket& s) {
    char buf[100];
    while (s.ReceiveFrom(buf, sizeof buf) >= 0) {
    }
    if (asked < 3) {
      ++asked;
      s.ReceiveAgainLater();
      s.ReceiveAgainLater();  // one request until it is served
    }
  };
  RawFd sender = RawUdp(nullptr);
  ASSERT_TRUE(SendDatagram(sender.get(), udp.LocalPort(), "x"));
  ASSERT_TRUE(WaitUntil([&] { return udp.receives == 4; }));
  PumpEvents(50);
  EXPECT_EQ(udp.receives, 4);  // the readiness and three requests

  // A request goes with the handle it was made for, also when the object
  // has a new one by the time it would be served.
  udp.onReceive = [](CProbeSocket& s) {
    s.ReceiveAgainLater();
    s.Close();
    s.Create(0, SOCK_DGRAM);
  };
  ASSERT_TRUE(SendDatagram(sender.get(), udp.LocalPort(), "y"));
  ASSERT_TRUE(WaitUntil([&] { return udp.receives == 5; }));
  PumpEvents(50);
  EXPECT_EQ(udp.receives, 5);
}

TEST(AsyncSocket, DatagramSocketAsksForALargeReceiveBuffer) {
  CProbeSocket udp;
  ASSERT_TRUE(udp.Create(0, SOCK_DGRAM));
  const int granted = IntSockOpt(udp.m_hSocket, SOL_SOCKET, SO_RCVBUF);
  ASSERT_GT(granted, 0);
  // The kernel caps the request at net.core.rmem_max and reports twice what
  // it took (its bookkeeping overhead).
  std::ifstream f("/proc/sys/net/core/rmem_max");
  long rmemMax = 0;
  if (f >> rmemMax) {
    EXPECT_EQ(granted, 2 * std::min<long>(kDatagramReceiveBuffer, rmemMax));
  } else {
    RawFd plain(::socket(AF_INET, SOCK_DGRAM, 0));
    EXPECT_GE(granted, IntSockOpt(plain.get(), SOL_SOCKET, SO_RCVBUF));
  }

  CProbeSocket stream;  // streams keep the kernel's own tuning
  ASSERT_TRUE(stream.Create(0, SOCK_STREAM));
  EXPECT_LT(IntSockOpt(stream.m_hSocket, SOL_SOCKET, SO_RCVBUF), 2 * kDatagramReceiveBuffer);
}

TEST(AsyncSocketPorts, StoppedListenersPortIsReusableAtOnce) {
  unsigned port = 0;
  {
    CProbeSocket listener;
    ASSERT_TRUE(listener.Create(0, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen());
    port = listener.LocalPort();
    RawFd client = RawTcpClient(port);
    ASSERT_TRUE(client);
    ASSERT_TRUE(WaitUntil([&] { return listener.accepted.size() == 1; }));
    // The server side closes first, so its end lingers in TIME_WAIT.
    listener.accepted[0]->Close();
    ASSERT_TRUE(WaitEof(client.get()));
  }
  // Without SO_REUSEADDR the lingering connection blocks the port...
  RawFd plain(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_NE(::bind(plain.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  EXPECT_EQ(errno, EADDRINUSE);
  plain.reset();
  // ...a new listener takes it at once.
  CProbeSocket again;
  ASSERT_TRUE(again.Create(port, SOCK_STREAM));
  EXPECT_TRUE(again.Listen());
}

TEST(AsyncSocketPorts, PortWithAListenerCannotBeTaken) {
  CProbeSocket first;
  ASSERT_TRUE(first.Create(0, SOCK_STREAM));
  ASSERT_TRUE(first.Listen());
  CProbeSocket second;
  const bool took = second.Create(first.LocalPort(), SOCK_STREAM) && second.Listen();
  EXPECT_FALSE(took);
  EXPECT_EQ(second.GetLastError(), EADDRINUSE);
}

TEST(AsyncSocketPorts, DatagramPortsAreNotShared) {
  CProbeSocket first;
  ASSERT_TRUE(first.Create(0, SOCK_DGRAM));
  CProbeSocket second;
  EXPECT_FALSE(second.Create(first.LocalPort(), SOCK_DGRAM));
  EXPECT_EQ(second.GetLastError(), EADDRINUSE);
  EXPECT_FALSE(second.IsOpen());
}
