// Reply rules and ready messages on real loopback peers: each match kind,
// first-match order, delays, echo, CRC, the client a TcpServer page serves,
// the dialogs (saved and refused lists), the send list and its sequence, and
// the example project answering a Modbus request.
#include <sys/socket.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include "core/ini/ini.h"
#include "page/page_fixture.h"
#include "page/replydialogs.h"
#include "page/sendlist.h"
#include "support/accessible.h"
#include "platform/ui/modal.h"

namespace {

using reply::MatchKind;
using reply::Message;
using reply::ReplyKind;
using reply::Rule;

// Takes pairs with or without spaces between them, so "aa01" gives the two bytes AA 01.
QByteArray Hex(const char* pairs) { return QByteArray::fromHex(pairs); }

// Sets just the three fields a text rule needs. The tests rely on the defaults of the rest:
// enabled, no delay, no CRC, a fixed text reply.
Rule TextRule(MatchKind kind, std::string pattern, std::string answer) {
  Rule r;
  r.kind = kind;
  r.pattern = std::move(pattern);
  r.reply = std::move(answer);
  return r;
}

// Both the pattern and the answer are read as hex here. With crc set, the reply goes out with two
// check bytes after the written ones, so callers must add 2 to the size they expect.
Rule HexRule(MatchKind kind, std::string pattern, std::string answer, bool crc = false) {
  Rule r = TextRule(kind, std::move(pattern), std::move(answer));
  r.matchHex = true;
  r.replyHex = true;
  r.replyCrc = crc;
  return r;
}

class ReplyTest : public PageTest {
 protected:
  // A hook set by a test may hold references to that test's local variables, so it is taken out
  // before the next test can open a dialog.
  ~ReplyTest() override { SetModalHook({}); }

  // A UTF-8 TcpServer page listening on an ephemeral port, with a client
  // (`peer`) it serves.
  CZarnView* ServedPage(Fd* peer, const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    // Port 0 lets the system pick a free one, which is why the tests ask EndpointPort() for the
    // real number. The extra keys come after the basic ones.
    std::vector<std::pair<std::string, std::string>> all = {{"worktype", "0"}, {"lport", "0"}, {"codepage", "UTF-8"}};
    all.insert(all.end(), extra.begin(), extra.end());
    WriteSection(QStringLiteral("答"), all);
    CZarnView* v = OpenPage(1, QStringLiteral("答"));
    Click(v, IDC_CONNECT);
    EXPECT_NE(v->EndpointPort(), 0u);
    *peer = Connect(v);
    return v;
  }

  // TcpConnect can succeed before the page has taken the connection, so this also waits for the
  // page's own state. After it returns, a test can send at once and count on being served.
  static Fd Connect(CZarnView* v) {
    Fd peer = TcpConnect(v->EndpointPort());
    EXPECT_TRUE(peer);
    EXPECT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
    return peer;
  }

  static void Click(CZarnView* v, int id) { Ctrl<QAbstractButton>(v, id)->click(); }
  // A control of the send list pane by id.
  template <class T>
  static T* InPane(CZarnView* v, int id) {
    for (T* w : Ctrl<CSendListPane>(v, IDC_SENDLISTPANE)->findChildren<T*>())
      if (w->property("ctrlId").toInt() == id) return w;
    return nullptr;
  }

  // Everything that arrives within `ms` (for "nothing arrives").
  static QByteArray Drain(int fd, int ms = 150) {
    // The page runs on this thread's event loop, so events are pumped for the full time first;
    // without that a wrong reply would not even get the chance to be sent. The read itself then
    // waits no longer. An empty result is the usual outcome, so the read's return value is not
    // checked.
    QByteArray got;
    PumpEvents(ms);
    ReadAtLeast(fd, &got, 1, 0);
    return got;
  }

  // Sends `request` and reads the answer of `size` bytes.
  static QByteArray Ask(int fd, const QByteArray& request, int size) {
    // Give the full length of the expected reply. If fewer bytes arrive, the read ends short and
    // the caller's comparison fails, which is where a missing answer shows up.
    EXPECT_TRUE(SendBytes(fd, request));
    QByteArray got;
    ReadAtLeast(fd, &got, size);
    return got;
  }

  // Collects the text of each sent entry in the receive box, in order. An entry ends at a line
  // break followed by '[' (the stamp of the next entry) or by the end of the text, so a reply with
  // a line break inside stays one item as long as its next line does not begin with '['.
  static QStringList EchoTexts(CZarnView* v) {
    QStringList out;
    const QRegularExpression re(QStringLiteral(R"(\]发→◇(.*?)\r\n(?=\[|$))"),
                                QRegularExpression::DotMatchesEverythingOption);
    auto it = re.globalMatch(v->RecvText());
    while (it.hasNext()) out << it.next().captured(1);
    return out;
  }

