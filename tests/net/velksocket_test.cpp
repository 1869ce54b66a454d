// The page's socket endpoint against real peers on 127.0.0.1: what each role
// posts to its page (one block per read of at most 2000 bytes or per
// datagram, however many a turn drains), the one-client policy of the
// listener and keep-alive.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

#include "net/velksocket.h"
#include "platform/loopback_peer.h"
#include "net/sock_recorder.h"
#include "support/wait.h"

namespace {

// Bytes 0..255 repeated: every block contains zero bytes.
QByteArray Pattern(int size, int seed = 0) {
  QByteArray b(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i + seed) % 256);
  return b;
}

// The data of all blocks, checking the shape of each block.
QByteArray JoinData(const CSockRecorder& page) {
  QByteArray all;
  for (const auto& m : page.messages) {
    if (m.msg != WM_SOCK_DATA) continue;
    EXPECT_GE(m.wParam, 1u);
    EXPECT_LE(m.wParam, static_cast<WPARAM>(kSockReadMax));
    EXPECT_EQ(m.payload.size(), static_cast<qsizetype>(m.wParam) + 1);
    if (!m.payload.isEmpty()) {
      EXPECT_EQ(m.payload.back(), '\0');
    }
    all += m.payload.left(static_cast<qsizetype>(m.wParam));
  }
  return all;
}

// Counts the posted message events that reach any object while alive.
struct EventCounter : QObject {
  int events = 0;
  EventCounter() { QCoreApplication::instance()->installEventFilter(this); }
  ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    events += e->type() == CSockEvent::EventType();
    return false;
  }
};

struct KeepAlive {
  int on, idle, interval;
  bool operator==(const KeepAlive&) const = default;
};
KeepAlive KeepAliveOf(int fd) {
  return {IntSockOpt(fd, SOL_SOCKET, SO_KEEPALIVE), IntSockOpt(fd, IPPROTO_TCP, TCP_KEEPIDLE),
          IntSockOpt(fd, IPPROTO_TCP, TCP_KEEPINTVL)};
}
// This process's descriptor of the loopback connection from local port
// `local` to peer port `peer`, or -1: the listener keeps its client's
// connection to itself.
int ConnectionFd(unsigned local, unsigned peer) {
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_in me{}, him{};
    socklen_t a = sizeof me, b = sizeof him;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&me), &a) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&him), &b) != 0)
      continue;
    if (me.sin_family == AF_INET && ntohs(me.sin_port) == local && ntohs(him.sin_port) == peer) return fd;
  }
  return -1;
}
void PrintTo(const KeepAlive& k, std::ostream* os) { *os << "{" << k.on << ", " << k.idle << ", " << k.interval << "}"; }

// A TcpClient socket connected to a raw server, as a page sets it up.
struct ClientFixture {
  CSockRecorder page;
  std::unique_ptr<CVelkSocket> client = std::make_unique<CVelkSocket>(KIND_STREAM, &page);
  RawFd server, peer;
  unsigned port = 0;

  bool Connect() {
    server = RawTcpListener(&port);
    if (!server || !client->Create(0, SOCK_STREAM)) return false;
    client->Connect("127.0.0.1", port);
    peer = WaitAccept(server.get());
    return peer && WaitUntil([&] { return page.Count(WM_SOCK_STATE, SOCK_EVT_CONNECT) == 1; });
  }
};

// A TcpServer listener as a page sets it up.
struct ListenerFixture {
  CSockRecorder page;
  std::unique_ptr<CVelkSocket> listener = std::make_unique<CVelkSocket>(KIND_LISTENER, &page);
  unsigned port = 0;

  bool Start() {
    if (!listener->Create(0, SOCK_STREAM) || !listener->Listen(5)) return false;
    port = listener->LocalPort();
    return port != 0;
  }
  const RecordedMessage* AcceptMessage(int index) const {
    int seen = 0;
    for (const auto& m : page.messages)
      if (m.msg == WM_SOCK_STATE && m.wParam == SOCK_EVT_ACCEPT && seen++ == index) return &m;
    return nullptr;
  }
};

// An accept (or a refusal) naming the client `clientFd` and carrying the
// client id `id` (0 for a refusal).
void ExpectAcceptOf(const RecordedMessage* m, int clientFd, LPARAM id = 1) {
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->lParam, id);
  ASSERT_EQ(m->payload.size(), static_cast<qsizetype>(sizeof(sockaddr_in)));
  sockaddr_in sa;
  std::memcpy(&sa, m->payload.constData(), sizeof sa);
  EXPECT_EQ(sa.sin_family, AF_INET);
  EXPECT_EQ(ntohl(sa.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(sa.sin_port), LocalPortOf(clientFd));
}

}  // namespace

