// A TcpServer page serving several clients and UDP pages naming and
// answering their senders, on real loopback peers: the blocks, the send
// choice, refusals, clients leaving or dropped, the overview row, the
// events, rule replies and the controls as screen readers see them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "core/ini/ini.h"
#include "net/velksocket.h"
#include "page/page_fixture.h"
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>
#include "support/accessible.h"

namespace {

constexpr int kStatus = 7;

QString Addr(int fd) { return QStringLiteral("127.0.0.1:%1").arg(LocalPort(fd)); }

// Nothing more arrives on `fd` for a short while.
bool NothingMore(int fd) {
  PumpEvents(50);
  char b[16];
  return ::recv(fd, b, sizeof b, MSG_DONTWAIT) < 0;
}

class ClientsTest : public PageTest {
 protected:
  CZarnView* Page(const std::vector<std::pair<std::string, std::string>>& values, int id = 1) {
    return OpenLoopbackPage(id, QStringLiteral("页%1").arg(id), values);
  }
  // A listening TcpServer page that answers "ping" with "pong".
  CZarnView* PongPage(int id) {
    CZarnView* v = Page({{"worktype", "0"}, {"lport", "0"}}, id);
    Ctrl<QPushButton>(v, IDC_CONNECT)->click();
    reply::Rule pong;
    pong.kind = reply::MatchKind::Contains;
    pong.pattern = "ping";
    pong.reply = "pong";
    v->SetReplyRules({pong});
    return v;
  }
  // Five pings on `fd`, each answered "pong": the longest wait in ms, or -1
  // when one was not.
  static double WorstPingPong(int fd) {
    double worst = 0;
    for (int i = 0; i < 5; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      QByteArray got;
      if (!SendBytes(fd, "ping") || !ReadAtLeast(fd, &got, 4, 10000) || got != "pong") return -1;
      worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return worst;
  }
  // A listening TcpServer page serving up to `max` clients.
  CZarnView* Server(int max) {
    CZarnView* v = Page({{"worktype", "0"}, {"lport", "0"}, {"maxclients", std::to_string(max)}});
    Ctrl<QPushButton>(v, IDC_CONNECT)->click();
    return v->State() == STATE_LISTENING ? v : nullptr;
  }
  Fd Connect(CZarnView* v) {
    const size_t before = v->Clients().size();
    Fd c = TcpConnect(v->EndpointPort());
    if (!c || !WaitUntil([&] { return v->Clients().size() == before + 1; })) return Fd();
    return c;
  }
  static void Send(CZarnView* v, const QString& text) {
    Ctrl<QPlainTextEdit>(v, IDC_SEND)->setPlainText(text);
    Ctrl<QPushButton>(v, IDC_SENDBTN)->click();
  }
  bool HasEvent(const QString& text) const {
    for (const QString& line : host.statusMessages)
      if (line.endsWith(text)) return true;
    return false;
  }
};

TEST_F(ClientsTest, ThreeClientsAreServedNamedAndAddressedOneOrAll) {
  CZarnView* v = Server(3);
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(v->GetDlgItem(IDC_SENDTO)->isHidden());
  EXPECT_EQ(Ctrl<QLineEdit>(v, IDC_MAXCLIENTS)->text(), "3");
  Fd c[3] = {Connect(v), Connect(v), Connect(v)};
  for (const Fd& f : c) ASSERT_TRUE(f);
  EXPECT_EQ(v->State(), STATE_CONNECTED);
  EXPECT_EQ(RowText(1, 3), QStringLiteral("3 个客户端"));
  EXPECT_EQ(RowText(1, 4), "--");
  EXPECT_EQ(RowText(1, kStatus), QStringLiteral("已连接"));
  for (const Fd& f : c) EXPECT_TRUE(HasEvent(QStringLiteral("客户端 %1 已连接").arg(Addr(f.get()))));

  // Each one's data names it between the stamp and the marker.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(SendBytes(c[i].get(), QByteArray("from") + char('A' + i)));
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 15; }));
  const QString text = v->RecvText();
  for (int i = 0; i < 3; ++i) {
    const QRegularExpression line(QStringLiteral(R"(\] ?%1 收→◆from%2\r\n)")
                                      .arg(QRegularExpression::escape(Addr(c[i].get())))
                                      .arg(QChar('A' + i)));
    EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
  }
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[[^\]]+\]127\.0\.0\.1:\d+ 收→◆fromA)")).match(text).hasMatch())
      << text.toStdString();

  // To all (the default): each gets it, the count is theirs together.
  auto* sendTo = Ctrl<QComboBox>(v, IDC_SENDTO);
  ASSERT_EQ(sendTo->count(), 4);
  EXPECT_EQ(sendTo->itemText(0), QStringLiteral("全部客户端"));
  EXPECT_EQ(sendTo->currentIndex(), 0);
  Send(v, QStringLiteral("all"));
  for (const Fd& f : c) {
    QByteArray got;
    ASSERT_TRUE(ReadAtLeast(f.get(), &got, 3));
    EXPECT_EQ(got, "all");
  }
  EXPECT_EQ(v->SentBytes(), 9u);

  // To the second only.
  const int second = sendTo->findText(Addr(c[1].get()));
  ASSERT_GT(second, 0);
  sendTo->setCurrentIndex(second);
  Send(v, QStringLiteral("one"));
  QByteArray got;
  ASSERT_TRUE(ReadAtLeast(c[1].get(), &got, 3));
  EXPECT_EQ(got, "one");
  EXPECT_TRUE(NothingMore(c[0].get()));
  EXPECT_TRUE(NothingMore(c[2].get()));
  EXPECT_EQ(v->SentBytes(), 12u);
  // The echo of a send to all names none; to one client it names that one,
  // as the client's blocks are named.
  EXPECT_TRUE(v->RecvText().contains(QRegularExpression(QStringLiteral(R"(\]发→◇all\r\n)"))));
  EXPECT_TRUE(v->RecvText().contains(
      QRegularExpression(QStringLiteral(R"(\]%1 发→◇one\r\n)").arg(QRegularExpression::escape(Addr(c[1].get()))))))
      << v->RecvText().toStdString();

  // A fourth is refused and reported with its address; the three stay.
  Fd fourth = TcpConnect(v->EndpointPort());
  ASSERT_TRUE(fourth);
  EXPECT_TRUE(WaitPeerClosed(fourth.get()));
  ASSERT_TRUE(WaitUntil([&] { return HasEvent(QStringLiteral("拒绝连接 %1").arg(Addr(fourth.get()))); }));
  EXPECT_EQ(v->Clients().size(), 3u);

  // The first leaves: the other two are served, the choice stays.
  const QString firstAddr = Addr(c[0].get());
  c[0].reset();
  ASSERT_TRUE(WaitUntil([&] { return v->Clients().size() == 2; }));
  EXPECT_TRUE(HasEvent(QStringLiteral("客户端 %1 已断开").arg(firstAddr)));
  EXPECT_EQ(v->State(), STATE_CONNECTED);
  EXPECT_EQ(RowText(1, 3), QStringLiteral("2 个客户端"));
  EXPECT_EQ(sendTo->count(), 3);
  EXPECT_EQ(sendTo->currentText(), Addr(c[1].get()));
  sendTo->setCurrentIndex(0);
  Send(v, QStringLiteral("on"));
  for (int i = 1; i < 3; ++i) {
    QByteArray more;
    ASSERT_TRUE(ReadAtLeast(c[i].get(), &more, 2));
    EXPECT_EQ(more, "on");
  }

  // "断开" with one client chosen drops it alone; the row names the other.
  sendTo->setCurrentIndex(sendTo->findText(Addr(c[2].get())));
  const QString thirdAddr = Addr(c[2].get());
  Ctrl<QPushButton>(v, IDC_CONNECT)->click();
  EXPECT_TRUE(WaitPeerClosed(c[2].get()));
  EXPECT_TRUE(HasEvent(QStringLiteral("客户端 %1 已断开").arg(thirdAddr)));
  EXPECT_EQ(v->State(), STATE_CONNECTED);
  EXPECT_EQ(RowText(1, 3), "127.0.0.1");
  EXPECT_EQ(RowText(1, 4), QString::number(LocalPort(c[1].get())));
  EXPECT_EQ(sendTo->currentIndex(), 0);  // its client is gone: back to all

  // With all chosen it drops every client and listens on.
  Fd late = Connect(v);
  ASSERT_TRUE(late);
  Ctrl<QPushButton>(v, IDC_CONNECT)->click();
  EXPECT_TRUE(WaitPeerClosed(c[1].get()));
  EXPECT_TRUE(WaitPeerClosed(late.get()));
  EXPECT_EQ(v->State(), STATE_LISTENING);
  EXPECT_EQ(Ctrl<QPushButton>(v, IDC_CONNECT)->text(), QStringLiteral("停止"));
  EXPECT_EQ(RowText(1, 3), "----");
  EXPECT_TRUE(Connect(v));
  EXPECT_TRUE(boxes.empty());
}

