// A page's model on loopback peers, without a widget: its endpoint in each
// mode, the clients a TcpServer serves and where each block came from.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cerrno>

#include "net/velksocket.h"
#include "page/model/page.h"
#include "platform/loopback_peer.h"
#include "support/wait.h"

namespace {

// `source` depends on the page's mode: a served client's id on a TcpServer (workType 0), 0 on a
// TcpClient (1), the sender's packed address and port on a UDP page (2).
struct Heard {
  QByteArray bytes;
  SockSource source;
};

// A page in `workType` on an ephemeral local port (remote 127.0.0.1:
// `remotePort`), recording its blocks.
struct PageFixture {
  CPage page;
  std::vector<Heard> blocks;
  // The connection captures `this`, so a fixture must stay where it was built. With local port 0
  // the system picks the port, which a test reads from EndpointPort() after Open.
  explicit PageFixture(int workType, unsigned remotePort = 0) {
    settings::PageParams p;
    p.workType = workType;
    p.localPort = 0;
    p.remoteIp = INADDR_LOOPBACK;
    p.remotePort = remotePort;
    p.maxClients = 2;
    page.SetParams(p);
    QObject::connect(&page, &CPage::blockReceived, &page,
                     [this](const QByteArray& b, SockSource s) { blocks.push_back({b, s}); });
  }
  // Joins the blocks of one source in order of arrival. TCP keeps no message boundaries, so "from
  // a" may come as "fro" and "m a"; comparing the joined bytes holds either way. A source not
  // heard from gives an empty array.
  QByteArray From(SockSource source) const {
    QByteArray all;
    for (const Heard& h : blocks)
      if (h.source == source) all += h.bytes;
    return all;
  }
};

TEST(PageEndpoint, ATcpServerServesTwoClientsNamesEachBlocksSourceAndDropsOne) {
  PageFixture f(0);
  QSignalSpy accepted(&f.page, &CPage::clientAccepted);
  QSignalSpy left(&f.page, &CPage::clientLeft);
  int err = 0;
  ASSERT_TRUE(f.page.Open(&err)) << err;
  EXPECT_EQ(f.page.State(), STATE_LISTENING);
  const unsigned port = f.page.EndpointPort();
  ASSERT_NE(port, 0u);

  RawFd a = RawTcpClient(port), b = RawTcpClient(port);
  ASSERT_TRUE(a && b);
  // A peer's connect can complete in the listen backlog before the page has accepted it, so the
  // list is read after both are served.
  ASSERT_TRUE(WaitUntil([&] { return f.page.Clients().size() == 2; }));
  EXPECT_EQ(accepted.count(), 2);
  EXPECT_EQ(f.page.State(), STATE_CONNECTED);
  // Copies, so the ids and ports stay usable after the clients are dropped below.
  const CPage::Client first = f.page.Clients()[0], second = f.page.Clients()[1];
  EXPECT_EQ(first.ip, INADDR_LOOPBACK);
  // The page's remote address is its last client's.
  EXPECT_EQ(f.page.Params().remotePort, second.port);

  // The order of accepting is not assumed: a client's remote port is its peer's local port, which
  // tells whose id is whose.
  const SockSource idA = first.port == LocalPortOf(a.get()) ? first.id : second.id;
  const SockSource idB = idA == first.id ? second.id : first.id;
  ASSERT_TRUE(SendAll(a.get(), "from a"));
  ASSERT_TRUE(SendAll(b.get(), "from b"));
  ASSERT_TRUE(WaitUntil([&] { return f.From(idA) == "from a" && f.From(idB) == "from b"; }));
  // Six bytes from a and six from b, counted over the whole page.
  EXPECT_EQ(f.page.RecvBytes(), 12u);

  // A client that leaves is told, still served until the page drops it.
  a.reset();
  ASSERT_TRUE(WaitUntil([&] { return left.count() == 1; }));
  EXPECT_EQ(left.at(0).at(0).value<SockSource>(), idA);
  ASSERT_TRUE(f.page.DropClient(idA));
  EXPECT_FALSE(f.page.DropClient(idA));  // gone already
  EXPECT_EQ(f.page.Clients().size(), 1u);
  EXPECT_EQ(f.page.State(), STATE_CONNECTED);

  // The other one is dropped by the page: its peer sees the end.
  ASSERT_TRUE(f.page.DropClient(idB));
  // The state follows the number of clients: one left kept the page connected, none puts it back
  // to listening with its endpoint still open.
  EXPECT_EQ(f.page.State(), STATE_LISTENING);
  EXPECT_TRUE(WaitEof(b.get()));
  f.page.Close();
  EXPECT_EQ(f.page.State(), STATE_CLOSED);
  EXPECT_FALSE(f.page.HasEndpoint());
}

TEST(PageEndpoint, ATcpClientConnectsReceivesAndIsClosedByItsPeer) {
  unsigned port = 0;
  RawFd listener = RawTcpListener(&port);
  ASSERT_TRUE(listener);
  PageFixture f(1, port);
  QSignalSpy connected(&f.page, &CPage::connected);
  QSignalSpy closed(&f.page, &CPage::peerClosed);
  int err = 0;
  ASSERT_TRUE(f.page.Open(&err));
  // Checked before waiting, because the connect's outcome is reported later through signals.
  EXPECT_EQ(f.page.State(), STATE_CONNECTING);
  RawFd peer = WaitAccept(listener.get());
  ASSERT_TRUE(peer);
  ASSERT_TRUE(WaitUntil([&] { return connected.count() == 1; }));
  EXPECT_EQ(f.page.State(), STATE_CONNECTED);
  EXPECT_TRUE(f.page.IsEndpointConnected());
  ASSERT_TRUE(SendAll(peer.get(), "hello"));
  ASSERT_TRUE(WaitUntil([&] { return f.From(0) == "hello"; }));
  peer.reset();
  ASSERT_TRUE(WaitUntil([&] { return closed.count() == 1; }));
  // The peer's close alone ends the endpoint; the test makes no call to Close().
  EXPECT_EQ(f.page.State(), STATE_CLOSED);
  EXPECT_FALSE(f.page.HasEndpoint());
}

TEST(PageEndpoint, ARefusedConnectClosesThePageWithTheReason) {
  PageFixture f(1, UnusedTcpPort());
  QSignalSpy failed(&f.page, &CPage::connectFailed);
  int err = 0;
  // Open succeeds here although nobody listens: the refusal arrives afterwards as the first
  // argument of connectFailed, not in `err`.
  ASSERT_TRUE(f.page.Open(&err));
  ASSERT_TRUE(WaitUntil([&] { return failed.count() == 1; }));
  EXPECT_EQ(failed.at(0).at(0).toInt(), ECONNREFUSED);
  EXPECT_EQ(f.page.State(), STATE_CLOSED);
  EXPECT_FALSE(f.page.HasEndpoint());
}

TEST(PageEndpoint, AUdpPageNamesEachDatagramsSender) {
  PageFixture f(2);
  int err = 0;
  ASSERT_TRUE(f.page.Open(&err));
  EXPECT_EQ(f.page.State(), STATE_UDP_OPEN);
  // A UDP page counts as connected once open, before a datagram has come.
  EXPECT_TRUE(f.page.IsEndpointConnected());
  unsigned senderPort = 0;
  RawFd sender = RawUdp(&senderPort);
  ASSERT_TRUE(SendDatagram(sender.get(), f.page.EndpointPort(), "ping"));
  // Built from the sender's own address and port, so an equal source proves that both were
  // recorded.
  const SockSource from = PackSender(INADDR_LOOPBACK, senderPort);
  ASSERT_TRUE(WaitUntil([&] { return f.From(from) == "ping"; }));
}

TEST(PageEndpoint, APortInUseIsRefusedWithItsErrnoAndLeavesThePageClosed) {
  PageFixture server(0);
  int err = 0;
  ASSERT_TRUE(server.page.Open(&err));
  PageFixture second(0);
  // The port is known once the first page is open, so it replaces the fixture's 0 here, before the
  // second page opens.
  second.page.Change([&](settings::PageParams& p) { p.localPort = server.page.EndpointPort(); });
  EXPECT_FALSE(second.page.Open(&err));
  EXPECT_EQ(err, EADDRINUSE);
  EXPECT_EQ(second.page.State(), STATE_CLOSED);
  EXPECT_FALSE(second.page.HasEndpoint());
}

}  // namespace

