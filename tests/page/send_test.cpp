// The send path against real peers on 127.0.0.1: the bytes on the wire,
// the echo block, the counters, the three modes, the current-line mode and
// interval sending.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "net/sockevents.h"
#include "net/velksocket.h"
#include "widgets/ipaddressctrl.h"
#include "page/page_fixture.h"
#include "platform/winmsg.h"

namespace {

constexpr int kSentColumn = 6;
const QString kStamp = QStringLiteral(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\])");
const QString kFormatText = QStringLiteral("16进制必须是 XX （也就是说两位两位）的形式");

class SendTest : public PageTest {
 protected:
  CZarnView* Page(const std::vector<std::pair<std::string, std::string>>& values, int id = 1) {
    return OpenLoopbackPage(id, QStringLiteral("发%1").arg(id), values);
  }

  // A TcpClient page connected to a listener of the test; `peer` is the
  // accepted end.
  CZarnView* ConnectedClient(Fd* peer, const std::vector<std::pair<std::string, std::string>>& values = {}) {
    unsigned port = 0;
    m_listener = TcpListen(&port);
    std::vector<std::pair<std::string, std::string>> all = {{"worktype", "1"}, {"rport", std::to_string(port)}};
    all.insert(all.end(), values.begin(), values.end());
    CZarnView* v = Page(all);
    Click(v, IDC_CONNECT);
    *peer = TcpAccept(m_listener.get());
    EXPECT_TRUE(*peer);
    EXPECT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
    return v;
  }

  // An open UDP page aimed at a datagram socket of the test (`peer`), with
  // a 20 ms interval and `text` in its send area.
  CZarnView* OpenUdpIntervalPage(Fd* peer, const QString& text) {
    unsigned port = 0;
    *peer = UdpBind(&port);
    CZarnView* v = Page({{"worktype", "2"}, {"lport", "0"}, {"rport", std::to_string(port)}, {"interval", "20"}});
    Click(v, IDC_CONNECT);
    SetSend(v, text);
    return v;
  }

  static void Click(CZarnView* v, int id) { Ctrl<QAbstractButton>(v, id)->click(); }
  static void Check(CZarnView* v, int id, bool on) { Ctrl<QCheckBox>(v, id)->setChecked(on); }
  static QPlainTextEdit* SendArea(CZarnView* v) { return Ctrl<QPlainTextEdit>(v, IDC_SEND); }
  static void SetSend(CZarnView* v, const QString& plainLines) { SendArea(v)->setPlainText(plainLines); }

  // Everything that arrives within a short window (for "nothing arrives").
  static QByteArray Drain(int fd, int ms = 100) {
    QByteArray got;
    PumpEvents(ms);
    ReadAtLeast(fd, &got, 1, 0);
    return got;
  }
  // One datagram, waiting up to timeoutMs; empty when none came.
  static QByteArray Datagram(int fd, int timeoutMs = 3000) {
    QByteArray got;
    bool have = false;
    WaitUntil(
        [&] {
          if (!have) {
            char buf[65536];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n >= 0) {
              got = QByteArray(buf, n);
              have = true;
            }
          }
          return have;
        },
        timeoutMs);
    return got;
  }

  static QStringList EchoTexts(CZarnView* v) {
    QStringList out;
    const QRegularExpression re(kStamp + QStringLiteral("发→◇(.*?)\r\n(?=\\[|$)"),
                                QRegularExpression::DotMatchesEverythingOption);
    auto it = re.globalMatch(v->RecvText());
    while (it.hasNext()) out << it.next().captured(1);
    return out;
  }

  Fd m_listener;
};

struct WireCase {
  const char* name;
  QString sendArea;  // plain lines as typed
  bool hex;
  bool crc;
  QByteArray wire;
  QString echo;  // member form
};