  // Runs the next modal dialog through `fill`, which ends it (OK or not).
  template <class Dlg>
  void OnNextDialog(std::function<void(Dlg&)> fill) {
    // The hook keeps its own copy of fill and stays in place until another one is set. A dialog of
    // a different class is cancelled without running fill.
    SetModalHook([fill](QDialog& d) {
      auto* dlg = dynamic_cast<Dlg*>(&d);
      if (!dlg) return IDCANCEL;
      fill(*dlg);
      // The result is Accepted only if fill pressed OK and the dialog agreed. An OK that the
      // dialog refused, or a fill that pressed nothing, counts as cancel.
      return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
  }
};

// One row of the table: the rule must answer hit with reply and stay silent on miss.
struct KindCase {
  const char* name;
  Rule rule;
  QByteArray hit;
  QByteArray miss;
  QByteArray reply;
};

TEST_F(ReplyTest, EachMatchKindAnswersOnTheWire) {
  // Each miss is close to its hit, so that a neighbouring match kind would be caught. 01 ff 00 02
  // holds both bytes of "00 FF" but in the other order, and "PING!" would pass as contains or
  // starts. The hex expression runs over spaced pairs: 010400 reads as "01 04 00", which "^01
  // 0[34] " accepts, while 010500 fails at the 5.
  const KindCase cases[] = {
      {"text equals", TextRule(MatchKind::Equals, "PING", "PONG"), "PING", "PING!", "PONG"},
      {"text contains", TextRule(MatchKind::Contains, "ID?", "ID=7"), "xxID?yy", "xxIDyy", "ID=7"},
      {"text starts", TextRule(MatchKind::StartsWith, "GET ", "200"), "GET /a", "xGET /a", "200"},
      {"text regex", TextRule(MatchKind::Regex, "^T=\\d+\\r\\n$", "OK\r\n"), "T=42\r\n", "T=4x\r\n", "OK\r\n"},
      {"hex equals", HexRule(MatchKind::Equals, "AA 01", "BB 01"), Hex("aa01"), Hex("aa0102"), Hex("bb01")},
      {"hex contains", HexRule(MatchKind::Contains, "00 FF", "EE"), Hex("0100ff02"), Hex("01ff0002"), Hex("ee")},
      {"hex starts", HexRule(MatchKind::StartsWith, "7E", "7E 00"), Hex("7e1234"), Hex("127e34"), Hex("7e00")},
      {"hex regex", HexRule(MatchKind::Regex, "^01 0[34] ", "06"), Hex("010400"), Hex("010500"), Hex("06")},
  };
  Fd peer;
  CZarnView* v = ServedPage(&peer);
  // SentBytes() keeps adding up over the whole connection, so the expected value is a running
  // total and not the size of one reply.
  std::uint64_t sent = 0;
  for (const KindCase& k : cases) {
    SCOPED_TRACE(k.name);
    // Replaces the whole list, so the rule of the previous row can no longer answer.
    v->SetReplyRules({k.rule});
    EXPECT_EQ(Ask(peer.get(), k.hit, int(k.reply.size())).toHex(' '), k.reply.toHex(' '));
    sent += static_cast<std::uint64_t>(k.reply.size());
    EXPECT_EQ(v->SentBytes(), sent) << "counted";
    // Waiting for silence here also keeps rows apart: a stray answer is caught in the row that
    // caused it and cannot be read as the reply of the next.
    ASSERT_TRUE(SendBytes(peer.get(), k.miss));
    EXPECT_TRUE(Drain(peer.get()).isEmpty()) << "no answer to a block that does not match";
  }
  // Each reply is echoed after the block it answers.
  const QStringList echoes = EchoTexts(v);
  // Eight rows with one answer each; the misses leave no sent entry. Entry 4 is the first hex row,
  // shown as upper-case pairs with a space after each pair.
  ASSERT_EQ(echoes.size(), 8);
  EXPECT_EQ(echoes[0], QStringLiteral("PONG"));
  EXPECT_EQ(echoes[4], QStringLiteral("BB 01 "));
  EXPECT_TRUE(v->RecvText().contains(QRegularExpression(QStringLiteral(R"(收→◆PING\r\n\[[^\]]+\]发→◇PONG\r\n)"))));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ReplyTest, TheFirstMatchingRuleAnswers) {
  Fd peer;
  CZarnView* v = ServedPage(&peer);
  // Stands first and would match all three blocks below, so an answer of "off" would mean that a
  // disabled rule is not skipped.
  Rule off = TextRule(MatchKind::Contains, "A", "off");
  off.enabled = false;
  v->SetReplyRules({off, TextRule(MatchKind::Contains, "B", "first"), TextRule(MatchKind::StartsWith, "A", "second"),
                    TextRule(MatchKind::Contains, "A", "third")});
  // "AB" fits all three enabled rules and the one for "B" is first in the list. "AC" has no B, so
  // the starts rule wins over the contains rule after it. "CA" does not start with A, which leaves
  // the last one.
  EXPECT_EQ(Ask(peer.get(), "AB", 5), QByteArray("first"));
  EXPECT_EQ(Ask(peer.get(), "AC", 6), QByteArray("second"));
  EXPECT_EQ(Ask(peer.get(), "CA", 5), QByteArray("third"));
  EXPECT_TRUE(Drain(peer.get()).isEmpty()) << "one answer per block";
}

TEST_F(ReplyTest, ADelayedReplyArrivesAfterItsDelay) {
  Fd peer;
  CZarnView* v = ServedPage(&peer);
  Rule r = TextRule(MatchKind::Equals, "Q", "late");
  r.delayMs = 400;
  v->SetReplyRules({r});
  QElapsedTimer clock;
  // Started before the block is sent, so the measured time includes the whole delay and the lower
  // bound of 400 ms holds however slow the machine is.
  clock.start();
  ASSERT_TRUE(SendBytes(peer.get(), "Q"));
  // The reply is queued when the block is handled, so the pending count means something only after
  // the byte has been received.
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 1; }));
  EXPECT_EQ(v->PendingReplies(), 1);
  QByteArray got;
  ASSERT_TRUE(ReadAtLeast(peer.get(), &got, 4));
  EXPECT_GE(clock.elapsed(), 400);
  EXPECT_EQ(got, QByteArray("late"));
  EXPECT_EQ(v->PendingReplies(), 0);
}