TEST(VelkSocketStream, BurstArrivesInBoundedCompleteBlocksAfterTheConnect) {
  ClientFixture f;
  ASSERT_TRUE(f.Connect());
  const QByteArray sent = Pattern(5000);
  ASSERT_TRUE(SendAll(f.peer.get(), sent));

  ASSERT_TRUE(WaitUntil([&] { return f.page.Count(WM_SOCK_DATA) >= 3 && JoinData(f.page).size() >= 5000; }));
  EXPECT_EQ(JoinData(f.page), sent);
  EXPECT_GE(f.page.Count(WM_SOCK_DATA), 3);
  EXPECT_EQ(f.page.messages.front().msg, WM_SOCK_STATE);  // the connect comes first
  EXPECT_EQ(f.page.messages.front().lParam, 0);
}

// A burst larger than one turn's reads: every block at most 2000 bytes, all
// of it in order, and the blocks of a turn posted together.
TEST(VelkSocketStream, LongBurstIsDrainedInBoundedBlocksInOrderWithFewWakeUps) {
  ClientFixture f;
  ASSERT_TRUE(f.Connect());
  EventCounter events;
  const QByteArray sent = Pattern(300000, 3);
  ASSERT_TRUE(SendAll(f.peer.get(), sent));
  ASSERT_TRUE(WaitUntil([&] { return JoinData(f.page).size() >= sent.size(); }));
  EXPECT_EQ(JoinData(f.page), sent);
  const int blocks = f.page.Count(WM_SOCK_DATA);
  EXPECT_GE(blocks, 150);
  EXPECT_LT(events.events, blocks);  // several blocks per posted event
}

TEST(VelkSocketStream, SmallBlockOfZeroBytesKeepsItsLength) {
  ClientFixture f;
  ASSERT_TRUE(f.Connect());
  ASSERT_TRUE(SendAll(f.peer.get(), QByteArray(3, '\0')));
  ASSERT_TRUE(WaitUntil([&] { return f.page.Count(WM_SOCK_DATA) == 1; }));
  const RecordedMessage* m = f.page.Find(WM_SOCK_DATA, 3);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->payload, QByteArray(4, '\0'));
}

TEST(VelkSocketStream, ConnectedClientHasKeepAlive) {
  ClientFixture f;
  ASSERT_TRUE(f.Connect());
  EXPECT_EQ(f.page.Find(WM_SOCK_STATE, SOCK_EVT_CONNECT)->lParam, 0);
  EXPECT_EQ(KeepAliveOf(f.client->m_hSocket), (KeepAlive{1, 8, 4}));
}

TEST(VelkSocketStream, RefusedConnectReportsErrorAndNoKeepAlive) {
  CSockRecorder page;
  CVelkSocket client(KIND_STREAM, &page);
  ASSERT_TRUE(client.Create(0, SOCK_STREAM));
  client.Connect("127.0.0.1", UnusedTcpPort());
  ASSERT_TRUE(WaitUntil([&] { return page.Count(WM_SOCK_STATE, SOCK_EVT_CONNECT) == 1; }));
  EXPECT_EQ(page.Find(WM_SOCK_STATE, SOCK_EVT_CONNECT)->lParam, ECONNREFUSED);
  ASSERT_TRUE(client.IsOpen());  // released by the page, not by the socket
  EXPECT_EQ(IntSockOpt(client.m_hSocket, SOL_SOCKET, SO_KEEPALIVE), 0);
  PumpEvents(100);
  EXPECT_EQ(page.messages.size(), 1u);
}

TEST(VelkSocketStream, PeerCloseIsReportedOnceAndClosesTheSocket) {
  ClientFixture f;
  ASSERT_TRUE(f.Connect());
  ASSERT_TRUE(SendAll(f.peer.get(), "last words"));
  f.peer.reset();
  ASSERT_TRUE(WaitUntil([&] { return f.page.Count(WM_SOCK_STATE, SOCK_EVT_CLOSE) == 1; }));
  PumpEvents(200);
  EXPECT_EQ(f.page.Count(WM_SOCK_STATE, SOCK_EVT_CLOSE), 1);
  EXPECT_EQ(f.page.Find(WM_SOCK_STATE, SOCK_EVT_CLOSE)->lParam, 0);
  EXPECT_EQ(JoinData(f.page), "last words");  // data before the close is not lost
  EXPECT_EQ(f.page.messages.back().wParam, SOCK_EVT_CLOSE);
  EXPECT_FALSE(f.client->IsOpen());
  EXPECT_FALSE(f.client->IsConnected());
}