// One client (the default): blocks as described, no send choice, and a
// second client is closed at once but now reported.
TEST_F(ClientsTest, OneClientKeepsTheBlocksAndReportsTheRefusedOne) {
  CZarnView* v = Page({{"worktype", "0"}, {"lport", "0"}});
  EXPECT_EQ(v->MaxClients(), 1);
  EXPECT_EQ(Ctrl<QLineEdit>(v, IDC_MAXCLIENTS)->text(), "1");
  EXPECT_FALSE(v->GetDlgItem(IDC_MAXCLIENTS)->isHidden());
  EXPECT_TRUE(v->GetDlgItem(IDC_SENDTO)->isHidden());
  Ctrl<QPushButton>(v, IDC_CONNECT)->click();
  Fd first = Connect(v);
  ASSERT_TRUE(first);
  Fd second = TcpConnect(v->EndpointPort());
  ASSERT_TRUE(second);
  EXPECT_TRUE(WaitPeerClosed(second.get()));
  ASSERT_TRUE(WaitUntil([&] { return HasEvent(QStringLiteral("拒绝连接 %1").arg(Addr(second.get()))); }));
  ASSERT_TRUE(SendBytes(first.get(), "x"));
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 1; }));
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[[^\]]+\]收→◆x\r\n$)")).match(v->RecvText()).hasMatch())
      << v->RecvText().toStdString();
  EXPECT_EQ(RowText(1, 3), "127.0.0.1");

  // Saving the page adds no key for the default.
  v->SavePageParams();
  QFile f(host.projectPath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("maxclients"));
}