TEST_F(SendTest, BytesOnTheWireEchoAndCounter) {
  const WireCase cases[] = {
      // The echo is the bytes on the wire, CRC included: as text (the CRC
      // bytes are no UTF-8 text) or, given as hex, as hex pairs.
      {"text with CRC", QStringLiteral("AB"), false, true, QByteArray("\x41\x42\xB1\xD1", 4),
       QStringLiteral("AB\uFFFD\uFFFD")},
      {"hex with CRC", QStringLiteral("01 03 00 0a 00 01"), true, true, QByteArray("\x01\x03\x00\x0A\x00\x01\xA4\x08", 8),
       QStringLiteral("01 03 00 0A 00 01 A4 08 ")},
      {"hex over lines", QStringLiteral("01 02\n0a"), true, false, QByteArray("\x01\x02\x0A", 3),
       QStringLiteral("01 02 0A ")},
      {"odd hex spacing", QStringLiteral("01 0 03  1"), true, true, QByteArray("\x01\x00\x31\xE1\xD4", 5),
       QStringLiteral("01 00 31 E1 D4 ")},
      {"text lines", QStringLiteral("第一\nx"), false, false, QByteArray("第一\r\nx"), QStringLiteral("第一\r\nx")},
      {"empty with CRC", QString(), false, true, QByteArray("\xFF\xFF", 2), QStringLiteral("\uFFFD\uFFFD")},
  };
  Fd peer;
  CZarnView* v = ConnectedClient(&peer);
  std::uint64_t sent = 0;
  int echoes = 0;
  for (const WireCase& k : cases) {
    SCOPED_TRACE(k.name);
    SetSend(v, k.sendArea);
    Check(v, IDC_HEXSEND, k.hex);
    Check(v, IDC_CRC, k.crc);
    Click(v, IDC_SENDBTN);
    QByteArray got;
    ASSERT_TRUE(ReadAtLeast(peer.get(), &got, int(k.wire.size())));
    EXPECT_EQ(got.toHex(' '), k.wire.toHex(' '));
    sent += static_cast<std::uint64_t>(k.wire.size());
    EXPECT_EQ(v->SentBytes(), sent);
    EXPECT_EQ(RowText(1, kSentColumn), QString::number(sent));
    const QStringList echo = EchoTexts(v);
    ASSERT_EQ(echo.size(), ++echoes);
    EXPECT_EQ(echo.last(), k.echo);
  }

  // Nothing to send and no CRC: nothing goes out, nothing is echoed or counted.
  SetSend(v, QString());
  Check(v, IDC_HEXSEND, false);
  Check(v, IDC_CRC, false);
  Click(v, IDC_SENDBTN);
  EXPECT_TRUE(Drain(peer.get()).isEmpty());
  EXPECT_EQ(EchoTexts(v).size(), echoes);
  EXPECT_EQ(v->SentBytes(), sent);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SendTest, EchoGoesWhereTheCaretIsAndReplacesAFullArea) {
  Fd peer;
  CZarnView* v = ConnectedClient(&peer);
  auto* recv = Ctrl<QPlainTextEdit>(v, IDC_RECV);
  SetSend(v, QStringLiteral("e"));

  // After a received block the caret is at the end: the echo follows it.
  ASSERT_TRUE(SendBytes(peer.get(), "in"));
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 2; }));
  Click(v, IDC_SENDBTN);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + kStamp + QStringLiteral("收→◆in\r\n") + kStamp +
                                 QStringLiteral("发→◇e\r\n$"))
                  .match(v->RecvText())
                  .hasMatch())
      << v->RecvText().toStdString();

  // The user put the caret at the start: the echo lands there.
  QTextCursor c = recv->textCursor();
  c.setPosition(0);
  recv->setTextCursor(c);
  Click(v, IDC_SENDBTN);
  EXPECT_TRUE(v->RecvText().contains(QRegularExpression(QStringLiteral("^") + kStamp + QStringLiteral("发→◇e\r\n"))));

  // With 1009 and 30000 or more: the echo alone replaces the area.
  recv->setPlainText(QString(30000, QLatin1Char('x')));
  Check(v, IDC_AUTOCLEAR, true);
  Click(v, IDC_SENDBTN);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + kStamp + QStringLiteral("发→◇e\r\n$"))
                  .match(v->RecvText())
                  .hasMatch());
  // Below 30000 it is inserted.
  recv->setPlainText(QString(29999, QLatin1Char('x')));
  c = recv->textCursor();
  c.movePosition(QTextCursor::End);
  recv->setTextCursor(c);
  Click(v, IDC_SENDBTN);
  EXPECT_EQ(v->RecvLength(), 29999 + 25 + 9 + 1 + 2);
  EXPECT_EQ(v->RecvLength(), v->RecvText().toUtf8().size());
}