// Sizes around one read (2000) and one turn's reads (64000), to a TcpClient
// socket and to a TcpServer's accepted connection: whether the end is met in
// the turn of the last data or in a later one, every byte is posted before
// the close, which comes once.
TEST(VelkSocketStream, PeerThatSendsAndClosesAtOnceHasAllItsBytesThenTheClose) {
  for (const bool server : {false, true}) {
    for (const int size : {1, 1999, 2000, 4000, 5000, 64000, 64001, 200000}) {
      SCOPED_TRACE(testing::Message() << (server ? "TcpServer, " : "TcpClient, ") << size << " bytes");
      ClientFixture c;
      ListenerFixture l;
      RawFd peer;
      if (server) {
        ASSERT_TRUE(l.Start());
        peer = RawTcpClient(l.port);
        ASSERT_TRUE(WaitUntil([&] { return l.AcceptMessage(0) != nullptr; }));
      } else {
        ASSERT_TRUE(c.Connect());
        peer = std::move(c.peer);
      }
      const CSockRecorder& page = server ? l.page : c.page;
      const QByteArray sent = Pattern(size, size);
      ASSERT_TRUE(SendAll(peer.get(), sent));
      peer.reset();
      ASSERT_TRUE(WaitUntil([&] { return page.Count(WM_SOCK_STATE, SOCK_EVT_CLOSE) == 1; }));
      PumpEvents(50);
      EXPECT_EQ(JoinData(page), sent);
      EXPECT_EQ(page.Count(WM_SOCK_STATE, SOCK_EVT_CLOSE), 1);
      EXPECT_EQ(page.messages.back().wParam, SOCK_EVT_CLOSE);
      if (server) {
        EXPECT_FALSE(l.listener->IsConnected());  // ready for the next client
      } else {
        EXPECT_FALSE(c.client->IsOpen());
      }
    }
  }
}

TEST(VelkSocketStream, PeerResetIsReportedOnce) {
  ClientFixture f;
  ASSERT_TRUE(f.Connect());
  CloseWithReset(f.peer);
  ASSERT_TRUE(WaitUntil([&] { return f.page.Count(WM_SOCK_STATE, SOCK_EVT_CLOSE) == 1; }));
  PumpEvents(200);
  EXPECT_EQ(f.page.Count(WM_SOCK_STATE, SOCK_EVT_CLOSE), 1);
  EXPECT_FALSE(f.client->IsOpen());
}

TEST(VelkSocketStream, DataForAPageThatIsGoneIsReadAndDropped) {
  auto page = std::make_unique<CSockRecorder>();
  RawFd server;
  unsigned port = 0;
  ASSERT_TRUE(server = RawTcpListener(&port));
  CVelkSocket client(KIND_STREAM, page.get());
  ASSERT_TRUE(client.Create(0, SOCK_STREAM));
  client.Connect("127.0.0.1", port);
  RawFd peer = WaitAccept(server.get());
  ASSERT_TRUE(peer);
  ASSERT_TRUE(WaitUntil([&] { return page->Count(WM_SOCK_STATE, SOCK_EVT_CONNECT) == 1; }));

  // Count every socket message that reaches any object from now on.
  struct Spy : QObject {
    int delivered = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      delivered += e->type() == CSockEvent::EventType();
      return false;
    }
  } spy;
  QCoreApplication::instance()->installEventFilter(&spy);

  page.reset();
  EXPECT_TRUE(client.m_pPage.isNull());
  ASSERT_TRUE(SendAll(peer.get(), Pattern(4500)));
  // Drained (so its readiness was consumed), yet nothing was posted.
  ASSERT_TRUE(WaitUntil([&] { return PendingBytes(client.m_hSocket) == 0; }));
  peer.reset();
  ASSERT_TRUE(WaitUntil([&] { return !client.IsOpen(); }));
  PumpEvents(50);
  QCoreApplication::instance()->removeEventFilter(&spy);
  EXPECT_EQ(spy.delivered, 0);
}

TEST(VelkSocketDatagram, WholeDatagramUpToTheLimitOversizedDropped) {
  CSockRecorder page;
  CVelkSocket udp(KIND_DATAGRAM, &page);
  ASSERT_TRUE(udp.Create(0, SOCK_DGRAM));
  unsigned senderPort = 0;
  RawFd sender = RawUdp(&senderPort);
  ASSERT_TRUE(sender);

  const QByteArray exact = Pattern(2000, 7), oversized = Pattern(2001, 9), marker("end");
  ASSERT_TRUE(SendDatagram(sender.get(), udp.LocalPort(), exact));
  ASSERT_TRUE(SendDatagram(sender.get(), udp.LocalPort(), oversized));
  ASSERT_TRUE(SendDatagram(sender.get(), udp.LocalPort(), marker));

  ASSERT_TRUE(WaitUntil([&] { return page.Find(WM_SOCK_DATA, 3) != nullptr; }));
  PumpEvents(50);
  ASSERT_EQ(page.messages.size(), 2u);
  EXPECT_EQ(page.messages[0].wParam, 2000u);
  EXPECT_EQ(JoinData(page), exact + marker);
}