// The field changes the maximum at once, also while listening.
TEST_F(ClientsTest, RaisingTheMaximumWhileListeningServesMore) {
  CZarnView* v = Server(1);
  ASSERT_NE(v, nullptr);
  Fd a = Connect(v);
  ASSERT_TRUE(a);
  Ctrl<QLineEdit>(v, IDC_MAXCLIENTS)->setText(QStringLiteral("2"));
  EXPECT_EQ(v->MaxClients(), 2);
  EXPECT_FALSE(v->GetDlgItem(IDC_SENDTO)->isHidden());
  Fd b = Connect(v);
  ASSERT_TRUE(b);
  EXPECT_EQ(RowText(1, 3), QStringLiteral("2 个客户端"));
  v->SavePageParams();
  EXPECT_EQ(settings::ReadPageParams(CIniFile(host.projectPath.toStdString()), "页1").maxClients, 2);
  // Back to one: those served stay, a hidden choice of one client is void.
  auto* sendTo = Ctrl<QComboBox>(v, IDC_SENDTO);
  sendTo->setCurrentIndex(sendTo->findText(Addr(b.get())));
  ASSERT_EQ(v->SendTarget(), v->Clients().back().id);
  Ctrl<QLineEdit>(v, IDC_MAXCLIENTS)->setText(QStringLiteral("1"));
  EXPECT_TRUE(sendTo->isHidden());
  EXPECT_EQ(v->SendTarget(), 0);
  EXPECT_EQ(v->Clients().size(), 2u);
  Send(v, QStringLiteral("both"));
  for (const Fd* f : {&a, &b}) {
    QByteArray got;
    ASSERT_TRUE(ReadAtLeast(f->get(), &got, 4));
    EXPECT_EQ(got, "both");
  }
  EXPECT_EQ(v->MaxClients(), 1);
}

