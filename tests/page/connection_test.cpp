// Opening and closing the endpoint in each mode against real peers on
// 127.0.0.1, and the state shown in the controls and the overview row.
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractItemModel>
#include <fstream>

#include "net/velksocket.h"
#include "widgets/ipaddressctrl.h"
#include "page/page_fixture.h"

namespace {

// Column of the status text in the overview row. The tests also read 2 for the local port, 3 for
// the remote address and 4 for the remote port.
constexpr int kStatus = 7;

// Tests drive a page through its buttons and compare its state, its controls and its overview row.
// Checks made straight after a click cover what happens synchronously, and WaitUntil covers what
// needs socket events.
class ConnectionTest : public PageTest {
 protected:
  // A page whose saved parameters are `values` (remote address 127.0.0.1
  // unless given).
  CZarnView* Page(const std::vector<std::pair<std::string, std::string>>& values, int id = 1) {
    // The status bar messages and log lines expected below start with this name.
    const QString name = QStringLiteral("页%1").arg(id);
    std::vector<std::pair<std::string, std::string>> all = {{"rip", "127.0.0.1"}};
    all.insert(all.end(), values.begin(), values.end());
    WriteSection(name, all);
    return OpenPage(id, name);
  }
  static void Click(CZarnView* v, int id) { Ctrl<QAbstractButton>(v, id)->click(); }
  static QString Caption(CZarnView* v) { return Ctrl<QPushButton>(v, IDC_CONNECT)->text(); }