// While the user reads back with a selection, blocks that arrive are
// appended without touching it, and an echo lands where the blocks would
// have put the caret (the end), again without moving the view or the
// selection.
TEST_F(SendTest, EchoWhileTheUserReadsBackLandsAtTheEndAndMovesNothing) {
  unsigned port = 0;
  Fd peer = UdpBind(&port);
  CZarnView* v = Page({{"worktype", "2"}, {"lport", "0"}, {"rport", std::to_string(port)}});
  Click(v, IDC_CONNECT);
  ASSERT_EQ(v->State(), STATE_UDP_OPEN);
  auto* area = Ctrl<QPlainTextEdit>(v, IDC_RECV);
  auto feed = [&](const QByteArray& data) {
    CSockBatch(v->Page()).AddBlock(data, 0);
    QCoreApplication::sendPostedEvents(v->Page(), CSockEvent::EventType());
    v->FlushReceive();
  };
  for (int i = 0; i < 150; ++i) feed("row " + QByteArray::number(i));

  area->setFocus();
  QTest::keyClick(area, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(area, Qt::Key_Down, Qt::ShiftModifier);
  const int anchor = area->textCursor().anchor(), position = area->textCursor().position();
  const QString selected = area->textCursor().selectedText();
  ASSERT_FALSE(selected.isEmpty());
  feed("late");
  SetSend(v, QStringLiteral("ping"));
  Click(v, IDC_SENDBTN);
  EXPECT_EQ(Datagram(peer.get()), QByteArray("ping"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("收→◆late\r\n") + kStamp + QStringLiteral("发→◇ping\r\n$"))
                  .match(v->RecvText())
                  .hasMatch());
  EXPECT_EQ(area->textCursor().anchor(), anchor);
  EXPECT_EQ(area->textCursor().position(), position);
  EXPECT_EQ(area->textCursor().selectedText(), selected);
  EXPECT_EQ(area->verticalScrollBar()->value(), 0);
  EXPECT_EQ(v->SentBytes(), 4u);
}

TEST_F(SendTest, CurrentLineModeSendsTheCaretsLineOnEnter) {
  Fd peer;
  CZarnView* v = ConnectedClient(&peer);
  Check(v, IDC_CURLINE, true);
  SetSend(v, QStringLiteral("L1\nL2 第二\nL3"));
  QTextCursor c = SendArea(v)->textCursor();
  c.setPosition(4);  // inside line 2
  SendArea(v)->setTextCursor(c);
  SendArea(v)->setFocus();
  QTest::keyClick(SendArea(v), Qt::Key_Return);
  QByteArray got;
  ASSERT_TRUE(ReadAtLeast(peer.get(), &got, 9));
  EXPECT_EQ(got, QByteArray("L2 第二"));
  EXPECT_EQ(SendArea(v)->toPlainText(), QStringLiteral("L1\nL2 第二\nL3"));  // no line break inserted
  EXPECT_EQ(EchoTexts(v), QStringList{QStringLiteral("L2 第二")});

  // The send button takes the caret's line too; at most 999 bytes of it,
  // never half a character.
  SetSend(v, QStringLiteral("a") + QString(400, QChar(0x4E2D)));  // 1 + 1200 bytes
  Click(v, IDC_SENDBTN);
  got.clear();
  ASSERT_TRUE(ReadAtLeast(peer.get(), &got, 997));
  EXPECT_TRUE(Drain(peer.get()).isEmpty());
  EXPECT_EQ(got, (QStringLiteral("a") + QString(332, QChar(0x4E2D))).toUtf8());

  // Without 1017, Enter is a line break and sends nothing.
  Check(v, IDC_CURLINE, false);
  SetSend(v, QStringLiteral("xy"));
  c = SendArea(v)->textCursor();
  c.movePosition(QTextCursor::End);
  SendArea(v)->setTextCursor(c);
  QTest::keyClick(SendArea(v), Qt::Key_Return);
  EXPECT_EQ(SendArea(v)->toPlainText(), QStringLiteral("xy\n"));
  EXPECT_TRUE(Drain(peer.get()).isEmpty());

  // Shift+Enter breaks a line inside a paragraph (U+2028): it is a line of
  // its own, never part of the bytes sent.
  SetSend(v, QStringLiteral("l1"));
  c = SendArea(v)->textCursor();
  c.movePosition(QTextCursor::End);
  SendArea(v)->setTextCursor(c);
  QTest::keyClick(SendArea(v), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(SendArea(v), QStringLiteral("l2"));
  QTest::keyClick(SendArea(v), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(SendArea(v), QStringLiteral("l3"));
  ASSERT_EQ(SendArea(v)->document()->blockCount(), 1);
  Check(v, IDC_CURLINE, true);
  for (const auto& [pos, line] : {std::pair{1, "l1"}, std::pair{3, "l2"}, std::pair{5, "l2"}, std::pair{6, "l3"}}) {
    c.setPosition(pos);
    SendArea(v)->setTextCursor(c);
    Click(v, IDC_SENDBTN);
    got.clear();
    ASSERT_TRUE(ReadAtLeast(peer.get(), &got, 2)) << pos;
    EXPECT_EQ(got, QByteArray(line)) << pos;
  }
}

TEST_F(SendTest, SendOnAClosedClientConnectsFirstAndSendsNothing) {
  unsigned port = 0;
  Fd listener = TcpListen(&port);
  CZarnView* v = Page({{"worktype", "1"}, {"rport", std::to_string(port)}});
  SetSend(v, QStringLiteral("hello"));
  Click(v, IDC_SENDBTN);
  EXPECT_TRUE(v->HasEndpoint());
  EXPECT_TRUE(v->State() == STATE_CONNECTING || v->State() == STATE_CONNECTED);
  Fd peer = TcpAccept(listener.get());
  ASSERT_TRUE(peer);
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
  EXPECT_TRUE(Drain(peer.get()).isEmpty());
  EXPECT_EQ(v->SentBytes(), 0u);
  EXPECT_TRUE(EchoTexts(v).isEmpty());

  Click(v, IDC_SENDBTN);  // once connected, a press sends
  QByteArray got;
  ASSERT_TRUE(ReadAtLeast(peer.get(), &got, 5));
  EXPECT_EQ(got, QByteArray("hello"));
}

TEST_F(SendTest, ServerSendsToItsClientAndNothingWithoutOne) {
  CZarnView* v = Page({{"worktype", "0"}, {"lport", "0"}});
  Click(v, IDC_CONNECT);
  ASSERT_EQ(v->State(), STATE_LISTENING);
  SetSend(v, QStringLiteral("srv"));
  Click(v, IDC_SENDBTN);  // listening, no client: silently nothing
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(v->SentBytes(), 0u);
  EXPECT_TRUE(EchoTexts(v).isEmpty());

  Fd client = TcpConnect(v->EndpointPort());
  ASSERT_TRUE(client);
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
  Click(v, IDC_SENDBTN);
  QByteArray got;
  ASSERT_TRUE(ReadAtLeast(client.get(), &got, 3));
  EXPECT_EQ(got, QByteArray("srv"));
  EXPECT_EQ(v->SentBytes(), 3u);
}

TEST_F(SendTest, UdpSendsOneDatagramToTheAddressInTheControls) {
  unsigned a = 0, b = 0, other = 0;
  Fd peerA = UdpBind(&a);
  Fd peerB = UdpBind(&b);
  Fd stranger = UdpBind(&other);
  CZarnView* v = Page({{"worktype", "2"}, {"lport", "0"}, {"rport", std::to_string(a)}});
  Click(v, IDC_CONNECT);
  ASSERT_EQ(v->State(), STATE_UDP_OPEN);
  const unsigned mine = v->EndpointPort();

  // Whoever sent last, the datagram goes to 1006:1005.
  ASSERT_TRUE(SendDatagramTo(stranger.get(), mine, "hi"));
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 2; }));
  SetSend(v, QStringLiteral("one\ntwo"));
  Click(v, IDC_SENDBTN);
  EXPECT_EQ(Datagram(peerA.get()), QByteArray("one\r\ntwo"));
  EXPECT_TRUE(Datagram(stranger.get(), 100).isEmpty());

  Ctrl<QLineEdit>(v, IDC_REMOTEPORT)->setText(QString::number(b));
  Click(v, IDC_SENDBTN);
  EXPECT_EQ(Datagram(peerB.get()), QByteArray("one\r\ntwo"));
  EXPECT_TRUE(Datagram(peerA.get(), 100).isEmpty());
  EXPECT_EQ(v->SentBytes(), 16u);
}

