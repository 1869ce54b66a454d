// The reply engine beside a page's model, on loopback peers: a rule answers
// the client (or datagram sender) whose block matched, and a delayed reply
// for a client that leaves goes with it.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <climits>

#include "net/velksocket.h"
#include "page/model/page.h"
#include "page/model/replyengine.h"
#include "page/model/sendsequencer.h"
#include "platform/loopback_peer.h"
#include "support/wait.h"

namespace {

// A page and its own reply engine wired as a page's view wires them: blocks
// to the rules, replies back through the page to their source.
struct Answering {
  CPage page;
  CReplyEngine& replies = page.Replies();
  Answering(int workType, reply::Rule rule) {
    settings::PageParams p;
    p.workType = workType;
    p.remoteIp = INADDR_LOOPBACK;
    p.maxClients = 2;
    page.SetParams(p);
    replies.SetRules({std::move(rule)});
    QObject::connect(&page, &CPage::blockReceived, &replies, [this](const QByteArray& b, SockSource s) {
      replies.OnBlock(std::string_view(b.constData(), static_cast<std::size_t>(b.size())), s);
    });
    QObject::connect(&replies, &CReplyEngine::replyDue, &page, [this](const std::string& bytes, bool, SockSource s) {
      page.Send(bytes.data(), static_cast<int>(bytes.size()), s);
    });
    // A client that leaves takes its pending replies and is dropped.
    QObject::connect(&page, &CPage::clientLeft, &page, [this](SockSource id) {
      replies.Cancel(id);
      page.DropClient(id);
    });
  }
};

reply::Rule PingPong(int delayMs = 0) {
  reply::Rule r;
  r.pattern = "ping";
  r.reply = "pong";
  r.delayMs = delayMs;
  return r;
}

// The id of the served client whose peer is `fd`.
SockSource IdOf(const CPage& page, int fd) {
  for (const CPage::Client& c : page.Clients())
    if (c.port == LocalPortOf(fd)) return c.id;
  return 0;
}

// A page without a view has its parts; its replies and its messages count
// one {{COUNTER}} and make their bytes in the code page the page works in.
TEST(PageReplies, ThePagesPartsShareOneCounterAndItsCodePage) {
  CPage page;
  EXPECT_EQ(page.Replies().parent(), &page);
  EXPECT_EQ(page.Sequencer().parent(), &page);
  EXPECT_EQ(page.Replies().NextPlaceholders().counter, 1u);
  reply::Message m;
  m.data = "{{COUNTER}}\xe4\xb8\xad";  // 中
  EXPECT_EQ(page.Sequencer().MessageBytes(m), std::optional<std::string>("2\xe4\xb8\xad"));
  page.SetWorkCodePage(CodePage::Gb18030);
  EXPECT_EQ(page.Sequencer().MessageBytes(m), std::optional<std::string>("3\xd6\xd0"));
}

TEST(PageReplies, ARuleAnswersTheClientThatSentAndNoOther) {
  Answering a(0, PingPong());
  int err = 0;
  ASSERT_TRUE(a.page.Open(&err));
  RawFd one = RawTcpClient(a.page.EndpointPort()), two = RawTcpClient(a.page.EndpointPort());
  ASSERT_TRUE(WaitUntil([&] { return a.page.Clients().size() == 2; }));
  ASSERT_TRUE(SendAll(two.get(), "ping"));
  QByteArray got;
  ASSERT_TRUE(WaitRead(two.get(), &got, 4));
  EXPECT_EQ(got, "pong");
  ASSERT_TRUE(SendAll(one.get(), "nothing to answer"));
  ASSERT_TRUE(WaitUntil([&] { return a.page.RecvBytes() == 4 + 17; }));
  EXPECT_EQ(PendingBytes(one.get()), 0);
}

TEST(PageReplies, ADelayedReplyForAClientThatLeavesIsCancelledTheOthersStays) {
  Answering a(0, PingPong(300));
  QSignalSpy due(&a.replies, &CReplyEngine::replyDue);
  int err = 0;
  ASSERT_TRUE(a.page.Open(&err));
  RawFd leaving = RawTcpClient(a.page.EndpointPort()), staying = RawTcpClient(a.page.EndpointPort());
  ASSERT_TRUE(WaitUntil([&] { return a.page.Clients().size() == 2; }));
  const SockSource gone = IdOf(a.page, leaving.get()), kept = IdOf(a.page, staying.get());
  ASSERT_NE(gone, 0);
  ASSERT_NE(kept, 0);
  ASSERT_TRUE(SendAll(leaving.get(), "ping"));
  ASSERT_TRUE(SendAll(staying.get(), "ping"));
  ASSERT_TRUE(WaitUntil([&] { return a.replies.Pending() == 2; }));
  leaving.reset();
  ASSERT_TRUE(WaitUntil([&] { return a.replies.Pending() == 1 && a.page.Clients().size() == 1; }));
  QByteArray got;
  ASSERT_TRUE(WaitRead(staying.get(), &got, 4));
  EXPECT_EQ(got, "pong");
  EXPECT_EQ(a.replies.Pending(), 0);
  ASSERT_EQ(due.count(), 1);
  EXPECT_EQ(due.at(0).at(2).value<SockSource>(), kept);
}

TEST(PageReplies, AUdpPageAnswersTheSenderOfTheDatagram) {
  Answering a(2, PingPong());
  int err = 0;
  ASSERT_TRUE(a.page.Open(&err));
  unsigned senderPort = 0;
  RawFd sender = RawUdp(&senderPort);
  ASSERT_TRUE(SendDatagram(sender.get(), a.page.EndpointPort(), "ping"));
  QByteArray got;
  ASSERT_TRUE(WaitRead(sender.get(), &got, 4));
  EXPECT_EQ(got, "pong");
}

}  // namespace
