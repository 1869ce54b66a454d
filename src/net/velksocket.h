#pragma once
// The network endpoint of a debug page. One class in three roles, told apart
// by m_nKind: a TcpServer's listener, a TCP stream (TcpClient socket or a
// connection a listener accepted) and a UDP socket. It keeps no page state:
// every network event becomes one typed event for its page (net/sockevents.h),
// those of one turn of the loop posted together.
//
// A listener owns the connections it accepted, up to SetMaxClients() served
// at once (1 unless set). Each gets a client id, a small integer counting
// up from 1 per listener and never reused, which names it in every event
// it causes and in the calls that address it.
//
//   block      one per read of 1..kSockReadMax bytes (one per datagram);
//              source 0 for a TcpClient socket, the client id for an
//              accepted connection, the sender (PackSender) for a datagram
//   connected  a TcpClient's connect result (errno, 0 = connected)
//   closed     the peer closed: 0 (TcpClient) or the id of the accepted
//              client that left
//   accepted   the new client's id and address
//   rejected   a client past the maximum, hung up on at once (err 0);
//              err EMFILE or ENFILE: the process (or system) has no
//              descriptor left; told once per such burst, for its first
//              client (no address when none could be taken), the rest are
//              hung up on without a word until an accept succeeds again
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/datagramqueue.h"
#include "net/sockevents.h"
#include "platform/asyncsocket.h"

constexpr std::uint8_t KIND_LISTENER = 0;
constexpr std::uint8_t KIND_STREAM = 1;
constexpr std::uint8_t KIND_DATAGRAM = 2;

// Clients a listener serves at once at most, whatever a page asks for.
constexpr int kSockMaxClientsLimit = 1000;

// A datagram's sender as a block's source: its IPv4 address (host order)
// above its port. Never 0, which no sender has.
constexpr SockSource PackSender(std::uint32_t ip, unsigned port) {
  return static_cast<SockSource>((static_cast<std::uint64_t>(ip) << 16) | (port & 0xFFFFu));
}
constexpr std::uint32_t SenderIp(SockSource sender) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(sender) >> 16);
}
constexpr unsigned SenderPort(SockSource sender) { return static_cast<unsigned>(sender & 0xFFFF); }

constexpr int kSockReadMax = 2000;  // one read, one block
// Blocks handed to the page per turn of the loop at most (64000 bytes of a
// stream, or datagrams), so a busy page leaves the loop to the other pages
// and the window.
constexpr int kSockReadsPerTurn = 32;
// The clients of one listener share that bound: in a round each client
// with data reads once, kSockReadsPerTurn / (clients held) blocks (at least
// one), then waits until the page has handled the round's blocks, so a page
// flooded by many clients costs a turn what one client's flood costs, and
// each of them gets its share.
// A datagram socket reads up to this many per turn, into a queue of its own
// holding at most kSockDatagramHoldBytes of data, and hands over only
// kSockReadsPerTurnBehind while the kernel holds more (see ReceiveDatagrams).
constexpr int kSockDatagramReadAhead = 1024;
constexpr qsizetype kSockDatagramHoldBytes = 16 * 1024 * 1024;
constexpr int kSockReadsPerTurnBehind = 8;
// A listener takes at most this many pending connections per turn (the rest
// on the next turn), and stops accepting this long after a failure that
// taking a connection cannot cure, instead of meeting it again at once.
constexpr int kSockAcceptsPerTurn = 64;
constexpr int kSockAcceptPauseMs = 100;

class CVelkSocket : public CAsyncSocket {
 public:
  CVelkSocket(std::uint8_t kind, QObject* page);
  // Closes the handle; a listener releases the clients it still holds first.
  ~CVelkSocket() override;

  // Also drops the datagrams read ahead: they go with the handle, as those
  // the kernel still queued do.
  void Close() override;
  // SO_KEEPALIVE with 8 s idle time and 4 s between probes. 0 or errno.
  int SetKeepAlive();

  // Listener: a client's connection is held (served, or closed by its peer
  // and not yet dropped); with an id, that client's.
  bool HasClient() const { return !m_clients.empty(); }
  bool HasClient(SockSource id) const { return FindClient(id) != nullptr; }
  // Listener: the clients served now (their connections open).
  int ClientCount() const;
  // Listener: clients past this many are hung up on at once (1..
  // kSockMaxClientsLimit). Lowering it drops no one already served.
  void SetMaxClients(int n);
  int MaxClients() const { return m_nMaxClients; }
  // Listener: hangs up on every client and releases their connections; the
  // listener keeps listening and takes the next ones. With an id, on that
  // client alone (nothing when it holds no such client).
  void DropClient();
  void DropClient(SockSource id);
  // A stream sends to its peer, a listener to every client it serves (0
  // when it serves none), a datagram socket one datagram to host:port
  // (dotted text). The count of bytes taken, or -1 (see
  // CAsyncSocket::Send/SendTo).
  int SendToPeer(const void* buf, int len, const char* host, unsigned port);
  // Listener: sends to the client with the id, or with id 0 to every client
  // served. The bytes the clients took together; -1 when none took any and
  // a send failed; 0 without such a client.
  int SendToClient(SockSource id, const void* buf, int len);
  // The socket has a live peer: a listener serves a client, a TcpClient
  // socket's connection is up, a UDP socket is open. The page sets it for
  // the TcpClient and UDP roles; a listener keeps its own.
  bool IsConnected() const { return m_nKind == KIND_LISTENER ? ClientCount() > 0 : m_bConnected != 0; }
  void SetConnected(bool on) { m_bConnected = on ? 1 : 0; }

  QPointer<QObject> m_pPage;  // receives the events (its CSocketSink); not owned
  std::uint8_t m_nKind;

 protected:
  void OnReceive(int err) override;
  void OnAccept(int err) override;
  void OnConnect(int err) override;
  void OnClose(int err) override;

 private:
  void ReceiveDatagrams();
  CVelkSocket* FindClient(SockSource id) const;
  // Releases the connections whose clients left and that the page has not
  // dropped: their handles are closed already, only the objects remain.
  void ReapClients();
  // Accept failed with `err`: refuses what waits (or pauses) without
  // spinning; false when this turn's accepting is over.
  bool OnAcceptFailed(int err, CSockBatch& batch);
  // Listener: a client handed `n` blocks to the page and waits for the end
  // of the round; EndOfBlocks runs once the page has handled them.
  void NoteRoundRead(CVelkSocket* client, int n);
  void EndOfBlocks(int n);

  char m_RecvBuf[8000] = {};
  std::vector<CVelkSocket*> m_clients;  // listener: accepted connections, owned, by id
  SockSource m_nNextClientId = 1;           // listener
  int m_nMaxClients = 1;                // listener
  bool m_bOutOfFds = false;             // listener: refusing for want of descriptors
  int m_nRoundBlocks = 0;               // listener: its clients' blocks the page has not handled yet
  std::unique_ptr<QObject> m_pRoundContext;  // listener: receives the rounds' ends
  CVelkSocket* m_pListener = nullptr;   // accepted connection: its listener (the owner)
  bool m_bWaitsForRound = false;        // accepted connection: read this round
  SockSource m_nClientId = 0;               // accepted connection: its id (0 otherwise)
  int m_bConnected = 0;
  sockaddr_in m_PeerAddr{};  // accepted connection: its client's address
  std::unique_ptr<char[]> m_pDatagramBuf;  // one read slot per datagram of a call
  CDatagramQueue m_held;                   // datagrams read ahead, oldest first
  bool m_bReadBehind = false;              // the last turn left more in the kernel
};
