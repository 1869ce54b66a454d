// What the user reads when an endpoint cannot open: the port and the reason.
#include "platform/errtext.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(ErrText, EndpointOpenFailureNamesThePortAndTheReason) {
  const struct {
    unsigned port;
    int err;
    const char* text;
  } cases[] = {
      {502, EADDRINUSE, "端口 502 已被占用"},
      {502, EACCES, "端口 502 无法打开（权限不足：1024 以下的端口需要特权）"},
      {1023, EACCES, "端口 1023 无法打开（权限不足：1024 以下的端口需要特权）"},
      // Not the privileged range: a policy (SELinux, a sandbox) refused it.
      {1024, EACCES, "端口 1024 无法打开（权限不足）"},
      {8000, EADDRNOTAVAIL, "端口 8000 无法打开（地址不可用）"},
      {0, EMFILE, "无法创建套接字（打开的文件过多）"},
      {0, ENFILE, "无法创建套接字（打开的文件过多）"},
      {65535, ENOBUFS, "端口 65535 无法打开（系统内存不足）"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EndpointOpenFailure(c.port, c.err), QString::fromUtf8(c.text)) << c.port << " " << c.err;
}

TEST(ErrText, AnyOtherErrorStillHasAReason) {
  // Not in the table: the C library's text, never an empty reason.
  for (int err : {EXDEV, ELOOP, 0, 100000}) {
    const QString reason = ErrorReason(err);
    EXPECT_FALSE(reason.trimmed().isEmpty()) << err;
    EXPECT_TRUE(EndpointOpenFailure(7000, err).endsWith(QStringLiteral("（%1）").arg(reason))) << err;
  }
}
