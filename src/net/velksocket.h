#pragma once
// The network endpoint of a debug page. One class in three roles, told apart
// by m_nKind: a TcpServer's listener, a TCP stream (TcpClient socket or the
// connection a listener accepted) and a UDP socket. It keeps no page state:
// every network event becomes one message posted to its page.
//
//   WM_SOCK_DATA   wParam n (1..2000); payload: the n bytes read plus one
//                  zero byte (n + 1 bytes), owned by the message. One per
//                  read (per datagram); the reads of one turn of the loop
//                  are posted together (CMessageBatch).
//   WM_SOCK_STATE  wParam SOCK_EVT_CONNECT, lParam errno (0 = connected)
//                  wParam SOCK_EVT_CLOSE,   lParam 0
//                  wParam SOCK_EVT_ACCEPT,  lParam 0; payload: a copy of the
//                  client's sockaddr_in (16 bytes, network byte order)

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>

#include "net/datagramqueue.h"
#include "platform/asyncsocket.h"
#include "platform/winmsg.h"

constexpr std::uint8_t KIND_LISTENER = 0;
constexpr std::uint8_t KIND_STREAM = 1;
constexpr std::uint8_t KIND_DATAGRAM = 2;

constexpr WPARAM SOCK_EVT_CONNECT = 0;
constexpr WPARAM SOCK_EVT_CLOSE = 1;
constexpr WPARAM SOCK_EVT_ACCEPT = 2;

constexpr int kSockReadMax = 2000;  // one read, one message
// Blocks handed to the page per turn of the loop at most (64000 bytes of a
// stream, or datagrams), so a busy page leaves the loop to the other pages
// and the window.
constexpr int kSockReadsPerTurn = 32;
// A datagram socket reads up to this many per turn, into a queue of its own
// holding at most kSockDatagramHoldBytes of data, and hands over only
// kSockReadsPerTurnBehind while the kernel holds more (see ReceiveDatagrams).
constexpr int kSockDatagramReadAhead = 1024;
constexpr qsizetype kSockDatagramHoldBytes = 16 * 1024 * 1024;
constexpr int kSockReadsPerTurnBehind = 8;

class CVelkSocket : public CAsyncSocket {
 public:
  CVelkSocket(std::uint8_t kind, QObject* page);
  // Closes the handle; a listener releases the client it still holds first.
  ~CVelkSocket() override;

  // Also drops the datagrams read ahead: they go with the handle, as those
  // the kernel still queued do.
  void Close() override;
  // SO_KEEPALIVE with 8 s idle time and 4 s between probes. 0 or errno.
  int SetKeepAlive();

  // Listener: a client's connection is held (served, or closed by its peer
  // and not yet dropped).
  bool HasClient() const { return m_pAccepted != nullptr; }
  // Listener: hangs up on the client and releases its connection; the
  // listener keeps listening and takes the next client.
  void DropClient();
  // A stream sends to its peer, a listener to the client it serves (0 when
  // it holds none), a datagram socket one datagram to host:port (dotted
  // text). The count of bytes taken, or -1 (see CAsyncSocket::Send/SendTo).
  int SendToPeer(const void* buf, int len, const char* host, unsigned port);
  // The socket has a live peer: a listener serves a client, a TcpClient
  // socket's connection is up, a UDP socket is open. The page sets it for
  // the TcpClient and UDP roles; a listener keeps its own.
  bool IsConnected() const { return m_bConnected != 0; }
  void SetConnected(bool on) { m_bConnected = on ? 1 : 0; }

  QPointer<QObject> m_pPage;  // receives the messages; not owned
  std::uint8_t m_nKind;

 protected:
  void OnReceive(int err) override;
  void OnAccept(int err) override;
  void OnConnect(int err) override;
  void OnClose(int err) override;

 private:
  static QByteArray CopyBlock(const char* data, int n);  // n bytes and a zero byte
  void ReceiveDatagrams();

  char m_RecvBuf[8000] = {};
  CVelkSocket* m_pAccepted = nullptr;  // listener: the client's connection, owned
  CVelkSocket* m_pListener = nullptr;  // accepted connection: its listener
  int m_bConnected = 0;
  sockaddr_in m_PeerAddr{};  // listener: last accepted client's address
  std::unique_ptr<char[]> m_pDatagramBuf;  // one read slot per datagram of a call
  CDatagramQueue m_held;                   // datagrams read ahead, oldest first
  bool m_bReadBehind = false;              // the last turn left more in the kernel
};