// A rule answers the client whose block matched; a client that leaves
// takes only its own delayed replies with it.
TEST_F(ClientsTest, RuleRepliesGoToTheClientThatSent) {
  CZarnView* v = Server(2);
  ASSERT_NE(v, nullptr);
  reply::Rule now;
  now.pattern = "ping";
  now.reply = "pong";
  reply::Rule later;
  later.pattern = "slow";
  later.reply = "late";
  later.delayMs = 300;
  v->SetReplyRules({now, later});
  Fd a = Connect(v), b = Connect(v);
  ASSERT_TRUE(a && b);

  ASSERT_TRUE(SendBytes(b.get(), "ping"));
  QByteArray got;
  ASSERT_TRUE(ReadAtLeast(b.get(), &got, 4));
  EXPECT_EQ(got, "pong");
  EXPECT_TRUE(NothingMore(a.get()));
  // The reply's echo names the client it went to.
  EXPECT_TRUE(v->RecvText().contains(QStringLiteral("]%1 发→◇pong\r\n").arg(Addr(b.get()))))
      << v->RecvText().toStdString();

  ASSERT_TRUE(SendBytes(a.get(), "slow"));
  ASSERT_TRUE(WaitUntil([&] { return v->PendingReplies() == 1; }));
  ASSERT_TRUE(SendBytes(b.get(), "slow"));
  ASSERT_TRUE(WaitUntil([&] { return v->PendingReplies() == 2; }));
  a.reset();
  ASSERT_TRUE(WaitUntil([&] { return v->Clients().size() == 1; }));
  EXPECT_EQ(v->PendingReplies(), 1);  // b's is still due
  got.clear();
  ASSERT_TRUE(ReadAtLeast(b.get(), &got, 4));
  EXPECT_EQ(got, "late");
}

// Several delayed replies per client: the one that leaves takes exactly its
// own with it, the others' all arrive, and closing the page drops the rest.
TEST_F(ClientsTest, ALeavingClientCancelsOnlyItsOwnPendingReplies) {
  CZarnView* v = Server(3);
  ASSERT_NE(v, nullptr);
  reply::Rule later;
  later.kind = reply::MatchKind::Contains;
  later.pattern = "q";
  later.reply = "r";
  later.delayMs = 400;
  v->SetReplyRules({later});
  Fd a = Connect(v), b = Connect(v), c = Connect(v);
  ASSERT_TRUE(a && b && c);
  auto ask = [&](int fd, int n) {
    for (int i = 0; i < n; ++i) {
      const int before = v->PendingReplies();
      if (!SendBytes(fd, "q") || !WaitUntil([&] { return v->PendingReplies() == before + 1; })) return false;
    }
    return true;
  };
  ASSERT_TRUE(ask(a.get(), 3));
  ASSERT_TRUE(ask(b.get(), 2));
  ASSERT_TRUE(ask(c.get(), 4));
  a.reset();
  ASSERT_TRUE(WaitUntil([&] { return v->Clients().size() == 2; }));
  EXPECT_EQ(v->PendingReplies(), 6);
  QByteArray got;
  ASSERT_TRUE(ReadAtLeast(b.get(), &got, 2));
  EXPECT_EQ(got, "rr");
  ASSERT_TRUE(WaitUntil([&] { return v->PendingReplies() == 0; }));
  got.clear();
  ASSERT_TRUE(ReadAtLeast(c.get(), &got, 4));
  EXPECT_EQ(got, "rrrr");
  EXPECT_TRUE(NothingMore(b.get()));

  // A client that leaves after its replies went has nothing to cancel;
  // closing the page cancels what the rest still wait for.
  ASSERT_TRUE(ask(c.get(), 2));
  b.reset();
  ASSERT_TRUE(WaitUntil([&] { return v->Clients().size() == 1; }));
  EXPECT_EQ(v->PendingReplies(), 2);
  Ctrl<QPushButton>(v, IDC_CONNECT)->click();  // drops the client
  Ctrl<QPushButton>(v, IDC_CONNECT)->click();  // closes the listener
  EXPECT_EQ(v->PendingReplies(), 0);
  EXPECT_TRUE(WaitPeerClosed(c.get()));
}

