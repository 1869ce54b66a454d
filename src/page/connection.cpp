// Opening and closing the page's endpoint in its mode, and what the socket
// tells of its connection.
#include <arpa/inet.h>

#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "net/velksocket.h"
#include "page/recvarea.h"
#include "widgets/ipaddressctrl.h"
#include "page/pagelog.h"
#include "platform/errtext.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "platform/wndtimer.h"
#include "core/ini/values.h"
#include "page/pagehost.h"
#include "overview/model/overviewmodel.h"

namespace {

const QString kWaiting = QStringLiteral("等待连接……");
const QString kConnected = QStringLiteral("已连接");
const QString kClosed = QStringLiteral("断开");
const QString kConnecting = QStringLiteral("正在连接……");
const QString kConnectFailed = QStringLiteral("连接失败");
const QString kUdpReady = QStringLiteral("就绪");

QString PeerText(std::uint32_t ip, unsigned port) {
  return QString::fromStdString(FormatEndpoint(ip, port));
}

}  // namespace

void CZarnView::ReportEvent(pageevents::Kind kind, const QString& peer) {
  CPageHost* host = m_pHost;
  const bool log = IsLogging() && LogFormat() == logtext::Format::Text;
  if (!host && !log) return;
  const QString line = pageevents::Line(pageevents::Stamp(), m_strPageName, pageevents::Text(kind, peer));
  if (host) host->PageEvent(line);
  // A line of its own in the log; the receive area keeps only blocks.
  if (log) m_pLog->AddEvent(line, PageCodePage());
}

void CZarnView::ReportOpenFailure(unsigned port, int err) {
  const QString text = EndpointOpenFailure(port, err);
  if (IsLogging() && LogFormat() == logtext::Format::Text)
    m_pLog->AddEvent(pageevents::Line(pageevents::Stamp(), m_strPageName, text), PageCodePage());
  if (CPageHost* host = m_pHost) host->PageFailure(m_strPageName, text);
}

void CZarnView::SetTimer(UINT id, UINT ms) {
  if (m_pTimers) m_pTimers->SetTimer(id, ms);
}

void CZarnView::KillTimer(UINT id) {
  if (m_pTimers) m_pTimers->KillTimer(id);
}

bool CZarnView::IsTimerActive(UINT id) const { return m_pTimers && m_pTimers->IsActive(id); }

int CZarnView::EndpointHandle() const { return m_pSocket ? m_pSocket->m_hSocket : -1; }

unsigned CZarnView::EndpointPort() const { return m_pSocket ? m_pSocket->LocalPort() : 0; }

bool CZarnView::IsEndpointConnected() const { return m_pSocket && m_pSocket->IsConnected(); }

bool CZarnView::HasClient() const { return m_pSocket && m_pSocket->HasClient(); }

void CZarnView::ToggleConnection() {
  UpdateData(TRUE);
  if (P().autoSend) KillTimer(TIMER_AUTOSEND);
  switch (P().workType) {
    case 0:
      ToggleServer();
      break;
    case 1:
      ToggleClient();
      break;
    case 2:
      ToggleUdp();
      break;
    default:
      break;
  }
  UpdateControls();
}

void CZarnView::ToggleServer() {
  CSingleLock lock(m_csSock);
  if (!m_pSocket) {
    auto s = std::make_unique<CVelkSocket>(KIND_LISTENER, this);
    // A listen that fails after the bind counts as a failed bind.
    if (!s->Create(P().localPort, SOCK_STREAM) || !s->Listen()) {
      const int err = s->GetLastError();
      s.reset();  // closed before the box runs its own event loop
      const QPointer<CZarnView> self(this);
      MessageBox(this, QStringLiteral("创建失败，请检查端口是否冲突"), QStringLiteral("提示"));
      if (!self) return;
      ReportOpenFailure(P().localPort, err);
      return;
    }
    s->SetMaxClients(P().maxClients);
    m_pSocket = s.release();
    RowState(kWaiting);
    RowLocalPort(P().localPort);
    m_nState = STATE_LISTENING;
    ReportEvent(pageevents::Kind::Listening, QString::number(EndpointPort()));
    return;
  }
  if (!m_clients.empty()) {
    // Drop the chosen client (or all); the listener keeps listening.
    DropChosenClients();
    return;
  }
  CloseEndpoint();
  ReportEvent(pageevents::Kind::Closed);
}

void CZarnView::ReleaseSocket() {
  CVelkSocket* s = m_pSocket;
  m_pSocket = nullptr;
  delete s;  // closes it, and a listener's client first
}

