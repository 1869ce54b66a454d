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
#include "page/model/pagelog.h"
#include "platform/errtext.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "core/ini/values.h"
#include "page/pagehost.h"
#include "overview/model/overviewmodel.h"

namespace {

// Row states of the page. An open listener without clients shows this one, so the row comes back
// to it when the last client leaves.
const QString kWaiting = QStringLiteral("等待连接……");
const QString kConnected = QStringLiteral("已连接");
const QString kClosed = QStringLiteral("断开");
const QString kConnecting = QStringLiteral("正在连接……");
const QString kConnectFailed = QStringLiteral("连接失败");
const QString kUdpReady = QStringLiteral("就绪");

// Takes the address in host byte order: a caller holding a sockaddr_in converts it first, as
// OnClientRejected does.
QString PeerText(std::uint32_t ip, unsigned port) {
  return QString::fromStdString(FormatEndpoint(ip, port));
}

}  // namespace

// Builds one stamped line and gives the same text to the host and to the log. With neither to take
// it, nothing is formatted. An empty `peer` means there is no endpoint to name.
void CZarnView::ReportEvent(pageevents::Kind kind, const QString& peer) {
  CPageHost* host = m_pHost;
  const bool log = IsLogging() && LogFormat() == logtext::Format::Text;
  if (!host && !log) return;
  const QString line = pageevents::Line(pageevents::Stamp(), m_strPageName, pageevents::Text(kind, peer));
  if (host) host->PageEvent(line);
  // A line of its own in the log; the receive area keeps only blocks.
  if (log) m_pLog->AddEvent(line, PageCodePage());
}

// The host gets the page name and the bare text apart, while the log gets them joined into a
// stamped line. As in ReportEvent, a log that is not in text format takes no event lines.
void CZarnView::ReportOpenFailure(unsigned port, int err) {
  const QString text = EndpointOpenFailure(port, err);
  if (IsLogging() && LogFormat() == logtext::Format::Text)
    m_pLog->AddEvent(pageevents::Line(pageevents::Stamp(), m_strPageName, text), PageCodePage());
  if (CPageHost* host = m_pHost) host->PageFailure(m_strPageName, text);
}

// The timers belong to the page object. A tick goes through OnTimer to the page and returns as its
// autoSendDue or reconnectDue signal, which ConnectPage ties to SendData and ToggleConnection.
void CZarnView::SetTimer(UINT id, UINT ms) {
  m_pPage->SetTimer(id, ms);
}

void CZarnView::KillTimer(UINT id) {
  m_pPage->KillTimer(id);
}

bool CZarnView::IsTimerActive(UINT id) const { return m_pPage->IsTimerActive(id); }

int CZarnView::EndpointHandle() const { return m_pPage->EndpointHandle(); }

unsigned CZarnView::EndpointPort() const { return m_pPage->EndpointPort(); }

bool CZarnView::IsEndpointConnected() const { return m_pPage->IsEndpointConnected(); }

bool CZarnView::HasClient() const { return m_pPage->HasClient(); }

bool CZarnView::HasEndpoint() const { return m_pPage->HasEndpoint(); }

int CZarnView::State() const { return m_pPage->State(); }

// Serves both the connect button and the reconnect timer. The controls are read first, because the
// mode and ports used below come from the parameters they fill. Whether it opens or closes depends
// on whether the page has an endpoint at that moment.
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

// Success shows and reports nothing, so each caller sets its own row and event. `port` serves the
// failure report alone; a TcpClient page passes 0, having no fixed local port.
bool CZarnView::OpenEndpoint(const QString& failure, const QString& caption, unsigned port) {
  int err = 0;
  if (m_pPage->Open(&err)) return true;
  // The socket is closed before the box runs its own event loop.
  const QPointer<CZarnView> self(this);
  MessageBox(this, failure, caption);
  if (!self) return false;
  ReportOpenFailure(port, err);
  return false;
}

// One press does one of three things: open the listener, drop clients, or close the listener once
// nobody is served. With three clients and one of them chosen, the first press drops that one, the
// second the other two, and the third closes the listener.
void CZarnView::ToggleServer() {
  CSingleLock lock(m_csSock);
  if (!m_pPage->HasEndpoint()) {
    if (!OpenEndpoint(QStringLiteral("创建失败，请检查端口是否冲突"), QStringLiteral("提示"), P().localPort)) return;
    RowState(kWaiting);
    RowLocalPort(P().localPort);
    ReportEvent(pageevents::Kind::Listening, QString::number(EndpointPort()));
    return;
  }
  if (!m_pPage->Clients().empty()) {
    // Drop the chosen client (or all); the listener keeps listening.
    DropChosenClients();
    return;
  }
  CloseEndpoint();
  ReportEvent(pageevents::Kind::Closed);
}