TEST_F(ReplyTest, EchoSendsTheBlockBackAsItCame) {
  Fd peer;
  CZarnView* v = ServedPage(&peer);
  // An empty contains pattern matches this block, whatever its content.
  Rule text = TextRule(MatchKind::Contains, "", "");
  text.replyKind = ReplyKind::Echo;
  v->SetReplyRules({text});
  // The length is given because the block holds a zero byte, where a plain C string would end. The
  // two characters take six bytes in UTF-8, then come 00, FF and ';', nine in all. FF is not valid
  // UTF-8, so a block that was decoded and encoded again on its way back would come out changed.
  const QByteArray block("温度\0\xFF;x", 9);
  EXPECT_EQ(Ask(peer.get(), block, int(block.size())), block);
  EXPECT_EQ(v->SentBytes(), 9u);

  Rule hex = HexRule(MatchKind::StartsWith, "01", "");
  hex.replyKind = ReplyKind::Echo;
  hex.replyCrc = true;  // an echo adds nothing
  v->SetReplyRules({hex});
  EXPECT_EQ(Ask(peer.get(), Hex("0102ff"), 3).toHex(), QByteArray("0102ff"));
  // Two CRC bytes after the echoed three would turn up here, since Ask() was told to wait for
  // three only.
  EXPECT_TRUE(Drain(peer.get()).isEmpty());
  EXPECT_EQ(EchoTexts(v).last(), QStringLiteral("01 02 FF "));
}

TEST_F(ReplyTest, AReplyCarriesItsOwnCrc) {
  Fd peer;
  CZarnView* v = ServedPage(&peer);
  // The answer is written as seven bytes and the check bytes make it nine, which is the size asked
  // for and the count checked below.
  v->SetReplyRules({HexRule(MatchKind::StartsWith, "01 03", "01 03 04 00 0a 00 0b", true)});
  EXPECT_EQ(Ask(peer.get(), Hex("010300000002c40b"), 9).toHex(' '), QByteArray("01 03 04 00 0a 00 0b 9b f6"));
  EXPECT_EQ(EchoTexts(v).last(), QStringLiteral("01 03 04 00 0A 00 0B 9B F6 ")) << "the echo shows the CRC sent";
  EXPECT_EQ(v->SentBytes(), 9u);
  // The page's own CRC box has no say.
  EXPECT_FALSE(Ctrl<QCheckBox>(v, IDC_CRC)->isChecked());

  v->SetReplyRules({TextRule(MatchKind::Equals, "AB?", "AB")});
  Rule crcText = TextRule(MatchKind::Equals, "AB?", "AB");
  crcText.replyCrc = true;
  v->SetReplyRules({crcText});
  // For a text rule the CRC is added after the encoded text: 41 42 for "AB", then two check bytes,
  // four in all.
  EXPECT_EQ(Ask(peer.get(), "AB?", 4).toHex(' '), QByteArray("41 42 b1 d1"));
}

