// The send-list sequencer beside a page's model, on a loopback peer: the
// messages go out in order after their delays, once or round and round, a
// step waits while it is held back, and a page without a live peer skips.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "page/model/page.h"
#include "page/model/sendsequencer.h"
#include "platform/loopback_peer.h"
#include "support/wait.h"

namespace {

reply::Message Msg(std::string data, int delayMs, bool hex = false) {
  reply::Message m;
  m.data = std::move(data);
  m.delayMs = delayMs;
  m.hex = hex;
  return m;
}

// A TcpServer page and its sequencer wired as a page's view wires them:
// what is due goes out through the page to its client.
struct Sequencing {
  CPage page;
  std::uint64_t counter = 0;
  CSendSequencer seq{page, [] { return CodePage::Utf8; }, [this] { return reply::PlaceholderValues{++counter, {}}; }};
  RawFd peer;
  Sequencing() {
    settings::PageParams p;
    p.workType = 0;
    p.remoteIp = INADDR_LOOPBACK;
    page.SetParams(p);
    QObject::connect(&seq, &CSendSequencer::sendDue, &page, [this](const std::string& bytes, bool) {
      page.Send(bytes.data(), static_cast<int>(bytes.size()), 0);
    });
  }
  // Opens the page and takes a client; false when it cannot.
  bool Serve() {
    int err = 0;
    if (!page.Open(&err)) return false;
    peer = RawTcpClient(page.EndpointPort());
    return peer && WaitUntil([&] { return page.IsEndpointConnected(); });
  }
};

TEST(PageSequencer, SendsTheMessagesInOrderOnceAndSkipsWhatCannotGo) {
  Sequencing s;
  ASSERT_TRUE(s.Serve());
  reply::Message unreadable = Msg("lost", 0);
  unreadable.unreadable = true;
  // A text with a placeholder, a line kept only for the file, hex that is
  // not pairs (skipped as well), hex pairs.
  s.seq.SetMessages({Msg("n{{COUNTER}};", 20), unreadable, Msg("4", 0, true), Msg("41 42", 30, true)});
  QSignalSpy running(&s.seq, &CSendSequencer::runningChanged);
  s.seq.Start(false);
  EXPECT_TRUE(s.seq.Running());
  QByteArray got;
  ASSERT_TRUE(WaitRead(s.peer.get(), &got, 5));
  EXPECT_EQ(got, "n1;AB");
  ASSERT_TRUE(WaitUntil([&] { return !s.seq.Running(); }));
  ASSERT_EQ(running.size(), 2);
  EXPECT_TRUE(running[0][0].toBool());
  EXPECT_FALSE(running[1][0].toBool());
  EXPECT_EQ(s.page.SentBytes(), 0u);  // the page counts only what its binding counts
  PumpEvents(50);
  EXPECT_EQ(PendingBytes(s.peer.get()), 0);
}

TEST(PageSequencer, RepeatsUntilStoppedAndWaitsWhileHeldBack) {
  Sequencing s;
  ASSERT_TRUE(s.Serve());
  bool hold = true;
  int asked = 0;
  s.seq.SetHoldBack([&] {
    ++asked;
    return hold;
  });
  s.seq.SetMessages({Msg("x", 0), Msg("y", 0)});
  s.seq.Start(true);
  // Held back: it keeps looking and sends nothing.
  ASSERT_TRUE(WaitUntil([&] { return asked >= 3; }));
  EXPECT_EQ(PendingBytes(s.peer.get()), 0);
  EXPECT_TRUE(s.seq.Running());
  hold = false;
  QByteArray got;
  ASSERT_TRUE(WaitRead(s.peer.get(), &got, 6));  // round and round, a pause between rounds
  EXPECT_TRUE(got.startsWith("xyxyxy"));
  s.seq.Stop();
  EXPECT_FALSE(s.seq.Running());
  const std::uint64_t before = s.counter;
  PumpEvents(50);
  EXPECT_EQ(s.counter, before);
}

TEST(PageSequencer, APageWithoutAPeerSkipsANewListStopsAndAnEmptyListNeverStarts) {
  Sequencing s;  // never opened
  QSignalSpy due(&s.seq, &CSendSequencer::sendDue);
  s.seq.SetMessages({Msg("a", 0), Msg("b", 5)});
  s.seq.Start(false);
  ASSERT_TRUE(WaitUntil([&] { return !s.seq.Running(); }));
  EXPECT_EQ(due.size(), 0);
  EXPECT_EQ(s.counter, 0u);  // nothing made for a page that cannot send

  s.seq.Start(true);
  ASSERT_TRUE(s.seq.Running());
  s.seq.SetMessages({Msg("c", 0)});
  EXPECT_FALSE(s.seq.Running());

  s.seq.SetMessages({});
  QSignalSpy running(&s.seq, &CSendSequencer::runningChanged);
  s.seq.Start(true);
  EXPECT_FALSE(s.seq.Running());
  EXPECT_EQ(running.size(), 0);
}

TEST(PageSequencer, WhatTheSendDoesToTheSequenceHolds) {
  // The sender stops the sequence, or gives it a new list, while a step is
  // sending: the step does not go on with the old one.
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "new list" : "stop");
    Sequencing s;
    ASSERT_TRUE(s.Serve());
    int sent = 0;
    QObject::connect(&s.seq, &CSendSequencer::sendDue, &s.page, [&](const std::string&, bool) {
      if (++sent > 1) return;
      if (replace)
        s.seq.SetMessages({Msg("z", 0)});
      else
        s.seq.Stop();
    });
    s.seq.SetMessages({Msg("1", 0), Msg("2", 0), Msg("3", 0)});
    s.seq.Start(true);
    QByteArray got;
    ASSERT_TRUE(WaitRead(s.peer.get(), &got, 1));
    EXPECT_FALSE(s.seq.Running());
    PumpEvents(50);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(PendingBytes(s.peer.get()), 0);
    EXPECT_EQ(got, "1");
  }
}

}  // namespace
