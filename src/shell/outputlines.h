#pragma once
// Lines to standard output that never hold the event loop up. A pipe or a
// socket whose reader is slow or stalled would block a plain write, and
// with it every page: such a descriptor is written without blocking, what
// does not fit waits in a bounded buffer and goes out when the reader takes
// it; past the bound whole lines are dropped and counted. Files and
// terminals are written at once.

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <functional>

class QSocketNotifier;

class COutputLines : public QObject {
  Q_OBJECT
 public:
  static constexpr qsizetype kDefaultBound = 16 * 1024 * 1024;
  // `dropped(n)` is told, once the reader caught up, how many lines were lost.
  explicit COutputLines(int fd, qsizetype bound = kDefaultBound, QObject* parent = nullptr);
  ~COutputLines() override;  // gives the descriptor its blocking mode back

  // One whole line, its '\n' included.
  void Write(const QByteArray& line);
  // The end: what waits goes out while the reader takes it, for at most
  // `timeoutMs`; the rest is dropped.
  void Finish(int timeoutMs);
  bool Gone() const { return m_bGone; }  // the reader has left (EPIPE)
  bool Buffered() const { return m_bAsync; }
  qsizetype Pending() const { return m_pending.size() - m_nSent; }
  std::function<void(std::uint64_t lines)> dropped;

 private:
  void WriteOut();  // as much as the descriptor takes now

  int m_fd;
  qsizetype m_nBound;
  bool m_bAsync = false;
  int m_nOldFlags = -1;
  bool m_bGone = false;
  QByteArray m_pending;
  qsizetype m_nSent = 0;  // of m_pending, already written
  std::uint64_t m_nDropped = 0;
  QSocketNotifier* m_pNotifier = nullptr;
};