// Nothing to send and no CRC: a UDP page sends one empty datagram (peers
// poll with them), which is neither echoed nor counted.
TEST_F(SendTest, AnEmptyUdpSendIsOneEmptyDatagramNeitherEchoedNorCounted) {
  unsigned port = 0;
  Fd peer = UdpBind(&port);
  CZarnView* v = Page({{"worktype", "2"}, {"lport", "0"}, {"rport", std::to_string(port)}});
  Click(v, IDC_CONNECT);
  ASSERT_EQ(v->State(), STATE_UDP_OPEN);
  Click(v, IDC_SENDBTN);
  char buf[16];
  ssize_t got = -1;
  ASSERT_TRUE(WaitUntil([&] { return (got = ::recv(peer.get(), buf, sizeof buf, 0)) >= 0; }));
  EXPECT_EQ(got, 0);
  PumpEvents(50);
  EXPECT_EQ(::recv(peer.get(), buf, sizeof buf, 0), -1);  // just the one
  EXPECT_TRUE(EchoTexts(v).isEmpty());
  EXPECT_EQ(v->SentBytes(), 0u);
  EXPECT_EQ(RowText(1, kSentColumn), "0");
  EXPECT_TRUE(boxes.empty());
}

// Linux would deliver a datagram for 0.0.0.0 to the local host; the page
// drops it as a failed send: no datagram, no echo, no count.
TEST_F(SendTest, AUdpSendToTheAnyAddressIsDropped) {
  unsigned port = 0;
  Fd peer = UdpBind(&port);
  CZarnView* v = Page({{"worktype", "2"}, {"lport", "0"}, {"rip", "0.0.0.0"}, {"rport", std::to_string(port)}});
  Click(v, IDC_CONNECT);
  ASSERT_EQ(v->State(), STATE_UDP_OPEN);
  SetSend(v, QStringLiteral("poll"));
  Click(v, IDC_SENDBTN);
  EXPECT_TRUE(Datagram(peer.get(), 100).isEmpty());
  EXPECT_TRUE(EchoTexts(v).isEmpty());
  EXPECT_EQ(v->SentBytes(), 0u);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(v->State(), STATE_UDP_OPEN);

  // The same page aimed at the peer sends as usual.
  Ctrl<CIPAddressCtrl>(v, IDC_REMOTEIP)->SetAddress(0x7F000001);
  Click(v, IDC_SENDBTN);
  EXPECT_EQ(Datagram(peer.get()), QByteArray("poll"));
  EXPECT_EQ(v->SentBytes(), 4u);
}