void CZarnView::CloseEndpoint(const QString& status) {
  ReleaseSocket();
  CancelPendingReplies();
  // The next listener counts its clients' ids from 1 again.
  m_clients.clear();
  RefreshSendTo();
  m_nLabelSource = 0;
  m_nLastDataSource = 0;
  m_nLastSender = 0;
  m_pRecv->ResetDecoder();
  m_nState = STATE_CLOSED;
  RowState(status);
}

void CZarnView::CloseEndpoint() { CloseEndpoint(kClosed); }

void CZarnView::ToggleClient() {
  CSingleLock lock(m_csSock);
  if (!m_pSocket) {
    // A TcpClient always binds an ephemeral local port.
    if (P().localPort != 0) {
      m_pPage->Change([](settings::PageParams& p) { p.localPort = 0; });
      UpdateData(FALSE);
    }
    auto s = std::make_unique<CVelkSocket>(KIND_STREAM, this);
    if (!s->Create(0, SOCK_STREAM)) {
      const int err = s->GetLastError();
      s.reset();
      const QPointer<CZarnView> self(this);
      MessageBox(this, QStringLiteral("连接创建失败，请检查端口是否冲突"), QStringLiteral("连接失败"));
      if (!self) return;
      ReportOpenFailure(0, err);
      return;
    }
    m_pSocket = s.release();
    // A failure, at once or later, arrives as SOCK_EVT_CONNECT.
    m_pSocket->Connect(FormatIp(P().remoteIp).c_str(), P().remotePort);
    m_nState = STATE_CONNECTING;
    RowLocalPort(P().localPort);
    RowRemote(P().remotePort, P().remoteIp);
    RowState(kConnecting);
    return;
  }
  const bool wasUp = m_nState == STATE_CONNECTED;
  CloseEndpoint();
  ReportEvent(pageevents::Kind::Closed, wasUp ? PeerText(P().remoteIp, P().remotePort) : QString());
  ScheduleReconnect();
}

void CZarnView::ScheduleReconnect() {
  if (!P().autoReconnect) return;
  SetTimer(TIMER_RECONNECT, m_nReconnectDelay);
  ReportEvent(pageevents::Kind::Reconnecting, PeerText(P().remoteIp, P().remotePort));
}

void CZarnView::ToggleUdp() {
  CSingleLock lock(m_csSock);
  if (!m_pSocket) {
    auto s = std::make_unique<CVelkSocket>(KIND_DATAGRAM, this);
    if (!s->Create(P().localPort, SOCK_DGRAM)) {
      const int err = s->GetLastError();
      s.reset();
      const QPointer<CZarnView> self(this);
      MessageBox(this, QStringLiteral("连接创建失败，请检查端口是否冲突"), QStringLiteral("连接失败"));
      if (!self) return;
      ReportOpenFailure(P().localPort, err);
      return;
    }
    s->SetConnected(true);
    m_pSocket = s.release();
    m_nState = STATE_UDP_OPEN;
    // The row shows where the page listens and sends, as for a TcpClient.
    RowLocalPort(P().localPort);
    RowRemote(P().remotePort, P().remoteIp);
    RowState(kUdpReady);
    ReportEvent(pageevents::Kind::Listening, QString::number(EndpointPort()));
    return;
  }
  CloseEndpoint();
  ReportEvent(pageevents::Kind::Closed);
}

void CZarnView::OnBnClickedConnect() {
  SavePageParams();
  ToggleConnection();
}

void CZarnView::OnBnClickedAutoReconnect() {
  UpdateData(TRUE);
  SaveEditedPageParams();
  if (m_nState == STATE_CONNECTED) return;
  if (P().autoReconnect)
    ToggleConnection();
  else
    KillTimer(TIMER_RECONNECT);
}

void CZarnView::OnTimer(UINT id) {
  if (id == TIMER_AUTOSEND) {
    SendData();
  } else if (id == TIMER_RECONNECT) {
    // Stopped first: a message box shown by the connect step must not let
    // the next expiry open another one. Outside the TcpClient mode (the
    // mode changed while the timer ran) nothing is opened.
    KillTimer(TIMER_RECONNECT);
    if (P().workType == 1 && !HasEndpoint()) ToggleConnection();
  }
}

void CZarnView::ShowRemoteInControls() {
  const QSignalBlocker b1(m_ipRemote), b2(m_editRemotePort);
  m_ipRemote->SetAddress(P().remoteIp);
  m_editRemotePort->setText(QString::number(P().remotePort));
}

void CZarnView::OnSockConnected(int err) {
  CSingleLock lock(m_csSock);
  if (!m_pSocket) return;
  const bool ok = err == 0;
  m_pSocket->SetConnected(ok);
  if (ok) {
    RowState(kConnected);
    m_nState = STATE_CONNECTED;
    m_pRecv->ResetDecoder();  // a new stream
    if (P().workType == 1 && P().autoSend) SetTimer(TIMER_AUTOSEND, P().interval);
    ReportEvent(pageevents::Kind::Connected, PeerText(P().remoteIp, P().remotePort));
  } else {
    CloseEndpoint(kConnectFailed);
    ReportEvent(err == ECONNREFUSED ? pageevents::Kind::ConnectRefused : pageevents::Kind::ConnectFailed,
                PeerText(P().remoteIp, P().remotePort));
    ScheduleReconnect();
  }
  UpdateControls();
}

