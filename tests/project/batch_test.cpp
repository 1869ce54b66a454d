// The commands over many pages, on five real pages with loopback sockets:
// A UDP, B TcpServer, C TcpClient (自动重连) aimed at a listener of the
// test, D UDP, E TcpServer.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFile>
#include <QStatusBar>
#include <QMdiArea>
#include <QTabBar>
#include <QToolButton>
#include <QMenu>
#include <QPlainTextEdit>
#include <map>

#include "overview/outputwnd.h"
#include "project/app_fixture.h"
#include "shell/profile.h"
#include "shell/resource.h"
#include "core/ini/ini.h"

namespace {

// A loopback socket of the test, closed with the object.
class TestSocket {
 public:
  explicit TestSocket(int type) : m_fd(::socket(AF_INET, type, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
  }
  explicit TestSocket(int fd, int) : m_fd(fd) {}
  ~TestSocket() {
    if (m_fd >= 0) ::close(m_fd);
  }
  TestSocket(const TestSocket&) = delete;
  TestSocket& operator=(const TestSocket&) = delete;
  int fd() const { return m_fd; }
  unsigned port() const { return m_port; }
  // Closes at once, leaving the port free for a page to take.
  unsigned Release() {
    ::close(m_fd);
    m_fd = -1;
    return m_port;
  }

 private:
  int m_fd;
  unsigned m_port = 0;
};

sockaddr_in Loopback(unsigned port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  return a;
}

class BatchTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    m_listener.reset(new TestSocket(SOCK_STREAM));
    ::listen(m_listener->fd(), 8);
    m_udpPeer.reset(new TestSocket(SOCK_DGRAM));
    const unsigned pA = TestSocket(SOCK_DGRAM).Release();
    const unsigned pB = TestSocket(SOCK_STREAM).Release();
    const unsigned pD = TestSocket(SOCK_DGRAM).Release();
    const unsigned pE = TestSocket(SOCK_STREAM).Release();
    m_ports = {pA, pB, 0, pD, pE};
    auto section = [](const std::string& name, int mode, unsigned lport, unsigned rport, bool autoCon) {
      return "[" + name + "]\r\nworktype=" + std::to_string(mode) + "\r\nlport=" + std::to_string(lport) +
             "\r\nrip=127.0.0.1\r\nrport=" + std::to_string(rport) + "\r\nautoCon=" + (autoCon ? "1" : "0") +
             "\r\ninterval=60000\r\nsendstr=ping\r\n";
    };
    m_projectPath = m_dir.file("batch.dpf");
    WriteFileBytes(m_projectPath,
                   "[dpj]\r\nname=Batch\r\ncount=5\r\nwnd1=A\r\nwnd2=B\r\nwnd3=C\r\nwnd4=D\r\nwnd5=E\r\n" +
                       section("A", 2, pA, m_udpPeer->port(), false) + section("B", 0, pB, 0, false) +
                       section("C", 1, 0, m_listener->port(), true) +
                       section("D", 2, pD, m_udpPeer->port(), false) + section("E", 0, pE, 0, false));
    StartFrame();
    m_openFileAnswer = QString::fromStdString(m_projectPath);
    frame()->OnOpenProject();
  }