// Each datagram names its sender, also those read ahead into the queue.
TEST(VelkSocketDatagram, EachBlockNamesItsSenderAlsoWhenReadAhead) {
  CSockRecorder page;
  CVelkSocket udp(KIND_DATAGRAM, &page);
  ASSERT_TRUE(udp.Create(0, SOCK_DGRAM));
  unsigned ports[2] = {};
  RawFd senders[2] = {RawUdp(&ports[0]), RawUdp(&ports[1])};
  ASSERT_TRUE(senders[0] && senders[1]);
  constexpr int kCount = 200;  // several turns' worth
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(SendDatagram(senders[i % 2].get(), udp.LocalPort(), QByteArray(1, char('0' + i % 2))));
  ASSERT_TRUE(WaitUntil([&] { return page.Count(WM_SOCK_DATA) == kCount; }));
  for (const auto& m : page.messages) {
    const int which = m.payload.at(0) - '0';
    EXPECT_EQ(SenderIp(m.lParam), INADDR_LOOPBACK);
    EXPECT_EQ(SenderPort(m.lParam), ports[which]);
  }
  EXPECT_EQ(PackSender(0x7F000001u, 40000), (LPARAM{0x7F000001} << 16) | 40000);
}

// More datagrams than one turn reads, with an empty one and an oversized
// one among them: one block per datagram, whole, in order; the empty and
// the oversized one give nothing and hold up nothing.
TEST(VelkSocketDatagram, BurstGivesOneBlockPerDatagramInOrder) {
  CSockRecorder page;
  CVelkSocket udp(KIND_DATAGRAM, &page);
  ASSERT_TRUE(udp.Create(0, SOCK_DGRAM));
  unsigned senderPort = 0;
  RawFd sender = RawUdp(&senderPort);
  ASSERT_TRUE(sender);
  EventCounter events;

  std::vector<QByteArray> sent;
  for (int i = 0; i < 100; ++i) {
    sent.push_back(Pattern(1 + (i * 37) % 2000, i));
    ASSERT_TRUE(SendDatagram(sender.get(), udp.LocalPort(), sent.back()));
    if (i == 40) {
      ASSERT_TRUE(SendDatagram(sender.get(), udp.LocalPort(), QByteArray()));
    }
    if (i == 60) {
      ASSERT_TRUE(SendDatagram(sender.get(), udp.LocalPort(), Pattern(2001)));
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return page.Count(WM_SOCK_DATA) >= 100; }));
  PumpEvents(50);
  ASSERT_EQ(page.messages.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(page.messages[i].wParam, static_cast<WPARAM>(sent[i].size())) << i;
    EXPECT_EQ(page.messages[i].payload, sent[i] + QByteArray(1, '\0')) << i;
  }
  EXPECT_LT(events.events, 100);
}

namespace {
// Lets a test stand in for a readiness: one call of the handler, with no
// turn of the loop around it.
struct UdpUnderTest : CVelkSocket {
  using CVelkSocket::CVelkSocket;
  using CVelkSocket::OnReceive;
};
}  // namespace

// Datagrams read ahead of the page reach it at most a turn's worth per
// event, in order, also when the kernel has nothing more to report.
TEST(VelkSocketDatagram, ReadAheadHandsOverEverythingInOrderInBoundedEvents) {
  CSockRecorder page;
  UdpUnderTest udp(KIND_DATAGRAM, &page);
  ASSERT_TRUE(udp.Create(0, SOCK_DGRAM));
  RawFd sender = RawUdp(nullptr);
  const int count = 3 * kSockReadsPerTurn + 5;
  for (int i = 0; i < count; ++i) ASSERT_TRUE(SendDatagram(sender.get(), udp.LocalPort(), Pattern(100, i)));

  EventCounter events;
  udp.OnReceive(0);  // reads them all ahead, hands over the first turn's worth
  ASSERT_TRUE(WaitUntil([&] { return page.Count(WM_SOCK_DATA) == count; }));
  PumpEvents(50);
  ASSERT_EQ(page.Count(WM_SOCK_DATA), count);
  for (int i = 0; i < count; ++i) EXPECT_EQ(page.messages[static_cast<size_t>(i)].payload, Pattern(100, i) + '\0') << i;
  EXPECT_GE(events.events, (count + kSockReadsPerTurn - 1) / kSockReadsPerTurn);
}

// Datagrams read ahead but not handed over go with the handle, like those
// the kernel still queued; nothing is delivered from a socket that is gone.
TEST(VelkSocketDatagram, ClosingOrDeletingDropsWhatWasReadAhead) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "deleted" : "closed");
    CSockRecorder page;
    auto udp = std::make_unique<UdpUnderTest>(KIND_DATAGRAM, &page);
    ASSERT_TRUE(udp->Create(0, SOCK_DGRAM));
    RawFd sender = RawUdp(nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(SendDatagram(sender.get(), udp->LocalPort(), Pattern(10, i)));
    udp->OnReceive(0);  // all 100 read; the first turn's worth posted, a later turn asked for
    if (destroy) {
      udp.reset();
    } else {
      udp->Close();
      ASSERT_TRUE(udp->Create(0, SOCK_DGRAM));  // the same object, a new handle
    }
    PumpEvents(100);
    ASSERT_EQ(page.Count(WM_SOCK_DATA), kSockReadsPerTurn);
    EXPECT_EQ(page.messages.back().payload, Pattern(10, kSockReadsPerTurn - 1) + '\0');
  }
}