void CZarnView::OnSockClosed(SockSource client) {
  CSingleLock lock(m_csSock);
  if (!m_pSocket) return;
  // A listener's client names itself: a close for a client the page no
  // longer serves (dropped, or replaced already) changes nothing.
  if (P().workType == 0) {
    OnClientLeft(client);
  } else {
    if (P().autoSend) KillTimer(TIMER_AUTOSEND);
    CloseEndpoint();
    ReportEvent(pageevents::Kind::Closed, PeerText(P().remoteIp, P().remotePort));
    ScheduleReconnect();
  }
  UpdateControls();
}

void CZarnView::OnSockAccepted(SockSource client, const sockaddr_in& peer) {
  CSingleLock lock(m_csSock);
  if (!m_pSocket) return;
  OnClientAccepted(client, peer);
  UpdateControls();
}

void CZarnView::OnSockRejected(const std::optional<sockaddr_in>& peer, int err) {
  CSingleLock lock(m_csSock);
  if (!m_pSocket) return;
  OnClientRejected(peer, err != 0);
  UpdateControls();
}

// ---- the clients of a TcpServer page

void CZarnView::OnClientAccepted(BlockSource id, const sockaddr_in& peer) {
  const ServedClient client{id, ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)};
  const bool first = m_clients.empty();
  m_clients.push_back(client);
  // The last client's address is the page's remote address, as with one.
  m_pPage->Change([&client](settings::PageParams& p) {
    p.remoteIp = client.ip;
    p.remotePort = client.port;
  });
  if (first) {
    m_pRecv->ResetDecoder();  // each client its own stream
    if (P().autoSend) SetTimer(TIMER_AUTOSEND, P().interval);
  }
  ShowServedClients();
  ShowRemoteInControls();
  AddSendTo(client);
  ReportEvent(pageevents::Kind::ClientAccepted, PeerText(client.ip, client.port));
}

const CZarnView::ServedClient* CZarnView::FindServedClient(BlockSource id) const {
  const auto it = std::find_if(m_clients.begin(), m_clients.end(), [id](const ServedClient& c) { return c.id == id; });
  return it == m_clients.end() ? nullptr : &*it;
}

void CZarnView::OnClientLeft(BlockSource id) {
  if (!FindServedClient(id)) return;
  DropServedClient(id);
  if (m_clients.empty() || m_nLastDataSource == id) m_pRecv->ResetDecoder();
  if (m_clients.empty() && P().autoSend) KillTimer(TIMER_AUTOSEND);
  ShowServedClients();
  RemoveSendTo(id);
}

void CZarnView::OnClientRejected(const std::optional<sockaddr_in>& peer, bool noDescriptors) {
  const QString text = peer ? PeerText(ntohl(peer->sin_addr.s_addr), ntohs(peer->sin_port)) : QString();
  ReportEvent(noDescriptors ? pageevents::Kind::RejectedNoFds : pageevents::Kind::ClientRejected, text);
}

void CZarnView::DropServedClient(BlockSource id) {
  const ServedClient* found = FindServedClient(id);
  if (!found) return;
  const ServedClient client = *found;
  m_clients.erase(m_clients.begin() + (found - m_clients.data()));
  if (m_pSocket) m_pSocket->DropClient(id);
  CancelPendingReplies(id);
  ReportEvent(pageevents::Kind::ClientGone, PeerText(client.ip, client.port));
}

void CZarnView::DropChosenClients() {
  if (m_nSendTarget != 0 && FindServedClient(m_nSendTarget)) {
    DropServedClient(m_nSendTarget);
  } else {
    const std::vector<ServedClient> all = m_clients;
    for (const ServedClient& c : all) DropServedClient(c.id);
  }
  ShowServedClients();
  RefreshSendTo();
}

void CZarnView::ShowServedClients() {
  if (m_clients.empty()) {
    m_nState = STATE_LISTENING;
    RowState(kWaiting);
    RowRemote(0, 0);
    return;
  }
  m_nState = STATE_CONNECTED;
  RowState(kConnected);
  if (m_clients.size() > 1) {
    if (COverviewModel* ov = OverviewModel())
      ov->SetRowRemoteText(m_nPageId, QStringLiteral("%1 个客户端").arg(m_clients.size()), QStringLiteral("--"));
  } else {
    RowRemote(m_clients.back().port, m_clients.back().ip);
  }
}
