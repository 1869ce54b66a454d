// A page's log beside its model, on a loopback peer, into real files: the
// raw format keeps the bytes as they came, the text format has the page's
// connection events and its blocks as lines.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "page/model/page.h"
#include "page/model/pageevents.h"
#include "page/model/pagelog.h"
#include "platform/loopback_peer.h"
#include "support/tempdir.h"
#include "support/wait.h"

namespace {

// A TcpClient page connected to a raw peer, its blocks and events logged as
// a page's view logs them.
struct LoggedPage {
  CPage page;
  CPageLog log{[this](const QString& m) { failure = m; }};
  QString failure;
  RawFd listener, peer;
  unsigned port = 0;
  bool Start(const std::string& path, logtext::Format format) {
    listener = RawTcpListener(&port);
    settings::PageParams p;
    p.workType = 1;
    p.remoteIp = INADDR_LOOPBACK;
    p.remotePort = port;
    page.SetParams(p);
    QString error;
    if (!log.Open(QString::fromStdString(path), format, &error)) return false;
    QObject::connect(&page, &CPage::blockReceived, &log, [this](const QByteArray& b, SockSource) {
      if (log.GetFormat() == logtext::Format::Raw)
        log.AddRaw(b.constData(), b.size());
      else
        log.AddBlock(b + '\n', CodePage::Utf8);
    });
    QObject::connect(&page, &CPage::connected, &log, [this] {
      log.AddEvent(pageevents::Line(QStringLiteral("[t]"), QStringLiteral("页1"),
                                    pageevents::Text(pageevents::Kind::Connected, QStringLiteral("127.0.0.1:%1").arg(port))),
                   CodePage::Utf8);
    });
    int err = 0;
    if (!page.Open(&err)) return false;
    peer = WaitAccept(listener.get());
    return peer && WaitUntil([&] { return page.State() == STATE_CONNECTED; });
  }
};

TEST(PageLog, ARawLogKeepsTheBytesAsTheyCame) {
  TempDir dir;
  const std::string path = dir.file("raw.log");
  LoggedPage p;
  ASSERT_TRUE(p.Start(path, logtext::Format::Raw));
  const QByteArray sent("a\0b\r\n\xff" "c", 7);
  ASSERT_TRUE(SendAll(p.peer.get(), sent));
  ASSERT_TRUE(WaitUntil([&] { return p.page.RecvBytes() == 7; }));
  ASSERT_TRUE(p.log.Flush());
  EXPECT_EQ(ReadFileBytes(path), sent.toStdString());
  EXPECT_TRUE(p.failure.isEmpty());
}

TEST(PageLog, ATextLogHasTheConnectionAndTheBlocksAsLines) {
  TempDir dir;
  const std::string path = dir.file("text.log");
  LoggedPage p;
  ASSERT_TRUE(p.Start(path, logtext::Format::Text));
  ASSERT_TRUE(SendAll(p.peer.get(), "hello"));
  ASSERT_TRUE(WaitUntil([&] { return p.page.RecvBytes() == 5; }));
  p.log.Close();
  const std::string text = ReadFileBytes(path);
  const std::string event = "[t] 页1 " + pageevents::Text(pageevents::Kind::Connected, QStringLiteral("127.0.0.1:%1").arg(p.port)).toStdString();
  EXPECT_EQ(text.find(event), 0u) << text;
  EXPECT_NE(text.find("hello"), std::string::npos) << text;
  EXPECT_LT(text.find(event), text.find("hello"));
  EXPECT_TRUE(p.failure.isEmpty());
}

}  // namespace