// The clean-up common to a close made here and to the page's connectFailed and peerClosed signals,
// so it does not call Close itself. The send list is rebuilt from the page's clients, which is why
// CloseEndpoint closes the page first.
void CZarnView::OnEndpointClosed(const QString& status) {
  m_pPage->Replies().CancelAll();
  RefreshSendTo();
  // SourceLabel reuses its text while the source id matches this one. Zero makes it look the next
  // source up afresh instead of showing a label from the closed endpoint.
  m_nLabelSource = 0;
  m_nLastDataSource = 0;
  m_pRecv->ResetDecoder();
  RowState(status);
}

void CZarnView::CloseEndpoint(const QString& status) {
  m_pPage->Close();
  OnEndpointClosed(status);
}

void CZarnView::CloseEndpoint() { CloseEndpoint(kClosed); }

void CZarnView::ToggleClient() {
  CSingleLock lock(m_csSock);
  if (!m_pPage->HasEndpoint()) {
    // A TcpClient always binds an ephemeral local port.
    if (P().localPort != 0) {
      m_pPage->Change([](settings::PageParams& p) { p.localPort = 0; });
      // Puts the 0 into the control as well; otherwise the next UpdateData(TRUE) would read the
      // old port back into the parameters.
      UpdateData(FALSE);
    }
    if (!OpenEndpoint(QStringLiteral("连接创建失败，请检查端口是否冲突"), QStringLiteral("连接失败"), 0)) return;
    RowLocalPort(P().localPort);
    RowRemote(P().remotePort, P().remoteIp);
    // Opening only starts the attempt. The connected or connectFailed signal replaces this state
    // later.
    RowState(kConnecting);
    return;
  }
  // Read before the close, which ends that state. The peer is named in the event only if the
  // connection had been up.
  const bool wasUp = m_pPage->State() == STATE_CONNECTED;
  CloseEndpoint();
  ReportEvent(pageevents::Kind::Closed, wasUp ? PeerText(P().remoteIp, P().remotePort) : QString());
  ScheduleReconnect();
}

// The timer ends in ToggleConnection, which opens only when there is no endpoint. Callers
// therefore finish closing first; otherwise the toggle would close instead of reconnecting.
void CZarnView::ScheduleReconnect() {
  if (!P().autoReconnect) return;
  SetTimer(TIMER_RECONNECT, m_nReconnectDelay);
  ReportEvent(pageevents::Kind::Reconnecting, PeerText(P().remoteIp, P().remotePort));
}

