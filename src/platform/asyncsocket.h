#pragma once
// Asynchronous IPv4 socket: a non-blocking BSD socket watched by
// QSocketNotifiers on the UI thread. Each network event becomes exactly one
// call of a virtual handler, in the order the events happened:
//   OnReceive  data (or a datagram) is ready to read
//   OnAccept   a listener has a pending connection
//   OnConnect  a connect attempt finished; err 0 = connected, else errno
//   OnClose    the stream peer closed (err 0) or reset it (errno)
//   OnSend     room to send again after a send would have blocked
// A connect that fails (or succeeds) at once is still reported through
// OnConnect, later, from the event loop, like one that finishes later.
// Errors are errno values; GetLastError() returns the last one.
//
// A connected stream learns of its end from its own reads: a Receive that
// returns 0 (end of stream) or fails with a reset makes OnClose follow once
// the OnReceive that met it has returned, so everything read before it is
// handled first. A handler that reads nothing does not hide the end: the
// socket then looks for it itself.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <memory>

class CAsyncSocketNotifier;

// Receive buffer a datagram socket asks for: a burst must wait in the kernel
// while the one thread paints. The kernel caps the request (net.core.rmem_max
// for unprivileged programs); what it granted is read back with SO_RCVBUF.
constexpr int kDatagramReceiveBuffer = 8 * 1024 * 1024;

class CAsyncSocket {
 public:
  CAsyncSocket();
  virtual ~CAsyncSocket();  // closes the handle if still open
  CAsyncSocket(const CAsyncSocket&) = delete;
  CAsyncSocket& operator=(const CAsyncSocket&) = delete;

  // Creates the non-blocking handle (SOCK_STREAM or SOCK_DGRAM, IPv4) with
  // all notifications on; a datagram socket asks for a receive buffer of
  // kDatagramReceiveBuffer bytes. false on failure.
  bool Socket(int type = SOCK_STREAM);
  // Binds to `port` on any local address (or `address`, dotted text). A
  // stream socket sets SO_REUSEADDR first, so a stopped server restarts at
  // once on its port, while a port another program listens on still fails.
  bool Bind(unsigned port, const char* address = nullptr);
  // Socket + Bind in one step.
  bool Create(unsigned port = 0, int type = SOCK_STREAM, const char* address = nullptr);
  // The kernel's largest queue by default: clients that connect at once
  // wait there for their accept instead of being reset or timing out.
  bool Listen(int backlog = SOMAXCONN);
  // Starts a connect to host:port (dotted IPv4 text). Returns true when the
  // attempt is under way; the outcome arrives through OnConnect either way.
  // 0.0.0.0 fails (EADDRNOTAVAIL), as on the desktop platform.
  bool Connect(const char* host, unsigned port);
  // Accepts a pending connection into `into` (closed first if open), which
  // then is a connected, watched stream. `addr`/`len` receive the peer's
  // address when not null.
  bool Accept(CAsyncSocket& into, sockaddr* addr = nullptr, socklen_t* len = nullptr);
  // For a listener whose Accept failed with EMFILE or ENFILE: takes the next
  // pending connection off the queue and closes it at once, through a
  // descriptor the process keeps in reserve for this, so the client learns
  // of the refusal and the readiness is consumed. `addr` (when not null)
  // receives the client's address. false when nothing was pending or no
  // reserve was at hand (errno in GetLastError(); pause the listener then).
  bool RefuseNext(sockaddr_in* addr = nullptr);
  // Listener: stops reporting OnAccept for `ms` milliseconds, then resumes
  // (unless the handle was closed or replaced meanwhile). For failures an
  // accept cannot consume, so that they do not spin the loop.
  void PauseAccept(int ms);

