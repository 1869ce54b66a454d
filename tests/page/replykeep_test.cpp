// What a page keeps of its rule and message lines, and what its matching
// costs: lines it cannot read go back into the project file byte for byte
// through open, the dialogs and save; a thousand pathological expressions
// do not hold up another page; a save that fails after the user's edit
// says so in a box.
#include <QAbstractButton>
#include <QListWidget>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/ini/ini.h"
#include "page/page_fixture.h"
#include "page/replydialogs.h"
#include "page/sendlist.h"
#include "platform/ui/modal.h"

namespace {

class ReplyKeepTest : public PageTest {
 protected:
  ~ReplyKeepTest() override { SetModalHook({}); }

  static void Click(CZarnView* v, int id) { Ctrl<QAbstractButton>(v, id)->click(); }

  // Runs the next modal dialog through `fill`, which ends it (OK or not).
  template <class Dlg>
  void OnNextDialog(std::function<void(Dlg&)> fill) {
    SetModalHook([fill](QDialog& d) {
      auto* dlg = dynamic_cast<Dlg*>(&d);
      if (!dlg) return IDCANCEL;
      fill(*dlg);
      return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
  }

  std::string ProjectBytes() const { return ReadFileBytes(host.projectPath.toStdString()); }
  std::string Value(const char* section, const std::string& key) const {
    return CIniFile(host.projectPath.toStdString()).Get(section, key, "", kReadWhole);
  }
};

// Lines of another writer: an unknown kind, on=2, a missing last ';', an
// unknown message form, extra fields, an escape not of ours, a delay out of
// range.
const std::vector<std::pair<std::string, std::string>> kForeignLines = {
    {"rules", "5"},
    {"rule1", "1;has;text;A;text;0;0;B;"},
    {"rule2", "1;like;text;A;text;0;0;B;"},
    {"rule3", "2;eq;text;A;text;0;0;B;"},
    {"rule4", "1;eq;text;A;text;0;0;B"},
    {"rule5", "1;has;text;esc\\q\\x;text;0;99999;C;later;fields;"},
    {"msgs", "3"},
    {"msg1", "m;mail;0;0;d;"},
    {"msg2", "ok;text;0;0;hi;v2;"},
    {"msg3", "慢;text;0;70000;later;"},
};

}  // namespace

TEST_F(ReplyKeepTest, UnreadableLinesSurviveOpenEditAndSaveByteForByte) {
  WriteSection(QStringLiteral("留"), kForeignLines);
  CZarnView* v = OpenPage(1, QStringLiteral("留"));
  ASSERT_EQ(v->ReplyRules().size(), 5u);
  EXPECT_TRUE(v->ReplyRules()[1].unreadable);
  EXPECT_TRUE(v->ReplyRules()[2].unreadable);
  EXPECT_TRUE(v->ReplyRules()[3].unreadable);
  EXPECT_FALSE(v->ReplyRules()[4].unreadable);
  ASSERT_EQ(v->Messages().size(), 3u);
  EXPECT_TRUE(v->Messages()[0].unreadable);
  EXPECT_EQ(Ctrl<QAbstractButton>(v, IDC_REPLYRULES)->text(), QStringLiteral("自动应答(2)…"))
      << "unreadable rules are not counted as on";
  ClosePage(v);
  for (const auto& [key, value] : kForeignLines) EXPECT_EQ(Value("留", key), value) << key;

  // Open again, with the page's own keys now in the file: open and close
  // change no byte.
  const std::string before = ProjectBytes();
  v = OpenPage(1, QStringLiteral("留"));
  ClosePage(v);
  EXPECT_EQ(ProjectBytes(), before);

  // The rules dialog: the unreadable rows say so and cannot be edited;
  // walking over every row and pressing OK changes nothing; then the first
  // rule is edited and only its line changes.
  v = OpenPage(1, QStringLiteral("留"));
  QStringList rows;
  bool editorOffOnUnreadable = true;
  OnNextDialog<CDlgReplyRules>([&](CDlgReplyRules& d) {
    for (int i = 0; i < d.m_list->count(); ++i) {
      rows << d.m_list->item(i)->text();
      d.Select(i);
      if (i >= 1 && i <= 3) editorOffOnUnreadable &= !d.m_editPattern->isEnabled();
    }
    d.m_btnOk->click();
  });
  Click(v, IDC_REPLYRULES);
  ASSERT_EQ(rows.size(), 5);
  EXPECT_TRUE(rows[1].startsWith(QStringLiteral("[无法读取] 1;like;"))) << rows[1].toStdString();
  EXPECT_TRUE(rows[3].startsWith(QStringLiteral("[无法读取] "))) << rows[3].toStdString();
  EXPECT_TRUE(editorOffOnUnreadable);
  EXPECT_EQ(ProjectBytes(), before) << "a dialog OK without an edit writes the same lines";

  OnNextDialog<CDlgReplyRules>([&](CDlgReplyRules& d) {
    d.Select(0);
    d.m_editReply->setPlainText(QStringLiteral("B2"));
    d.m_btnOk->click();
  });
  Click(v, IDC_REPLYRULES);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Value("留", "rule1"), "1;has;text;A;text;0;0;B2;");
  for (const auto& [key, value] : kForeignLines) {
    if (key == "rule1") continue;
    EXPECT_EQ(Value("留", key), value) << key;
  }

