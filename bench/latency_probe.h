#pragma once
// How long the window's thread leaves input waiting: a thread of the
// benchmark (standing in for the window system) posts a no-op event every
// 10 ms, and the window's thread records how long each one waited in its
// queue.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline const QEvent::Type kProbeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct ProbeEvent : QEvent {
  explicit ProbeEvent(Clock::time_point t) : QEvent(kProbeEvent), posted(t) {}
  Clock::time_point posted;
};

class ProbeReceiver : public QObject {
 public:
  std::vector<double> waitsMs;
  bool event(QEvent* e) override {
    if (e->type() != kProbeEvent) return QObject::event(e);
    const auto waited = Clock::now() - static_cast<ProbeEvent*>(e)->posted;
    waitsMs.push_back(std::chrono::duration<double, std::milli>(waited).count());
    return true;
  }
};

// Posts a probe every 10 ms while alive; Stop() takes in what is still queued.
class LatencyProbe {
 public:
  LatencyProbe() : m_thread([this] {
      while (!m_stop.load()) {
        QCoreApplication::postEvent(&m_receiver, new ProbeEvent(Clock::now()));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }) {}
  ~LatencyProbe() { Stop(); }
  void Stop() {
    if (!m_stop.exchange(true)) m_thread.join();
    QCoreApplication::sendPostedEvents(&m_receiver, kProbeEvent);
  }
  double Max() const { return m_receiver.waitsMs.empty() ? 0 : *std::max_element(m_receiver.waitsMs.begin(), m_receiver.waitsMs.end()); }
  double P99() const {
    if (m_receiver.waitsMs.empty()) return 0;
    std::vector<double> v = m_receiver.waitsMs;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * 0.99))];
  }
  std::size_t Count() const { return m_receiver.waitsMs.size(); }

 private:
  ProbeReceiver m_receiver;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace bench