// 400 clients connect at once (the handshakes all done before the page
// takes any) to a page serving 1000: every one is served and answered; none
// is reset or left waiting in a short accept queue.
TEST_F(ClientsTest, FourHundredParallelConnectsAreAllServed) {
  constexpr int kClients = 400;
  // Two descriptors per connection in this one process.
  rlimit lim{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
  if (lim.rlim_cur < 1024 + 2 * kClients && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 1024 + 2 * kClients);
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
  CZarnView* v = Server(1000);
  ASSERT_NE(v, nullptr);
  reply::Rule echo;
  echo.kind = reply::MatchKind::Contains;
  echo.pattern = "#";
  echo.replyKind = reply::ReplyKind::Echo;
  v->SetReplyRules({echo});
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(v->EndpointPort()));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<Fd> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(clients.back());
    const int r = ::connect(clients.back().get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    ASSERT_TRUE(r == 0 || errno == EINPROGRESS) << "client " << i;
  }
  // Each sends its own request once connected and must read it back.
  std::vector<QByteArray> want(kClients), got(kClients);
  std::vector<bool> sent(kClients, false);
  int answered = 0, failed = 0;
  const bool done = WaitUntil(
      [&] {
        for (int i = 0; i < kClients; ++i) {
          const int fd = clients[static_cast<size_t>(i)].get();
          auto& g = got[static_cast<size_t>(i)];
          auto& w = want[static_cast<size_t>(i)];
          if (!sent[static_cast<size_t>(i)]) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 0) != 1) continue;
            w = QByteArray::number(i) + '#';
            if (::send(fd, w.constData(), static_cast<size_t>(w.size()), MSG_NOSIGNAL) != w.size()) {
              ++failed;
              w = "failed";
            }
            sent[static_cast<size_t>(i)] = true;
            continue;
          }
          if (g.size() >= w.size()) continue;
          char buf[64];
          const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
          if (n > 0) {
            g.append(buf, n);
            if (g.size() >= w.size()) ++answered;
          } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            ++failed;
            g = w = "failed";
          }
        }
        return answered + failed == kClients;
      },
      20000);
  ASSERT_TRUE(done) << answered << " answered, " << failed << " failed";
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(got, want);
  EXPECT_EQ(v->Clients().size(), static_cast<size_t>(kClients));
  EXPECT_EQ(Ctrl<QComboBox>(v, IDC_SENDTO)->count(), kClients + 1);  // all and each
}

// While 50 clients flood one page that echoes every block, another page
// still answers at once: the flooded page's work per turn is bounded, not
// the flood's. (The figure itself is the fairness benchmark's.)
TEST_F(ClientsTest, AnotherPageAnswersWhileFiftyClientsFloodOne) {
  CZarnView* flooded = Server(50);
  ASSERT_NE(flooded, nullptr);
  reply::Rule echo;
  echo.kind = reply::MatchKind::Contains;
  echo.pattern = "x";
  echo.replyKind = reply::ReplyKind::Echo;
  flooded->SetReplyRules({echo});
  CZarnView* quiet = PongPage(2);
  ASSERT_EQ(quiet->State(), STATE_LISTENING);

  std::vector<Fd> flood;
  for (int i = 0; i < 50; ++i) {
    flood.push_back(Connect(flooded));
    ASSERT_TRUE(flood.back()) << "client " << i;
  }
  Fd asker = Connect(quiet);
  ASSERT_TRUE(asker);
  // The flood runs on a thread of its own: it sends as fast as the page
  // takes it and reads the echoes back.
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    const std::string chunk(2000, 'x');
    char sink[65536];
    std::vector<pollfd> p(flood.size());
    while (!stop) {
      for (std::size_t i = 0; i < flood.size(); ++i) p[i] = {flood[i].get(), POLLIN | POLLOUT, 0};
      if (::poll(p.data(), p.size(), 20) <= 0) continue;
      for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i].revents & POLLIN) [[maybe_unused]] ssize_t r = ::recv(p[i].fd, sink, sizeof sink, MSG_DONTWAIT);
        if (p[i].revents & POLLOUT) [[maybe_unused]] ssize_t r = ::send(p[i].fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    }
  });
  struct Join {
    std::atomic<bool>& stop;
    std::thread& t;
    ~Join() {
      stop = true;
      t.join();
    }
  } join{stop, sender};

  ASSERT_TRUE(WaitUntil([&] { return flooded->RecvBytes() > 4 * 1024 * 1024; }, 20000));
  const double worst = WorstPingPong(asker.get());
  ASSERT_GE(worst, 0) << "a ping went unanswered";
  // About a freeze, not a figure: before, such a flood held an answer for
  // seconds.
  EXPECT_LT(worst, 1000) << "ms for the quiet page's answer";
  const std::uint64_t before = flooded->RecvBytes();
  ASSERT_TRUE(WaitUntil([&] { return flooded->RecvBytes() > before + 1024 * 1024; }, 20000));  // still flooded
}