  // Every status text written to the page's row, in order.
  void RecordStatus(int id) {
    COverviewModel* rows = host.overview->Model();
    // The overview is the context object, so the connection ends with it. Recording the changes
    // catches short-lived texts that a look at the row between events could miss.
    QObject::connect(rows, &QAbstractItemModel::dataChanged, host.overview.get(),
                     [this, id, rows](const QModelIndex& from, const QModelIndex& to) {
                       // The row is looked up at each change, not once, so it stays right if rows
                       // are added or removed.
                       const int row = rows->FindPageRow(id);
                       // A change is reported as a rectangle of cells, so the status cell counts
                       // when it lies anywhere inside it.
                       if (from.column() <= kStatus && kStatus <= to.column() && from.row() <= row && row <= to.row())
                         statusHistory << rows->CellText(row, kStatus);
                     });
  }
  QStringList statusHistory;
};

// Typed with literal ellipsis characters. The first test compares it with the escaped U+2026 form
// to catch a source file stored or edited wrongly.
const QString kWaiting = QStringLiteral("等待连接……");

TEST_F(ConnectionTest, ServerListensServesOneClientAndStops) {
  CZarnView* v = Page({{"worktype", "0"}, {"lport", "0"}});
  EXPECT_EQ(Caption(v), QStringLiteral("启动"));
  Click(v, IDC_CONNECT);
  // No waiting here: the server listens by the time the click returns.
  ASSERT_EQ(v->State(), STATE_LISTENING);
  ASSERT_TRUE(v->HasEndpoint());
  EXPECT_EQ(kWaiting, QStringLiteral("等待连接\u2026\u2026"));
  EXPECT_EQ(RowText(1, kStatus), kWaiting);
  // The row keeps the configured 0. The port the system chose comes from EndpointPort().
  EXPECT_EQ(RowText(1, 2), "0");
  EXPECT_EQ(Caption(v), QStringLiteral("停止"));
  EXPECT_FALSE(v->GetDlgItem(IDC_WORKTYPE)->isEnabled());
  EXPECT_FALSE(v->GetDlgItem(IDC_LOCALPORT)->isEnabled());
  const unsigned port = v->EndpointPort();
  ASSERT_NE(port, 0u);

  // A client arrives: its address shows in the controls and the row.
  Fd client = TcpConnect(port);
  ASSERT_TRUE(client);
  // The client's own local port is what the server must show as the remote port.
  const unsigned clientPort = LocalPort(client.get());
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
  EXPECT_EQ(RowText(1, kStatus), QStringLiteral("已连接"));
  EXPECT_EQ(RowText(1, 3), "127.0.0.1");
  EXPECT_EQ(RowText(1, 4), QString::number(clientPort));
  EXPECT_EQ(Caption(v), QStringLiteral("断开"));
  EXPECT_EQ(Ctrl<CIPAddressCtrl>(v, IDC_REMOTEIP)->GetAddress(), 0x7F000001u);
  EXPECT_EQ(Ctrl<QLineEdit>(v, IDC_REMOTEPORT)->text(), QString::number(clientPort));
  EXPECT_FALSE(v->GetDlgItem(IDC_REMOTEIP)->isEnabled());

  // It leaves: back to waiting; the controls keep its address.
  client.reset();
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_LISTENING; }));
  EXPECT_EQ(RowText(1, kStatus), kWaiting);
  EXPECT_EQ(RowText(1, 3), "----");
  EXPECT_EQ(RowText(1, 4), "--");
  EXPECT_EQ(Caption(v), QStringLiteral("停止"));
  EXPECT_EQ(Ctrl<CIPAddressCtrl>(v, IDC_REMOTEIP)->GetAddress(), 0x7F000001u);
  EXPECT_EQ(Ctrl<QLineEdit>(v, IDC_REMOTEPORT)->text(), QString::number(clientPort));
  // The address left in the controls is just text; the connection itself is gone.
  EXPECT_FALSE(v->HasClient());

  // The button drops a connected client only; the server keeps listening.
  Fd second = TcpConnect(port);
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
  // The button acts on the state: connected goes back to listening, and a further click while
  // listening closes the server.
  Click(v, IDC_CONNECT);
  EXPECT_EQ(v->State(), STATE_LISTENING);
  EXPECT_EQ(RowText(1, kStatus), kWaiting);
  EXPECT_EQ(RowText(1, 3), "----");
  EXPECT_EQ(Caption(v), QStringLiteral("停止"));
  // The drop must reach the other end, not just the page's own state.
  EXPECT_TRUE(WaitPeerClosed(second.get()));
  // Same port as before, which shows that the listening socket was not reopened on another one.
  Fd third = TcpConnect(port);
  ASSERT_TRUE(third);
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));

  // Drop it, then stop.
  Click(v, IDC_CONNECT);
  Click(v, IDC_CONNECT);
  // Two clicks with no waiting between them suffice, since both steps finish inside the click.
  EXPECT_EQ(v->State(), STATE_CLOSED);
  EXPECT_FALSE(v->HasEndpoint());
  EXPECT_EQ(RowText(1, kStatus), QStringLiteral("断开"));
  EXPECT_EQ(Caption(v), QStringLiteral("启动"));
  EXPECT_TRUE(v->GetDlgItem(IDC_LOCALPORT)->isEnabled());
  // Nothing listens on the port now, so connecting has to fail.
  EXPECT_FALSE(TcpConnect(port));
  EXPECT_TRUE(boxes.empty());
}

// A client leaves and the next one connects in the same turn of the loop:
// the listener has already replaced the first connection when the first
// client's close message arrives. The new client must stay served.
TEST_F(ConnectionTest, ACloseForAReplacedClientKeepsTheNewClientServed) {
  // The stale message is imitated by calling the handler while a live client is connected. The
  // page has to go by its endpoint's actual connection, not by the message alone.
  CZarnView* v = Page({{"worktype", "0"}, {"lport", "0"}});
  Click(v, IDC_CONNECT);
  ASSERT_TRUE(v->HasEndpoint());
  Fd client = TcpConnect(v->EndpointPort());
  ASSERT_TRUE(client);
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
  ASSERT_TRUE(v->HasClient());

  v->Page()->OnSockClosed(0);  // the stale close

  EXPECT_EQ(v->State(), STATE_CONNECTED);
  EXPECT_TRUE(v->HasClient());
  EXPECT_TRUE(v->IsEndpointConnected());
  EXPECT_EQ(RowText(1, kStatus), QStringLiteral("已连接"));
  const char ping[] = "hi";
  // A successful send shows no more than that the system took the bytes. The received count below
  // shows that the page still reads this connection.
  ASSERT_EQ(::send(client.get(), ping, 2, 0), 2);
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 2; }));
}

