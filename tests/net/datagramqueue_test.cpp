// The queue a datagram socket reads ahead into: first in, first out across
// its chunks, each datagram back as a message block, bounded sizes.
#include "net/datagramqueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>

namespace {
// The seed shifts the pattern by 7 bytes per step, modulo the prime 251, so even one-byte
// datagrams repeat only every 251 seeds and a swap of neighbours shows.
QByteArray Datagram(int size, int seed) {
  QByteArray d(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) d[i] = static_cast<char>((i + seed * 7) % 251);
  return d;
}
}  // namespace

TEST(DatagramQueue, FirstInFirstOutAcrossChunksWhilePushingAndPopping) {
  struct Case {
    int size;        // bytes per datagram (a spread of sizes when 0)
    int popEvery;    // pops once after this many pushes
    int datagrams;
  };
  // Each case pushes more than it pops, so a backlog builds up for the final drain: 5000 pushes
  // with a pop per 2 leave 2500 queued.
  for (const Case k :
       {Case{1, 2, 5000}, Case{0, 3, 3000}, Case{2000, 4, 1000}, Case{CDatagramQueue::kMaxDatagram, 2, 8}}) {
    SCOPED_TRACE(testing::Message() << "size " << k.size << ", a pop per " << k.popEvery << " pushes");
    CDatagramQueue q;
    std::deque<QByteArray> expected;
    std::deque<std::uint64_t> senders;
    qsizetype bytes = 0;
    auto popOne = [&] {
      std::uint64_t from = 0;
      const QByteArray block = q.PopBlock(&from);
      // Guards the front() calls below; a failed ASSERT leaves only this lambda, not the test.
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(block, expected.front() + '\0');
      EXPECT_EQ(from, senders.front());  // each datagram keeps its sender
      bytes -= expected.front().size();
      expected.pop_front();
      senders.pop_front();
    };
    for (int i = 0; i < k.datagrams; ++i) {
      // 37 shares no factor with 2000, so the spread meets every size from 1 to 2000: i = 0 gives
      // 1, i = 1 gives 38.
      const QByteArray d = Datagram(k.size ? k.size : 1 + (i * 37) % 2000, i);
      // Uses bits above the low 32, so a sender cut to 32 bits would not match.
      const std::uint64_t sender = 0x7F00000100000000ull + static_cast<std::uint64_t>(i);
      ASSERT_TRUE(q.Push(d.constData(), static_cast<int>(d.size()), sender));
      expected.push_back(d);
      senders.push_back(sender);
      bytes += d.size();
      // Pops at i = 0 too, so the queue runs empty right after its first push and must refill.
      if (i % k.popEvery == 0) popOne();
      ASSERT_EQ(q.Count(), static_cast<qsizetype>(expected.size()));
      ASSERT_EQ(q.Bytes(), bytes);
    }
    while (!q.Empty()) popOne();
    EXPECT_TRUE(expected.empty());
    EXPECT_EQ(q.Bytes(), 0);
    EXPECT_TRUE(q.PopBlock().isEmpty());
  }
}

TEST(DatagramQueue, RefusesEmptyAndOversizedDatagramsAndClearsToNothing) {
  CDatagramQueue q;
  const QByteArray big(CDatagramQueue::kMaxDatagram + 1, 'b');
  EXPECT_FALSE(q.Push(big.constData(), 0));
  EXPECT_FALSE(q.Push(big.constData(), static_cast<int>(big.size())));
  EXPECT_TRUE(q.Empty());

  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(q.Push("abc", 3));
  q.Clear();
  EXPECT_TRUE(q.Empty());
  EXPECT_EQ(q.Bytes(), 0);
  EXPECT_TRUE(q.PopBlock().isEmpty());
  ASSERT_TRUE(q.Push("after", 5));  // usable again
  // Length 6 takes in the literal's own terminating zero, matching the one PopBlock adds.
  EXPECT_EQ(q.PopBlock(), QByteArray("after", 6));
}
