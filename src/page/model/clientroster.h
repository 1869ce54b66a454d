#pragma once
// Who a page talks to beyond its one peer: the clients a TcpServer serves,
// in the order they came, the one "发送到" names, and the sender of a UDP
// page's last datagram. The page fills it from its endpoint's events and
// asks it where a send goes; the view follows its signals.
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "net/sockevents.h"

class CClientRoster : public QObject {
  Q_OBJECT
 public:
  // A served client, as the listener named it.
  struct Client {
    SockSource id;
    std::uint32_t ip;
    unsigned port;
  };

  explicit CClientRoster(QObject* parent = nullptr) : QObject(parent) {}

  const std::vector<Client>& Clients() const { return m_clients; }
  bool Empty() const { return m_clients.empty(); }
  std::size_t Count() const { return m_clients.size(); }
  const Client* Find(SockSource id) const;

  // A client taken: clientJoined (`first`: the only one now), then
  // rosterChanged.
  void Join(const Client& client);
  // A client no longer served: clientLeft, then rosterChanged; a send
  // target it was goes back to every client. Nothing when not served.
  std::optional<Client> Leave(SockSource id);
  // The endpoint is gone: no clients, no target, no last sender. Signals
  // rosterChanged when there was a client.
  void Clear();

  // The most clients served at once (the page's maxclients); with more
  // than one, the blocks and sends name their client.
  int Maximum() const { return m_nMaximum; }
  void SetMaximum(int maximum) { m_nMaximum = maximum; }
  bool NamesClients() const { return m_nMaximum > 1; }

  // "发送到": the client chosen, 0 every client. A send answering a block
  // goes to the block's client `source`; any other to the one chosen.
  SockSource SendTarget() const { return m_nSendTarget; }
  void SetSendTarget(SockSource id) { m_nSendTarget = id; }
  SockSource TargetFor(SockSource source) const { return source != 0 ? source : m_nSendTarget; }

  // UDP: the last datagram's sender (PackSender), 0 before any came. An
  // answer goes to the sender of the block answered, else to this one.
  SockSource LastSender() const { return m_nLastSender; }
  void NoteSender(SockSource sender) { m_nLastSender = sender; }
  SockSource SenderFor(SockSource source) const { return source != 0 ? source : m_nLastSender; }

 signals:
  void clientJoined(const CClientRoster::Client& client, bool first);
  void clientLeft(const CClientRoster::Client& client);
  void rosterChanged();

 private:
  std::vector<Client> m_clients;
  int m_nMaximum = 1;
  SockSource m_nSendTarget = 0;
  SockSource m_nLastSender = 0;
};