TEST_F(ReplyTest, PlaceholdersGrowAndStampTheReply) {
  Fd peer;
  CZarnView* v = ServedPage(&peer);
  v->SetReplyRules({TextRule(MatchKind::Equals, "n?", "n={{COUNTER}};"), TextRule(MatchKind::Equals, "t?", "{{TIME}}"),
                    HexRule(MatchKind::Equals, "05", "05 {{COUNTER}}")});
  EXPECT_EQ(Ask(peer.get(), "n?", 4), QByteArray("n=1;"));
  EXPECT_EQ(Ask(peer.get(), "n?", 4), QByteArray("n=2;"));
  // The stamp is 23 characters, from the year to the milliseconds, plus the two brackets: 25.
  const QByteArray stamp = Ask(peer.get(), "t?", 25);
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]$)"))
                  .match(QString::fromLatin1(stamp))
                  .hasMatch())
      << stamp.toStdString();
  // The counter is shared by the rules of the page and goes up with each reply, even one that does
  // not show it: the two "n?" replies took 1 and 2, the time reply 3, so this one is 4. In a hex
  // reply it fills two bytes, high byte first, which gives 05 00 04.
  EXPECT_EQ(Ask(peer.get(), Hex("05"), 3).toHex(' '), QByteArray("05 00 04"));
}

// A TcpServer page serves one client at a time: the reply goes to the
// client that sent the block, never to one refused meanwhile, and a delayed
// reply for a client that left does not reach the next one.
TEST_F(ReplyTest, ATcpServerPageAnswersTheClientThatSent) {
  Fd first;
  CZarnView* v = ServedPage(&first);
  // The system completes this connection although the page already has a client, so the connect
  // succeeds and the refusal is seen as the page closing it.
  Fd refused = TcpConnect(v->EndpointPort());
  ASSERT_TRUE(refused);
  ASSERT_TRUE(WaitPeerClosed(refused.get()));
  Rule now = TextRule(MatchKind::Equals, "who", "you");
  Rule later = TextRule(MatchKind::Equals, "wait", "late");
  later.delayMs = 300;
  v->SetReplyRules({now, later});
  EXPECT_EQ(Ask(first.get(), "who", 3), QByteArray("you"));

  ASSERT_TRUE(SendBytes(first.get(), "wait"));
  // The reply has to be queued before the client leaves; otherwise there would be nothing to
  // cancel and the check after the disconnect would prove nothing.
  ASSERT_TRUE(WaitUntil([&] { return v->PendingReplies() == 1; }));
  first.reset();
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_LISTENING; }));
  // The queue is already empty when the page is back to listening, before any new client can
  // connect.
  EXPECT_EQ(v->PendingReplies(), 0);
  Fd second = Connect(v);
  // 500 ms is longer than the 300 ms delay, so a timer that had survived the disconnect would have
  // fired within this wait.
  EXPECT_TRUE(Drain(second.get(), 500).isEmpty()) << "the first client's late reply";
  EXPECT_EQ(Ask(second.get(), "who", 3), QByteArray("you"));
}

TEST_F(ReplyTest, NothingAnswersWithoutRulesOrOnAClosedPage) {
  Fd peer;
  CZarnView* v = ServedPage(&peer);
  ASSERT_TRUE(SendBytes(peer.get(), "PING"));
  EXPECT_TRUE(Drain(peer.get()).isEmpty());
  // SendReply() does not depend on the rule list. Here it returns the one byte sent; on the closed
  // page below it returns zero or less.
  EXPECT_EQ(v->SendReply("x", false, CZarnView::BlockSource{0}), 1);
  Click(v, IDC_CONNECT);  // drops the client
  Click(v, IDC_CONNECT);  // stops listening
  ASSERT_EQ(v->State(), STATE_CLOSED);
  EXPECT_LE(v->SendReply("x", false, CZarnView::BlockSource{0}), 0);
  // Still the single byte from the call that worked: closing does not reset the count, and the
  // failed call adds nothing.
  EXPECT_EQ(v->SentBytes(), 1u);
}

// Rules answer in the other two modes as well: a TcpClient its server, a
// UDP page its remote address.
TEST_F(ReplyTest, RulesAnswerOnClientAndUdpPages) {
  // The rule reaches both pages through their saved section and not through SetReplyRules(), so
  // reading it back on open is covered too.
  const std::string rule = reply::EncodeRule(TextRule(MatchKind::Equals, "ping", "pong"));
  unsigned serverPort = 0;
  // Here the test is the server and the page connects to it, so the listener must exist before the
  // page is told its port.
  Fd listener = TcpListen(&serverPort);
  WriteSection(QStringLiteral("客"), {{"worktype", "1"}, {"rip", "127.0.0.1"}, {"rport", std::to_string(serverPort)},
                                      {"codepage", "UTF-8"}, {"rules", "1"}, {"rule1", rule}});
  CZarnView* client = OpenPage(1, QStringLiteral("客"));
  Click(client, IDC_CONNECT);
  Fd server = TcpAccept(listener.get());
  ASSERT_TRUE(server);
  ASSERT_TRUE(WaitUntil([&] { return client->State() == STATE_CONNECTED; }));
  EXPECT_EQ(Ask(server.get(), "ping", 4), QByteArray("pong"));

  unsigned peerPort = 0;
  // Bound first because its port goes into the page's section as the remote address. The same
  // socket sends the block and gets the reply.
  Fd peer = UdpBind(&peerPort);
  WriteSection(QStringLiteral("包"), {{"worktype", "2"}, {"lport", "0"}, {"rip", "127.0.0.1"},
                                      {"rport", std::to_string(peerPort)}, {"codepage", "UTF-8"}, {"rules", "1"},
                                      {"rule1", rule}});
  CZarnView* udp = OpenPage(2, QStringLiteral("包"));
  Click(udp, IDC_CONNECT);
  ASSERT_EQ(udp->State(), STATE_UDP_OPEN);
  ASSERT_TRUE(SendDatagramTo(peer.get(), udp->EndpointPort(), "ping"));
  QByteArray got;
  ASSERT_TRUE(ReadAtLeast(peer.get(), &got, 4));
  EXPECT_EQ(got, QByteArray("pong"));
  EXPECT_EQ(udp->SentBytes(), 4u);
}

