#include "net/velksocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <QByteArray>
#include <cerrno>
#include <cstring>

CVelkSocket::CVelkSocket(std::uint8_t kind, QObject* page) : m_pPage(page), m_nKind(kind) {}

CVelkSocket::~CVelkSocket() {
  if (m_pAccepted) {
    CVelkSocket* accepted = m_pAccepted;
    m_pAccepted = nullptr;
    accepted->m_pListener = nullptr;
    delete accepted;
  }
  // An accepted connection released on its own must not stay behind in its
  // listener, or the listener would release it a second time.
  if (m_pListener && m_pListener->m_pAccepted == this) m_pListener->m_pAccepted = nullptr;
  CVelkSocket::Close();
}

void CVelkSocket::Close() { CAsyncSocket::Close(); }

int CVelkSocket::SetKeepAlive() {
  const int on = 1, idleSeconds = 8, intervalSeconds = 4;
  if (SetSockOpt(SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
      SetSockOpt(IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) != 0 ||
      SetSockOpt(IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds) != 0)
    return GetLastError();
  return 0;
}

void CVelkSocket::OnReceive(int) {
  // Drains what the kernel holds, up to a bound per turn so that one busy
  // page cannot starve the others or the window; what is left is reported
  // again on the next turn. Every read is its own block, and the blocks of
  // one turn travel as one posted event (one wake-up of the loop). Always
  // read, even for a page that is gone: the readiness must be consumed, and
  // what was read is simply dropped. An end of stream or a reset met here is
  // reported by the base after this returns, so it follows the data.
  CMessageBatch batch(m_pPage);
  const bool datagram = m_nKind == KIND_DATAGRAM;
  for (int i = 0; i < kSockReadsPerTurn; ++i) {
    const int n = ReceiveFrom(m_RecvBuf, kSockReadMax);
    if (n > 0) {
      if (m_pPage) {
        QByteArray block(n + 1, Qt::Uninitialized);
        std::memcpy(block.data(), m_RecvBuf, static_cast<size_t>(n));
        block.data()[n] = '\0';
        batch.Add(WM_SOCK_DATA, static_cast<WPARAM>(n), 0, std::move(block));
      }
      // A short stream read took all there was: asking again would only
      // meet EAGAIN. Anything that arrives meanwhile is a new readiness.
      if (!datagram && n < kSockReadMax) break;
      continue;
    }
    if (n == 0 && datagram) continue;  // an empty datagram: nothing to show
    if (n == 0) break;                 // end of stream
    const int err = GetLastError();
    if (err == EAGAIN || err == EWOULDBLOCK) break;
    // A datagram socket's errors (one too long, dropped whole; a refusal
    // from an earlier send) each consume themselves: go on. A stream's end.
    if (!datagram && err != EINTR) break;
  }
}

void CVelkSocket::OnAccept(int) {
  if (m_bConnected) {
    // One client at a time: take the newcomer off the queue and hang up.
    CVelkSocket refused(KIND_STREAM, nullptr);
    if (Accept(refused)) refused.Close();
    return;
  }
  if (m_pAccepted) {
    CVelkSocket* previous = m_pAccepted;
    m_pAccepted = nullptr;
    previous->m_pListener = nullptr;
    delete previous;
  }
  // A failed accept (the client gave up before we got to it, or no
  // descriptors left) reports nothing and keeps nothing: the page is told of
  // a client only when its connection is up.
  auto* conn = new CVelkSocket(KIND_STREAM, m_pPage);
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  if (!Accept(*conn, reinterpret_cast<sockaddr*>(&peer), &len)) {
    delete conn;
    return;
  }
  m_PeerAddr = peer;
  m_pAccepted = conn;
  // The address travels as a copy: the message may be handled after this
  // listener is gone.
  PostMessage(m_pPage, WM_SOCK_STATE, SOCK_EVT_ACCEPT, 0,
              QByteArray(reinterpret_cast<const char*>(&m_PeerAddr), sizeof m_PeerAddr));
  conn->m_pListener = this;
  conn->SetKeepAlive();
  m_bConnected = 1;
}

void CVelkSocket::OnConnect(int err) {
  PostMessage(m_pPage, WM_SOCK_STATE, SOCK_EVT_CONNECT, static_cast<LPARAM>(err));
  if (err == 0) SetKeepAlive();
}

void CVelkSocket::OnClose(int) {
  if (m_nKind == KIND_STREAM) {
    Close();
    // Free the listener for the next client, but only if this is still the
    // connection it serves.
    if (m_pListener && m_pListener->m_pAccepted == this) m_pListener->m_bConnected = 0;
  }
  PostMessage(m_pPage, WM_SOCK_STATE, SOCK_EVT_CLOSE, 0);
  m_bConnected = 0;
}