TEST_F(ConnectionTest, ServerOnAPortInUseShowsTheMessageAndStaysClosed) {
  unsigned port = 0;
  // Holding this socket until the end of the test keeps the port occupied.
  Fd other = TcpListen(&port);
  ASSERT_TRUE(other);
  CZarnView* v = Page({{"worktype", "0"}, {"lport", std::to_string(port)}});
  Click(v, IDC_CONNECT);
  // ASSERT, because the lines below index boxes[0].
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("创建失败\uFF0C请检查端口是否冲突"));
  EXPECT_EQ(boxes[0].caption, QStringLiteral("提示"));
  // The box keeps its text; the status bar says which port and why.
  EXPECT_EQ(host.statusMessages, QStringList{QStringLiteral("页1：端口 %1 已被占用").arg(port)});
  EXPECT_EQ(v->State(), STATE_CLOSED);
  EXPECT_FALSE(v->HasEndpoint());
  // The status stays empty instead of showing a disconnect, as the endpoint was never open.
  EXPECT_EQ(RowText(1, kStatus), "");
  EXPECT_EQ(Caption(v), QStringLiteral("启动"));
}

// A page that logs has the reason in its log too, as a line of its own.
TEST_F(ConnectionTest, APortInUseIsALineOfTheLog) {
  unsigned port = 0;
  Fd other = TcpListen(&port);
  ASSERT_TRUE(other);
  const std::string file = dir.file("busy.log");
  // The file is listed before the page opens, because a page saved with log=1 is already logging
  // when OpenPage returns.
  host.allowedLogFiles << QString::fromStdString(file);
  CZarnView* v = Page({{"worktype", "0"}, {"lport", std::to_string(port)}, {"codepage", "UTF-8"}, {"log", "1"}, {"logfile", file}});
  ASSERT_TRUE(v->IsLogging());
  Click(v, IDC_CONNECT);
  ASSERT_EQ(boxes.size(), 1u);
  // Lines may still be waiting in memory, so they are written out before the file is read.
  v->FlushLog();
  const QString log = QString::fromUtf8(ReadFileBytes(file));
  // The line break in the expected text makes sure the reason ends its line.
  EXPECT_TRUE(log.contains(QStringLiteral(" 页1 端口 %1 已被占用\r\n").arg(port))) << log.toStdString();
}

// Ports below 1024 need a privilege: the reason says so. Meaningful only for
// a user without it (CTest runs it again as one; see unprivileged_ports).
TEST_F(ConnectionTest, APrivilegedPortTellsThatItNeedsAPrivilege) {
  constexpr unsigned kPort = 502;
  std::ifstream start("/proc/sys/net/ipv4/ip_unprivileged_port_start");
  // If the file cannot be opened, the read leaves this usual Linux value untouched.
  unsigned firstFree = 1024;
  start >> firstFree;
  // With a limit of 1024, port 502 needs the privilege. With a limit of 502 or lower, or for root,
  // the bind would succeed and there would be no failure to look at.
  if (::geteuid() == 0 || firstFree <= kPort) GTEST_SKIP() << "this user may bind port " << kPort;
  // Server and UDP pages bind the configured local port. A client page is left out because it
  // connects from port 0.
  for (int mode : {0, 2}) {
    // Both records are emptied so that each mode is checked for exactly one box and one message of
    // its own.
    boxes.clear();
    host.statusMessages.clear();
    CZarnView* v = Page({{"worktype", std::to_string(mode)}, {"lport", std::to_string(kPort)}}, mode + 1);
    Click(v, IDC_CONNECT);
    EXPECT_EQ(boxes.size(), 1u) << mode;
    EXPECT_FALSE(v->HasEndpoint()) << mode;
    EXPECT_EQ(host.statusMessages,
              QStringList{QStringLiteral("页%1：端口 502 无法打开（权限不足：1024 以下的端口需要特权）").arg(mode + 1)})
        << mode;
  }
}

