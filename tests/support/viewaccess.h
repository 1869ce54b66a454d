#pragma once
// What a test sets on a page that no verb of the page sets: a connection
// state without a connection (to check what the controls show for it) and
// byte counters without traffic.

#include <cstdint>

#include "page/zarnview.h"

struct CZarnViewTestAccess {
  static void SetState(CZarnView* view, int state) { view->Page()->m_nState = state; }
  static void SetCounters(CZarnView* view, std::uint64_t recv, std::uint64_t sent) {
    view->Page()->m_nRecvBytes = recv;
    view->Page()->m_nSentBytes = sent;
  }
};