// A send-list sequence of 20 messages of 60 KB without delays, repeated,
// on one page (its client reads everything): another page still answers at
// once, and the sequence goes on.
TEST_F(ClientsTest, AnotherPageAnswersWhileASequenceRunsWithoutDelays) {
  CZarnView* busy = Server(1);
  ASSERT_NE(busy, nullptr);
  std::vector<reply::Message> messages(20);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    messages[i].name = "m" + std::to_string(i);
    std::string data;
    while (data.size() < 60 * 1024) data += data.size() % 100 < 92 ? "word " : "line.\r\n";
    data.resize(60 * 1024);
    messages[i].data = data;
  }
  busy->SetMessages(messages);
  CZarnView* quiet = PongPage(2);
  ASSERT_EQ(quiet->State(), STATE_LISTENING);
  Fd reader = Connect(busy), asker = Connect(quiet);
  ASSERT_TRUE(reader && asker);
  std::atomic<bool> stop{false};
  std::thread drain([&] {
    char sink[65536];
    while (!stop) {
      pollfd p{reader.get(), POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) [[maybe_unused]] ssize_t r = ::recv(reader.get(), sink, sizeof sink, MSG_DONTWAIT);
    }
  });
  struct Join {
    std::atomic<bool>& stop;
    std::thread& t;
    ~Join() {
      stop = true;
      t.join();
    }
  } join{stop, drain};

  busy->StartSequence(true);
  ASSERT_TRUE(WaitUntil([&] { return busy->SentBytes() > 2 * 1024 * 1024; }, 20000));
  const double worst = WorstPingPong(asker.get());
  ASSERT_GE(worst, 0) << "a ping went unanswered";
  EXPECT_LT(worst, 1000) << "ms for the quiet page's answer";
  const std::uint64_t before = busy->SentBytes();
  ASSERT_TRUE(WaitUntil([&] { return busy->SentBytes() > before + 1024 * 1024; }, 20000));  // still running
  // A paused display writes nothing until the pause ends: the sequence does
  // not wait for it.
  busy->SetRecvPaused(true);
  const std::uint64_t paused = busy->SentBytes();
  ASSERT_TRUE(WaitUntil([&] { return busy->SentBytes() > paused + 2 * 1024 * 1024; }, 20000));
  busy->SetRecvPaused(false);
  busy->StopSequence();
}

// A listener out of descriptors tells its page of the burst's first refused
// client, with the reason (or of the refusal alone when it could take none).
TEST_F(ClientsTest, ARefusalForWantOfDescriptorsSaysSo) {
  CZarnView* v = Server(5);
  ASSERT_NE(v, nullptr);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  peer.sin_port = htons(50312);
  CSockBatch(v->Page()).AddRejected(peer, EMFILE);
  ASSERT_TRUE(WaitUntil([&] { return HasEvent(QStringLiteral("拒绝连接 127.0.0.1:50312：文件描述符已用尽")); }));
  CSockBatch(v->Page()).AddRejected(std::nullopt, ENFILE);
  ASSERT_TRUE(WaitUntil([&] { return HasEvent(QStringLiteral("拒绝连接：文件描述符已用尽")); }));
  EXPECT_EQ(v->State(), STATE_LISTENING);
  EXPECT_TRUE(v->Clients().empty());
}