// The queue read ahead stops growing at its bound; what it holds and what
// waits in the kernel still reaches the page, in order, once it catches up.
TEST(VelkSocketDatagram, ReadAheadQueueAtItsBoundStillHandsEverythingOver) {
  CSockRecorder page;
  UdpUnderTest udp(KIND_DATAGRAM, &page);
  ASSERT_TRUE(udp.Create(0, SOCK_DGRAM));
  RawFd sender = RawUdp(nullptr);
  // Rounds small enough for any kernel's queue, each read at once by one
  // call of the handler, which hands over only a turn's worth: the queue
  // grows until its bound, then the rest waits in the kernel.
  const int round = 2 * kSockReadsPerTurn;
  const int rounds = static_cast<int>(kSockDatagramHoldBytes / (kSockReadsPerTurn * kSockReadMax)) + 3;
  int sent = 0;
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < round; ++i, ++sent) {
      QByteArray d = Pattern(kSockReadMax, sent);
      std::memcpy(d.data(), &sent, sizeof sent);
      ASSERT_TRUE(SendDatagram(sender.get(), udp.LocalPort(), d));
    }
    udp.OnReceive(0);
  }
  ASSERT_TRUE(WaitUntil([&] { return page.Count(WM_SOCK_DATA) == sent; }, 20000));
  for (int i = 0; i < sent; ++i) {
    int index = -1;
    std::memcpy(&index, page.messages[static_cast<size_t>(i)].payload.constData(), sizeof index);
    ASSERT_EQ(index, i);
  }
}

TEST(VelkSocketListener, ServesOneClientAtATimeAndTheNextAfterItLeaves) {
  ListenerFixture f;
  ASSERT_TRUE(f.Start());

  RawFd first = RawTcpClient(f.port);
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitUntil([&] { return f.AcceptMessage(0) != nullptr; }));
  ExpectAcceptOf(f.AcceptMessage(0), first.get());
  EXPECT_TRUE(f.listener->IsConnected());
  EXPECT_TRUE(f.listener->HasClient());
  const unsigned firstPort = LocalPortOf(first.get());
  const int served = ConnectionFd(f.port, firstPort);
  ASSERT_GE(served, 0);
  EXPECT_EQ(KeepAliveOf(served), (KeepAlive{1, 8, 4}));

  // A second client is taken and hung up on; the page hears of the refusal
  // with the client's address.
  RawFd second = RawTcpClient(f.port);
  ASSERT_TRUE(second);
  EXPECT_TRUE(WaitEof(second.get()));
  ASSERT_TRUE(WaitUntil([&] { return f.page.Count(WM_SOCK_STATE, SOCK_EVT_REJECT) == 1; }));
  ExpectAcceptOf(f.page.Find(WM_SOCK_STATE, SOCK_EVT_REJECT), second.get(), 0);
  PumpEvents(50);
  EXPECT_EQ(f.page.messages.size(), 2u);
  EXPECT_TRUE(f.listener->IsConnected());
  EXPECT_EQ(f.listener->ClientCount(), 1);

  // The first still works both ways.
  ASSERT_TRUE(SendAll(first.get(), "ping"));
  ASSERT_TRUE(WaitUntil([&] { return JoinData(f.page) == "ping"; }));
  ASSERT_EQ(f.listener->SendToPeer("pong", 4, nullptr, 0), 4);
  QByteArray got;
  ASSERT_TRUE(WaitRead(first.get(), &got, 4));
  EXPECT_EQ(got, "pong");

  // The served client leaves: the close comes from its connection and frees
  // the listener.
  first.reset();
  ASSERT_TRUE(WaitUntil([&] { return f.page.Count(WM_SOCK_STATE, SOCK_EVT_CLOSE) == 1; }));
  EXPECT_EQ(f.page.Find(WM_SOCK_STATE, SOCK_EVT_CLOSE)->lParam, 1);  // names the client
  EXPECT_FALSE(f.listener->IsConnected());
  EXPECT_TRUE(f.listener->HasClient());  // until the page drops it
  EXPECT_EQ(ConnectionFd(f.port, firstPort), -1);  // its connection is closed

  // The next client is reported; the listener releases the old connection
  // itself when the page did not.
  RawFd third = RawTcpClient(f.port);
  ASSERT_TRUE(third);
  ASSERT_TRUE(WaitUntil([&] { return f.AcceptMessage(1) != nullptr; }));
  ExpectAcceptOf(f.AcceptMessage(1), third.get(), 2);
  EXPECT_TRUE(f.listener->IsConnected());
  EXPECT_FALSE(f.listener->HasClient(1));
  EXPECT_TRUE(f.listener->HasClient(2));
  ASSERT_TRUE(SendAll(third.get(), "again"));
  ASSERT_TRUE(WaitUntil([&] { return JoinData(f.page) == "pingagain"; }));
  // Destroying the listener releases the connection it still holds (ASan
  // reports a leak otherwise).
}

