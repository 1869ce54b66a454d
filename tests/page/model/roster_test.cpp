// The client roster: who a page talks to beyond its one peer, alone and
// as a page on loopback peers fills it.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <utility>
#include <vector>

#include "net/velksocket.h"
#include "page/model/clientroster.h"
#include "page/model/page.h"
#include "platform/loopback_peer.h"
#include "support/wait.h"

namespace {

// The roster's signals as one line each, in the order they came.
struct Trace {
  std::vector<std::string> lines;
  explicit Trace(CClientRoster* r) {
    QObject::connect(r, &CClientRoster::clientJoined, r, [this](const CClientRoster::Client& c, bool first) {
      lines.push_back("joined " + std::to_string(c.id) + (first ? " first" : ""));
    });
    QObject::connect(r, &CClientRoster::clientLeft, r,
                     [this](const CClientRoster::Client& c) { lines.push_back("left " + std::to_string(c.id)); });
    QObject::connect(r, &CClientRoster::rosterChanged, r, [this] { lines.push_back("changed"); });
  }
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

using Lines = std::vector<std::string>;

TEST(ClientRoster, TellsJoinsAndLeavesInOrderAndForgetsATargetThatLeft) {
  CClientRoster r;
  Trace t(&r);
  r.Join({1, INADDR_LOOPBACK, 4001});
  r.Join({2, INADDR_LOOPBACK, 4002});
  r.Join({3, INADDR_LOOPBACK, 4003});
  EXPECT_EQ(t.Take(), (Lines{"joined 1 first", "changed", "joined 2", "changed", "joined 3", "changed"}));
  ASSERT_NE(r.Find(2), nullptr);
  EXPECT_EQ(r.Find(2)->port, 4002u);
  EXPECT_EQ(r.Find(9), nullptr);

  // A send answering a block goes to its client; any other to the choice.
  r.SetSendTarget(2);
  EXPECT_EQ(r.TargetFor(0), 2);
  EXPECT_EQ(r.TargetFor(3), 3);

  // Another client leaving keeps the choice, the chosen one leaving ends it.
  const auto gone = r.Leave(1);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->port, 4001u);
  EXPECT_EQ(r.SendTarget(), 2);
  EXPECT_TRUE(r.Leave(2));
  EXPECT_EQ(r.SendTarget(), 0);
  EXPECT_EQ(t.Take(), (Lines{"left 1", "changed", "left 2", "changed"}));

  // One not served: nothing happens.
  EXPECT_FALSE(r.Leave(2));
  EXPECT_TRUE(t.Take().empty());
  ASSERT_EQ(r.Count(), 1u);
  EXPECT_EQ(r.Clients()[0].id, 3);