TEST_F(ConnectionTest, ClientConnectsFromAnEphemeralPort) {
  unsigned port = 0;
  Fd listener = TcpListen(&port);
  // The saved local port 5000 is there to be replaced: connecting as a client sets it to 0 in the
  // control, the parameters and the row.
  CZarnView* v = Page({{"worktype", "1"}, {"lport", "5000"}, {"rport", std::to_string(port)}});
  EXPECT_EQ(Ctrl<QLineEdit>(v, IDC_LOCALPORT)->text(), "5000");
  Click(v, IDC_CONNECT);
  // The connect event has not been handled yet, so the page is still connecting even if the system
  // has finished the handshake.
  EXPECT_EQ(v->State(), STATE_CONNECTING);
  EXPECT_EQ(Caption(v), QStringLiteral("连接"));
  EXPECT_EQ(RowText(1, kStatus), QStringLiteral("正在连接\u2026\u2026"));
  EXPECT_EQ(Ctrl<QLineEdit>(v, IDC_LOCALPORT)->text(), "0");
  EXPECT_EQ(v->Params().localPort, 0u);
  EXPECT_EQ(RowText(1, 2), "0");
  EXPECT_EQ(RowText(1, 3), "127.0.0.1");
  EXPECT_EQ(RowText(1, 4), QString::number(port));
  EXPECT_FALSE(v->GetDlgItem(IDC_REMOTEIP)->isEnabled());

  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
  EXPECT_EQ(RowText(1, kStatus), QStringLiteral("已连接"));
  EXPECT_EQ(Caption(v), QStringLiteral("断开"));
  // Accepting this late works because the system completes connections into the listener's queue
  // on its own.
  Fd peer = TcpAccept(listener.get());
  ASSERT_TRUE(peer);
  EXPECT_NE(v->EndpointPort(), 5000u);

  // The peer closes: the page closes too.
  peer.reset();
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CLOSED; }));
  EXPECT_FALSE(v->HasEndpoint());
  EXPECT_EQ(RowText(1, kStatus), QStringLiteral("断开"));
  EXPECT_EQ(Caption(v), QStringLiteral("连接"));
  // Reconnect is not set, so a close by the peer arms no retry.
  EXPECT_FALSE(v->IsTimerActive(TIMER_RECONNECT));
}

TEST_F(ConnectionTest, RefusedClientFailsAndRetriesWhileReconnectIsSet) {
  unsigned port = 0;
  // The port is bound but nobody listens on it, so connecting is refused, and no other program can
  // take the port meanwhile.
  Fd closedPort = TcpBoundOnly(&port);
  CZarnView* v = Page({{"worktype", "1"}, {"rport", std::to_string(port)}});
  RecordStatus(1);
  Click(v, IDC_CONNECT);
  ASSERT_TRUE(WaitUntil([&] { return RowText(1, kStatus) == QStringLiteral("连接失败"); }));
  EXPECT_EQ(v->State(), STATE_CLOSED);
  EXPECT_FALSE(v->HasEndpoint());
  EXPECT_EQ(Caption(v), QStringLiteral("连接"));
  // Without reconnect a failed attempt is final.
  EXPECT_FALSE(v->IsTimerActive(TIMER_RECONNECT));
  EXPECT_TRUE(boxes.empty());

  // Ticking 1037 on a closed page connects at once and retries every 2 s.
  statusHistory.clear();
  Click(v, IDC_AUTORECONNECT);
  EXPECT_TRUE(v->Params().autoReconnect);
  ASSERT_TRUE(WaitUntil([&] { return v->IsTimerActive(TIMER_RECONNECT); }));
  // One attempt writes two texts, connecting and failed. The timer starts after the failure, so
  // exactly these two are recorded by now.
  EXPECT_EQ(statusHistory, QStringList({QStringLiteral("正在连接……"), QStringLiteral("连接失败")}));
  // The first attempt left two entries, so four means a full retry. The 5 seconds leave room for
  // the 2 second interval.
  ASSERT_TRUE(WaitUntil([&] { return statusHistory.size() >= 4; }, 5000));
  EXPECT_EQ(statusHistory.mid(2, 2), QStringList({QStringLiteral("正在连接……"), QStringLiteral("连接失败")}));

  // Clearing 1037 stops the pending retry.
  ASSERT_TRUE(WaitUntil([&] { return v->IsTimerActive(TIMER_RECONNECT); }));
  Click(v, IDC_AUTORECONNECT);
  EXPECT_FALSE(v->IsTimerActive(TIMER_RECONNECT));
  const qsizetype seen = statusHistory.size();
  // Longer than the 2 second interval, so a timer that survived would have added entries.
  PumpEvents(2500);
  EXPECT_EQ(statusHistory.size(), seen);
}