  // An edit of the rule with extra fields rewrites its values, the extra
  // fields after them.
  OnNextDialog<CDlgReplyRules>([&](CDlgReplyRules& d) {
    d.Select(4);
    d.m_editReply->setPlainText(QStringLiteral("D"));
    d.m_btnOk->click();
  });
  Click(v, IDC_REPLYRULES);
  EXPECT_EQ(Value("留", "rule5"), "1;has;text;esc\\\\q\\\\x;text;0;60000;D;later;fields;");
  EXPECT_EQ(v->ReplyRules()[4].pattern, "esc\\q\\x");

  // The messages dialog and the send list: the unreadable message is
  // listed, kept, and cannot be sent.
  QString msgRow;
  OnNextDialog<CDlgMessages>([&](CDlgMessages& d) {
    msgRow = d.m_list->item(0)->text();
    for (int i = 0; i < d.m_list->count(); ++i) d.Select(i);
    d.m_btnOk->click();
  });
  v->OnBnClickedEditMessages();
  EXPECT_EQ(msgRow, QStringLiteral("[无法读取] m;mail;0;0;d;"));
  for (const char* key : {"msg1", "msg2", "msg3"}) {
    const auto it = std::find_if(kForeignLines.begin(), kForeignLines.end(), [&](const auto& kv) { return kv.first == key; });
    EXPECT_EQ(Value("留", key), it->second) << key;
  }
  Click(v, IDC_SENDLIST);
  auto* pane = Ctrl<CSendListPane>(v, IDC_SENDLISTPANE);
  ASSERT_NE(pane, nullptr);
  ASSERT_NE(pane->MessageButton(0), nullptr);
  EXPECT_FALSE(pane->MessageButton(0)->isEnabled());
  EXPECT_EQ(pane->MessageButton(0)->text(), QStringLiteral("1 （无法读取）"));
  EXPECT_TRUE(pane->MessageButton(1)->isEnabled());
  ClosePage(v);
  EXPECT_EQ(Value("留", "msg1"), "m;mail;0;0;d;");
  EXPECT_EQ(Value("留", "rule2"), "1;like;text;A;text;0;0;B;");
}

TEST_F(ReplyKeepTest, AThousandPathologicalRulesDoNotHoldUpAnotherPage) {
  // The block that stopped every page for 21 s under a backtracking engine.
  std::vector<std::pair<std::string, std::string>> slow = {{"worktype", "0"}, {"lport", "0"}, {"rules", "1000"}};
  for (int i = 1; i <= 1000; ++i) slow.emplace_back("rule" + std::to_string(i), "1;re;text;(a+)+$;text;0;0;x;");
  CZarnView* a = OpenLoopbackPage(1, QStringLiteral("慢"), slow);
  CZarnView* b = OpenLoopbackPage(2, QStringLiteral("快"), {{"worktype", "0"}, {"lport", "0"}, {"rules", "1"},
                                                           {"rule1", "1;eq;text;ping;text;0;0;pong;"}});
  Click(a, IDC_CONNECT);
  Click(b, IDC_CONNECT);
  Fd toA = TcpConnect(a->EndpointPort());
  Fd toB = TcpConnect(b->EndpointPort());
  ASSERT_TRUE(toA && toB);
  ASSERT_TRUE(WaitUntil([&] { return a->State() == STATE_CONNECTED && b->State() == STATE_CONNECTED; }));

  const QByteArray block = QByteArray(1999, 'a') + 'b';
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const quint64 before = a->RecvBytes();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(SendBytes(toA.get(), block));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(SendBytes(toB.get(), "ping"));
    QByteArray got;
    ASSERT_TRUE(ReadAtLeast(toB.get(), &got, 4));
    EXPECT_EQ(got, "pong");
    // Generous: about a freeze, not a speed (the benchmark has the figures).
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(WaitUntil([&] { return a->RecvBytes() >= before + 5 * 2000; }));
  }
  QByteArray none;
  EXPECT_FALSE(ReadAtLeast(toA.get(), &none, 1, 50)) << "no rule matches";
  // A rule cut short by the budget (a slow build may see some) is named
  // once, by its number.
  QSet<QString> named;
  const QRegularExpression timedOut(QStringLiteral(" 慢 规则 (\\d+) 匹配超时$"));
  for (const QString& m : host.statusMessages) {
    if (!m.contains(QStringLiteral("匹配超时"))) continue;
    const QRegularExpressionMatch hit = timedOut.match(m);
    ASSERT_TRUE(hit.hasMatch()) << m.toStdString();
    const int n = hit.captured(1).toInt();
    EXPECT_TRUE(n >= 1 && n <= 1000) << n;
    EXPECT_FALSE(named.contains(hit.captured(1))) << "reported once: " << m.toStdString();
    named.insert(hit.captured(1));
  }
}