  // The next one after a gap is not the first.
  r.Join({4, INADDR_LOOPBACK, 4004});
  EXPECT_EQ(t.Take(), (Lines{"joined 4", "changed"}));
}

TEST(ClientRoster, ClearForgetsClientsTargetAndSenderAndTellsOnlyAChange) {
  CClientRoster r;
  Trace t(&r);
  r.NoteSender(77);
  EXPECT_EQ(r.SenderFor(0), 77);
  EXPECT_EQ(r.SenderFor(5), 5);
  r.Clear();  // no client: no change to tell
  EXPECT_TRUE(t.Take().empty());
  EXPECT_EQ(r.LastSender(), 0);
  EXPECT_EQ(r.SenderFor(0), 0);

  r.Join({1, INADDR_LOOPBACK, 1});
  r.SetSendTarget(1);
  t.Take();
  r.Clear();
  EXPECT_EQ(t.Take(), (Lines{"changed"}));  // no client leaves one by one
  EXPECT_TRUE(r.Empty());
  EXPECT_EQ(r.SendTarget(), 0);
}

settings::PageParams Loopback(int workType, unsigned remotePort = 0) {
  settings::PageParams p;
  p.workType = workType;
  p.localPort = 0;
  p.remoteIp = INADDR_LOOPBACK;
  p.remotePort = remotePort;
  p.maxClients = 2;
  return p;
}

TEST(ClientRoster, APageServesItsChosenClientThenEveryClientWhenTheChosenOneIsDropped) {
  CPage page;
  page.SetParams(Loopback(0));
  EXPECT_EQ(page.Roster().Maximum(), 2);
  EXPECT_TRUE(page.Roster().NamesClients());
  Trace t(&page.Roster());
  int err = 0;
  ASSERT_TRUE(page.Open(&err)) << err;
  RawFd a = RawTcpClient(page.EndpointPort()), b = RawTcpClient(page.EndpointPort());
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(WaitUntil([&] { return page.Roster().Count() == 2; }));
  EXPECT_EQ(t.Take(), (Lines{"joined 1 first", "changed", "joined 2", "changed"}));
  const SockSource idA = page.Clients()[0].port == LocalPortOf(a.get()) ? 1 : 2;
  const SockSource idB = 3 - idA;

  page.Roster().SetSendTarget(idA);
  EXPECT_EQ(page.Send("one", 3, page.Roster().TargetFor(0)), 3);
  QByteArray atA, atB;
  ASSERT_TRUE(WaitRead(a.get(), &atA, 3));
  EXPECT_EQ(atA, "one");

  // The page drops the chosen client: the state follows the roster, and
  // the next send goes to every client left.
  ASSERT_TRUE(page.DropClient(idA));
  EXPECT_EQ(t.Take(), (Lines{"left " + std::to_string(idA), "changed"}));
  EXPECT_EQ(page.State(), STATE_CONNECTED);
  EXPECT_EQ(page.Roster().TargetFor(0), 0);
  EXPECT_EQ(page.Send("two", 3, page.Roster().TargetFor(0)), 3);
  ASSERT_TRUE(WaitRead(b.get(), &atB, 3));
  EXPECT_EQ(atB, "two");  // and not "one"
  ASSERT_TRUE(page.DropClient(idB));
  EXPECT_EQ(page.State(), STATE_LISTENING);

  // The maximum follows the page's parameters, within the schema's bounds.
  page.Change([](settings::PageParams& p) { p.maxClients = 1; });
  EXPECT_EQ(page.Roster().Maximum(), 1);
  EXPECT_FALSE(page.Roster().NamesClients());
  page.Change([](settings::PageParams& p) { p.maxClients = 1 << 30; });
  EXPECT_EQ(page.Roster().Maximum(), page.Params().maxClients);
}

TEST(ClientRoster, AUdpPageAnswersItsLastSenderUntilItCloses) {
  unsigned portX = 0, portY = 0;
  RawFd x = RawUdp(&portX), y = RawUdp(&portY);
  ASSERT_TRUE(x && y);
  CPage page;
  page.SetParams(Loopback(2, portX));
  int err = 0;
  ASSERT_TRUE(page.Open(&err)) << err;
  EXPECT_EQ(page.Roster().LastSender(), 0);

  ASSERT_TRUE(SendDatagram(x.get(), page.EndpointPort(), "from x"));
  ASSERT_TRUE(WaitUntil([&] { return page.Roster().LastSender() != 0; }));
  ASSERT_TRUE(SendDatagram(y.get(), page.EndpointPort(), "from y"));
  ASSERT_TRUE(WaitUntil([&] { return SenderPort(page.Roster().LastSender()) == portY; }));
  EXPECT_EQ(SenderIp(page.Roster().LastSender()), INADDR_LOOPBACK);

  // Without a block to answer, the answer goes to the last sender, not to
  // the page's remote address (x).
  EXPECT_EQ(page.Send("back", 4, page.Roster().SenderFor(0)), 4);
  QByteArray got;
  ASSERT_TRUE(WaitRead(y.get(), &got, 4));
  EXPECT_EQ(got, "back");
  EXPECT_TRUE(page.Roster().Empty());  // senders are no clients

  page.Close();
  EXPECT_EQ(page.Roster().LastSender(), 0);
}

}  // namespace
