#include "net/velksocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <QByteArray>
#include <QMetaObject>
#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstddef>
#include <cstring>

CVelkSocket::CVelkSocket(std::uint8_t kind, QObject* page) : m_pPage(page), m_nKind(kind) {}

CVelkSocket::~CVelkSocket() {
  DropClient();
  CVelkSocket::Close();
}

void CVelkSocket::Close() {
  // Datagrams read ahead but not yet handed over go with the handle, as
  // those the kernel still queued do.
  m_held.Clear();
  m_bReadBehind = false;
  CAsyncSocket::Close();
}

void CVelkSocket::DropClient() {
  std::vector<CVelkSocket*> clients;
  clients.swap(m_clients);
  for (CVelkSocket* c : clients) delete c;  // closes it
  m_bConnected = 0;
}

void CVelkSocket::DropClient(SockSource id) {
  const auto it = std::find_if(m_clients.begin(), m_clients.end(),
                               [id](const CVelkSocket* c) { return c->m_nClientId == id; });
  if (it == m_clients.end()) return;
  CVelkSocket* c = *it;
  m_clients.erase(it);
  delete c;
}

CVelkSocket* CVelkSocket::FindClient(SockSource id) const {
  for (CVelkSocket* c : m_clients)
    if (c->m_nClientId == id) return c;
  return nullptr;
}

int CVelkSocket::ClientCount() const {
  return static_cast<int>(std::count_if(m_clients.begin(), m_clients.end(), [](const CVelkSocket* c) { return c->IsOpen(); }));
}

void CVelkSocket::SetMaxClients(int n) { m_nMaxClients = std::clamp(n, 1, kSockMaxClientsLimit); }

void CVelkSocket::ReapClients() {
  const auto gone = std::stable_partition(m_clients.begin(), m_clients.end(), [](const CVelkSocket* c) { return c->IsOpen(); });
  for (auto it = gone; it != m_clients.end(); ++it) delete *it;
  m_clients.erase(gone, m_clients.end());
}

int CVelkSocket::SendToClient(SockSource id, const void* buf, int len) {
  if (id != 0) {
    CVelkSocket* c = FindClient(id);
    return c && c->IsOpen() ? c->Send(buf, len) : 0;
  }
  int total = 0;
  bool failed = false;
  for (CVelkSocket* c : m_clients) {
    if (!c->IsOpen()) continue;
    const int n = c->Send(buf, len);
    if (n < 0)
      failed = true;
    else if (total <= INT_MAX - n)
      total += n;
  }
  return total == 0 && failed ? -1 : total;
}

int CVelkSocket::SendToPeer(const void* buf, int len, const char* host, unsigned port) {
  switch (m_nKind) {
    case KIND_LISTENER:
      return SendToClient(0, buf, len);
    case KIND_DATAGRAM:
      return SendTo(buf, len, port, host);
    default:
      return Send(buf, len);
  }
}