TEST_F(ReplyKeepTest, AFailedSaveAfterTheUsersEditShowsABox) {
  // The project's folder is replaced by a file once the page is open.
  const std::string folder = dir.file("工程");
  std::filesystem::create_directory(folder);
  host.projectPath = QString::fromStdString(folder + "/test.dpf");
  // A TcpClient with reconnection on: unticking it only stops the timer.
  WriteSection(QStringLiteral("存"), {{"worktype", "1"}, {"rip", "127.0.0.1"}, {"rport", "9"}, {"autoCon", "1"},
                                      {"rules", "1"}, {"rule1", "1;has;text;A;text;0;0;B;"}});
  CZarnView* v = OpenPage(1, QStringLiteral("存"));
  std::filesystem::remove_all(folder);
  WriteFileBytes(folder, "not a folder\n");

  struct Case {
    const char* name;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"rules dialog",
       [&] {
         OnNextDialog<CDlgReplyRules>([](CDlgReplyRules& d) {
           d.Select(0);
           d.m_editReply->setPlainText(QStringLiteral("C"));
           d.m_btnOk->click();
         });
         Click(v, IDC_REPLYRULES);
       }},
      {"messages dialog",
       [&] {
         OnNextDialog<CDlgMessages>([](CDlgMessages& d) {
           d.m_btnAdd->click();
           d.m_editData->setPlainText(QStringLiteral("hi"));
           d.m_btnOk->click();
         });
         v->OnBnClickedEditMessages();
       }},
      {"page setting", [&] { Click(v, IDC_AUTORECONNECT); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    boxes.clear();
    host.statusMessages.clear();
    k.edit();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("提示"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("保存页面参数失败：") + host.projectPath))
        << boxes[0].text.toStdString();
    EXPECT_FALSE(host.statusMessages.isEmpty()) << "the status bar says so too";
  }
  EXPECT_EQ(v->ReplyRules()[0].reply, "C") << "the edit holds for this run";

  // A save the user did not ask for (the page closing) stays quiet.
  boxes.clear();
  ClosePage(v);
  EXPECT_TRUE(boxes.empty());
}
