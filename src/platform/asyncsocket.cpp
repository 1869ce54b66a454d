#include "platform/asyncsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstddef>
#include <cstring>

// Owns the two notifiers of one socket and routes their readiness to it. It
// lives as long as the socket object, across Close() and re-creation, so a
// handler that closes its own socket never destroys a notifier whose
// activated() is still on the stack. Only when the socket object itself is
// destroyed inside one of its handlers does this object outlive it, detached,
// until the event loop deletes it.
class CAsyncSocketNotifier : public QObject {
 public:
  explicit CAsyncSocketNotifier(CAsyncSocket* owner)
      : m_pOwner(owner),
        m_read(QSocketNotifier::Read, this),
        m_write(QSocketNotifier::Write, this) {
    connect(&m_read, &QSocketNotifier::activated, this, [this] { Dispatch(&CAsyncSocket::ReadReady); });
    connect(&m_write, &QSocketNotifier::activated, this, [this] { Dispatch(&CAsyncSocket::WriteReady); });
  }

  void SetSocket(int fd) {
    m_read.setSocket(fd);  // also disables
    m_write.setSocket(fd);
  }
  void Watch(bool read, bool write) {
    m_read.setEnabled(read);
    m_write.setEnabled(write);
  }
  void DeliverConnect(unsigned generation, int err) {
    CAsyncSocket* s = m_pOwner;
    if (!s || s->m_nGeneration != generation || s->m_mode != CAsyncSocket::Mode::ConnectQueued) return;
    ++m_nDepth;
    s->FinishConnect(err);  // may close or even delete the socket
    --m_nDepth;
  }

  void DeliverResumeAccept(unsigned generation) {
    CAsyncSocket* s = m_pOwner;
    if (!s || s->m_nGeneration != generation) return;
    s->ResumeAccept();
  }

  void DeliverReceiveAgain(unsigned generation) {
    CAsyncSocket* s = m_pOwner;
    if (!s || s->m_nGeneration != generation || !s->m_bReceiveAgain) return;
    s->m_bReceiveAgain = false;
    Dispatch(&CAsyncSocket::ReadReady);
  }

  CAsyncSocket* m_pOwner;
  int m_nDepth = 0;  // handlers of the owner currently on the stack

 private:
  void Dispatch(void (CAsyncSocket::*ready)()) {
    CAsyncSocket* s = m_pOwner;
    if (!s) return;
    ++m_nDepth;
    (s->*ready)();  // `s` may be gone afterwards; touch only this object
    --m_nDepth;
  }

  QSocketNotifier m_read;
  QSocketNotifier m_write;
};

namespace {
bool ParseIPv4(const char* text, in_addr* out) { return text && inet_pton(AF_INET, text, out) == 1; }

// 0.0.0.0 names no peer. Linux takes it for the local host; the desktop
// platform refuses it, and so does this layer.
bool IsAnyAddress(in_addr a) { return a.s_addr == htonl(INADDR_ANY); }

bool IsTransient(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

// One descriptor on /dev/null, held so that a listener out of descriptors
// can still take a connection off its queue and hang up on it. Shared by
// every listener of the process (all on the one thread); opened with the
// first listener, -1 while lent out or when it could not be opened.
int g_reserveFd = -1;

void OpenReserve() {
  if (g_reserveFd < 0) g_reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}
}  // namespace

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket() {
  CloseHandle();
  if (m_pNotifier && m_pNotifier->m_nDepth > 0) {
    // Destroyed inside its own handler: the notifier's activated() is on the
    // stack, so leave the helper to the event loop.
    CAsyncSocketNotifier* n = m_pNotifier.release();
    n->m_pOwner = nullptr;
    n->deleteLater();
  }
}

bool CAsyncSocket::Socket(int type) {
  if (IsOpen()) CloseHandle();
  const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    m_nLastError = errno;
    return false;
  }
  if (type == SOCK_DGRAM) {
    // Best effort: a smaller buffer only means earlier drops.
    const int ask = kDatagramReceiveBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &ask, sizeof ask);
  }
  // A stream waits for Listen/Connect before anything is watched: an idle
  // TCP socket polls as hung up.
  Attach(fd, type, type == SOCK_DGRAM ? Mode::Datagram : Mode::Idle);
  return true;
}

