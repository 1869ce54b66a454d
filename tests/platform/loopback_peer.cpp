/*
 * Gives tests plain non-blocking IPv4 sockets on the loopback address, to act as the other end of
 * the code under test. Sockets are handed out in an owning handle that closes its descriptor, and
 * an empty handle means that setup failed or timed out. Operations that may have to wait make one
 * non-blocking attempt per call of a WaitUntil() condition, so no system call here stalls the
 * thread while the other end lives in the same one.
 */
#include "platform/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "support/wait.h"

namespace {
sockaddr_in Loopback(unsigned port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

// Port 0 lets the kernel choose a free port. `port` may be null and is written only on success.
RawFd BoundSocket(int type, unsigned* port) {
  RawFd fd(::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_in sa = Loopback(0);
  if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return RawFd();
  if (port) *port = LocalPortOf(fd.get());
  return fd;
}
}  // namespace

RawFd::~RawFd() { reset(); }

RawFd& RawFd::operator=(RawFd&& o) noexcept {
  if (this != &o) {
    // Closes the descriptor held so far before taking over the other; the self-check keeps that
    // from closing the one being moved.
    reset();
    m_fd = o.m_fd;
    o.m_fd = -1;
  }
  return *this;
}

void RawFd::reset() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

RawFd RawTcpListener(unsigned* port) {
  RawFd fd = BoundSocket(SOCK_STREAM, port);
  if (!fd || ::listen(fd.get(), 8) != 0) return RawFd();
  return fd;
}

RawFd RawTcpClient(unsigned port, int timeoutMs) {
  RawFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_in sa = Loopback(port);
  if (!fd) return fd;
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) return RawFd();
  // poll() also returns 1 for a refused connection, so readiness only means the attempt is over;
  // SO_ERROR then tells success from failure.
  const bool done = WaitUntil(
      [&] {
        pollfd p{fd.get(), POLLOUT, 0};
        return ::poll(&p, 1, 0) == 1;
      },
      timeoutMs);
  int err = 0;
  socklen_t len = sizeof err;
  if (!done || ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return RawFd();
  return fd;
}

RawFd WaitAccept(int listenFd, int timeoutMs) {
  int got = -1;
  WaitUntil(
      [&] {
        got = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        return got >= 0;
      },
      timeoutMs);
  return RawFd(got);
}

RawFd RawUdp(unsigned* port) { return BoundSocket(SOCK_DGRAM, port); }

unsigned UnusedTcpPort() {
  unsigned port = 0;
  RawFd fd = BoundSocket(SOCK_STREAM, &port);
  return port;
}

bool SendAll(int fd, const QByteArray& data, int timeoutMs) {
  qsizetype sent = 0;
  return WaitUntil(
      [&] {
        const ssize_t n = ::send(fd, data.constData() + sent, static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
        // A full send buffer gives -1 and leaves `sent` alone, so the next attempt resumes at the
        // same byte.
        if (n > 0) sent += n;
        return sent == data.size();
      },
      timeoutMs);
}

bool SendDatagram(int fd, unsigned port, const QByteArray& data) {
  sockaddr_in sa = Loopback(port);
  return ::sendto(fd, data.constData(), static_cast<size_t>(data.size()), 0, reinterpret_cast<sockaddr*>(&sa),
                  sizeof sa) == data.size();
}

bool WaitRead(int fd, QByteArray* got, int size, int timeoutMs) {
  return WaitUntil(
      [&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) got->append(buf, n);
        // Counts what `got` held before the call too. With size 0 the first pass suffices: it
        // drains what is waiting and succeeds.
        return got->size() >= size;
      },
      timeoutMs);
}

bool WaitEof(int fd, int timeoutMs) {
  return WaitUntil(
      [&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
        }
        // Data is discarded on the way; a reset counts as an end, while EAGAIN keeps waiting.
        return n == 0 || (n < 0 && errno == ECONNRESET);
      },
      timeoutMs);
}

void CloseWithReset(RawFd& fd) {
  // Lingering on with a timeout of zero makes close() abort the connection with a reset instead of
  // an orderly end.
  const linger l{1, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  fd.reset();
}

unsigned LocalPortOf(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  return ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0 ? ntohs(sa.sin_port) : 0;
}

int IntSockOpt(int fd, int level, int option) {
  int v = 0;
  socklen_t len = sizeof v;
  return ::getsockopt(fd, level, option, &v, &len) == 0 ? v : -1;
}

int PendingBytes(int fd) {
  int n = -1;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}