// The dialog edits the list; OK saves it in the page's section, and a
// reopened page has it back and answers with it.
TEST_F(ReplyTest, RulesAndMessagesSurviveSaveAndReload) {
  WriteSection(QStringLiteral("存"), {{"worktype", "0"}, {"lport", "0"}, {"codepage", "UTF-8"}});
  CZarnView* v = OpenPage(1, QStringLiteral("存"));
  // Each Add selects the new rule, and the fields then edit that rule directly. In the form lists,
  // index 1 is hex and index 2 of the reply list is echo, as the saved lines below confirm.
  OnNextDialog<CDlgReplyRules>([](CDlgReplyRules& d) {
    d.m_btnAdd->click();
    d.m_comboKind->setCurrentIndex(int(MatchKind::StartsWith));
    d.m_editPattern->setPlainText(QStringLiteral("温度"));
    d.m_editReply->setPlainText(QStringLiteral("25℃\n{{COUNTER}}"));
    d.m_btnAdd->click();
    d.m_comboMatchForm->setCurrentIndex(1);
    d.m_comboKind->setCurrentIndex(int(MatchKind::Equals));
    d.m_editPattern->setPlainText(QStringLiteral("01 03"));
    d.m_comboReplyForm->setCurrentIndex(2);
    d.m_spinDelay->setValue(20);
    d.m_btnOk->click();
  });
  Click(v, IDC_REPLYRULES);
  ASSERT_EQ(v->ReplyRules().size(), 2u);
  Click(v, IDC_SENDLIST);
  ASSERT_TRUE(v->SendListShown());
  OnNextDialog<CDlgMessages>([](CDlgMessages& d) {
    d.m_btnAdd->click();
    // The ';' is there on purpose: it separates the fields of a saved line, so inside a name it
    // has to be written as "\;" and read back without the backslash.
    d.m_editName->setText(QStringLiteral("读;寄存器"));
    d.m_comboForm->setCurrentIndex(1);
    d.m_editData->setPlainText(QStringLiteral("01 03 00 00\n00 02"));
    d.m_checkCrc->setChecked(true);
    d.m_spinDelay->setValue(150);
    d.m_btnOk->click();
  });
  InPane<QAbstractButton>(v, IDC_MSG_EDIT)->click();
  ASSERT_EQ(v->Messages().size(), 1u);

  // Copies, because the page is closed before they are compared with what the reopened one has
  // loaded.
  const std::vector<Rule> rules = v->ReplyRules();
  const std::vector<Message> messages = v->Messages();
  // The editor's plain line break is stored as CR LF, which is what goes out on the wire. In the
  // file it is written as the escapes \r\n so that the rule stays on one line.
  EXPECT_EQ(rules[0].reply, "25℃\r\n{{COUNTER}}");
  EXPECT_EQ(rules[1].replyKind, ReplyKind::Echo);
  EXPECT_EQ(messages[0].data, "01 03 00 00\r\n00 02");
  const std::string file = ReadFileBytes(host.projectPath.toStdString());
  // The fields of a rule line are enabled, match kind, match form, pattern, reply form, CRC, delay
  // and reply. The second rule is an echo with a delay of 20 and so has an empty last field.
  EXPECT_NE(file.find("rules=2\r\nrule1=1;begin;text;温度;text;0;0;25℃\\r\\n{{COUNTER}};\r\n"
                      "rule2=1;eq;hex;01 03;echo;0;20;;\r\n"),
            std::string::npos)
      << file;
  // A message line holds name, form, CRC, delay and data, in that order.
  EXPECT_NE(file.find("msgs=1\r\nmsg1=读\\;寄存器;hex;1;150;01 03 00 00\\r\\n00 02;\r\n"), std::string::npos) << file;

  EXPECT_EQ(Ctrl<QPushButton>(v, IDC_REPLYRULES)->text(), QStringLiteral("自动应答(2)…"));
  EXPECT_EQ(Ctrl<QPushButton>(v, IDC_REPLYRULES)->accessibleName(), QStringLiteral("自动应答(2)…"));

  ClosePage(v);
  v = OpenPage(1, QStringLiteral("存"));
  EXPECT_EQ(v->ReplyRules(), rules);
  EXPECT_EQ(v->Messages(), messages);
  EXPECT_EQ(Ctrl<QPushButton>(v, IDC_REPLYRULES)->text(), QStringLiteral("自动应答(2)…"));
  Click(v, IDC_SENDLIST);
  EXPECT_EQ(Ctrl<CSendListPane>(v, IDC_SENDLISTPANE)->MessageButton(0)->text(), QStringLiteral("1 读;寄存器"));
  Click(v, IDC_CONNECT);
  Fd peer = Connect(v);
  // The reopened page counts from 1 again. The eight bytes are "25", three for the degree sign, CR
  // LF and "1".
  EXPECT_EQ(Ask(peer.get(), "温度?", 8), QByteArray("25℃\r\n1"));
}