  // Reads up to `len` bytes. Returns the count, 0 at end of stream, -1 on
  // error (EWOULDBLOCK when nothing is there). On a connected stream an end
  // or a reset met here is reported through OnClose (see above).
  int Receive(void* buf, int len, int flags = 0);
  // As Receive, also giving the sender. On a datagram socket a datagram
  // longer than `len` is dropped whole: -1 with EMSGSIZE.
  int ReceiveFrom(void* buf, int len, sockaddr_in* from = nullptr, int flags = 0);
  // Datagram sockets: takes up to `count` (at most kReceiveManyMax) waiting
  // datagrams in one system call, the i-th into `buf + i * slotSize`.
  // lengths[i] is its length, or -1 when it was longer than a slot (dropped
  // whole, as ReceiveFrom drops it). Returns how many were taken, fewer than
  // `count` when no more were waiting; -1 on error (EWOULDBLOCK when none
  // was). With `from`, from[i] is the i-th sender's address.
  static constexpr int kReceiveManyMax = 64;
  int ReceiveMany(char* buf, int slotSize, int count, int* lengths, sockaddr_in* from = nullptr);
  // Stream send: the number of bytes accepted (maybe fewer than len), or -1.
  int Send(const void* buf, int len, int flags = 0);
  // One datagram to host text (dotted IPv4) and port; -1 when the text does
  // not resolve, names 0.0.0.0 (EADDRNOTAVAIL) or the send fails. A
  // zero-length datagram is sent and gives 0.
  int SendTo(const void* buf, int len, unsigned port, const char* host, int flags = 0);

  // Safe from any handler, also one of this socket. The object may be
  // reused with Socket()/Create() afterwards; a report still queued for the
  // old handle is dropped.
  virtual void Close();
  bool IsOpen() const { return m_hSocket >= 0; }
  int SetSockOpt(int level, int option, const void* value, socklen_t len);
  bool GetSockName(sockaddr_in* addr) const;
  unsigned LocalPort() const;  // 0 when unbound or closed
  int GetLastError() const { return m_nLastError; }

  int m_hSocket = -1;

 protected:
  // Asks for one more OnReceive on a later turn of the loop even when
  // nothing new is readable, for a handler that keeps work of its own
  // between calls. Several requests before that call make one; a request
  // is dropped when the handle is closed first.
  void ReceiveAgainLater();
  // A connected stream stops (and starts again) reporting OnReceive, and
  // with it the end of the stream, while what it read waits to be handled.
  void PauseReceive(bool pause);

  // Default handlers do nothing. Readiness is level-triggered: an OnReceive
  // or OnAccept that does not read or accept everything is called again on
  // the next turn of the event loop, so a handler may bound its work per
  // call.
  virtual void OnReceive(int err);
  virtual void OnSend(int err);
  virtual void OnAccept(int err);
  virtual void OnConnect(int err);
  virtual void OnClose(int err);

 private:
  friend class CAsyncSocketNotifier;
  // What the handle is doing decides what readiness means. ConnectQueued: the
  // connect finished inside connect() and its report waits in the event queue.
  enum class Mode : unsigned char { Idle, Listening, Connecting, ConnectQueued, Connected, Datagram };

  int SendResult(long n);
  void Attach(int fd, int type, Mode mode);
  void CloseHandle();  // Close() without virtual dispatch (also for the destructor)
  void Rewatch();      // enables exactly the notifiers the state needs
  void FinishConnect(int err);
  void ReportConnectLater(int err);
  void ReadReady();
  void WriteReady();
  void ResumeAccept();
  void NoteStreamRead(long n, int len, int err);
  void PeekForEnd();

  int m_nLastError = 0;
  int m_nType = 0;
  Mode m_mode = Mode::Idle;
  bool m_bWatchRead = false;     // off after end of stream or an error
  bool m_bSendPending = false;   // a send would have blocked: OnSend is due
  bool m_bReceiveAgain = false;  // a ReceiveAgainLater() call is queued
  bool m_bReadTried = false;     // a read was made on the stream during this OnReceive
  bool m_bEnded = false;         // a read met the stream's end or a reset: OnClose is due
  bool m_bAcceptPaused = false;  // listener: PauseAccept's time is running
  bool m_bReceivePaused = false; // stream: PauseReceive(true) holds
  int m_nEndError = 0;           // 0 for the end of the stream, else the reset's errno
  unsigned m_nGeneration = 0;    // bumped per handle, voids stale queued reports
  std::unique_ptr<CAsyncSocketNotifier> m_pNotifier;
};