TEST_F(SendTest, IntervalSendingRunsWhileTickedAndDisablesTheSendButton) {
  Fd peer;
  CZarnView* v = OpenUdpIntervalPage(&peer, QStringLiteral("tick"));
  Click(v, IDC_INTERVAL);
  EXPECT_TRUE(v->Params().autoSend);
  EXPECT_FALSE(v->GetDlgItem(IDC_SENDBTN)->isEnabled());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Datagram(peer.get()), QByteArray("tick")) << i;

  Click(v, IDC_INTERVAL);
  EXPECT_FALSE(v->IsTimerActive(TIMER_AUTOSEND));
  EXPECT_TRUE(v->GetDlgItem(IDC_SENDBTN)->isEnabled());
  PumpEvents(60);
  while (!Datagram(peer.get(), 0).isEmpty()) {
  }  // the ones already on their way
  PumpEvents(100);
  EXPECT_TRUE(Datagram(peer.get(), 0).isEmpty());
}

TEST_F(SendTest, SetAutoSendLeavesThePageAsItsCheckBoxWould) {
  Fd peer;
  CZarnView* v = OpenUdpIntervalPage(&peer, QStringLiteral("verb"));
  // An interval typed but not yet read is taken, as a click would take it.
  Ctrl<QLineEdit>(v, IDC_INTERVALVALUE)->setText(QStringLiteral("30"));
  v->SetAutoSend(true);
  EXPECT_TRUE(Ctrl<QCheckBox>(v, IDC_INTERVAL)->isChecked());
  EXPECT_TRUE(v->Params().autoSend);
  EXPECT_EQ(v->Params().interval, 30u);
  EXPECT_TRUE(v->IsTimerActive(TIMER_AUTOSEND));
  EXPECT_FALSE(v->GetDlgItem(IDC_SENDBTN)->isEnabled());
  EXPECT_EQ(Datagram(peer.get()), QByteArray("verb"));

  v->SetAutoSend(false);
  EXPECT_FALSE(Ctrl<QCheckBox>(v, IDC_INTERVAL)->isChecked());
  EXPECT_FALSE(v->Params().autoSend);
  EXPECT_FALSE(v->IsTimerActive(TIMER_AUTOSEND));
  EXPECT_TRUE(v->GetDlgItem(IDC_SENDBTN)->isEnabled());
}