// A screen reader hears the dialogs' choices: each drop-down is named by its
// current item and related to the label of its row.
TEST_F(ReplyTest, TheDialogsDropDownsAreAnnouncedByTheirChoiceAndLabelledByTheirRows) {
  CDlgReplyRules rules;
  rules.SetRules({TextRule(MatchKind::Contains, "a", "1")});
  CDlgMessages messages;
  messages.SetMessages({reply::Message{}});
  const struct {
    QComboBox* combo;
    const char* label;
  } combos[] = {{rules.m_comboKind, "匹配方式:"},
                {rules.m_comboMatchForm, "匹配格式:"},
                {rules.m_comboReplyForm, "应答方式:"},
                {messages.m_comboForm, "格式:"}};
  for (const auto& c : combos) {
    SCOPED_TRACE(c.label);
    // The widget has no fixed name of its own; what is announced has to change with the choice, as
    // the loop checks for each item.
    EXPECT_TRUE(c.combo->accessibleName().isEmpty());
    for (int index = c.combo->count() - 1; index >= 0; --index) {
      c.combo->setCurrentIndex(index);
      EXPECT_FALSE(c.combo->currentText().isEmpty());
      EXPECT_EQ(AccessibleNameOf(c.combo), c.combo->currentText());
    }
    EXPECT_EQ(LabelsOf(c.combo), QStringList{QString::fromUtf8(c.label)});
  }
}

// The order of the list is the order of matching: 上移, 下移 and 删除 act on
// the selected rule; 取消 keeps the page's rules as they were.
TEST_F(ReplyTest, TheDialogOrdersAddsAndRemovesRules) {
  CDlgReplyRules d;
  d.SetRules({TextRule(MatchKind::Contains, "a", "1"), TextRule(MatchKind::Contains, "b", "2"),
              TextRule(MatchKind::Contains, "c", "3")});
  // Joins the patterns in list order, so a single string such as "acb" shows the whole order.
  auto patterns = [&] {
    std::string out;
    for (const Rule& r : d.Rules()) out += r.pattern;
    return out;
  };
  EXPECT_EQ(d.Current(), 0);
  EXPECT_FALSE(d.m_btnUp->isEnabled());
  d.Select(2);
  d.m_btnUp->click();
  EXPECT_EQ(patterns(), "acb");
  EXPECT_EQ(d.Current(), 1);
  d.m_btnUp->click();
  EXPECT_EQ(patterns(), "cab");
  EXPECT_FALSE(d.m_btnUp->isEnabled());
  d.m_btnDown->click();
  EXPECT_EQ(patterns(), "acb");
  d.m_btnRemove->click();  // "c", now second
  EXPECT_EQ(patterns(), "ab");
  // Removing "c" from "acb" moves the selection to the rule that takes its place, "b". That is now
  // the last one, so it cannot go further down.
  EXPECT_EQ(d.Current(), 1);
  EXPECT_FALSE(d.m_btnDown->isEnabled());
  d.m_btnAdd->click();  // after the selected one
  EXPECT_EQ(d.Current(), 2);
  d.m_editPattern->setPlainText(QStringLiteral("new"));
  EXPECT_EQ(patterns(), "abnew");
  EXPECT_EQ(d.m_list->count(), 3);
  EXPECT_TRUE(d.m_list->item(2)->text().contains(QStringLiteral("new"))) << "the row follows the fields";
  d.m_comboReplyForm->setCurrentIndex(2);
  EXPECT_FALSE(d.m_checkCrc->isEnabled()) << "an echo has no CRC of its own";
  EXPECT_FALSE(d.m_editReply->isEnabled());

  // Cancelled on a page: nothing changes.
  WriteSection(QStringLiteral("消"), {{"rules", "1"}, {"rule1", "1;has;text;A;text;0;0;B;"}});
  CZarnView* v = OpenPage(1, QStringLiteral("消"));
  // The removal changes the dialog's own list; the page takes that list over only on OK.
  OnNextDialog<CDlgReplyRules>([](CDlgReplyRules& dlg) {
    dlg.m_btnRemove->click();
    dlg.m_btnCancel->click();
  });
  Click(v, IDC_REPLYRULES);
  EXPECT_EQ(v->ReplyRules().size(), 1u);
}

