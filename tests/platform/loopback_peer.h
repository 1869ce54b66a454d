#pragma once
// Plain POSIX peers on 127.0.0.1 for the socket tests. Every descriptor is
// non-blocking and every wait runs the Qt event loop (WaitUntil), so the
// sockets under test keep being served while a peer waits.
#include <QByteArray>

class RawFd {
 public:
  explicit RawFd(int fd = -1) : m_fd(fd) {}
  ~RawFd();
  RawFd(RawFd&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
  RawFd& operator=(RawFd&& o) noexcept;
  RawFd(const RawFd&) = delete;
  RawFd& operator=(const RawFd&) = delete;
  int get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }
  void reset();  // closes

 private:
  int m_fd;
};

// TCP listener on an ephemeral loopback port (written to *port).
RawFd RawTcpListener(unsigned* port);
// Connects to 127.0.0.1:port and waits until the connection is up; an
// invalid RawFd when it fails.
RawFd RawTcpClient(unsigned port, int timeoutMs = 5000);
// The next connection pending on `listenFd`, or an invalid RawFd.
RawFd WaitAccept(int listenFd, int timeoutMs = 5000);
// A UDP socket bound to an ephemeral loopback port.
RawFd RawUdp(unsigned* port);
// A TCP port on which nothing listens (bound once, then released).
unsigned UnusedTcpPort();

bool SendAll(int fd, const QByteArray& data, int timeoutMs = 5000);
bool SendDatagram(int fd, unsigned port, const QByteArray& data);
// Reads into *got until it holds at least `size` bytes.
bool WaitRead(int fd, QByteArray* got, int size, int timeoutMs = 5000);
// Reads and discards until the peer's end of stream (or a reset).
bool WaitEof(int fd, int timeoutMs = 5000);
// Closes with a reset instead of an orderly end of stream.
void CloseWithReset(RawFd& fd);

unsigned LocalPortOf(int fd);
int IntSockOpt(int fd, int level, int option);  // -1 when it cannot be read
int PendingBytes(int fd);                         // unread bytes queued on fd