// Linux would connect 0.0.0.0 to the local listener; the page fails the
// attempt as on the desktop platform, later, like any immediate failure.
TEST_F(ConnectionTest, AClientAimedAtTheAnyAddressFailsToConnect) {
  unsigned port = 0;
  Fd listener = TcpListen(&port);
  // autoCon opens the page inside Page(), so the attempt is already running when the status is
  // first read.
  CZarnView* v = Page({{"worktype", "1"}, {"rip", "0.0.0.0"}, {"rport", std::to_string(port)}, {"autoCon", "1"}});
  RecordStatus(1);
  EXPECT_EQ(RowText(1, kStatus), QStringLiteral("正在连接……"));  // opened at once, failure still to come
  EXPECT_EQ(v->State(), STATE_CONNECTING);
  ASSERT_TRUE(WaitUntil([&] { return RowText(1, kStatus) == QStringLiteral("连接失败"); }));
  EXPECT_EQ(v->State(), STATE_CLOSED);
  EXPECT_FALSE(v->HasEndpoint());
  // The failure is treated like a refused connection, so the retry timer is armed.
  EXPECT_TRUE(v->IsTimerActive(TIMER_RECONNECT));
  EXPECT_TRUE(boxes.empty());
  // A short wait of 100 ms with no connection shows that the listener on this port was never
  // reached.
  EXPECT_FALSE(TcpAccept(listener.get(), 100));
  // Unticking reconnect stops the retries.
  Click(v, IDC_AUTORECONNECT);
}

TEST_F(ConnectionTest, DisconnectingWithReconnectSetConnectsAgain) {
  unsigned port = 0;
  Fd listener = TcpListen(&port);
  CZarnView* v = Page({{"worktype", "1"}, {"rport", std::to_string(port)}});
  Click(v, IDC_CONNECT);
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
  // While connected, ticking 1037 changes only the saved parameter.
  Click(v, IDC_AUTORECONNECT);
  EXPECT_EQ(v->State(), STATE_CONNECTED);
  EXPECT_FALSE(v->IsTimerActive(TIMER_RECONNECT));
  // Closing by hand does not switch reconnect off: the page closes at once and the timer brings it
  // back.
  Click(v, IDC_CONNECT);
  EXPECT_EQ(v->State(), STATE_CLOSED);
  EXPECT_EQ(RowText(1, kStatus), QStringLiteral("断开"));
  EXPECT_TRUE(v->IsTimerActive(TIMER_RECONNECT));
  // The listener is still open and its queue takes the new connection without an accept.
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }, 5000));
  EXPECT_FALSE(v->IsTimerActive(TIMER_RECONNECT));
}

TEST_F(ConnectionTest, ReconnectTimerOpensNothingOnceTheModeChanged) {
  unsigned port = 0;
  Fd closedPort = TcpBoundOnly(&port);
  CZarnView* v = Page({{"worktype", "1"}, {"rport", std::to_string(port)}, {"autoCon", "1"}});
  // The first automatic attempt has to fail before there is a pending retry to test.
  ASSERT_TRUE(WaitUntil([&] { return v->IsTimerActive(TIMER_RECONNECT); }));
  // Index 2 is UDP, the same number as worktype=2.
  Ctrl<QComboBox>(v, IDC_WORKTYPE)->setCurrentIndex(2);
  // Calling the handler directly plays a tick that comes after the mode change, without waiting
  // for the interval.
  v->OnTimer(TIMER_RECONNECT);
  EXPECT_EQ(v->State(), STATE_CLOSED);
  EXPECT_FALSE(v->HasEndpoint());
  EXPECT_FALSE(v->IsTimerActive(TIMER_RECONNECT));
}