TEST_F(ReplyTest, ARuleThatCannotWorkIsRefusedWithItsReason) {
  // The function spoil breaks the rule just added, and text is how the message box must begin.
  struct Case {
    const char* name;
    std::function<void(CDlgReplyRules&)> spoil;
    QString text;
  };
  // Rules are numbered from 1 in the message, so the added one, at index 1, is called the second.
  // The text for the expression ends at its colon because a reason follows it, hence the
  // comparison by beginning.
  const Case cases[] = {
      {"odd hex reply",
       [](CDlgReplyRules& d) {
         d.m_comboReplyForm->setCurrentIndex(1);
         d.m_editReply->setPlainText(QStringLiteral("01 0"));
       },
       QStringLiteral("第2条规则：应答内容的16进制必须是 XX （也就是说两位两位）的形式")},
      {"bad regular expression",
       [](CDlgReplyRules& d) {
         d.m_comboKind->setCurrentIndex(int(MatchKind::Regex));
         d.m_editPattern->setPlainText(QStringLiteral("(ab"));
       },
       QStringLiteral("第2条规则：正则表达式有误：")},
  };
  WriteSection(QStringLiteral("拒"), {{"codepage", "UTF-8"}, {"rules", "1"}, {"rule1", "1;has;text;A;text;0;0;B;"}});
  CZarnView* v = OpenPage(1, QStringLiteral("拒"));
  const std::vector<Rule> before = v->ReplyRules();
  ASSERT_EQ(before.size(), 1u);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    boxes.clear();
    // Stays -1 if the hook never runs, which the check for 1 would then report.
    int selected = -1;
    OnNextDialog<CDlgReplyRules>([&](CDlgReplyRules& d) {
      d.m_btnAdd->click();
      // Gives the new rule a usable pattern, so that what spoil does next is the only reason for a
      // refusal.
      d.m_editPattern->setPlainText(QStringLiteral("x"));
      k.spoil(d);
      // Moves the selection away from the faulty rule, so that finding it on index 1 afterwards
      // can only be the work of the refused OK.
      d.Select(0);
      d.m_btnOk->click();  // refused: the dialog stays open on the rule
      selected = d.Current();
    });
    Click(v, IDC_REPLYRULES);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(k.text)) << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(v->ReplyRules(), before);
  }
}

TEST_F(ReplyTest, AMessageGoesOutOnAClickAndOnItsShortcut) {
  Fd peer;
  CZarnView* v = ServedPage(&peer);
  // The fields are name, hex form, data, CRC and delay.
  v->SetMessages({{"a", false, "first {{COUNTER}}", false, 0}, {"b", true, "01 02", true, 0}});
  EXPECT_FALSE(v->SendListShown()) << "hidden until used";
  Click(v, IDC_SENDLIST);
  ASSERT_TRUE(v->SendListShown());
  auto* pane = Ctrl<CSendListPane>(v, IDC_SENDLISTPANE);
  EXPECT_LT(Ctrl<QWidget>(v, IDC_SEND)->geometry().right(), pane->geometry().left()) << "the send area narrows";
  EXPECT_EQ(pane->MessageButton(1)->accessibleName(), QStringLiteral("2 b"));
  pane->MessageButton(0)->click();
  QByteArray got;
  ASSERT_TRUE(ReadAtLeast(peer.get(), &got, 7));
  EXPECT_EQ(got, QByteArray("first 1"));

  QWidget* window = v->window();
  // Key shortcuts reach only an active window, so the test waits for activation before it presses
  // any.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  // The focus is put in the send box because that is where a digit could end up as typed text; the
  // box must still be empty at the end.
  Ctrl<QWidget>(v, IDC_SEND)->setFocus();
  QTest::keyClick(Ctrl<QWidget>(v, IDC_SEND), Qt::Key_2, Qt::ControlModifier);
  got.clear();
  ASSERT_TRUE(ReadAtLeast(peer.get(), &got, 4));
  // Ctrl+2 sends the second message: two data bytes and two check bytes.
  EXPECT_EQ(got.toHex(' '), QByteArray("01 02 81 e1"));
  QTest::keyClick(Ctrl<QWidget>(v, IDC_SEND), Qt::Key_3, Qt::ControlModifier);  // no third message
  EXPECT_TRUE(Drain(peer.get()).isEmpty());
  EXPECT_TRUE(Ctrl<QPlainTextEdit>(v, IDC_SEND)->toPlainText().isEmpty()) << "the shortcut types nothing";
  EXPECT_EQ(EchoTexts(v), (QStringList{QStringLiteral("first 1"), QStringLiteral("01 02 81 E1 ")}));
}