// Dropping the client (the page's button) hangs up on it and frees the
// listener, which keeps listening and takes the next client.
TEST(VelkSocketListener, DroppedClientIsHungUpAndTheNextIsServed) {
  ListenerFixture f;
  ASSERT_TRUE(f.Start());
  RawFd first = RawTcpClient(f.port);
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitUntil([&] { return f.listener->HasClient(); }));
  f.listener->DropClient();
  EXPECT_FALSE(f.listener->HasClient());
  EXPECT_FALSE(f.listener->IsConnected());
  EXPECT_EQ(f.listener->SendToPeer("lost", 4, nullptr, 0), 0);
  EXPECT_TRUE(WaitEof(first.get()));

  RawFd second = RawTcpClient(f.port);
  ASSERT_TRUE(second);
  ASSERT_TRUE(WaitUntil([&] { return f.AcceptMessage(1) != nullptr; }));
  ExpectAcceptOf(f.AcceptMessage(1), second.get(), 2);
  ASSERT_EQ(f.listener->SendToPeer("hi", 2, nullptr, 0), 2);
  QByteArray got;
  ASSERT_TRUE(WaitRead(second.get(), &got, 2));
  EXPECT_EQ(got, "hi");
}

// Several clients at once: each block and close names its client, a send
// reaches all or one, the client past the maximum is refused and reported,
// and one that leaves frees only its own place.
TEST(VelkSocketListener, ServesUpToItsMaximumAndNamesEachClient) {
  ListenerFixture f;
  ASSERT_TRUE(f.Start());
  f.listener->SetMaxClients(3);
  std::vector<RawFd> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(RawTcpClient(f.port));
    ASSERT_TRUE(clients.back());
    ASSERT_TRUE(WaitUntil([&] { return f.AcceptMessage(i) != nullptr; }));
    ExpectAcceptOf(f.AcceptMessage(i), clients.back().get(), i + 1);
  }
  EXPECT_EQ(f.listener->ClientCount(), 3);

  // Each one's data carries its id.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(SendAll(clients[static_cast<size_t>(i)].get(), QByteArray(1, char('a' + i))));
  ASSERT_TRUE(WaitUntil([&] { return JoinData(f.page).size() == 3; }));
  for (const auto& m : f.page.messages) {
    if (m.msg == WM_SOCK_DATA) {
      EXPECT_EQ(m.payload.at(0), char('a' + m.lParam - 1));
    }
  }

  // To all: each gets its copy, the count is theirs together; to one: only it.
  EXPECT_EQ(f.listener->SendToClient(0, "all", 3), 9);
  EXPECT_EQ(f.listener->SendToClient(2, "two", 3), 3);
  EXPECT_EQ(f.listener->SendToClient(7, "none", 4), 0);
  for (int i = 0; i < 3; ++i) {
    QByteArray got;
    const QByteArray want = i == 1 ? QByteArray("alltwo") : QByteArray("all");
    ASSERT_TRUE(WaitRead(clients[static_cast<size_t>(i)].get(), &got, static_cast<int>(want.size())));
    PumpEvents(20);
    char extra[8];
    const auto n = ::recv(clients[static_cast<size_t>(i)].get(), extra, sizeof extra, MSG_DONTWAIT);
    if (n > 0) got += QByteArray(extra, static_cast<qsizetype>(n));
    EXPECT_EQ(got, want) << "client " << i + 1;
  }

  // A fourth is hung up on and reported with its address.
  RawFd fourth = RawTcpClient(f.port);
  ASSERT_TRUE(fourth);
  EXPECT_TRUE(WaitEof(fourth.get()));
  ASSERT_TRUE(WaitUntil([&] { return f.page.Count(WM_SOCK_STATE, SOCK_EVT_REJECT) == 1; }));
  ExpectAcceptOf(f.page.Find(WM_SOCK_STATE, SOCK_EVT_REJECT), fourth.get(), 0);

  // The second leaves: its close names it, the others stay served, and its
  // place goes to the next client, with a new id.
  clients[1].reset();
  ASSERT_TRUE(WaitUntil([&] { return f.page.Count(WM_SOCK_STATE, SOCK_EVT_CLOSE) == 1; }));
  EXPECT_EQ(f.page.Find(WM_SOCK_STATE, SOCK_EVT_CLOSE)->lParam, 2);
  EXPECT_EQ(f.listener->ClientCount(), 2);
  f.listener->DropClient(2);
  EXPECT_FALSE(f.listener->HasClient(2));
  EXPECT_EQ(f.listener->SendToClient(0, "on", 2), 4);
  RawFd fifth = RawTcpClient(f.port);
  ASSERT_TRUE(fifth);
  ASSERT_TRUE(WaitUntil([&] { return f.AcceptMessage(3) != nullptr; }));
  ExpectAcceptOf(f.AcceptMessage(3), fifth.get(), 4);

  // Dropping one hangs up on it alone.
  f.listener->DropClient(1);
  EXPECT_TRUE(WaitEof(clients[0].get()));
  EXPECT_EQ(f.listener->ClientCount(), 2);
  ASSERT_TRUE(SendAll(clients[2].get(), "still"));
  ASSERT_TRUE(WaitUntil([&] { return JoinData(f.page).endsWith("still"); }));
}

