#include "page/model/sendsequencer.h"

#include <QTimer>
#include <algorithm>
#include <utility>

#include "page/model/page.h"

namespace {

// A repeating sequence whose delays add up to less waits this long before
// it starts again, so it never spins the loop (the interval timer's least
// period).
constexpr int kMinCycleMs = 10;

// A step held back looks again after this long.
constexpr int kHoldBackWaitMs = 5;

}  // namespace

CSendSequencer::CSendSequencer(const CPage& page, std::function<CodePage()> codePage,
                               std::function<reply::PlaceholderValues()> placeholders, QObject* parent)
    : QObject(parent), m_page(page), m_codePage(std::move(codePage)), m_placeholders(std::move(placeholders)) {}

CSendSequencer::~CSendSequencer() = default;

void CSendSequencer::SetMessages(std::vector<reply::Message> messages) {
  Stop();
  m_messages = std::move(messages);
}

std::optional<std::string> CSendSequencer::MessageBytes(const reply::Message& m) {
  const std::string text = reply::ExpandPlaceholders(m.data, m.hex, m_placeholders());
  std::optional<reply::Payload> p = reply::MakePayload(text, m.hex, m.crc, m_codePage());
  if (!p) return std::nullopt;
  return std::move(p->bytes);
}

void CSendSequencer::SetHoldBack(std::function<bool()> wait) { m_holdBack = std::move(wait); }

void CSendSequencer::Start(bool repeat) {
  Stop();
  if (m_messages.empty()) return;
  m_bRepeat = repeat;
  m_nNext = 0;
  if (!m_pTimer) {
    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(true);
    m_pTimer->setTimerType(Qt::PreciseTimer);  // never before its delay
    connect(m_pTimer, &QTimer::timeout, this, [this] { Step(); });
  }
  ++m_nRun;
  m_bRunning = true;
  m_pTimer->start(m_messages.front().delayMs);
  emit runningChanged(true);
}

void CSendSequencer::Stop() {
  if (m_pTimer) m_pTimer->stop();
  if (!std::exchange(m_bRunning, false)) return;
  emit runningChanged(false);
}

void CSendSequencer::Step() {
  const int count = static_cast<int>(m_messages.size());
  if (m_nNext >= count) {
    Stop();
    return;
  }
  if (m_holdBack && m_holdBack()) {
    m_pTimer->start(kHoldBackWaitMs);
    return;
  }
  if (m_page.IsEndpointConnected()) {
    const reply::Message& m = m_messages[static_cast<std::size_t>(m_nNext)];
    if (!m.unreadable) {  // kept for the file, skipped like a message that cannot go
      const unsigned run = m_nRun;
      if (std::optional<std::string> bytes = MessageBytes(m)) emit sendDue(*bytes, m.hex);
      // Whoever sent it may have stopped or restarted the sequence, or
      // replaced the list: that one goes on, not this step.
      if (run != m_nRun || !m_bRunning) return;
    }
  }
  if (++m_nNext >= count) {
    if (!m_bRepeat) {
      Stop();
      return;
    }
    m_nNext = 0;
    int cycle = 0;
    for (const reply::Message& m : m_messages) cycle += m.delayMs;
    m_pTimer->start(std::max(m_messages.front().delayMs, cycle < kMinCycleMs ? kMinCycleMs : 0));
    return;
  }
  m_pTimer->start(m_messages[static_cast<std::size_t>(m_nNext)].delayMs);
}