void CZarnView::ToggleUdp() {
  CSingleLock lock(m_csSock);
  if (!m_pPage->HasEndpoint()) {
    if (!OpenEndpoint(QStringLiteral("连接创建失败，请检查端口是否冲突"), QStringLiteral("连接失败"), P().localPort)) return;
    // The row shows where the page listens and sends, as for a TcpClient.
    RowLocalPort(P().localPort);
    RowRemote(P().remotePort, P().remoteIp);
    // UDP has no handshake to wait for, so the page is ready as soon as the socket is open.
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
  // On a live connection the box is just stored; ScheduleReconnect reads it when the connection
  // ends.
  if (m_pPage->State() == STATE_CONNECTED) return;
  if (P().autoReconnect)
    ToggleConnection();
  else
    KillTimer(TIMER_RECONNECT);
}

void CZarnView::OnTimer(UINT id) { m_pPage->OnTimer(id); }

void CZarnView::ShowRemoteInControls() {
  // Keeps these two writes from being handled as edits by the user.
  const QSignalBlocker b1(m_ipRemote), b2(m_editRemotePort);
  m_ipRemote->SetAddress(P().remoteIp);
  m_editRemotePort->setText(QString::number(P().remotePort));
}

// To be called once per view: a second call would connect each signal again and run every handler
// twice.
void CZarnView::ConnectPage() {
  connect(m_pPage, &CPage::blockReceived, this, &CZarnView::OnBlockReceived);
  connect(m_pPage, &CPage::autoSendDue, this, [this] { SendData(); });
  connect(m_pPage, &CPage::reconnectDue, this, [this] { ToggleConnection(); });
  connect(m_pPage, &CPage::connected, this, [this] {
    CSingleLock lock(m_csSock);
    RowState(kConnected);
    m_pRecv->ResetDecoder();  // a new stream
    // A TcpServer page starts its auto-send in OnClientAccepted instead, with its first client.
    if (P().workType == 1 && P().autoSend) SetTimer(TIMER_AUTOSEND, P().interval);
    ReportEvent(pageevents::Kind::Connected, PeerText(P().remoteIp, P().remotePort));
    UpdateControls();
  });
  connect(m_pPage, &CPage::connectFailed, this, [this](int err) {
    CSingleLock lock(m_csSock);
    // Clean-up and the failure event come before ScheduleReconnect, so the log reads failure
    // first, then reconnecting.
    OnEndpointClosed(kConnectFailed);
    ReportEvent(err == ECONNREFUSED ? pageevents::Kind::ConnectRefused : pageevents::Kind::ConnectFailed,
                PeerText(P().remoteIp, P().remotePort));
    ScheduleReconnect();
    UpdateControls();
  });
  connect(m_pPage, &CPage::peerClosed, this, [this] {
    CSingleLock lock(m_csSock);
    if (P().autoSend) KillTimer(TIMER_AUTOSEND);
    OnEndpointClosed(kClosed);
    ReportEvent(pageevents::Kind::Closed, PeerText(P().remoteIp, P().remotePort));
    ScheduleReconnect();
    UpdateControls();
  });
  connect(m_pPage, &CPage::clientAccepted, this, [this](const CPage::Client& client, bool first) {
    CSingleLock lock(m_csSock);
    OnClientAccepted(client, first);
    UpdateControls();
  });
  connect(m_pPage, &CPage::clientLeft, this, [this](SockSource id) {
    CSingleLock lock(m_csSock);
    OnClientLeft(id);
    UpdateControls();
  });
  connect(m_pPage, &CPage::clientRejected, this, [this](const std::optional<sockaddr_in>& peer, int err) {
    CSingleLock lock(m_csSock);
    OnClientRejected(peer, err != 0);
    UpdateControls();
  });
  // The row and "发送到" follow the roster; a closed page's row says why
  // it closed instead.
  const CClientRoster* roster = &m_pPage->Roster();
  connect(roster, &CClientRoster::clientJoined, this, [this](const CClientRoster::Client& c) { AddSendTo(c); });
  connect(roster, &CClientRoster::clientLeft, this, [this](const CClientRoster::Client& c) { RemoveSendTo(c.id); });
  connect(roster, &CClientRoster::rosterChanged, this, [this] {
    if (m_pPage->HasEndpoint()) ShowServedClients();
  });
}

// ---- the clients of a TcpServer page

void CZarnView::OnClientAccepted(const ServedClient& client, bool first) {
  // Later clients leave the running timer and the decoder alone; restarting the timer would put
  // off the next send to those already served.
  if (first) {
    m_pRecv->ResetDecoder();  // each client its own stream
    if (P().autoSend) SetTimer(TIMER_AUTOSEND, P().interval);
  }
  ShowRemoteInControls();
  ReportEvent(pageevents::Kind::ClientAccepted, PeerText(client.ip, client.port));
}

void CZarnView::OnClientLeft(BlockSource id) {
  // A client that was already dropped gets no second event.
  if (!m_pPage->FindClient(id)) return;
  DropServedClient(id);
  const bool none = m_pPage->Clients().empty();
  // The decoder may hold half a character from the last sender. If another client sent last, that
  // half is still waiting for its rest and is kept.
  if (none || m_nLastDataSource == id) m_pRecv->ResetDecoder();
  if (none && P().autoSend) KillTimer(TIMER_AUTOSEND);
}

void CZarnView::OnClientRejected(const std::optional<sockaddr_in>& peer, bool noDescriptors) {
  const QString text = peer ? PeerText(ntohl(peer->sin_addr.s_addr), ntohs(peer->sin_port)) : QString();
  ReportEvent(noDescriptors ? pageevents::Kind::RejectedNoFds : pageevents::Kind::ClientRejected, text);
}

void CZarnView::DropServedClient(BlockSource id) {
  // The returned record outlives the client's place in the roster, so its address can still be
  // reported below.
  const std::optional<ServedClient> client = m_pPage->DropClient(id);
  if (!client) return;
  m_pPage->Replies().Cancel(id);
  ReportEvent(pageevents::Kind::ClientGone, PeerText(client->ip, client->port));
}

void CZarnView::DropChosenClients() {
  if (SendTarget() != 0 && m_pPage->FindClient(SendTarget())) {
    DropServedClient(SendTarget());
  } else {
    // A copy, since each drop changes the roster's own list while the loop runs.
    const std::vector<ServedClient> all = m_pPage->Clients();
    for (const ServedClient& c : all) DropServedClient(c.id);
  }
  RefreshSendTo();
}

// Three clients show as a count with "--" in place of a port, a single one as its address, and
// none as waiting with the remote cleared.
void CZarnView::ShowServedClients() {
  const std::vector<ServedClient>& clients = m_pPage->Clients();
  if (clients.empty()) {
    RowState(kWaiting);
    RowRemote(0, 0);
    return;
  }
  RowState(kConnected);
  if (clients.size() > 1) {
    if (COverviewModel* ov = OverviewModel())
      ov->SetRowRemoteText(m_nPageId, QStringLiteral("%1 个客户端").arg(clients.size()), QStringLiteral("--"));
  } else {
    // RowRemote takes the port before the address, the reverse of PeerText.
    RowRemote(clients.back().port, clients.back().ip);
  }
}