int CVelkSocket::SetKeepAlive() {
  const int on = 1, idleSeconds = 8, intervalSeconds = 4;
  if (SetSockOpt(SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
      SetSockOpt(IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) != 0 ||
      SetSockOpt(IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds) != 0)
    return GetLastError();
  return 0;
}

void CVelkSocket::OnReceive(int) {
  if (m_nKind == KIND_DATAGRAM) return ReceiveDatagrams();
  // Drains what the kernel holds, up to a bound per turn so that one busy
  // page cannot starve the others or the window; what is left is reported
  // again on the next turn. Every read is its own block, and the blocks of
  // one turn travel as one posted event (one wake-up of the loop). Always
  // read, even for a page that is gone: the readiness must be consumed, and
  // what was read is simply dropped. An end of stream or a reset met here is
  // reported by the base after this returns, so it follows the data.
  CSockBatch batch(m_pPage);
  const int reads = m_pListener ? std::max(1, kSockReadsPerTurn / static_cast<int>(m_pListener->m_clients.size()))
                                : kSockReadsPerTurn;
  for (int i = 0; i < reads; ++i) {
    const int n = ReceiveFrom(m_RecvBuf, kSockReadMax);
    if (n <= 0) break;  // drained (EAGAIN), or the end or a reset
    if (m_pPage) batch.AddBlock(QByteArray(m_RecvBuf, n), m_nClientId);
    // A short read took all there was: asking again would only meet EAGAIN.
    // Anything that arrives meanwhile is a new readiness.
    if (n < kSockReadMax) break;
  }
  const int handed = batch.Size();
  if (m_pListener && handed > 0) {
    batch.Post();  // before the listener's note of the round, which follows it
    m_pListener->NoteRoundRead(this, handed);
  }
}

void CVelkSocket::NoteRoundRead(CVelkSocket* client, int n) {
  client->m_bWaitsForRound = true;
  client->PauseReceive(true);
  m_nRoundBlocks += n;
  if (!m_pRoundContext) m_pRoundContext = std::make_unique<QObject>();
  // Posted after the blocks, so it runs once the page has handled them;
  // dropped with the listener.
  QMetaObject::invokeMethod(m_pRoundContext.get(), [this, n] { EndOfBlocks(n); }, Qt::QueuedConnection);
}

void CVelkSocket::EndOfBlocks(int n) {
  m_nRoundBlocks -= n;
  if (m_nRoundBlocks > 0) return;
  m_nRoundBlocks = 0;
  for (CVelkSocket* c : m_clients) {
    if (!c->m_bWaitsForRound) continue;
    c->m_bWaitsForRound = false;
    c->PauseReceive(false);
  }
}

// UDP has no flow control: what the kernel cannot queue while the page
// paints is lost. So datagrams are read many per system call and ahead of
// the page, into a bounded queue of their own; each turn hands the oldest
// kSockReadsPerTurn to the page as one event, only kSockReadsPerTurnBehind
// while the kernel holds more than a turn's reading (reading first; the page
// catches up once the burst is in). Order is kept, and each datagram is
// still one message.
void CVelkSocket::ReceiveDatagrams() {
  constexpr int kPerCall = CAsyncSocket::kReceiveManyMax;
  if (!m_pDatagramBuf) m_pDatagramBuf = std::make_unique<char[]>(static_cast<size_t>(kPerCall) * kSockReadMax);
  char* const buf = m_pDatagramBuf.get();
  const int handOver = m_bReadBehind ? kSockReadsPerTurnBehind : kSockReadsPerTurn;
  CSockBatch batch(m_pPage);
  int handed = 0;
  auto handOverHeld = [&] {
    for (; handed < handOver && !m_held.Empty(); ++handed) {
      std::uint64_t from = 0;
      QByteArray block = m_held.PopBlock(&from);
      block.chop(1);  // the queue's zero byte
      batch.AddBlock(std::move(block), static_cast<SockSource>(from));
    }
  };
  handOverHeld();  // the oldest first

  int lengths[kPerCall];
  sockaddr_in senders[kPerCall];
  int taken = 0;
  while (taken < kSockDatagramReadAhead && m_held.Bytes() < kSockDatagramHoldBytes) {
    const int want = std::min(kPerCall, kSockDatagramReadAhead - taken);
    const int got = ReceiveMany(buf, kSockReadMax, want, lengths, senders);
    if (got < 0) {
      const int err = GetLastError();
      if (err == EAGAIN || err == EWOULDBLOCK) break;
      // Other errors (a refusal from an earlier send) consume themselves.
      ++taken;
      continue;
    }
    taken += got;
    // Always read, even for a page that is gone: the readiness must be
    // consumed, and what was read is simply dropped.
    for (int i = 0; i < got && m_pPage; ++i) {
      // Empty datagrams show nothing; longer ones than a read were dropped.
      if (lengths[i] <= 0) continue;
      const char* data = buf + static_cast<std::ptrdiff_t>(i) * kSockReadMax;
      const SockSource from = PackSender(ntohl(senders[i].sin_addr.s_addr), ntohs(senders[i].sin_port));
      if (m_held.Empty() && handed < handOver) {
        batch.AddBlock(QByteArray(data, lengths[i]), from);
        ++handed;
      } else {
        // Without memory it is lost, as in a full kernel queue.
        m_held.Push(data, lengths[i], static_cast<std::uint64_t>(from));
      }
    }
    if (got < want) break;  // no more were waiting
  }
  if (!m_pPage) {
    m_held.Clear();
    return;
  }
  m_bReadBehind = taken >= kSockDatagramReadAhead && m_held.Bytes() < kSockDatagramHoldBytes;
  handOverHeld();
  // The kernel may have nothing more to report (or the queue is full and
  // nothing was read): ask for the next turn.
  if (!m_held.Empty()) ReceiveAgainLater();
}

// Takes what waits on the queue, a bounded number per turn (the readiness
// stays while more wait). The page is told of a client only when its
// connection is up; the accepts and refusals of one turn travel as one
// posted event.
void CVelkSocket::OnAccept(int) {
  ReapClients();  // those that left and were not dropped by the page
  CSockBatch batch(m_pPage);
  for (int i = 0; i < kSockAcceptsPerTurn; ++i) {
    auto conn = std::make_unique<CVelkSocket>(KIND_STREAM, nullptr);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (!Accept(*conn, reinterpret_cast<sockaddr*>(&peer), &len)) {
      if (!OnAcceptFailed(GetLastError(), batch)) return;
      continue;
    }
    m_bOutOfFds = false;
    if (ClientCount() >= m_nMaxClients) {
      // Past the maximum: taken off the queue and hung up on at once.
      conn.reset();
      batch.AddRejected(peer, 0);
      continue;
    }
    conn->m_pPage = m_pPage;
    conn->m_pListener = this;
    conn->m_nClientId = m_nNextClientId++;
    conn->m_PeerAddr = peer;
    conn->SetKeepAlive();
    batch.AddAccepted(conn->m_nClientId, peer);
    m_clients.push_back(conn.release());
  }
}

bool CVelkSocket::OnAcceptFailed(int err, CSockBatch& batch) {
  switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return false;  // the queue is empty
    case ECONNABORTED:
    case EINTR:
    case EPROTO:
      return true;  // that client gave up before it was taken: the next one
    case EMFILE:
    case ENFILE: {
      // The connection would stay queued and the readiness fire again at
      // once, forever: take it off the queue with the reserve descriptor
      // and hang up on it. The page hears of the first of a burst only.
      sockaddr_in peer{};
      const bool refused = RefuseNext(&peer);
      if (!m_bOutOfFds && (refused || GetLastError() != EAGAIN)) {
        m_bOutOfFds = true;
        batch.AddRejected(refused ? std::optional<sockaddr_in>(peer) : std::nullopt, err);
      }
      if (refused) return true;
      if (GetLastError() == EAGAIN || GetLastError() == EWOULDBLOCK) return false;
      PauseAccept(kSockAcceptPauseMs);  // no reserve: wait for descriptors to come free
      return false;
    }
    default:
      // Out of kernel memory and the like: met again at once if asked again.
      PauseAccept(kSockAcceptPauseMs);
      return false;
  }
}

void CVelkSocket::OnConnect(int err) {
  CSockBatch(m_pPage).AddConnected(err);
  if (err == 0) SetKeepAlive();
}

void CVelkSocket::OnClose(int) {
  // A closed handle no longer counts as a served client: its listener takes
  // the next one at once; the object waits for the page (or the next accept).
  if (m_nKind == KIND_STREAM) Close();
  CSockBatch(m_pPage).AddClosed(m_nClientId);
  m_bConnected = 0;
}
