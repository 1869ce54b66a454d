#pragma once
// One debug page without its widgets: what the page is set to, as the
// project file keeps it, and its endpoint: the socket, the connection's
// state, its client roster (CClientRoster) and the byte counters; and its
// parts at work on the traffic, the reply engine (CReplyEngine) and the
// send-list sequencer (CSendSequencer), there with or without a view. The window's
// page view (CZarnView) shows it, sends the user's edits and commands here
// and follows its signals; nothing else keeps a copy of a parameter or of
// the connection's state.
#include <QObject>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/codec/codepage.h"
#include "core/settings/settings.h"
#include "net/sockevents.h"
#include "page/model/clientroster.h"

class CReplyEngine;
class CSendSequencer;
class CVelkSocket;
class CWndTimers;

constexpr int STATE_CLOSED = 0;
constexpr int STATE_LISTENING = 1;
constexpr int STATE_CONNECTED = 2;
constexpr int STATE_CONNECTING = 3;
constexpr int STATE_UDP_OPEN = 4;

// The page's timers: interval sending and reconnecting.
constexpr unsigned TIMER_AUTOSEND = 2;
constexpr unsigned TIMER_RECONNECT = 3;

class CPage : public QObject, public CSocketSink {
  Q_OBJECT
 public:
  explicit CPage(QObject* parent = nullptr);
  ~CPage() override;  // the endpoint goes with it, then the parts

  // ---- the parts: children of the page, made with it. What they decide
  // to send (replyDue, sendDue) is sent, echoed and counted by whoever
  // binds the page.
  CReplyEngine& Replies() { return *m_pReplies; }
  const CReplyEngine& Replies() const { return *m_pReplies; }
  CSendSequencer& Sequencer() { return *m_pSequencer; }
  const CSendSequencer& Sequencer() const { return *m_pSequencer; }
  // The code page the page works in now (its own or the program's
  // default, as last applied): the parts match and make their bytes in it.
  CodePage WorkCodePage() const { return m_cpWork; }
  void SetWorkCodePage(CodePage cp) { m_cpWork = cp; }

  // ---- parameters
  // The page's parameters, the one copy: within the schema's bounds.
  const settings::PageParams& Params() const { return m_params; }
  // All of them at once (a section read, the controls read back).
  void SetParams(settings::PageParams params);
  // One or a few changed in place, without copying the lists:
  // `page.Change([](settings::PageParams& p) { p.localPort = 0; })`.
  template <class Edit>
  void Change(Edit&& edit) {
    std::forward<Edit>(edit)(m_params);
    Changed();
  }

  // ---- the endpoint
  using Client = CClientRoster::Client;
  // Opens the endpoint in the page's mode: a TcpServer listens on its local
  // port, a TcpClient binds any port and connects to its remote address
  // (the result comes as connected() or connectFailed()), a UDP page binds
  // its local port. False, with the errno in `err` and nothing open, when
  // the port could not be had; true when open (or open already).
  bool Open(int* err);
  // Releases the endpoint, a listener's clients first: the page is closed.
  void Close();
  int State() const { return m_nState; }  // STATE_*
  bool HasEndpoint() const { return m_pSocket != nullptr; }
  CVelkSocket* Socket() const { return m_pSocket; }
  // The endpoint's local port (0 when closed) and descriptor (-1).
  unsigned EndpointPort() const;
  int EndpointHandle() const;
  // Up with a live peer: a TcpServer serving a client, a TcpClient
  // connected, a UDP page open.
  bool IsEndpointConnected() const;
  // A TcpServer's listener holds a client's connection.
  bool HasClient() const;
  // Who the page talks to: the clients a TcpServer serves, in the order
  // they came, its "发送到" choice, a UDP page's last sender.
  CClientRoster& Roster() { return m_roster; }
  const CClientRoster& Roster() const { return m_roster; }
  const std::vector<Client>& Clients() const { return m_roster.Clients(); }
  const Client* FindClient(SockSource id) const { return m_roster.Find(id); }
  // Hangs up on one served client; the listener listens on. The client
  // dropped, or nothing when the page serves no such client.
  std::optional<Client> DropClient(SockSource id);

  // Sends on the endpoint: a TcpServer to the client `to` (0: every client
  // served), a UDP page to the datagram sender `to` (0: its remote
  // address), a TcpClient to its peer; the roster's TargetFor and SenderFor
  // name `to` for a send that answers or follows a block. The bytes taken (for several
  // clients, together), 0 or -1 when none went out.
  int Send(const char* data, int len, SockSource to);

  // ---- timers (TIMER_*): started and stopped by id; a running one is
  // started anew. TIMER_AUTOSEND fires autoSendDue() on every expiry;
  // TIMER_RECONNECT stops first (a box shown by the connect step must not
  // let the next expiry open another) and fires reconnectDue() only on a
  // TcpClient page without an endpoint (the mode may have changed).
  void SetTimer(unsigned id, unsigned ms);
  void KillTimer(unsigned id);
  bool IsTimerActive(unsigned id) const;
  // An expiry, as when it comes from the timer.
  void OnTimer(unsigned id);
  // For the page's end: no timer fires any more.
  void StopTimers();

  // ---- counters
  std::uint64_t RecvBytes() const { return m_nRecvBytes; }
  std::uint64_t SentBytes() const { return m_nSentBytes; }
  void CountSent(std::uint64_t n) { m_nSentBytes += n; }
  void ResetCounters();

  // ---- what the endpoint tells (net/sockevents.h); a late event for a
  // socket already released changes nothing, except that a block still
  // counts and is handed on, as it was read.
  void OnSockBlock(const QByteArray& block, SockSource source) override;
  void OnSockConnected(int err) override;
  void OnSockClosed(SockSource client) override;
  void OnSockAccepted(SockSource client, const sockaddr_in& peer) override;
  void OnSockRejected(const std::optional<sockaddr_in>& peer, int err) override;

 signals:
  // After any change of the parameters.
  void paramsChanged();
  // A block read, counted already: its bytes and where it came from (0 the
  // page's one peer, a client's id, a datagram's sender).
  void blockReceived(const QByteArray& block, SockSource source);
  // A TcpClient's connection is up.
  void connected();
  // A TcpClient's connect failed (errno `err`), or its peer closed
  // (`err` 0): the page is closed already.
  void connectFailed(int err);
  void peerClosed();
  // TcpServer: a client taken (the page's remote address is now its
  // address; `first`: the only one served), one that closed its end (still
  // served: the page decides when to drop it), one refused at once (see
  // CSocketSink::OnSockRejected).
  void clientAccepted(const CPage::Client& client, bool first);
  void clientLeft(SockSource id);
  void clientRejected(const std::optional<sockaddr_in>& peer, int err);
  void autoSendDue();
  void reconnectDue();

 protected:
  bool event(QEvent* e) override;

 private:
  friend struct CZarnViewTestAccess;  // states and counters a test cannot reach otherwise
  void Changed();
  void ReleaseSocket();
  settings::PageParams m_params;
  CVelkSocket* m_pSocket = nullptr;  // owned
  CWndTimers* m_pTimers = nullptr;   // a child; null once stopped
  int m_nState = STATE_CLOSED;
  CClientRoster m_roster;
  CReplyEngine* m_pReplies = nullptr;      // a child
  CSendSequencer* m_pSequencer = nullptr;  // a child
  CodePage m_cpWork = CodePage::Utf8;
  std::uint64_t m_nRecvBytes = 0;
  std::uint64_t m_nSentBytes = 0;
};