TEST_F(SendTest, IntervalOnAClosedUdpPageOpensItAndStops) {
  unsigned port = 0;
  Fd peer = UdpBind(&port);
  CZarnView* v = Page({{"worktype", "2"}, {"lport", "0"}, {"rport", std::to_string(port)}, {"interval", "10"}});
  SetSend(v, QStringLiteral("u"));
  Click(v, IDC_INTERVAL);
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_UDP_OPEN; }));
  EXPECT_FALSE(v->IsTimerActive(TIMER_AUTOSEND));
  EXPECT_TRUE(Ctrl<QCheckBox>(v, IDC_INTERVAL)->isChecked());  // the box keeps its state
  EXPECT_TRUE(Datagram(peer.get(), 100).isEmpty());
  // Clearing and setting it again restarts the sending.
  Click(v, IDC_INTERVAL);
  Click(v, IDC_INTERVAL);
  EXPECT_EQ(Datagram(peer.get()), QByteArray("u"));
}

TEST_F(SendTest, IntervalFollowsTheConnectionOfAClientAndOfAServer) {
  {
    Fd peer;
    CZarnView* v = ConnectedClient(&peer, {{"auto", "1"}, {"interval", "20"}, {"sendstr", "c"}});
    EXPECT_TRUE(Ctrl<QCheckBox>(v, IDC_INTERVAL)->isChecked());
    EXPECT_TRUE(v->IsTimerActive(TIMER_AUTOSEND));
    QByteArray got;
    EXPECT_TRUE(ReadAtLeast(peer.get(), &got, 3));
    peer.reset();  // the peer leaves: sending stops
    ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CLOSED; }));
    EXPECT_FALSE(v->IsTimerActive(TIMER_AUTOSEND));
    ClosePage(v);
  }
  {
    CZarnView* v = Page({{"worktype", "0"}, {"lport", "0"}, {"auto", "1"}, {"interval", "20"}, {"sendstr", "s"}}, 2);
    Click(v, IDC_CONNECT);
    EXPECT_FALSE(v->IsTimerActive(TIMER_AUTOSEND));
    Fd client = TcpConnect(v->EndpointPort());
    ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
    EXPECT_TRUE(v->IsTimerActive(TIMER_AUTOSEND));
    QByteArray got;
    EXPECT_TRUE(ReadAtLeast(client.get(), &got, 3));
    EXPECT_TRUE(got.startsWith("sss"));
    client.reset();
    ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_LISTENING; }));
    EXPECT_FALSE(v->IsTimerActive(TIMER_AUTOSEND));
  }
}

TEST_F(SendTest, OddHexWithIntervalShowsTheFormatMessageOnceAndStops) {
  Fd peer;
  CZarnView* v = ConnectedClient(&peer, {{"interval", "10"}});
  Check(v, IDC_HEXSEND, true);
  SetSend(v, QStringLiteral("41 4"));
  Click(v, IDC_INTERVAL);
  ASSERT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
  PumpEvents(80);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kFormatText);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("数据格式错误"));
  EXPECT_FALSE(Ctrl<QCheckBox>(v, IDC_INTERVAL)->isChecked());
  EXPECT_FALSE(v->Params().autoSend);
  EXPECT_TRUE(v->GetDlgItem(IDC_SENDBTN)->isEnabled());
  EXPECT_FALSE(v->IsTimerActive(TIMER_AUTOSEND));
  EXPECT_TRUE(Drain(peer.get()).isEmpty());

  // The send button reports it again, each time.
  Click(v, IDC_SENDBTN);
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(SendTest, ClearSendEmptiesTheArea) {
  CZarnView* v = Page({{"worktype", "1"}});
  SetSend(v, QStringLiteral("abc\ndef"));
  Click(v, IDC_CLEARSEND);
  EXPECT_EQ(SendArea(v)->toPlainText(), QString());
  v->UpdateData(TRUE);
  EXPECT_EQ(v->SendText(), QString());
}

}  // namespace
