#pragma once
// Connection events of a page (Qt Core only): a client came or went, a
// connection was made, refused or closed, a reconnect is due. They go to the
// status bar, to the page's log file and to a headless run's standard output;
// the receive area never shows them.

#include <QString>

namespace pageevents {

enum class Kind {
  ClientAccepted,   // a TcpServer took a client (peer: its address)
  ClientGone,       // a served client left or was dropped
  ClientRejected,   // a client beyond what the page serves, closed at once
  RejectedNoFds,    // clients hung up on for want of descriptors (peer: the first, or empty)
  Connected,        // a TcpClient's connection is up (peer: the remote end)
  ConnectRefused,   // a TcpClient's connect was refused by the peer
  ConnectFailed,    // a TcpClient's connect failed otherwise (unreachable, timed out...)
  Closed,           // the endpoint was closed (by the user or its peer)
  Reconnecting,     // the reconnect timer was started
  Listening,        // a TcpServer listens / a UDP page is open (peer: local port)
  RuleTimedOut,     // a reply rule ran past the block's matching budget (peer: its 1-based number)
};

// The event's text, naming `peer` ("127.0.0.1:5000") where the kind has one.
QString Text(Kind kind, const QString& peer = QString());

// The stamp of the current time, as blocks carry it.
QString Stamp();

// "[stamp] page text": one line of the status bar, the log and stdout.
QString Line(const QString& stamp, const QString& page, const QString& text);

}  // namespace pageevents
