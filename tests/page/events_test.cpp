// Connection events reach the host as stamped lines naming the page, and
// the host's block tap sees every block the receive area shapes, also those
// a clearing wipes at once.
#include <QAbstractButton>
#include <QRegularExpression>

#include "page/page_fixture.h"

namespace {

// Checks the texts the host received, not the page's controls. Page always uses id 1, so a test
// has one page and its name is the prefix of every expected line.
class EventsTest : public PageTest {
 protected:
  CZarnView* Page(const QString& name, const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<std::pair<std::string, std::string>> all = {{"rip", "127.0.0.1"}};
    all.insert(all.end(), values.begin(), values.end());
    WriteSection(name, all);
    return OpenPage(1, name);
  }
  static void Click(CZarnView* v, int id) { Ctrl<QAbstractButton>(v, id)->click(); }
  // The status lines after the stamp: "page text".
  QStringList Events() const {
    // Matches a bracketed date and time with milliseconds, plus the space after it, at the start
    // of the line only.
    static const QRegularExpression stamp(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )"));
    QStringList out;
    for (const QString& line : host.statusMessages) {
      // Works on a copy because remove changes the string. Lines without a stamp are left out, so
      // the tests compare connection events only.
      QString s = line;
      if (s.contains(stamp)) out << s.remove(stamp);
    }
    return out;
  }
};

TEST_F(EventsTest, ServerReportsListeningClientsAndClose) {
  CZarnView* v = Page(QStringLiteral("服务"), {{"worktype", "0"}, {"lport", "0"}});
  Click(v, IDC_CONNECT);
  const unsigned port = v->EndpointPort();
  ASSERT_NE(port, 0u);
  Fd client = TcpConnect(port);
  // The client's port has to be read before the descriptor is reset, as the disconnect line must
  // still name it.
  const QString peer = QStringLiteral("127.0.0.1:%1").arg(LocalPort(client.get()));
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
  client.reset();
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_LISTENING; }));
  // The client has already left, so this single click stops the server itself.
  Click(v, IDC_CONNECT);
  // The whole list is compared, so an extra, missing or reordered line fails the test.
  EXPECT_EQ(Events(), (QStringList{QStringLiteral("服务 在端口 %1 打开").arg(port), QStringLiteral("服务 客户端 %1 已连接").arg(peer),
                                   QStringLiteral("服务 客户端 %1 已断开").arg(peer),
                                   QStringLiteral("服务 连接已关闭")}));
}

TEST_F(EventsTest, ClientReportsConnectFailureAndReconnect) {
  unsigned port = 0;
  Fd bound = TcpBoundOnly(&port);
  CZarnView* v = Page(QStringLiteral("客户"), {{"worktype", "1"}, {"rport", std::to_string(port)}});
  Click(v, IDC_CONNECT);
  // The click has already moved the page to connecting, so closed can only mean that the attempt
  // is over.
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CLOSED; }));
  const QString peer = QStringLiteral("127.0.0.1:%1").arg(port);
  EXPECT_EQ(Events(), QStringList{QStringLiteral("客户 连接 %1 被拒绝").arg(peer)});

  // Overwrites port with the new listener's number. The old address was already used in peer, and
  // the new one is put into now below.
  Fd listener = TcpListen(&port);
  settings::PageParams p = v->Params();
  p.remotePort = port;
  p.autoReconnect = true;
  v->SetParams(p);
  Click(v, IDC_CONNECT);
  Fd served = TcpAccept(listener.get());
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
  served.reset();
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CLOSED; }));
  const QString now = QStringLiteral("127.0.0.1:%1").arg(port);
  const QStringList events = Events();
  // One line is left from the refused attempt; connected, closed and reconnecting follow. The list
  // is read as soon as the page is closed, so the last line must come when the retry is scheduled,
  // not when it runs.
  ASSERT_EQ(events.size(), 4);
  EXPECT_EQ(events[1], QStringLiteral("客户 已连接到 %1").arg(now));
  EXPECT_EQ(events[2], QStringLiteral("客户 与 %1 的连接已关闭").arg(now));
  EXPECT_EQ(events[3], QStringLiteral("客户 正在重连 %1").arg(now));
}

// A connect that fails for another reason than a refusal says so.
TEST_F(EventsTest, AConnectThatFailsOtherwiseIsNoRefusal) {
  unsigned port = 0;
  Fd listener = TcpListen(&port);
  CZarnView* v = Page(QStringLiteral("客户"), {{"worktype", "1"}, {"rip", "0.0.0.0"}, {"rport", std::to_string(port)}});
  Click(v, IDC_CONNECT);
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CLOSED; }));
  EXPECT_EQ(Events(), QStringList{QStringLiteral("客户 连接 0.0.0.0:%1 失败").arg(port)});
}

TEST_F(EventsTest, TapSeesEveryBlockWhileTheAreaClearsAndOnlyWhenAsked) {
  // Set before the page opens so that it is in force from the first block; a later change needs
  // UpdateBlockTap, as below.
  host.wantsBlocks = true;
  CZarnView* v = Page(QStringLiteral("收"), {{"worktype", "2"}, {"lport", "0"}, {"autoclear", "1"}});
  Click(v, IDC_CONNECT);
  unsigned peerPort = 0;
  Fd peer = UdpBind(&peerPort);
  constexpr int kBlocks = 40;
  const QByteArray data(1000, 'x');
  for (int i = 0; i < kBlocks; ++i) ASSERT_TRUE(SendDatagramTo(peer.get(), v->EndpointPort(), data));
  ASSERT_TRUE(WaitUntil([&] { return host.blocks.size() == kBlocks; }));
  v->FlushReceive();
  // The payloads alone are 40 x 1000 = 40000 bytes, so a length below 32000 is possible only if
  // the area was cleared on the way, while the tap still got all 40 blocks.
  EXPECT_LT(v->RecvLength(), 30000 + 2000);  // the area was cleared meanwhile
  // Page name, a bar, a 23-character stamp in brackets, the receive mark and then all 1000 bytes:
  // each datagram must arrive as one unbroken block.
  const QRegularExpression shape(QStringLiteral(R"(^收\|\[[-0-9 :.]{23}\]收→◆x{1000}$)"));
  for (const QString& b : host.blocks) EXPECT_TRUE(shape.match(b).hasMatch()) << b.left(60).toStdString();

  host.wantsBlocks = false;
  v->UpdateBlockTap();
  ASSERT_TRUE(SendDatagramTo(peer.get(), v->EndpointPort(), "y"));
  // The byte counter is not reset by clearing, so it must reach 40 x 1000 + 1 = 40001. Waiting for
  // it proves that the last datagram was handled, so an unchanged block count means the tap is
  // off.
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == kBlocks * 1000u + 1; }));
  EXPECT_EQ(host.blocks.size(), kBlocks);
}

}  // namespace
