#include "platform/errtext.h"

#include <cerrno>
#include <cstring>

namespace {

// Ports below this one need CAP_NET_BIND_SERVICE (the kernel's default of
// net.ipv4.ip_unprivileged_port_start).
constexpr unsigned kFirstUnprivilegedPort = 1024;

}  // namespace

QString ErrorReason(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return QStringLiteral("权限不足");
    case EADDRINUSE:
      return QStringLiteral("地址已被占用");
    case EADDRNOTAVAIL:
      return QStringLiteral("地址不可用");
    case EMFILE:
    case ENFILE:
      return QStringLiteral("打开的文件过多");
    case ENOBUFS:
    case ENOMEM:
      return QStringLiteral("系统内存不足");
    case EINVAL:
      return QStringLiteral("参数无效");
    case ECONNREFUSED:
      return QStringLiteral("连接被拒绝");
    case ECONNRESET:
      return QStringLiteral("连接被对方重置");
    case ETIMEDOUT:
      return QStringLiteral("连接超时");
    case ENETUNREACH:
    case ENETDOWN:
      return QStringLiteral("网络不可达");
    case EHOSTUNREACH:
      return QStringLiteral("主机不可达");
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT:
      return QStringLiteral("系统不支持该协议");
    default:
      return QString::fromLocal8Bit(std::strerror(err));
  }
}

QString EndpointOpenFailure(unsigned port, int err) {
  if (port == 0) return QStringLiteral("无法创建套接字（%1）").arg(ErrorReason(err));
  if (err == EADDRINUSE) return QStringLiteral("端口 %1 已被占用").arg(port);
  const QString reason = err == EACCES && port < kFirstUnprivilegedPort
                             ? QStringLiteral("权限不足：%1 以下的端口需要特权").arg(kFirstUnprivilegedPort)
                             : ErrorReason(err);
  return QStringLiteral("端口 %1 无法打开（%2）").arg(QString::number(port), reason);
}