  CZarnView* Page(const QString& name) {
    CChildFrame* f = OpenFrameNamed(name);
    return f ? f->GetActiveView() : nullptr;
  }
  static bool AutoSending(CZarnView* v) {
    auto* box = qobject_cast<QCheckBox*>(v->GetDlgItem(1013));
    const bool on = box && box->isChecked() && v->Params().autoSend && v->IsTimerActive(2);
    const bool off = box && !box->isChecked() && !v->Params().autoSend && !v->IsTimerActive(2);
    EXPECT_TRUE(on || off) << v->PageName().toStdString();
    EXPECT_EQ(v->GetDlgItem(1016)->isEnabled(), !on) << v->PageName().toStdString();
    return on;
  }
  void ExpectAutoSending(const QStringList& on, const QStringList& off) {
    for (const QString& n : on) EXPECT_TRUE(AutoSending(Page(n))) << n.toStdString();
    for (const QString& n : off) EXPECT_FALSE(AutoSending(Page(n))) << n.toStdString();
  }
  QString RowCell(CZarnView* v, int column) {
    const int row = frame()->m_paneOverview->Model()->FindPageRow(v->PageId());
    return row < 0 ? QString("<no row>") : frame()->m_paneOverview->Model()->CellText(row, column);
  }
  void SendUdpTo(unsigned port, const char* text) {
    const sockaddr_in to = Loopback(port);
    ::sendto(m_udpPeer->fd(), text, std::strlen(text), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  // Accepts one pending connection on the test's listener, if any.
  std::unique_ptr<TestSocket> AcceptOne() {
    std::unique_ptr<TestSocket> s;
    WaitUntil([&] {
      if (!s) {
        const int fd = ::accept(m_listener->fd(), nullptr, nullptr);
        if (fd >= 0) s.reset(new TestSocket(fd, 0));
      }
      return s != nullptr;
    });
    return s;
  }

  std::unique_ptr<TestSocket> m_listener, m_udpPeer;
  std::vector<unsigned> m_ports;
  std::string m_projectPath;
};

TEST_F(BatchTest, OpenAllOpensEveryListedPageAndThenOnlyActivates) {
  ASSERT_EQ(pane()->GetCount(), 5);
  frame()->OnOpenAll();
  ASSERT_EQ(frame()->OpenPages().size(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(frame()->OpenPages()[i]->m_strPageName, QString(QChar('A' + i)));
  EXPECT_EQ(frame()->GetActiveView(), Page("E"));

  frame()->OnOpenPage(1, 0);  // activate A
  EXPECT_EQ(frame()->GetActiveView(), Page("A"));
  frame()->OnOpenAll();
  EXPECT_EQ(frame()->OpenPages().size(), 5);
  EXPECT_EQ(frame()->MdiArea()->subWindowList().size(), 5);
  EXPECT_EQ(frame()->GetActiveView(), Page("E"));
  // The page area paints and shows its tabs again once the run is over.
  auto* tabs = frame()->MdiArea()->findChild<QTabBar*>();
  ASSERT_TRUE(tabs);
  EXPECT_TRUE(frame()->MdiArea()->updatesEnabled());
  EXPECT_TRUE(tabs->isVisibleTo(frame()));
  EXPECT_EQ(tabs->count(), 5);
  EXPECT_EQ(tabs->currentIndex(), 4);
}

// A run of pages shows only its last page; the others wait unshown, with
// their tabs, and show as soon as they are brought to the front by any way.
TEST_F(BatchTest, PagesOfARunShowWhenBroughtToTheFront) {
  frame()->OnOpenAll();
  ASSERT_EQ(frame()->OpenPages().size(), 5);
  auto* tabs = frame()->MdiArea()->findChild<QTabBar*>();
  ASSERT_TRUE(tabs);
  ASSERT_EQ(tabs->count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(tabs->isTabVisible(i)) << i;
    EXPECT_EQ(tabs->tabText(i), QString(QChar('A' + i)));
  }
  const QPointer<CChildFrame> e = frame()->OpenPages()[4];
  EXPECT_TRUE(e->isVisible());
  EXPECT_TRUE(e->isMaximized());
  EXPECT_FALSE(e->IsUnshown());
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(frame()->OpenPages()[i]->IsUnshown()) << i;
    EXPECT_FALSE(IsClosedFrame(frame()->OpenPages()[i])) << i;
  }

  // A click on a tab.
  tabs->setCurrentIndex(1);
  ASSERT_TRUE(WaitUntil([&] { return frame()->GetActiveView() == Page("B"); }));
  const QPointer<CChildFrame> b = frame()->OpenPages()[1];
  EXPECT_TRUE(b->isVisible());
  EXPECT_TRUE(b->isMaximized());
  EXPECT_FALSE(b->IsUnshown());
  EXPECT_TRUE(b->updatesEnabled()) << "the frame in front paints";

  // The documents menu lists every page and brings an unshown one forward.
  frame()->FillDocumentsMenu();
  QStringList listed;
  QAction* pageC = nullptr;
  for (QAction* a : frame()->DocumentsButton()->menu()->actions()) {
    listed << a->text();
    if (a->text() == QStringLiteral("C")) pageC = a;
  }
  EXPECT_EQ(listed, QStringList({"A", "B", "C", "D", "E"}));
  ASSERT_TRUE(pageC);
  pageC->trigger();
  EXPECT_EQ(frame()->GetActiveView(), Page("C"));
  EXPECT_TRUE(frame()->OpenPages()[2]->isVisible());

  // Opening a page that waits unshown brings it forward too.
  frame()->OnOpenPage(4, 0);
  EXPECT_EQ(frame()->GetActiveView(), Page("D"));
  EXPECT_TRUE(frame()->OpenPages()[3]->isVisible());

  // The page in front closes: another comes forward, shown.
  tabs->setCurrentIndex(0);
  ASSERT_TRUE(WaitUntil([&] { return frame()->GetActiveView() == Page("A"); }));
  frame()->OpenPages()[0]->close();
  ASSERT_TRUE(WaitUntil([&] {
    QMdiSubWindow* front = frame()->MdiArea()->currentSubWindow();
    return front && front->isVisible() && tabs->count() == 4;
  }));
}

TEST_F(BatchTest, CloseAllGivesThePageAreaBackAfterTheLastClose) {
  frame()->OnOpenAll();
  ASSERT_EQ(frame()->OpenPages().size(), 5);
  frame()->OnCloseAll();
  EXPECT_FALSE(frame()->MdiArea()->updatesEnabled()) << "held while the closes are queued";
  ASSERT_TRUE(WaitUntil([&] { return frame()->MdiArea()->subWindowList().isEmpty(); }));
  ASSERT_TRUE(WaitUntil([&] { return frame()->MdiArea()->updatesEnabled(); }));
  ASSERT_TRUE(WaitUntil([&] { return frame()->m_paneOverview->Model()->RowCount() == 0; }));
  frame()->OnOpenPage(2, 0);
  ASSERT_EQ(frame()->OpenPages().size(), 1);
  EXPECT_EQ(frame()->GetActiveView(), Page("B"));
  EXPECT_TRUE(frame()->MdiArea()->findChild<QTabBar*>()->isVisibleTo(frame()));
}

TEST_F(BatchTest, ConnectDisconnectAutoSendAndClear) {
  frame()->OnOpenAll();
  ASSERT_EQ(frame()->OpenPages().size(), 5);
  CZarnView *a = Page("A"), *b = Page("B"), *c = Page("C"), *d = Page("D"), *e = Page("E");
  ASSERT_TRUE(a && b && c && d && e);

  // C connects on opening (自动重连) and is still connecting: no event has
  // been handled since. A is opened by hand.
  ASSERT_TRUE(c->HasEndpoint());
  ASSERT_EQ(c->State(), STATE_CONNECTING);
  const unsigned cPort = c->EndpointPort();
  a->ToggleConnection();
  ASSERT_EQ(a->State(), STATE_UDP_OPEN);
  const unsigned aPort = a->EndpointPort();

  // Connect all opens only the closed pages: the open ones keep their
  // endpoints (a new connect attempt would bind another ephemeral port).
  frame()->OnConnectAll();
  EXPECT_EQ(a->State(), STATE_UDP_OPEN);
  EXPECT_EQ(a->EndpointPort(), aPort);
  EXPECT_TRUE(c->HasEndpoint());
  EXPECT_EQ(c->EndpointPort(), cPort);
  EXPECT_EQ(b->State(), STATE_LISTENING);
  EXPECT_EQ(d->State(), STATE_UDP_OPEN);
  EXPECT_EQ(e->State(), STATE_LISTENING);
  EXPECT_TRUE(m_boxes.empty());

  std::unique_ptr<TestSocket> served = AcceptOne();
  ASSERT_TRUE(served);
  ASSERT_TRUE(WaitUntil([&] { return c->State() == STATE_CONNECTED; }));

  // A client of the test for server B.
  TestSocket client(SOCK_STREAM);
  const sockaddr_in toB = Loopback(m_ports[1]);
  ::connect(client.fd(), reinterpret_cast<const sockaddr*>(&toB), sizeof toB);
  ASSERT_TRUE(WaitUntil([&] { return b->State() == STATE_CONNECTED; }));

  // Traffic, so that there is something to clear.
  SendUdpTo(m_ports[0], "to A");
  SendUdpTo(m_ports[3], "to D");
  ASSERT_TRUE(WaitUntil([&] { return a->RecvBytes() == 4 && d->RecvBytes() == 4; }));
  a->OnBnClickedSend();
  ASSERT_TRUE(WaitUntil([&] { return a->SentBytes() == 4; }));
  ASSERT_TRUE(WaitUntil([&] { return RowCell(a, 5) == "4" && RowCell(a, 6) == "4" && RowCell(d, 5) == "4"; }));
  EXPECT_FALSE(a->RecvText().isEmpty());

  // Clear current: the active page only.
  frame()->OnOpenPage(static_cast<WPARAM>(a->PageId()), 0);
  ASSERT_EQ(frame()->GetActiveView(), a);
  frame()->OnClearCurrent();
  EXPECT_EQ(a->RecvBytes(), 0u);
  EXPECT_EQ(a->SentBytes(), 0u);
  EXPECT_TRUE(a->RecvText().isEmpty());
  EXPECT_EQ(RowCell(a, 5), "0");
  EXPECT_EQ(RowCell(a, 6), "0");
  EXPECT_EQ(d->RecvBytes(), 4u);
  EXPECT_FALSE(d->RecvText().isEmpty());
  EXPECT_EQ(RowCell(d, 5), "4");

  // Clear all: every open page.
  frame()->OnClearAll();
  for (CZarnView* v : {a, b, c, d, e}) {
    EXPECT_EQ(v->RecvBytes(), 0u);
    EXPECT_EQ(v->SentBytes(), 0u);
    EXPECT_TRUE(v->RecvText().isEmpty());
    EXPECT_EQ(RowCell(v, 5), "0");
    EXPECT_EQ(RowCell(v, 6), "0");
  }

  // Interval sending in all pages, then in every other one.
  frame()->OnStartAll();
  ExpectAutoSending({"A", "B", "C", "D", "E"}, {});
  frame()->OnStopAll();
  ExpectAutoSending({}, {"A", "B", "C", "D", "E"});
  frame()->OnOddSend();
  ExpectAutoSending({"A", "C", "E"}, {"B", "D"});
  frame()->OnEvenSend();
  ExpectAutoSending({"B", "D"}, {"A", "C", "E"});
  frame()->OnStopAll();

  // Disconnect all: every endpoint closes; B drops its client, then stops.
  frame()->OnDisconnectAll();
  for (CZarnView* v : {a, b, c, d, e}) {
    EXPECT_FALSE(v->HasEndpoint()) << v->PageName().toStdString();
    EXPECT_EQ(v->State(), STATE_CLOSED) << v->PageName().toStdString();
  }
  char byte;
  EXPECT_TRUE(WaitUntil([&] { return ::recv(client.fd(), &byte, 1, 0) == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return ::recv(served->fd(), &byte, 1, 0) == 0; }));
  // C reconnects by itself after its delay.
  EXPECT_TRUE(c->IsTimerActive(TIMER_RECONNECT));
  std::unique_ptr<TestSocket> again = AcceptOne();
  ASSERT_TRUE(again);
  EXPECT_TRUE(WaitUntil([&] { return c->State() == STATE_CONNECTED; }));
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(BatchTest, OddAndEvenCountTheOpenPagesAfterOneHasClosed) {
  frame()->OnOpenAll();
  ASSERT_EQ(frame()->OpenPages().size(), 5);
  QPointer<CChildFrame> b = OpenFrameNamed("B");
  QMetaObject::invokeMethod(b.data(), &QWidget::close, Qt::QueuedConnection);
  ASSERT_TRUE(WaitUntil([&] { return b.isNull(); }));

  frame()->OnOddSend();
  ExpectAutoSending({"A", "D"}, {"C", "E"});
  frame()->OnEvenSend();
  ExpectAutoSending({"C", "E"}, {"A", "D"});
  ASSERT_TRUE(WaitUntil([&] { return frame()->OpenPages().size() == 4; }));
  frame()->OnOddSend();
  ExpectAutoSending({"A", "D"}, {"C", "E"});
  frame()->OnStopAll();
}

TEST_F(BatchTest, CloseAllAndDeleteAllLeaveNothingForTheBatchCommands) {
  frame()->OnOpenAll();
  std::map<CZarnView*, std::pair<bool, unsigned>> endpoints;  // C connects by itself
  for (int i = 0; i < 5; ++i) endpoints[View(i)] = {View(i)->HasEndpoint(), View(i)->EndpointPort()};
  frame()->OnCloseAll();
  EXPECT_TRUE(frame()->OpenPages().isEmpty());
  // Until their close is handled the frames exist, but no command reaches them.
  frame()->OnStartAll();
  frame()->OnConnectAll();
  ASSERT_EQ(frame()->findChildren<CChildFrame*>().size(), 5);
  for (CChildFrame* f : frame()->findChildren<CChildFrame*>()) {
    CZarnView* v = f->GetActiveView();
    EXPECT_EQ(std::make_pair(v->HasEndpoint(), v->EndpointPort()), endpoints[v]);
    EXPECT_FALSE(f->GetActiveView()->IsTimerActive(TIMER_AUTOSEND));
  }
  ASSERT_TRUE(WaitUntil([&] { return frame()->findChildren<CChildFrame*>().isEmpty(); }));
  EXPECT_EQ(pane()->GetCount(), 5);
  EXPECT_EQ(frame()->Project().PageCounter(), 5);

  frame()->OnOpenAll();
  frame()->OnDeleteAll();
  EXPECT_TRUE(frame()->OpenPages().isEmpty());
  EXPECT_EQ(pane()->GetCount(), 0);
  EXPECT_EQ(frame()->Project().PageCounter(), 0);
  ASSERT_TRUE(WaitUntil([&] { return frame()->findChildren<CChildFrame*>().isEmpty(); }));
  frame()->OnOpenAll();  // an empty list opens nothing
  EXPECT_TRUE(frame()->OpenPages().isEmpty());
}

// Logging on every open page and off again: the pages log to their files
// (D's cannot be opened and says so), the overview shows which, the status
// bar counts them, and a page left closed is not opened for it.
TEST_F(BatchTest, LogAllAndUnlogAllSwitchEveryOpenPage) {
  frame()->OnOpenAll();
  ASSERT_EQ(frame()->OpenPages().size(), 5);
  CZarnView* d = Page("D");
  // Allowed, so what stops it is the missing folder.
  AddAllowedLogFile(QString::fromStdString(m_dir.file("missing/d.log")));
  d->SetLogFile(QString::fromStdString(m_dir.file("missing/d.log")));
  QPointer<CChildFrame> e = OpenFrameNamed("E");
  QMetaObject::invokeMethod(e.data(), &QWidget::close, Qt::QueuedConnection);
  ASSERT_TRUE(WaitUntil([&] { return e.isNull() && frame()->OpenPages().size() == 4; }));

  // Offered in the menu and for toolbars, with an icon of their own.
  for (UINT id : {ID_LOG_ALL, ID_UNLOG_ALL}) {
    ASSERT_NE(frame()->Action(id), nullptr);
    EXPECT_FALSE(frame()->Action(id)->icon().isNull()) << id;
    EXPECT_TRUE(frame()->Action(id)->isEnabled()) << id;
  }
  frame()->OnCommand(ID_LOG_ALL);
  EXPECT_EQ(frame()->statusBar()->currentMessage(), QStringLiteral("3 个窗口开始记录，1 个窗口无法记录"));
  for (const char* n : {"A", "B", "C"}) {
    CZarnView* v = Page(n);
    EXPECT_TRUE(v->IsLogging()) << n;
    EXPECT_EQ(RowCell(v, COutputWnd::kLogColumn), QStringLiteral("记录中")) << n;
    EXPECT_TRUE(QFile::exists(v->LogFile())) << v->LogFile().toStdString();
  }
  EXPECT_FALSE(d->IsLogging());
  EXPECT_EQ(RowCell(d, COutputWnd::kLogColumn), QString());
  EXPECT_EQ(frame()->OpenPages().size(), 4);
  EXPECT_TRUE(m_boxes.empty());

  frame()->OnCommand(ID_UNLOG_ALL);
  EXPECT_EQ(frame()->statusBar()->currentMessage(), QStringLiteral("3 个窗口停止记录"));
  for (const char* n : {"A", "B", "C", "D"}) {
    EXPECT_FALSE(Page(n)->IsLogging()) << n;
    EXPECT_EQ(RowCell(Page(n), COutputWnd::kLogColumn), QString()) << n;
  }
}

}  // namespace