// On a GB18030 page each client's bytes are their own stream: half a
// character from one client never pairs with the next client's bytes.
TEST_F(ClientsTest, GbTextOfOneClientNeverMixesWithAnothers) {
  CZarnView* v = Page({{"worktype", "0"}, {"lport", "0"}, {"maxclients", "2"}, {"codepage", "GB18030"}});
  Ctrl<QPushButton>(v, IDC_CONNECT)->click();
  Fd a = Connect(v), b = Connect(v);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(SendBytes(a.get(), "\xD6"));  // the first byte of 中
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 1; }));
  ASSERT_TRUE(SendBytes(b.get(), "ok"));  // D6 6F would be a character of its own
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 3; }));
  ASSERT_TRUE(SendBytes(b.get(), "\xD6\xD0"));  // whole: shown whole
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 5; }));
  const QString text = v->RecvText();
  EXPECT_TRUE(text.contains(QStringLiteral("%1 收→◆ok\r\n").arg(Addr(b.get())))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("%1 收→◆中\r\n").arg(Addr(b.get())))) << text.toStdString();
}

// "显示来源" names each datagram's sender; off, the block is as described.
TEST_F(ClientsTest, UdpShowsTheSenderOfEachDatagramWhenAsked) {
  CZarnView* v = Page({{"worktype", "2"}, {"lport", "0"}, {"showsrc", "1"}});
  EXPECT_TRUE(Ctrl<QCheckBox>(v, IDC_SHOWSRC)->isChecked());
  EXPECT_FALSE(v->GetDlgItem(IDC_SHOWSRC)->isHidden());
  EXPECT_TRUE(v->GetDlgItem(IDC_MAXCLIENTS)->isHidden());
  Ctrl<QPushButton>(v, IDC_CONNECT)->click();
  ASSERT_EQ(v->State(), STATE_UDP_OPEN);
  unsigned p1 = 0, p2 = 0;
  Fd s1 = UdpBind(&p1), s2 = UdpBind(&p2);
  ASSERT_TRUE(SendDatagramTo(s1.get(), v->EndpointPort(), "one"));
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 3; }));
  ASSERT_TRUE(SendDatagramTo(s2.get(), v->EndpointPort(), "two"));
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 6; }));
  const QString text = v->RecvText();
  EXPECT_TRUE(text.contains(QStringLiteral("]127.0.0.1:%1 收→◆one\r\n").arg(p1))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("]127.0.0.1:%1 收→◆two\r\n").arg(p2))) << text.toStdString();

  Ctrl<QCheckBox>(v, IDC_SHOWSRC)->click();
  ASSERT_TRUE(SendDatagramTo(s1.get(), v->EndpointPort(), "bare"));
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 10; }));
  EXPECT_TRUE(v->RecvText().endsWith(QStringLiteral("]收→◆bare\r\n"))) << v->RecvText().toStdString();
}

// "回复来源": the send step and a rule's reply go to the datagram's sender,
// not to the page's remote address; off, to the remote address.
TEST_F(ClientsTest, UdpAnswersTheSenderWhenAsked) {
  unsigned configured = 0, sender = 0;
  Fd remote = UdpBind(&configured), peer = UdpBind(&sender);
  CZarnView* v = Page({{"worktype", "2"}, {"lport", "0"}, {"rport", std::to_string(configured)}, {"replysrc", "1"}});
  reply::Rule rule;
  rule.pattern = "ask";
  rule.reply = "answer";
  v->SetReplyRules({rule});
  Ctrl<QPushButton>(v, IDC_CONNECT)->click();
  ASSERT_EQ(v->State(), STATE_UDP_OPEN);

  // Before any datagram: the remote address.
  Send(v, QStringLiteral("first"));
  QByteArray got;
  ASSERT_TRUE(ReadAtLeast(remote.get(), &got, 5));
  EXPECT_EQ(got, "first");

  ASSERT_TRUE(SendDatagramTo(peer.get(), v->EndpointPort(), "ask"));
  got.clear();
  ASSERT_TRUE(ReadAtLeast(peer.get(), &got, 6));
  EXPECT_EQ(got, "answer");
  Send(v, QStringLiteral("back"));
  got.clear();
  ASSERT_TRUE(ReadAtLeast(peer.get(), &got, 4));
  EXPECT_EQ(got, "back");
  EXPECT_TRUE(NothingMore(remote.get()));
  // What went to the sender names it, as its datagrams are named; what went
  // to the configured address names nothing.
  const QString to = QStringLiteral("127.0.0.1:%1 发→◇").arg(sender);
  EXPECT_TRUE(v->RecvText().contains(QStringLiteral("]发→◇first\r\n")));
  EXPECT_TRUE(v->RecvText().contains(QStringLiteral("]") + to + QStringLiteral("answer\r\n")));
  EXPECT_TRUE(v->RecvText().contains(QStringLiteral("]") + to + QStringLiteral("back\r\n"))) << v->RecvText().toStdString();

  // Off: the remote address again.
  Ctrl<QCheckBox>(v, IDC_REPLYSRC)->click();
  ASSERT_TRUE(SendDatagramTo(peer.get(), v->EndpointPort(), "ask"));
  got.clear();
  ASSERT_TRUE(ReadAtLeast(remote.get(), &got, 6));
  EXPECT_EQ(got, "answer");
  Send(v, QStringLiteral("home"));
  got.clear();
  ASSERT_TRUE(ReadAtLeast(remote.get(), &got, 4));
  EXPECT_EQ(got, "home");
  EXPECT_TRUE(NothingMore(peer.get()));
  EXPECT_TRUE(v->RecvText().endsWith(QStringLiteral("]发→◇home\r\n")));
}

