#include "page/model/page.h"

#include <arpa/inet.h>

#include <memory>

#include "core/ini/values.h"
#include "net/velksocket.h"
#include "page/model/replyengine.h"
#include "page/model/sendsequencer.h"
#include "platform/wndtimer.h"

CPage::CPage(QObject* parent)
    : QObject(parent), m_pTimers(new CWndTimers(this, [this](UINT id) { OnTimer(id); })) {
  m_pReplies = new CReplyEngine([this] { return m_cpWork; }, this);
  // The messages share the replies' placeholders ({{COUNTER}} counts both).
  m_pSequencer = new CSendSequencer(
      *this, [this] { return m_cpWork; }, [this] { return m_pReplies->NextPlaceholders(); }, this);
  m_roster.SetMaximum(m_params.maxClients);
  // A listener serving a client is connected; one serving none, listening.
  connect(&m_roster, &CClientRoster::rosterChanged, this, [this] {
    if (m_pSocket && m_pSocket->m_nKind == KIND_LISTENER) m_nState = m_roster.Empty() ? STATE_LISTENING : STATE_CONNECTED;
  });
}

CPage::~CPage() { ReleaseSocket(); }

void CPage::SetParams(settings::PageParams params) {
  m_params = std::move(params);
  Changed();
}

void CPage::Changed() {
  settings::ClampPageParams(&m_params);
  m_roster.SetMaximum(m_params.maxClients);
  if (m_pSocket && m_pSocket->m_nKind == KIND_LISTENER) m_pSocket->SetMaxClients(m_params.maxClients);
  emit paramsChanged();
}

bool CPage::event(QEvent* e) { return DispatchSockEvent(e, this) || QObject::event(e); }

bool CPage::Open(int* err) {
  if (m_pSocket) return true;
  std::unique_ptr<CVelkSocket> s;
  switch (m_params.workType) {
    case 0:
      s = std::make_unique<CVelkSocket>(KIND_LISTENER, this);
      // A listen that fails after the bind counts as a failed bind.
      if (!s->Create(m_params.localPort, SOCK_STREAM) || !s->Listen()) break;
      s->SetMaxClients(m_params.maxClients);
      m_pSocket = s.release();
      m_nState = STATE_LISTENING;
      return true;
    case 1:
      // A TcpClient always binds an ephemeral local port.
      s = std::make_unique<CVelkSocket>(KIND_STREAM, this);
      if (!s->Create(0, SOCK_STREAM)) break;
      m_pSocket = s.release();
      // A failure, at once or later, arrives as OnSockConnected.
      m_pSocket->Connect(FormatIp(m_params.remoteIp).c_str(), m_params.remotePort);
      m_nState = STATE_CONNECTING;
      return true;
    case 2:
      s = std::make_unique<CVelkSocket>(KIND_DATAGRAM, this);
      if (!s->Create(m_params.localPort, SOCK_DGRAM)) break;
      s->SetConnected(true);
      m_pSocket = s.release();
      m_nState = STATE_UDP_OPEN;
      return true;
    default:
      return true;  // no mode, nothing to open
  }
  if (err) *err = s->GetLastError();
  return false;
}

void CPage::ReleaseSocket() {
  CVelkSocket* s = m_pSocket;
  m_pSocket = nullptr;
  delete s;  // closes it, and a listener's clients first
}

void CPage::Close() {
  ReleaseSocket();
  // The next listener counts its clients' ids from 1 again.
  m_roster.Clear();
  m_nState = STATE_CLOSED;
}

unsigned CPage::EndpointPort() const { return m_pSocket ? m_pSocket->LocalPort() : 0; }

int CPage::EndpointHandle() const { return m_pSocket ? m_pSocket->m_hSocket : -1; }

bool CPage::IsEndpointConnected() const { return m_pSocket && m_pSocket->IsConnected(); }

bool CPage::HasClient() const { return m_pSocket && m_pSocket->HasClient(); }

std::optional<CPage::Client> CPage::DropClient(SockSource id) {
  if (!m_roster.Find(id)) return std::nullopt;
  // Hung up before the roster tells it gone.
  if (m_pSocket) m_pSocket->DropClient(id);
  return m_roster.Leave(id);
}

int CPage::Send(const char* data, int len, SockSource to) {
  if (!m_pSocket) return -1;
  switch (m_pSocket->m_nKind) {
    case KIND_LISTENER:
      return m_pSocket->SendToClient(to, data, len);
    case KIND_DATAGRAM:
      if (to != 0) return m_pSocket->SendTo(data, len, SenderPort(to), FormatIp(SenderIp(to)).c_str());
      return m_pSocket->SendToPeer(data, len, FormatIp(m_params.remoteIp).c_str(), m_params.remotePort);
    default:
      return m_pSocket->SendToPeer(data, len, nullptr, 0);
  }
}

void CPage::SetTimer(unsigned id, unsigned ms) {
  if (m_pTimers) m_pTimers->SetTimer(id, ms);
}

void CPage::KillTimer(unsigned id) {
  if (m_pTimers) m_pTimers->KillTimer(id);
}

bool CPage::IsTimerActive(unsigned id) const { return m_pTimers && m_pTimers->IsActive(id); }

void CPage::StopTimers() {
  delete m_pTimers;
  m_pTimers = nullptr;
}

void CPage::OnTimer(unsigned id) {
  if (id == TIMER_AUTOSEND) {
    emit autoSendDue();
  } else if (id == TIMER_RECONNECT) {
    KillTimer(TIMER_RECONNECT);
    if (m_params.workType == 1 && !m_pSocket) emit reconnectDue();
  }
}

void CPage::ResetCounters() {
  m_nRecvBytes = 0;
  m_nSentBytes = 0;
}

void CPage::OnSockBlock(const QByteArray& block, SockSource source) {
  m_nRecvBytes += static_cast<std::uint64_t>(block.size());
  if (m_params.workType == 2 && source != 0) m_roster.NoteSender(source);
  emit blockReceived(block, source);
}

void CPage::OnSockConnected(int err) {
  if (!m_pSocket) return;
  m_pSocket->SetConnected(err == 0);
  if (err == 0) {
    m_nState = STATE_CONNECTED;
    emit connected();
    return;
  }
  Close();
  emit connectFailed(err);
}

void CPage::OnSockClosed(SockSource client) {
  if (!m_pSocket) return;
  // A listener's client names itself: a close for a client the page no
  // longer serves (dropped, or replaced already) changes nothing.
  if (m_params.workType == 0) {
    if (FindClient(client)) emit clientLeft(client);
    return;
  }
  Close();
  emit peerClosed();
}

void CPage::OnSockAccepted(SockSource id, const sockaddr_in& peer) {
  if (!m_pSocket) return;
  const Client client{id, ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)};
  const bool first = m_roster.Empty();
  m_nState = STATE_CONNECTED;
  // The last client's address is the page's remote address, as with one.
  Change([&client](settings::PageParams& p) {
    p.remoteIp = client.ip;
    p.remotePort = client.port;
  });
  m_roster.Join(client);
  emit clientAccepted(client, first);
}

void CPage::OnSockRejected(const std::optional<sockaddr_in>& peer, int err) {
  if (!m_pSocket) return;
  emit clientRejected(peer, err);
}