TEST_F(ConnectionTest, UdpOpensAndCloses) {
  // UDP opens without a peer, so nothing has to answer on remote port 9.
  CZarnView* v = Page({{"worktype", "2"}, {"lport", "0"}, {"rport", "9"}});
  EXPECT_EQ(Caption(v), QStringLiteral("连接"));
  Click(v, IDC_CONNECT);
  ASSERT_EQ(v->State(), STATE_UDP_OPEN);
  ASSERT_TRUE(v->HasEndpoint());
  // An open UDP endpoint counts as connected although no client or handshake is involved.
  EXPECT_TRUE(v->IsEndpointConnected());
  EXPECT_EQ(RowText(1, kStatus), QStringLiteral("就绪"));
  EXPECT_EQ(RowText(1, 2), "0");
  EXPECT_EQ(RowText(1, 3), "127.0.0.1");
  EXPECT_EQ(RowText(1, 4), "9");
  EXPECT_EQ(Caption(v), QStringLiteral("断开"));
  for (int id : {IDC_WORKTYPE, IDC_LOCALPORT, IDC_REMOTEIP, IDC_REMOTEPORT})
    EXPECT_FALSE(v->GetDlgItem(id)->isEnabled()) << id;
  EXPECT_FALSE(v->IsTimerActive(TIMER_AUTOSEND));
  Click(v, IDC_CONNECT);
  EXPECT_EQ(v->State(), STATE_CLOSED);
  EXPECT_FALSE(v->HasEndpoint());
  EXPECT_EQ(RowText(1, kStatus), QStringLiteral("断开"));
  EXPECT_EQ(Caption(v), QStringLiteral("连接"));
}

TEST_F(ConnectionTest, UdpOnAPortInUseShowsTheMessage) {
  unsigned port = 0;
  Fd other = UdpBind(&port);
  CZarnView* v = Page({{"worktype", "2"}, {"lport", std::to_string(port)}});
  Click(v, IDC_CONNECT);
  ASSERT_EQ(boxes.size(), 1u);
  // UDP has its own box text and caption, while the status bar line is the same as for a TCP
  // server.
  EXPECT_EQ(boxes[0].text, QStringLiteral("连接创建失败\uFF0C请检查端口是否冲突"));
  EXPECT_EQ(boxes[0].caption, QStringLiteral("连接失败"));
  EXPECT_EQ(host.statusMessages, QStringList{QStringLiteral("页1：端口 %1 已被占用").arg(port)});
  EXPECT_EQ(v->State(), STATE_CLOSED);
  EXPECT_FALSE(v->HasEndpoint());
}

TEST_F(ConnectionTest, APageSavedWithAutoConnectOpensAtOnce) {
  unsigned port = 0;
  Fd listener = TcpListen(&port);
  CZarnView* server = Page({{"worktype", "0"}, {"lport", "0"}, {"autoCon", "1"}}, 1);
  CZarnView* udp = Page({{"worktype", "2"}, {"lport", "0"}, {"autoCon", "1"}}, 2);
  CZarnView* client = Page({{"worktype", "1"}, {"rport", std::to_string(port)}, {"autoCon", "1"}}, 3);
  // Nothing is clicked. The server and the UDP page are ready as soon as they open, but the client
  // still needs an event to finish.
  EXPECT_EQ(server->State(), STATE_LISTENING);
  EXPECT_EQ(udp->State(), STATE_UDP_OPEN);
  EXPECT_EQ(client->State(), STATE_CONNECTING);
  EXPECT_TRUE(WaitUntil([&] { return client->State() == STATE_CONNECTED; }));
  // The saved autoCon key is also what the reconnect box shows.
  EXPECT_TRUE(Ctrl<QCheckBox>(client, IDC_AUTORECONNECT)->isChecked());
}

TEST_F(ConnectionTest, TickingReconnectDuringAnAttemptStartsOverLater) {
  unsigned port = 0;
  Fd listener = TcpListen(&port);
  CZarnView* v = Page({{"worktype", "1"}, {"rport", std::to_string(port)}});
  Click(v, IDC_CONNECT);
  ASSERT_EQ(v->State(), STATE_CONNECTING);  // no event handled yet
  // What ticking does depends on the state: a closed page connects at once, a connected one just
  // saves the setting, and a connecting one drops its attempt and waits for the timer.
  Click(v, IDC_AUTORECONNECT);
  EXPECT_EQ(v->State(), STATE_CLOSED);
  EXPECT_FALSE(v->HasEndpoint());
  EXPECT_EQ(RowText(1, kStatus), QStringLiteral("断开"));
  EXPECT_TRUE(v->IsTimerActive(TIMER_RECONNECT));
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }, 5000));
}