TEST_F(ReplyTest, ASequenceSendsEachMessageAfterItsDelay) {
  Fd peer;
  CZarnView* v = ServedPage(&peer);
  // A delay is the wait before its own message, counted from the one before: A goes at once, B
  // after 250 ms, C 150 ms later, at 400 ms.
  v->SetMessages({{"1", false, "A", false, 0}, {"2", false, "B", false, 250}, {"3", false, "C", false, 150}});
  Click(v, IDC_SENDLIST);
  QElapsedTimer clock;
  std::vector<std::pair<char, qint64>> arrivals;
  // Notes each byte with the time it was read. The inner loop runs until nothing is left, so the
  // socket must not block: the page's timers run on this same thread and would stand still.
  auto readArrivals = [&](std::size_t count) {
    return WaitUntil([&] {
      char c;
      while (::recv(peer.get(), &c, 1, 0) == 1) arrivals.emplace_back(c, clock.elapsed());
      return arrivals.size() >= count;
    });
  };
  // Started before the click, so the times can be longer than the delays but not shorter.
  clock.start();
  InPane<QAbstractButton>(v, IDC_MSG_SEQUENCE)->click();
  EXPECT_TRUE(v->SequenceRunning());
  ASSERT_TRUE(readArrivals(3));
  EXPECT_EQ(arrivals[0].first, 'A');
  EXPECT_EQ(arrivals[1].first, 'B');
  EXPECT_EQ(arrivals[2].first, 'C');
  // Timers never fire early, so from the click B waits at least 250 ms and
  // C at least 250 + 150 ms (a busy machine only adds to that).
  EXPECT_GE(arrivals[1].second, 250);
  EXPECT_GE(arrivals[2].second, 400);
  EXPECT_TRUE(WaitUntil([&] { return !v->SequenceRunning(); }));
  EXPECT_TRUE(Drain(peer.get(), 400).isEmpty()) << "once without 循环";

  // With 循环 it starts over until stopped.
  InPane<QCheckBox>(v, IDC_MSG_REPEAT)->setChecked(true);
  // The three bytes of the first run would otherwise count towards the five waited for.
  arrivals.clear();
  InPane<QAbstractButton>(v, IDC_MSG_SEQUENCE)->click();
  // A round is A, B, C, so bytes 4 and 5 belong to the second round.
  ASSERT_TRUE(readArrivals(5));
  EXPECT_EQ(arrivals[3].first, 'A');
  EXPECT_EQ(arrivals[4].first, 'B');
  InPane<QAbstractButton>(v, IDC_MSG_STOP)->click();
  EXPECT_FALSE(v->SequenceRunning());
  PumpEvents(50);
  // A byte sent just before the stop may still arrive; it is read and dropped so that it does not
  // spoil the check that follows.
  Drain(peer.get(), 0);  // what was under way when it stopped
  // Longer than the 400 ms of a full round, so a sequence still running would send something in
  // this time.
  EXPECT_TRUE(Drain(peer.get(), 500).isEmpty());
}

// The example project of the guide: a Modbus RTU-over-TCP slave. A master
// reads two holding registers and gets the fixed reply with its CRC.
TEST_F(ReplyTest, TheModbusExampleAnswersAReadRequest) {
  QFile example(QStringLiteral(ZARN_SOURCE_DIR "/docs/examples/modbus-slave.dpf"));
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  // The test works on a copy in its own project path, so the port change below does not touch the
  // example.
  WriteFileBytes(host.projectPath.toStdString(), example.readAll().toStdString());
  // The page's name is read from the project and not written here, so renaming the page in the
  // example does not break the test.
  const QString page = QString::fromStdString(CIniFile(host.projectPath.toStdString()).Get("dpj", "wnd1", "", 0));
  ASSERT_FALSE(page.isEmpty());
  WriteSection(page, {{"lport", "0"}});  // the example listens on 5020
  CZarnView* v = OpenPage(1, page);
  Click(v, IDC_CONNECT);
  Fd master = Connect(v);

  // Slave 1, function 03, start 0x0000, two registers.
  EXPECT_EQ(Ask(master.get(), Hex("010300000002c40b"), 9).toHex(' '), QByteArray("01 03 04 00 0a 00 0b 9b f6"));
  // Another start address, still two registers.
  EXPECT_EQ(Ask(master.get(), Hex("0103006b0002b5d7"), 9).toHex(' '), QByteArray("01 03 04 00 0a 00 0b 9b f6"));
  // Anything else gets no answer.
  ASSERT_TRUE(SendBytes(master.get(), Hex("010300000001840a")));
  // This request asks for one register (00 01) where the two above ask for two (00 02). The fixed
  // reply carries two, so it must not be sent here.
  EXPECT_TRUE(Drain(master.get()).isEmpty());
}

}  // namespace
