// Posted and sent messages: order, ownership of the payload, synchronous
// send, and batches of messages posted as one event.
#include "platform/winmsg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <memory>

#include "platform/message_recorder.h"
#include "support/wait.h"

namespace {
// Two message numbers of no meaning of their own.
constexpr UINT WM_TEST_DATA = 2225;
constexpr UINT WM_TEST_STATE = 2234;
}  // namespace

TEST(WinMsg, PostedMessagesArriveLaterInPostingOrderWithPayload) {
  CMessageRecorder target;
  PostMessage(&target, WM_TEST_STATE, 1, -5);
  // The explicit length keeps the trailing zero byte in the payload; built from the bare literal,
  // the array would end at "ab" and the comparison below would not cover embedded zeros.
  PostMessage(&target, WM_TEST_DATA, 3, 0, QByteArray("ab\0", 3));
  PostMessage(&target, WM_OPEN_PAGE, 42, 7);
  EXPECT_TRUE(target.messages.empty());  // never delivered inside the call

  // An ASSERT, since the indexing below would run past the end of the vector with fewer than three
  // messages.
  ASSERT_TRUE(WaitUntil([&] { return target.messages.size() == 3; }));
  EXPECT_EQ(target.messages[0].msg, WM_TEST_STATE);
  EXPECT_EQ(target.messages[0].lParam, -5);
  EXPECT_EQ(target.messages[1].msg, WM_TEST_DATA);
  EXPECT_EQ(target.messages[1].payload, QByteArray("ab\0", 3));
  EXPECT_EQ(target.messages[2].msg, WM_OPEN_PAGE);
  EXPECT_EQ(target.messages[2].wParam, 42u);
  EXPECT_TRUE(target.messages[2].payload.isEmpty());
}

TEST(WinMsg, PayloadIsFreedWhenTheTargetGoesBeforeDelivery) {
  // `watch` shares the payload's bytes: it is detached again exactly when the
  // queued message (and with it the payload) has been destroyed.
  const QByteArray watch(100000, 'p');
  auto target = std::make_unique<CMessageRecorder>();
  PostMessage(target.get(), WM_TEST_DATA, 100000, 0, watch);
  EXPECT_FALSE(watch.isDetached());
  target.reset();
  EXPECT_TRUE(watch.isDetached());
  // Runs the event loop once the target is gone, so that anything still queued for it would be
  // delivered here, inside the test.
  PumpEvents(20);
}

TEST(WinMsg, PostToNoTargetDropsThePayload) {
  const QByteArray watch(1000, 'q');
  PostMessage(nullptr, WM_TEST_DATA, 1000, 0, watch);
  // Checked without running the event loop: the payload must already be released when PostMessage
  // returns.
  EXPECT_TRUE(watch.isDetached());
}

