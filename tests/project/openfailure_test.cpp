// A page of the window that cannot open its endpoint: the box keeps its
// text, the frame's status bar names the port and the reason.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QStatusBar>

#include "app_fixture.h"

namespace {

class OpenFailureTest : public AppFixture {};

TEST_F(OpenFailureTest, ConnectAllWithAPortInUseSaysWhichPortAndWhy) {
  // Another program's listener on a loopback port.
  const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(held, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(held, 1), 0);
  ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const unsigned port = ntohs(a.sin_port);
  WriteProject("busy.dpf", "[dpj]\r\nname=busy\r\ncount=2\r\nwnd1=空闲\r\nwnd2=占用\r\n"
                           "[空闲]\r\nworktype=0\r\nlport=0\r\nrip=127.0.0.1\r\nautoCon=0\r\n"
                           "[占用]\r\nworktype=0\r\nlport=" + std::to_string(port) +
                           "\r\nrip=127.0.0.1\r\nautoCon=0\r\n");
  StartFrame(QString::fromStdString(ProjFile("busy.dpf")), true);
  ASSERT_TRUE(WaitUntil([&] { return frame()->OpenPages().size() == 2; }));
  ASSERT_TRUE(m_boxes.empty());

  frame()->OnConnectAll();
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, QStringLiteral("创建失败，请检查端口是否冲突"));
  EXPECT_EQ(frame()->statusBar()->currentMessage(), QStringLiteral("占用：端口 %1 已被占用").arg(port));
  EXPECT_TRUE(OpenFrameNamed(QStringLiteral("空闲"))->GetActiveView()->HasEndpoint());
  EXPECT_FALSE(OpenFrameNamed(QStringLiteral("占用"))->GetActiveView()->HasEndpoint());
  ::close(held);
}

}  // namespace
