// Posted and sent messages: order, ownership of the payload, synchronous send.
#include "platform/winmsg.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/message_recorder.h"
#include "support/wait.h"

TEST(WinMsg, PostedMessagesArriveLaterInPostingOrderWithPayload) {
  CMessageRecorder target;
  PostMessage(&target, WM_SOCK_STATE, 1, -5);
  PostMessage(&target, WM_SOCK_DATA, 3, 0, QByteArray("ab\0", 3));
  PostMessage(&target, WM_OPEN_PAGE, 42, 7);
  EXPECT_TRUE(target.messages.empty());  // never delivered inside the call

  ASSERT_TRUE(WaitUntil([&] { return target.messages.size() == 3; }));
  EXPECT_EQ(target.messages[0].msg, WM_SOCK_STATE);
  EXPECT_EQ(target.messages[0].lParam, -5);
  EXPECT_EQ(target.messages[1].msg, WM_SOCK_DATA);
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
  PostMessage(target.get(), WM_SOCK_DATA, 100000, 0, watch);
  EXPECT_FALSE(watch.isDetached());
  target.reset();
  EXPECT_TRUE(watch.isDetached());
  PumpEvents(20);
}

TEST(WinMsg, PostToNoTargetDropsThePayload) {
  const QByteArray watch(1000, 'q');
  PostMessage(nullptr, WM_SOCK_DATA, 1000, 0, watch);
  EXPECT_TRUE(watch.isDetached());
}

TEST(WinMsg, SendMessageIsSynchronousAndReturnsTheHandlersResult) {
  CMessageRecorder target;
  EXPECT_EQ(SendMessage(&target, WM_PAGE_CLOSED, 3, 9, "x"), static_cast<LRESULT>(WM_PAGE_CLOSED) + 3);
  ASSERT_EQ(target.messages.size(), 1u);
  EXPECT_EQ(target.messages[0].lParam, 9);
  EXPECT_EQ(target.messages[0].payload, "x");

  QObject plain;  // no message map
  EXPECT_EQ(SendMessage(&plain, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(SendMessage(nullptr, WM_CLOSE, 0, 0), 0);
}
