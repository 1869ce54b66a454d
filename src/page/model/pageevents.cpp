/*
 * Words connection events as Chinese text and joins such a text with a stamp and page name into
 * one line, keeping no state.
 */
#include "page/model/pageevents.h"

#include "core/codec/timestamp.h"

namespace pageevents {

// `peer` fills %1 whatever the kind: for Listening it is a port, for RuleTimedOut a rule.
QString Text(Kind kind, const QString& peer) {
  switch (kind) {
    case Kind::ClientAccepted:
      return QStringLiteral("客户端 %1 已连接").arg(peer);
    case Kind::ClientGone:
      return QStringLiteral("客户端 %1 已断开").arg(peer);
    case Kind::ClientRejected:
      return QStringLiteral("拒绝连接 %1").arg(peer);
    case Kind::RejectedNoFds:
      return peer.isEmpty() ? QStringLiteral("拒绝连接：文件描述符已用尽")
                            : QStringLiteral("拒绝连接 %1：文件描述符已用尽").arg(peer);
    case Kind::Connected:
      return QStringLiteral("已连接到 %1").arg(peer);
    case Kind::ConnectRefused:
      return QStringLiteral("连接 %1 被拒绝").arg(peer);
    case Kind::ConnectFailed:
      return QStringLiteral("连接 %1 失败").arg(peer);
    case Kind::Closed:
      return peer.isEmpty() ? QStringLiteral("连接已关闭") : QStringLiteral("与 %1 的连接已关闭").arg(peer);
    case Kind::Reconnecting:
      return QStringLiteral("正在重连 %1").arg(peer);
    case Kind::Listening:
      return QStringLiteral("在端口 %1 打开").arg(peer);
    case Kind::RuleTimedOut:
      return QStringLiteral("规则 %1 匹配超时").arg(peer);
  }
  // Reached only by a value outside the cases above, which gives a null string.
  return QString();
}

QString Stamp() {
  char stamp[kTimeStampMax];
  const std::size_t n = WriteTimeStamp(stamp);
  return QString::fromLatin1(stamp, static_cast<qsizetype>(n));
}

QString Line(const QString& stamp, const QString& page, const QString& text) {
  // One arg() call fills all three places in a single pass, so a page named "%3" stays literal;
  // chained calls would replace inside it.
  return QStringLiteral("%1 %2 %3").arg(stamp, page, text);
}

}  // namespace pageevents