bool CAsyncSocket::Bind(unsigned port, const char* address) {
  if (!IsOpen()) {
    m_nLastError = EBADF;
    return false;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  if (address && *address && !ParseIPv4(address, &sa.sin_addr)) {
    m_nLastError = EINVAL;
    return false;
  }
  if (m_nType == SOCK_STREAM) {
    // Lets a stopped server bind again while its old connections linger in
    // TIME_WAIT; an active listener on the port still makes listen() fail.
    // Never for UDP, where it would let two sockets share a port.
    const int on = 1;
    ::setsockopt(m_hSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  if (::bind(m_hSocket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    m_nLastError = errno;
    return false;
  }
  return true;
}

bool CAsyncSocket::Create(unsigned port, int type, const char* address) {
  if (!Socket(type)) return false;
  if (Bind(port, address)) return true;
  const int err = m_nLastError;
  CloseHandle();
  m_nLastError = err;
  return false;
}

bool CAsyncSocket::Listen(int backlog) {
  if (!IsOpen()) {
    m_nLastError = EBADF;
    return false;
  }
  if (::listen(m_hSocket, backlog) != 0) {
    m_nLastError = errno;
    return false;
  }
  m_mode = Mode::Listening;
  m_bWatchRead = true;
  m_bAcceptPaused = false;
  Rewatch();
  OpenReserve();
  return true;
}

bool CAsyncSocket::Connect(const char* host, unsigned port) {
  if (!IsOpen()) {
    m_nLastError = EBADF;
    return false;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  m_mode = Mode::Connecting;
  m_bWatchRead = false;
  if (!ParseIPv4(host, &sa.sin_addr)) {
    m_nLastError = EINVAL;
    ReportConnectLater(EINVAL);
    return false;
  }
  if (IsAnyAddress(sa.sin_addr)) {
    m_nLastError = EADDRNOTAVAIL;
    ReportConnectLater(EADDRNOTAVAIL);
    return false;
  }
  if (::connect(m_hSocket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
    ReportConnectLater(0);  // loopback may connect at once; report it like any other
    return true;
  }
  const int err = errno;
  if (err == EINPROGRESS || err == EINTR) {
    Rewatch();  // writable = finished, SO_ERROR tells how
    return true;
  }
  m_nLastError = err;
  ReportConnectLater(err);
  return false;
}

bool CAsyncSocket::Accept(CAsyncSocket& into, sockaddr* addr, socklen_t* len) {
  if (!IsOpen()) {
    m_nLastError = EBADF;
    return false;
  }
  socklen_t localLen = sizeof(sockaddr_in);
  if (addr && !len) len = &localLen;
  const int fd = ::accept4(m_hSocket, addr, addr ? len : nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    m_nLastError = errno;
    return false;
  }
  if (into.IsOpen()) into.CloseHandle();
  into.Attach(fd, SOCK_STREAM, Mode::Connected);
  return true;
}

bool CAsyncSocket::RefuseNext(sockaddr_in* addr) {
  if (!IsOpen()) {
    m_nLastError = EBADF;
    return false;
  }
  if (g_reserveFd < 0) OpenReserve();  // a descriptor may have come free
  if (g_reserveFd < 0) {
    m_nLastError = EMFILE;
    return false;
  }
  ::close(g_reserveFd);
  g_reserveFd = -1;
  socklen_t len = sizeof(sockaddr_in);
  const int fd = ::accept4(m_hSocket, reinterpret_cast<sockaddr*>(addr), addr ? &len : nullptr, SOCK_CLOEXEC);
  const int err = errno;
  if (fd >= 0) ::close(fd);
  OpenReserve();  // the number just closed; another thread may take it first
  if (fd < 0) {
    m_nLastError = err;
    return false;
  }
  return true;
}

void CAsyncSocket::PauseAccept(int ms) {
  if (m_hSocket < 0 || m_mode != Mode::Listening || m_bAcceptPaused) return;
  m_bAcceptPaused = true;
  m_bWatchRead = false;
  Rewatch();
  CAsyncSocketNotifier* n = m_pNotifier.get();
  const unsigned generation = m_nGeneration;
  QTimer::singleShot(ms, n, [n, generation] { n->DeliverResumeAccept(generation); });
}

void CAsyncSocket::ResumeAccept() {
  if (m_hSocket < 0 || m_mode != Mode::Listening || !m_bAcceptPaused) return;
  m_bAcceptPaused = false;
  m_bWatchRead = true;
  Rewatch();
}

int CAsyncSocket::Receive(void* buf, int len, int flags) {
  if (!IsOpen()) {
    m_nLastError = EBADF;
    return -1;
  }
  if (len < 0) len = 0;
  const ssize_t n = ::recv(m_hSocket, buf, static_cast<size_t>(len), flags);
  const int err = n < 0 ? errno : 0;
  if (n < 0) m_nLastError = err;
  NoteStreamRead(n, len, err);
  return static_cast<int>(n);
}

int CAsyncSocket::ReceiveFrom(void* buf, int len, sockaddr_in* from, int flags) {
  if (!IsOpen()) {
    m_nLastError = EBADF;
    return -1;
  }
  if (len < 0) len = 0;
  socklen_t fromLen = sizeof(sockaddr_in);
  const bool datagram = m_nType == SOCK_DGRAM;
  // MSG_TRUNC makes a datagram socket return the datagram's real length, so
  // one cut short by the buffer is recognised (and, being read, dropped).
  const ssize_t n = ::recvfrom(m_hSocket, buf, static_cast<size_t>(len), flags | (datagram ? MSG_TRUNC : 0),
                               reinterpret_cast<sockaddr*>(from), from ? &fromLen : nullptr);
  if (n < 0) {
    m_nLastError = errno;
    NoteStreamRead(n, len, m_nLastError);
    return -1;
  }
  NoteStreamRead(n, len, 0);
  if (datagram && n > len) {
    m_nLastError = EMSGSIZE;
    return -1;
  }
  return static_cast<int>(n);
}

int CAsyncSocket::ReceiveMany(char* buf, int slotSize, int count, int* lengths, sockaddr_in* from) {
  if (!IsOpen() || m_nType != SOCK_DGRAM || slotSize < 0 || count < 1) {
    m_nLastError = !IsOpen() ? EBADF : EINVAL;
    return -1;
  }
  if (count > kReceiveManyMax) count = kReceiveManyMax;
  iovec iov[kReceiveManyMax];
  mmsghdr msgs[kReceiveManyMax];
  for (int i = 0; i < count; ++i) {
    iov[i] = {buf + static_cast<std::ptrdiff_t>(i) * slotSize, static_cast<size_t>(slotSize)};
    msgs[i] = {};
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
    if (from) {
      msgs[i].msg_hdr.msg_name = &from[i];
      msgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    }
  }
  const int n = ::recvmmsg(m_hSocket, msgs, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
  if (n < 0) {
    m_nLastError = errno;
    return -1;
  }
  for (int i = 0; i < n; ++i)
    lengths[i] = (msgs[i].msg_hdr.msg_flags & MSG_TRUNC) ? -1 : static_cast<int>(msgs[i].msg_len);
  return n;
}

// A send that would have blocked asks for one OnSend when there is room.
int CAsyncSocket::SendResult(long n) {
  if (n < 0) {
    m_nLastError = errno;
    if (m_nLastError == EAGAIN || m_nLastError == EWOULDBLOCK) {
      m_bSendPending = true;
      Rewatch();
    }
  }
  return static_cast<int>(n);
}

int CAsyncSocket::Send(const void* buf, int len, int flags) {
  if (!IsOpen()) {
    m_nLastError = EBADF;
    return -1;
  }
  const ssize_t n = ::send(m_hSocket, buf, static_cast<size_t>(len < 0 ? 0 : len), flags | MSG_NOSIGNAL);
  return SendResult(n);
}

int CAsyncSocket::SendTo(const void* buf, int len, unsigned port, const char* host, int flags) {
  if (!IsOpen()) {
    m_nLastError = EBADF;
    return -1;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (!ParseIPv4(host, &sa.sin_addr)) {
    m_nLastError = EINVAL;
    return -1;
  }
  if (IsAnyAddress(sa.sin_addr)) {
    m_nLastError = EADDRNOTAVAIL;
    return -1;
  }
  const ssize_t n = ::sendto(m_hSocket, buf, static_cast<size_t>(len < 0 ? 0 : len), flags | MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  return SendResult(n);
}

void CAsyncSocket::Close() { CloseHandle(); }

void CAsyncSocket::CloseHandle() {
  if (m_hSocket < 0) return;
  if (m_pNotifier) m_pNotifier->SetSocket(-1);  // unregister before the number can be reused
  ::close(m_hSocket);
  m_hSocket = -1;
  m_mode = Mode::Idle;
  m_bWatchRead = false;
  m_bSendPending = false;
  m_bReceiveAgain = false;
  m_bEnded = false;
  m_bAcceptPaused = false;
  m_bReceivePaused = false;
  ++m_nGeneration;
}

int CAsyncSocket::SetSockOpt(int level, int option, const void* value, socklen_t len) {
  if (::setsockopt(m_hSocket, level, option, value, len) != 0) {
    m_nLastError = errno;
    return -1;
  }
  return 0;
}

bool CAsyncSocket::GetSockName(sockaddr_in* addr) const {
  socklen_t len = sizeof(sockaddr_in);
  return IsOpen() && ::getsockname(m_hSocket, reinterpret_cast<sockaddr*>(addr), &len) == 0;
}

unsigned CAsyncSocket::LocalPort() const {
  sockaddr_in sa{};
  return GetSockName(&sa) ? ntohs(sa.sin_port) : 0;
}

void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}

void CAsyncSocket::Attach(int fd, int type, Mode mode) {
  if (!m_pNotifier) m_pNotifier = std::make_unique<CAsyncSocketNotifier>(this);
  m_hSocket = fd;
  m_nType = type;
  m_mode = mode;
  m_bWatchRead = mode == Mode::Connected || mode == Mode::Datagram;
  m_bSendPending = false;
  m_bReceiveAgain = false;
  m_bEnded = false;
  m_bAcceptPaused = false;
  m_bReceivePaused = false;
  ++m_nGeneration;
  m_pNotifier->SetSocket(fd);
  Rewatch();
}

void CAsyncSocket::Rewatch() {
  if (!m_pNotifier || m_hSocket < 0) return;
  // Write readiness is level-triggered and almost always true: watch it only
  // while something waits for it, or the loop would spin.
  m_pNotifier->Watch(m_bWatchRead && !m_bReceivePaused,
                     m_mode == Mode::Connecting || (m_bSendPending && m_mode != Mode::ConnectQueued));
}

void CAsyncSocket::FinishConnect(int err) {
  m_mode = err == 0 ? Mode::Connected : Mode::Idle;
  m_bWatchRead = err == 0;  // data is reported only after the connect
  if (err != 0) m_bSendPending = false;
  Rewatch();
  OnConnect(err);
}

void CAsyncSocket::ReportConnectLater(int err) {
  CAsyncSocketNotifier* n = m_pNotifier.get();
  if (!n) return;
  m_mode = Mode::ConnectQueued;
  Rewatch();
  const unsigned generation = m_nGeneration;
  // Posted to the helper: dropped with it if the socket goes first, and
  // ignored by generation if the handle was closed or replaced meanwhile.
  QMetaObject::invokeMethod(n, [n, generation, err] { n->DeliverConnect(generation, err); }, Qt::QueuedConnection);
}

void CAsyncSocket::PauseReceive(bool pause) {
  if (m_bReceivePaused == pause) return;
  m_bReceivePaused = pause;
  Rewatch();
}

void CAsyncSocket::ReceiveAgainLater() {
  CAsyncSocketNotifier* n = m_pNotifier.get();
  if (!n || m_hSocket < 0 || m_bReceiveAgain) return;
  m_bReceiveAgain = true;
  const unsigned generation = m_nGeneration;
  QMetaObject::invokeMethod(n, [n, generation] { n->DeliverReceiveAgain(generation); }, Qt::QueuedConnection);
}

// Each branch ends with a handler call: the handler may close or delete
// this socket, so nothing may touch it afterwards. Only a stream goes on
// after OnReceive (to report the end its reads met), once it has made sure
// the socket and its handle are still the same.
void CAsyncSocket::ReadReady() {
  if (m_hSocket < 0) return;
  switch (m_mode) {
    case Mode::Listening:
      OnAccept(0);
      return;
    case Mode::Datagram:
      OnReceive(0);
      return;
    case Mode::Connected: {
      if (!m_bEnded) {
        CAsyncSocketNotifier* const notifier = m_pNotifier.get();
        const unsigned generation = m_nGeneration;
        m_bReadTried = false;
        OnReceive(0);
        // The handler may have closed, re-created or deleted this socket.
        if (!notifier->m_pOwner || m_nGeneration != generation || m_mode != Mode::Connected) return;
        if (!m_bEnded && !m_bReadTried) PeekForEnd();
        if (!m_bEnded) return;
      }
      // End of stream stays readable forever: stop watching so the notifier
      // cannot spin, and report it once.
      m_bWatchRead = false;
      if (m_nEndError != 0) {
        m_bSendPending = false;
        m_nLastError = m_nEndError;
      }
      Rewatch();
      OnClose(m_nEndError);
      return;
    }
    case Mode::Idle:
    case Mode::Connecting:
    case Mode::ConnectQueued:
      m_bWatchRead = false;
      Rewatch();
      return;
  }
}

// Every read of a connected stream, whoever makes it, is watched for the
// end of the stream (0 bytes for a non-empty request) and for a reset.
void CAsyncSocket::NoteStreamRead(long n, int len, int err) {
  if (m_mode != Mode::Connected) return;
  m_bReadTried = true;
  if ((n == 0 && len > 0) || (n < 0 && !IsTransient(err))) {
    m_bEnded = true;
    m_nEndError = n < 0 ? err : 0;
  }
}

// For a handler that read nothing: the readiness may be the end itself.
void CAsyncSocket::PeekForEnd() {
  char c;
  const ssize_t n = ::recv(m_hSocket, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  NoteStreamRead(n, 1, n < 0 ? errno : 0);
}

void CAsyncSocket::WriteReady() {
  if (m_hSocket < 0) return;
  if (m_mode == Mode::Connecting) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) m_nLastError = err;
    FinishConnect(err);
    return;
  }
  if (m_bSendPending) {
    m_bSendPending = false;
    Rewatch();
    OnSend(0);
    return;
  }
  Rewatch();
}