// The new controls speak their visible labels.
TEST_F(ClientsTest, ClientControlsAreAnnouncedByTheirLabels) {
  CZarnView* v = Page({{"worktype", "0"}, {"maxclients", "2"}});
  const struct {
    int id;
    const char* name;
  } cases[] = {{IDC_MAXCLIENTS, "最大客户端"}, {IDC_SHOWSRC, "显示来源"}, {IDC_REPLYSRC, "回复来源"}};
  for (const auto& c : cases) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(v->GetDlgItem(c.id));
    ASSERT_NE(i, nullptr) << c.name;
    EXPECT_EQ(i->text(QAccessible::Name), QString::fromUtf8(c.name));
  }
  // The drop-down by its choice, related to its label.
  QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(v->GetDlgItem(IDC_SENDTO));
  EXPECT_EQ(combo->role(), QAccessible::ComboBox);
  EXPECT_EQ(combo->text(QAccessible::Name), QStringLiteral("全部客户端"));
  EXPECT_EQ(combo->text(QAccessible::Value), QStringLiteral("全部客户端"));
  EXPECT_EQ(LabelsOf(v->GetDlgItem(IDC_SENDTO)), QStringList{QStringLiteral("发送到:")});
  // The labels point at their fields.
  EXPECT_EQ(Ctrl<QLabel>(v, 1060)->buddy(), v->GetDlgItem(IDC_MAXCLIENTS));
  EXPECT_EQ(Ctrl<QLabel>(v, 1064)->buddy(), v->GetDlgItem(IDC_SENDTO));
}

// The page's log names the clients as the area does: each block with its
// client's address, each arrival and departure as a line of its own.
TEST_F(ClientsTest, TheLogNamesEachClient) {
  const std::string file = dir.file("clients.log");
  host.allowedLogFiles << QString::fromStdString(file);
  CZarnView* v = Page({{"worktype", "0"}, {"lport", "0"}, {"maxclients", "2"}, {"log", "1"}, {"logfile", file}});
  ASSERT_TRUE(v->IsLogging());
  Ctrl<QPushButton>(v, IDC_CONNECT)->click();
  Fd a = Connect(v);
  Fd b = Connect(v);
  ASSERT_TRUE(a && b);
  const QString addrA = QStringLiteral("127.0.0.1:%1").arg(LocalPort(a.get()));
  const QString addrB = QStringLiteral("127.0.0.1:%1").arg(LocalPort(b.get()));
  ASSERT_TRUE(SendBytes(a.get(), "from-a"));
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 6; }));
  ASSERT_TRUE(SendBytes(b.get(), "from-b"));
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 12; }));
  b.reset();
  ASSERT_TRUE(WaitUntil([&] { return v->Clients().size() == 1; }));
  v->FlushLog();

  QFile f(QString::fromStdString(file));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString log = QString::fromUtf8(f.readAll());
  for (const QString& want : {addrA + QStringLiteral(" 收→◆from-a\r\n"), addrB + QStringLiteral(" 收→◆from-b\r\n"),
                              QStringLiteral("客户端 %1 已连接\r\n").arg(addrA),
                              QStringLiteral("客户端 %1 已断开\r\n").arg(addrB)})
    EXPECT_TRUE(log.contains(want)) << want.toStdString() << " not in:\n" << log.toStdString();
}

}  // namespace
