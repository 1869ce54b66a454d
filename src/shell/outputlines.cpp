/*
 * Sends whole lines to one descriptor in one of two modes, picked once in the constructor. A pipe
 * or socket that accepts O_NONBLOCK goes through m_pending: Write appends, WriteOut sends from
 * m_nSent on, and when the descriptor is full the notifier calls WriteOut again. Anything else is
 * written in a plain loop inside Write. Once m_bGone is set, Write ignores further lines.
 */
#include "shell/outputlines.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <cerrno>

COutputLines::COutputLines(int fd, qsizetype bound, QObject* parent) : QObject(parent), m_fd(fd), m_nBound(bound) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return;
  m_nOldFlags = ::fcntl(fd, F_GETFL);
  if (m_nOldFlags < 0 || ::fcntl(fd, F_SETFL, m_nOldFlags | O_NONBLOCK) != 0) return;
  m_bAsync = true;
  m_pNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
  // A pipe with room is always writable, so an enabled notifier would fire on every turn of the
  // event loop.
  m_pNotifier->setEnabled(false);
  connect(m_pNotifier, &QSocketNotifier::activated, this, &COutputLines::WriteOut);
}

COutputLines::~COutputLines() {
  // The descriptor may be shared with the process that started this one.
  if (m_bAsync && m_nOldFlags >= 0) ::fcntl(m_fd, F_SETFL, m_nOldFlags);
}

void COutputLines::Write(const QByteArray& line) {
  if (m_bGone) return;
  if (!m_bAsync) {
    for (qsizetype done = 0; done < line.size();) {
      const ssize_t n = ::write(m_fd, line.constData() + done, static_cast<size_t>(line.size() - done));
      if (n > 0) {
        done += n;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0 && errno == EPIPE) m_bGone = true;
        return;
      }
    }
    return;
  }
  // Only unsent bytes count: with a bound of 100 and 90 waiting, a line of 10 fits and one of 11
  // is dropped whole.
  if (Pending() + line.size() > m_nBound) {
    ++m_nDropped;
    return;
  }
  // Moving the rest forward costs time, so it waits until half is sent: of 100 bytes, 49 sent
  // stay, 50 are cut.
  if (m_nSent > 0 && m_nSent >= m_pending.size() / 2) {
    m_pending.remove(0, m_nSent);
    m_nSent = 0;
  }
  m_pending += line;
  WriteOut();
}

void COutputLines::WriteOut() {
  while (Pending() > 0) {
    const ssize_t n = ::write(m_fd, m_pending.constData() + m_nSent, static_cast<size_t>(Pending()));
    if (n > 0) {
      m_nSent += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      m_pNotifier->setEnabled(true);
      return;
    }
    // The reader has gone (or the descriptor is broken): nothing more goes.
    m_bGone = true;
    break;
  }
  m_pending.clear();
  m_nSent = 0;
  if (m_pNotifier) m_pNotifier->setEnabled(false);
  if (m_nDropped > 0 && !m_bGone) {
    const std::uint64_t lost = m_nDropped;
    // Zeroed before the callback, so a Write made from inside it cannot report the same loss
    // twice.
    m_nDropped = 0;
    if (dropped) dropped(lost);
  }
}

void COutputLines::Finish(int timeoutMs) {
  if (!m_bAsync) return;
  QElapsedTimer clock;
  clock.start();
  while (Pending() > 0 && !m_bGone) {
    const qint64 left = timeoutMs - clock.elapsed();
    if (left <= 0) break;
    pollfd p{m_fd, POLLOUT, 0};
    // A poll that times out leaves errno alone; an old EINTR would look like an interruption.
    errno = 0;
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
      if (errno == EINTR) continue;
      break;
    }
    WriteOut();
  }
  m_pending.clear();
  m_nSent = 0;
  if (m_pNotifier) m_pNotifier->setEnabled(false);
}