TEST_F(ConnectionTest, IntervalSendingFollowsTheConnection) {
  // An interval long enough never to tick during the test.
  const std::pair<std::string, std::string> autoSend[] = {{"auto", "1"}, {"interval", "600000"}};
  CZarnView* server = Page({{"worktype", "0"}, {"lport", "0"}, autoSend[0], autoSend[1]}, 1);
  Click(server, IDC_CONNECT);
  ASSERT_EQ(server->State(), STATE_LISTENING);
  // Listening is not enough: with no client there is nobody to send to.
  EXPECT_FALSE(server->IsTimerActive(TIMER_AUTOSEND));
  Fd client = TcpConnect(server->EndpointPort());
  ASSERT_TRUE(WaitUntil([&] { return server->State() == STATE_CONNECTED; }));
  EXPECT_TRUE(server->IsTimerActive(TIMER_AUTOSEND));
  client.reset();
  ASSERT_TRUE(WaitUntil([&] { return server->State() == STATE_LISTENING; }));
  // The timer belongs to the connection, so it stops when the client leaves although the server
  // stays open.
  EXPECT_FALSE(server->IsTimerActive(TIMER_AUTOSEND));

  unsigned port = 0;
  Fd listener = TcpListen(&port);
  CZarnView* tcp = Page({{"worktype", "1"}, {"rport", std::to_string(port)}, autoSend[0], autoSend[1]}, 2);
  Click(tcp, IDC_CONNECT);
  ASSERT_TRUE(WaitUntil([&] { return tcp->State() == STATE_CONNECTED; }));
  EXPECT_TRUE(tcp->IsTimerActive(TIMER_AUTOSEND));
  Click(tcp, IDC_CONNECT);
  EXPECT_FALSE(tcp->IsTimerActive(TIMER_AUTOSEND));

  CZarnView* udp = Page({{"worktype", "2"}, {"lport", "0"}, autoSend[0], autoSend[1]}, 3);
  Click(udp, IDC_CONNECT);
  ASSERT_EQ(udp->State(), STATE_UDP_OPEN);
  // Opening a UDP page does not start the timer even with auto=1, unlike a TCP connection.
  EXPECT_FALSE(udp->IsTimerActive(TIMER_AUTOSEND));
}

TEST_F(ConnectionTest, ConnectButtonSavesTheParameters) {
  unsigned port = 0;
  Fd listener = TcpListen(&port);
  CZarnView* v = Page({{"worktype", "1"}, {"rport", std::to_string(port)}});
  // Changed in the control alone, so finding it in the file shows that the click reads the
  // controls before saving.
  Ctrl<QLineEdit>(v, IDC_INTERVALVALUE)->setText("321");
  Click(v, IDC_CONNECT);
  const std::string file = ReadFileBytes(host.projectPath.toStdString());
  // The line break is part of the search, so a longer number such as 3210 would not match.
  EXPECT_NE(file.find("interval=321\r\n"), std::string::npos);
  // Saved before the connect step sets the local port to 0.
  EXPECT_NE(file.find("lport=5000\r\n"), std::string::npos);
}

TEST_F(ConnectionTest, LateStateMessagesForAReleasedSocketAreIgnored) {
  // The page is never opened, so it has no socket to which the two messages could belong.
  CZarnView* v = Page({{"worktype", "1"}, {"rport", "9"}});
  // A refresh of the controls would write the normal caption over this marker, which makes even a
  // harmless-looking refresh visible.
  Ctrl<QPushButton>(v, IDC_CONNECT)->setText(QStringLiteral("marker"));
  v->Page()->OnSockConnected(0);
  v->Page()->OnSockClosed(0);
  EXPECT_EQ(v->State(), STATE_CLOSED);
  EXPECT_EQ(Caption(v), QStringLiteral("marker"));  // not even the controls are refreshed
}

}  // namespace