namespace {

// The reconnect timer stops before it asks for a connect, and asks only on
// a TcpClient page that has no endpoint; interval sending repeats until the
// page's timers stop.
TEST(PageTimers, AReconnectIsAskedForOnlyWhereItCanHappenAndIntervalSendingRepeats) {
  unsigned port = 0;
  RawFd listener = RawTcpListener(&port);
  ASSERT_TRUE(listener);
  // `asked` is the expected count of reconnectDue: 1 for a closed TcpClient, 0 for a closed
  // TcpServer or UDP page and for a TcpClient already open.
  struct Case {
    int workType;
    bool open;
    int asked;
  };
  for (const Case c : {Case{1, false, 1}, Case{0, false, 0}, Case{2, false, 0}, Case{1, true, 0}}) {
    PageFixture f(c.workType, port);
    QSignalSpy due(&f.page, &CPage::reconnectDue);
    int err = 0;
    if (c.open) {
      ASSERT_TRUE(f.page.Open(&err));
    }
    // A minute is too long to elapse here, so the direct OnTimer call below is the one tick
    // counted.
    f.page.SetTimer(TIMER_RECONNECT, 60000);
    f.page.OnTimer(TIMER_RECONNECT);
    EXPECT_EQ(due.count(), c.asked) << c.workType << " " << c.open;
    EXPECT_FALSE(f.page.IsTimerActive(TIMER_RECONNECT));
  }

  PageFixture f(1, port);
  QSignalSpy sends(&f.page, &CPage::autoSendDue);
  f.page.SetTimer(TIMER_AUTOSEND, 5);
  // At least three, not exactly: a 5 ms timer may fire again between two checks.
  ASSERT_TRUE(WaitUntil([&] { return sends.count() >= 3; }));
  EXPECT_TRUE(f.page.IsTimerActive(TIMER_AUTOSEND));
  // Stopping is final for the page: a later SetTimer leaves the timer inactive.
  f.page.StopTimers();
  EXPECT_FALSE(f.page.IsTimerActive(TIMER_AUTOSEND));
  f.page.SetTimer(TIMER_AUTOSEND, 5);  // nothing fires after the end
  EXPECT_FALSE(f.page.IsTimerActive(TIMER_AUTOSEND));
}

}  // namespace