namespace {
int OpenDescriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// A page that drops each client that leaves, as CZarnView does.
struct DroppingPage : CSockRecorder {
  CVelkSocket* listener = nullptr;
  int accepted = 0, closed = 0, rejected = 0;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray&) override {
    if (msg != WM_SOCK_STATE) return 0;
    accepted += wParam == SOCK_EVT_ACCEPT;
    rejected += wParam == SOCK_EVT_REJECT;
    if (wParam == SOCK_EVT_CLOSE) {
      ++closed;
      listener->DropClient(lParam);
    }
    return 0;
  }
};
}  // namespace

// Clients come and go, some reset, some past the maximum: every connection
// is released, the descriptors are back where they started and nothing is
// held afterwards.
TEST(VelkSocketListener, ChurnOfClientsLeavesNoDescriptorOrConnectionBehind) {
  DroppingPage page;
  auto listener = std::make_unique<CVelkSocket>(KIND_LISTENER, &page);
  page.listener = listener.get();
  ASSERT_TRUE(listener->Create(0, SOCK_STREAM));
  ASSERT_TRUE(listener->Listen(5));
  listener->SetMaxClients(3);
  const unsigned port = listener->LocalPort();
  const int before = OpenDescriptors();

  constexpr int kRounds = 500, kPerRound = 4;  // 2000 connections, one in four refused
  for (int round = 0; round < kRounds; ++round) {
    std::vector<RawFd> batch;
    for (int i = 0; i < kPerRound; ++i) {
      batch.push_back(RawTcpClient(port));
      ASSERT_TRUE(batch.back());
      ASSERT_TRUE(WaitUntil([&] { return page.accepted + page.rejected == round * kPerRound + i + 1; }));
    }
    for (size_t i = 0; i < batch.size(); ++i) {
      if (i % 2)
        CloseWithReset(batch[i]);
      else
        batch[i].reset();
    }
    ASSERT_TRUE(WaitUntil([&] { return page.closed == page.accepted; })) << "round " << round;
    ASSERT_FALSE(listener->HasClient());
  }
  EXPECT_EQ(page.accepted, kRounds * 3);
  EXPECT_EQ(page.rejected, kRounds);
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(listener->ClientCount(), 0);
}

namespace {

// A page that drops each client that leaves and counts what it hears.
struct CountingPage : CSockRecorder {
  CVelkSocket* listener = nullptr;
  int accepted = 0, rejected = 0, rejectedNoFds = 0, closed = 0;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray& payload) override {
    if (msg != WM_SOCK_STATE) return 0;
    accepted += wParam == SOCK_EVT_ACCEPT;
    if (wParam == SOCK_EVT_REJECT) {
      if (lParam == EMFILE || lParam == ENFILE) {
        ++rejectedNoFds;
        lastNoFdsPayload = payload;
      } else {
        ++rejected;
      }
    }
    if (wParam == SOCK_EVT_CLOSE) {
      ++closed;
      listener->DropClient(lParam);
    }
    return 0;
  }
  QByteArray lastNoFdsPayload;
};

double ProcessCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// The hammering clients, in a child process with descriptors of its own
// (only system calls after the fork, no allocation). `cmd` is read for
// orders, `rep` written with reports:
//   'A' after kHeld connections are up; then one more every 10 ms, held,
//   until 'B' and the parent's count of served clients arrive; reports the
//   connections made and how many of them were hung up on; then closes them
//   all and, after 'R', makes kAfter new ones, reports 'C' and waits for the
//   end.
[[noreturn]] void Hammer(unsigned port, int cmd, int rep) {
  constexpr int kHeld = 150, kMax = 600, kAfter = 5;
  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &lim);
  static int fds[kMax];
  static bool ended[kMax];
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int n = 0;
  auto connectOne = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) ::_exit(2);
    fds[n++] = fd;
  };
  auto sleepMs = [](int ms) {
    timespec t{0, ms * 1000000L};
    ::nanosleep(&t, nullptr);
  };
  while (n < kHeld) connectOne();
  char c = 'A';
  if (::write(rep, &c, 1) != 1) ::_exit(3);
  const double until = Now() + 30;
  while (!Readable(cmd) && n < kMax && Now() < until) {
    connectOne();
    sleepMs(10);
  }
  if (::read(cmd, &c, 1) != 1 || c != 'B') ::_exit(4);
  int served = 0;
  if (::read(cmd, &served, sizeof served) != sizeof served) ::_exit(5);
  // Those hung up on see their end (or a reset) soon.
  int hungUp = 0;
  const double deadline = Now() + 10;
  while (hungUp < n - served && Now() < deadline) {
    for (int i = 0; i < n; ++i) {
      if (ended[i]) continue;
      char b;
      const ssize_t r = ::recv(fds[i], &b, 1, MSG_DONTWAIT);
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        ended[i] = true;
        ++hungUp;
      }
    }
    sleepMs(5);
  }
  int report[2] = {n, hungUp};
  if (::write(rep, report, sizeof report) != sizeof report) ::_exit(6);
  for (int i = 0; i < n; ++i) ::close(fds[i]);
  n = 0;
  if (::read(cmd, &c, 1) != 1 || c != 'R') ::_exit(8);  // the served ones are gone
  while (n < kAfter) connectOne();
  c = 'C';
  if (::write(rep, &c, 1) != 1) ::_exit(7);
  [[maybe_unused]] const ssize_t r = ::read(cmd, &c, 1);  // the end (or the parent gone)
  ::_exit(0);
}

}  // namespace