TEST(WinMsg, SendMessageIsSynchronousAndReturnsTheHandlersResult) {
  CMessageRecorder target;
  EXPECT_EQ(SendMessage(&target, WM_PAGE_CLOSED, 3, 9, "x"), static_cast<LRESULT>(WM_PAGE_CLOSED) + 3);
  // No events are pumped between the send and this check, so the message can only have been
  // recorded inside the call.
  ASSERT_EQ(target.messages.size(), 1u);
  EXPECT_EQ(target.messages[0].lParam, 9);
  EXPECT_EQ(target.messages[0].payload, "x");

  QObject plain;  // no message map
  EXPECT_EQ(SendMessage(&plain, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(SendMessage(nullptr, WM_CLOSE, 0, 0), 0);
}

namespace {
// Counts the posted message events that reach any object.
struct EventSpy : QObject {
  int events = 0;
  // A filter on the application object sees events for the objects of its thread before they do,
  // so events are counted on delivery, not on posting.
  EventSpy() { QCoreApplication::instance()->installEventFilter(this); }
  ~EventSpy() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    events += e->type() == CMessageEvent::EventType();
    // False lets the event go on to its receiver; true would swallow it and the target would
    // record nothing.
    return false;
  }
};
}  // namespace

TEST(WinMsgBatch, OneEventDeliversEachMessageInOrderAtItsPlaceInTheQueue) {
  CMessageRecorder target;
  EventSpy spy;
  PostMessage(&target, WM_TEST_STATE, 0, 0);
  {
    CMessageBatch batch(&target);
    // Message i carries i both as wParam and as payload length, so a swapped or mixed-up payload
    // shows. Counting from 1 makes i its index in the recorder too, as the state message takes
    // index 0.
    for (int i = 1; i <= 100; ++i) batch.Add(WM_TEST_DATA, static_cast<WPARAM>(i), 0, QByteArray(i, 'b'));
    EXPECT_EQ(batch.Size(), 100);
    batch.Post();
    EXPECT_EQ(batch.Size(), 0);
    batch.Add(WM_TEST_DATA, 101, 0, "last");  // posted by the destructor
  }
  PostMessage(&target, WM_TEST_STATE, 1, 0);
  EXPECT_TRUE(target.messages.empty());

  // 1 state + 100 from Post + 1 from the destructor + 1 state = 103.
  ASSERT_TRUE(WaitUntil([&] { return target.messages.size() == 103; }));
  EXPECT_EQ(spy.events, 4);  // a state, two batches, a state
  EXPECT_EQ(target.messages.front().wParam, 0u);
  for (int i = 1; i <= 100; ++i) {
    EXPECT_EQ(target.messages[static_cast<size_t>(i)].wParam, static_cast<WPARAM>(i));
    EXPECT_EQ(target.messages[static_cast<size_t>(i)].payload, QByteArray(i, 'b'));
  }
  EXPECT_EQ(target.messages[101].payload, "last");
  EXPECT_EQ(target.messages.back().msg, WM_TEST_STATE);
  EXPECT_EQ(target.messages.back().wParam, 1u);
}

TEST(WinMsgBatch, NothingIsPostedForATargetThatIsGone) {
  const QByteArray watch(1000, 'w');
  auto target = std::make_unique<CMessageRecorder>();
  {
    CMessageBatch batch(target.get());
    batch.Add(WM_TEST_DATA, 1000, 0, watch);
    target.reset();  // before the batch is posted
    // Adding after the target has gone must be harmless as well; neither this payload nor the
    // earlier one may still be held after the scope ends.
    batch.Add(WM_TEST_DATA, 1000, 0, watch);
  }
  EXPECT_TRUE(watch.isDetached());

  target = std::make_unique<CMessageRecorder>();
  // The temporary batch dies at the end of this statement, and its destructor posts the message,
  // so the queued event now shares the bytes of `watch`.
  CMessageBatch(target.get()).Add(WM_TEST_DATA, 1000, 0, watch);  // posted, then the target goes
  EXPECT_FALSE(watch.isDetached());
  target.reset();
  EXPECT_TRUE(watch.isDetached());
  CMessageBatch(nullptr).Add(WM_TEST_DATA, 1000, 0, watch);
  EXPECT_TRUE(watch.isDetached());
  PumpEvents(20);
}

TEST(WinMsgBatch, TargetDestroyedByOneMessageGetsNoMore) {
  struct SelfDeleting : CMessageRecorder {
    LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l, const QByteArray& p) override {
      CMessageRecorder::OnMessage(msg, w, l, p);
      // The counter lives in the test, outside this object, and is raised before the delete; after
      // that no member may be touched.
      ++*handled;
      if (w == 2) delete this;
      return 0;
    }
    int* handled = nullptr;
  };
  int handled = 0;
  QPointer<SelfDeleting> target = new SelfDeleting;
  target->handled = &handled;
  {
    CMessageBatch batch(target);
    for (int i = 1; i <= 4; ++i) batch.Add(WM_TEST_DATA, static_cast<WPARAM>(i), 0, "x");
  }
  ASSERT_TRUE(WaitUntil([&] { return target.isNull(); }));
  // Gives messages 3 and 4 a chance to arrive wrongly before the count is read; 1 and 2 were
  // handled, and 2 deleted the target.
  PumpEvents(20);
  EXPECT_EQ(handled, 2);
}
