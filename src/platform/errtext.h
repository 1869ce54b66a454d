#pragma once
// The reason of a failed system call as the user reads it (Qt Core only).
// Every text a page shows for an errno value is made here.

#include <QString>

// A short Chinese text for the errors a socket or a file meets (permission,
// address in use, no memory, too many files, network unreachable, ...); for
// any other value the C library's own text, in the locale's language.
QString ErrorReason(int err);

// Why an endpoint could not open on local port `port` (0: a port the system
// picks), after the bind or listen failed with `err`:
//   EADDRINUSE            "端口 502 已被占用"
//   EACCES below 1024     "端口 80 无法打开（权限不足：1024 以下的端口需要特权）"
//   others                "端口 N 无法打开（reason）", "无法创建套接字（reason）" for port 0
QString EndpointOpenFailure(unsigned port, int err);