// With the process out of descriptors, a listener hammered with connects
// does not spin: it hangs up on each waiting client (reporting the burst
// once), uses next to no CPU meanwhile, and serves again once descriptors
// come free.
TEST(VelkSocketListener, OutOfDescriptorsRefusesWithoutSpinningAndRecovers) {
  CountingPage page;
  auto listener = std::make_unique<CVelkSocket>(KIND_LISTENER, &page);
  page.listener = listener.get();
  ASSERT_TRUE(listener->Create(0, SOCK_STREAM));
  ASSERT_TRUE(listener->Listen());
  listener->SetMaxClients(kSockMaxClientsLimit);
  const unsigned port = listener->LocalPort();
  int cmd[2], rep[2];
  ASSERT_EQ(::pipe2(cmd, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(rep, O_CLOEXEC), 0);

  // Every kind of call the run below makes, once while descriptors are
  // plenty: the sanitizers' runtime checks a type it meets the first time
  // through a pipe, which it could not open once they are gone.
  {
    RawFd warm = RawTcpClient(port);
    ASSERT_TRUE(warm);
    ASSERT_TRUE(WaitUntil([&] { return page.accepted == 1; }));
    ASSERT_TRUE(SendAll(warm.get(), "w"));
    PumpEvents(20);
    warm.reset();
    ASSERT_TRUE(WaitUntil([&] { return page.closed == 1; }));
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
    page.accepted = page.closed = 0;
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int room = 20;
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + room);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(cmd[1]);
    ::close(rep[0]);
    Hammer(port, cmd[0], rep[1]);
  }
  ASSERT_GT(child, 0);
  ::close(cmd[0]);
  ::close(rep[1]);
  struct Cleanup {
    rlimit limit;
    int fds[2];
    pid_t child;
    ~Cleanup() {
      ::setrlimit(RLIMIT_NOFILE, &limit);
      for (int fd : fds) ::close(fd);  // the child reads its end and exits
      int status = 0;
      ::waitpid(child, &status, 0);
    }
  } cleanup{saved, {cmd[1], rep[0]}, child};

  char c = 0;
  ASSERT_TRUE(WaitUntil([&] { return Readable(rep[0]); }, 20000));
  ASSERT_EQ(::read(rep[0], &c, 1), 1);
  ASSERT_EQ(c, 'A');
  ASSERT_TRUE(WaitUntil([&] { return page.rejectedNoFds > 0; }, 10000));
  EXPECT_LT(page.accepted, 150);
  ASSERT_EQ(page.lastNoFdsPayload.size(), static_cast<qsizetype>(sizeof(sockaddr_in)));

  // The hammering goes on: a second of it costs this process little. The
  // loop sleeps while nothing is ready (no polling wait here).
  const double cpu0 = ProcessCpuSeconds(), wall0 = Now();
  {
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  const double share = (ProcessCpuSeconds() - cpu0) / (Now() - wall0);
  EXPECT_LT(share, 0.05) << "of a core while refusing";
  EXPECT_EQ(page.rejectedNoFds, 1);  // once for the burst
  EXPECT_EQ(page.rejected, 0);

  c = 'B';
  ASSERT_EQ(::write(cmd[1], &c, 1), 1);
  const int served = page.accepted;
  ASSERT_EQ(::write(cmd[1], &served, sizeof served), static_cast<ssize_t>(sizeof served));
  int report[2] = {0, 0};
  ASSERT_TRUE(WaitUntil([&] { return Readable(rep[0]); }, 20000));
  ASSERT_EQ(::read(rep[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
  EXPECT_GT(report[0], 150);               // connections made
  EXPECT_EQ(report[1], report[0] - served);  // every other one hung up on

  // The clients leave: their descriptors come free and new ones are served.
  ASSERT_TRUE(WaitUntil([&] { return page.closed == served; }, 10000));
  c = 'R';
  ASSERT_EQ(::write(cmd[1], &c, 1), 1);
  ASSERT_TRUE(WaitUntil([&] { return Readable(rep[0]); }, 20000));
  ASSERT_EQ(::read(rep[0], &c, 1), 1);
  ASSERT_EQ(c, 'C');
  ASSERT_TRUE(WaitUntil([&] { return page.accepted == served + 5 && listener->ClientCount() == 5; }, 10000))
      << page.accepted << " accepted, " << listener->ClientCount() << " served";
  EXPECT_EQ(page.rejectedNoFds, 1);
}
