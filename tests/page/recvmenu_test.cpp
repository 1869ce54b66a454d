// The receive area's menu: its entries, the find bar over a large area
// (text and hex pairs), pausing the display while blocks keep arriving,
// and saving the area in the page's code page.
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <memory>

#include "net/sockevents.h"
#include "core/codec/codepage.h"
#include "page/findbar.h"
#include "page/page_fixture.h"
#include "platform/ui/modal.h"
#include "platform/winmsg.h"

namespace {

class RecvMenuTest : public PageTest {
 protected:
  CZarnView* Page(const std::vector<std::pair<std::string, std::string>>& values = {}) {
    return OpenLoopbackPage(1, QStringLiteral("菜单"), values);
  }
  static void Post(CZarnView* v, const QByteArray& data) {
    CSockBatch(v->Page()).AddBlock(data, 0);
  }
  static void Feed(CZarnView* v, const QByteArray& data) {
    Post(v, data);
    QCoreApplication::sendPostedEvents(v->Page(), CSockEvent::EventType());
  }
  static QAction* Entry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
  static QString Selected(CZarnView* v) { return Ctrl<QPlainTextEdit>(v, IDC_RECV)->textCursor().selectedText(); }
};

TEST_F(RecvMenuTest, TheMenuHasItsChineseEntries) {
  CZarnView* v = Page();
  std::unique_ptr<QMenu> menu(v->RecvMenu());
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(texts, QStringList({QStringLiteral("复制"), QStringLiteral("全选"), QStringLiteral("-"),
                                QStringLiteral("清空接收"), QStringLiteral("保存接收区…"), QStringLiteral("查找…"),
                                QStringLiteral("-"), QStringLiteral("暂停显示"), QStringLiteral("显示控制字符")}));
  EXPECT_FALSE(Entry(menu.get(), QStringLiteral("复制"))->isEnabled());  // nothing selected
  EXPECT_EQ(Entry(menu.get(), QStringLiteral("查找…"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
  EXPECT_TRUE(Entry(menu.get(), QStringLiteral("暂停显示"))->isCheckable());

  Feed(v, "abc");
  Entry(menu.get(), QStringLiteral("全选"))->trigger();
  EXPECT_FALSE(Selected(v).isEmpty());
  std::unique_ptr<QMenu> again(v->RecvMenu());
  EXPECT_TRUE(Entry(again.get(), QStringLiteral("复制"))->isEnabled());
  Entry(again.get(), QStringLiteral("清空接收"))->trigger();
  EXPECT_EQ(v->RecvText(), QString());
}

// "显示控制字符" (off by default) shows the blocks that arrive afterwards
// whole, the bytes that are no text escaped; blocks already shown stay.
// The page keeps the choice in its section ("showctrl").
TEST_F(RecvMenuTest, ShowControlCharactersAppliesToLaterBlocksAndIsKept) {
  CZarnView* v = Page();
  std::unique_ptr<QMenu> menu(v->RecvMenu());
  QAction* controls = Entry(menu.get(), QStringLiteral("显示控制字符"));
  ASSERT_NE(controls, nullptr);
  EXPECT_TRUE(controls->isCheckable());
  EXPECT_FALSE(controls->isChecked());
  const QByteArray block("AB\0CD\x01\\\xFF", 8);
  Feed(v, block);
  controls->trigger();
  Feed(v, block);
  QStringList shown;
  const QRegularExpression re(QStringLiteral(R"(\]收→◆(.*)\r\n)"));
  for (auto it = re.globalMatch(v->RecvText()); it.hasNext();) shown << it.next().captured(1);
  EXPECT_EQ(shown, (QStringList{QStringLiteral("AB"), QStringLiteral("AB\\x00CD\\x01\\\\\\xFF")}));
  std::unique_ptr<QMenu> again(v->RecvMenu());
  EXPECT_TRUE(Entry(again.get(), QStringLiteral("显示控制字符"))->isChecked());
  EXPECT_TRUE(v->Params().showControls);

  // Off again: the described display for what comes next.
  Entry(again.get(), QStringLiteral("显示控制字符"))->trigger();
  Feed(v, block);
  EXPECT_TRUE(v->RecvText().endsWith(QStringLiteral("收→◆AB\r\n")));

  // Kept per page: a page whose section says so opens with it on.
  CZarnView* kept = OpenLoopbackPage(2, QStringLiteral("菜单2"), {{"showctrl", "1"}});
  std::unique_ptr<QMenu> third(kept->RecvMenu());
  EXPECT_TRUE(Entry(third.get(), QStringLiteral("显示控制字符"))->isChecked());
  Feed(kept, QByteArray("\0", 1));
  EXPECT_TRUE(kept->RecvText().endsWith(QStringLiteral("收→◆\\x00\r\n")));
}

// A large area (far more blocks than a screen): a text, hex pairs in the
// hex form, hex pairs of text; next, previous and wrapping; bad pairs.
TEST_F(RecvMenuTest, FindBarFindsTextAndHexInALargeArea) {
  CZarnView* v = Page();
  for (int i = 0; i < 20000; ++i) Post(v, i == 12345 ? QByteArray("x NEEDLE y") : "line " + QByteArray::number(i));
  QCoreApplication::sendPostedEvents(v->Page(), CSockEvent::EventType());
  Ctrl<QCheckBox>(v, IDC_HEXDISPLAY)->setChecked(true);
  Feed(v, QByteArray("\x01\xDE\xAD\xBE\xEF\x02", 6));
  Ctrl<QCheckBox>(v, IDC_HEXDISPLAY)->setChecked(false);
  Feed(v, "NEEDLE again");
  ASSERT_GT(v->RecvLength(), 300000);

  // Ctrl+F opens the bar with the focus in its text.
  v->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(v->window()));
  Ctrl<QPlainTextEdit>(v, IDC_RECV)->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return Ctrl<QPlainTextEdit>(v, IDC_RECV)->hasFocus(); }, 2000));
  QTest::keyClick(Ctrl<QPlainTextEdit>(v, IDC_RECV), Qt::Key_F, Qt::ControlModifier);
  CFindBar* bar = v->FindBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(bar->Edit())->text(QAccessible::Name), QStringLiteral("查找"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(bar->NextButton())->text(QAccessible::Name),
            QStringLiteral("下一个"));

  QTextCursor start(Ctrl<QPlainTextEdit>(v, IDC_RECV)->document());
  Ctrl<QPlainTextEdit>(v, IDC_RECV)->setTextCursor(start);
  bar->Edit()->setText(QStringLiteral("NEEDLE"));
  bar->NextButton()->click();
  EXPECT_EQ(Selected(v), QStringLiteral("NEEDLE"));
  const int first = Ctrl<QPlainTextEdit>(v, IDC_RECV)->textCursor().blockNumber();
  EXPECT_EQ(first, 12345);
  bar->NextButton()->click();
  EXPECT_EQ(Ctrl<QPlainTextEdit>(v, IDC_RECV)->textCursor().blockNumber(), 20001);
  bar->NextButton()->click();  // wraps to the first
  EXPECT_EQ(Ctrl<QPlainTextEdit>(v, IDC_RECV)->textCursor().blockNumber(), first);
  bar->PrevButton()->click();  // wraps backwards to the last
  EXPECT_EQ(Ctrl<QPlainTextEdit>(v, IDC_RECV)->textCursor().blockNumber(), 20001);

  bar->HexBox()->setChecked(true);
  bar->Edit()->setText(QStringLiteral("dead be ef"));
  EXPECT_TRUE(bar->Find(false));
  EXPECT_EQ(Selected(v), QStringLiteral("DE AD BE EF"));
  EXPECT_EQ(Ctrl<QPlainTextEdit>(v, IDC_RECV)->textCursor().blockNumber(), 20000);
  // Pairs of text bytes find the text.
  bar->Edit()->setText(
      QStringLiteral("4E45454"
                     "44C45"));
  EXPECT_TRUE(bar->Find(true));
  EXPECT_EQ(Selected(v), QStringLiteral("NEEDLE"));
  bar->Edit()->setText(QStringLiteral("4E4"));
  EXPECT_FALSE(bar->Find(false));
  EXPECT_EQ(bar->StateLabel()->text(), QStringLiteral("16进制格式错误"));
  bar->Edit()->setText(QStringLiteral("FF FE FD"));
  EXPECT_FALSE(bar->Find(false));
  EXPECT_EQ(bar->StateLabel()->text(), QStringLiteral("未找到"));
  bar->CloseButton()->click();
  EXPECT_FALSE(bar->isVisible());
  // Ctrl+F from the send area opens it too.
  auto* send = Ctrl<QPlainTextEdit>(v, IDC_SEND);
  send->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return send->hasFocus(); }, 2000));
  QTest::keyClick(send, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->Edit()->hasFocus());
  EXPECT_EQ(send->toPlainText(), QString());
}

// Paused: the area stands still, the blocks are counted and logged; on
// resume it shows what came meanwhile.
TEST_F(RecvMenuTest, PauseKeepsCountingAndShowsTheMissedBlocksOnResume) {
  const std::string file = dir.file("p.log");
  host.allowedLogFiles << QString::fromStdString(file);
  CZarnView* v = Page({{"log", "1"}, {"logfile", file}});
  Feed(v, "before");
  const QString shown = v->RecvText();
  std::unique_ptr<QMenu> menu(v->RecvMenu());
  Entry(menu.get(), QStringLiteral("暂停显示"))->trigger();
  ASSERT_TRUE(v->RecvPaused());
  EXPECT_EQ(Ctrl<QLabel>(v, 1022)->text(), QStringLiteral("收发数据区(已暂停):"));
  for (int i = 0; i < 100; ++i) Post(v, "during " + QByteArray::number(i));
  QCoreApplication::sendPostedEvents(v->Page(), CSockEvent::EventType());
  PumpEvents(50);
  EXPECT_EQ(v->RecvText(), shown);
  EXPECT_FALSE(Ctrl<QPlainTextEdit>(v, IDC_RECV)->toPlainText().contains(QStringLiteral("during")));
  EXPECT_EQ(v->RecvBytes(), 6u + 10u * 8u + 90u * 9u);  // "during 0".."during 99"
  ASSERT_TRUE(WaitUntil([&] { return RowText(1, 5) == QString::number(v->RecvBytes()); }, 2000));
  v->FlushLog();
  QFile f(QString::fromStdString(file));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("during 99\r\n"));

  std::unique_ptr<QMenu> again(v->RecvMenu());
  EXPECT_TRUE(Entry(again.get(), QStringLiteral("暂停显示"))->isChecked());
  Entry(again.get(), QStringLiteral("暂停显示"))->trigger();
  EXPECT_FALSE(v->RecvPaused());
  EXPECT_EQ(Ctrl<QLabel>(v, 1022)->text(), QStringLiteral("收发数据区:"));
  const QString now = v->RecvText();
  EXPECT_TRUE(now.startsWith(shown));
  EXPECT_EQ(now.count(QStringLiteral("收→◆during ")), 100);
  EXPECT_TRUE(now.endsWith(QStringLiteral("收→◆during 99\r\n")));
}

// A pause longer than the scrollback keeps the newest blocks, whole.
TEST_F(RecvMenuTest, APauseLongerThanTheScrollbackKeepsTheNewest) {
  CZarnView* v = Page();
  Feed(v, "old");
  v->SetRecvPaused(true);
  const QByteArray chunk(1500, 'x');
  int n = 0;
  for (; n < 4000; ++n) Post(v, QByteArray::number(n) + ":" + chunk);  // about 6.2 million characters
  QCoreApplication::sendPostedEvents(v->Page(), CSockEvent::EventType());
  v->SetRecvPaused(false);
  const QString text = v->RecvText();
  EXPECT_LE(text.size(), 4'200'000);
  EXPECT_GT(text.size(), 1'900'000);
  EXPECT_FALSE(text.contains(QStringLiteral("收→◆old")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("3999:") + QString(1500, u'x') + QStringLiteral("\r\n")));
  // Whole blocks only, and the length the area keeps is the one it has.
  EXPECT_TRUE(text.startsWith(QStringLiteral("[")));
  EXPECT_EQ(v->RecvLength(), text.toUtf8().size());
}

TEST_F(RecvMenuTest, SaveWritesTheAreaInThePageCodePage) {
  CZarnView* v = Page({{"codepage", "GB18030"}});
  Feed(v, QByteArray::fromStdString(EncodeText("中文\r\n第二行", CodePage::Gb18030)));
  const std::string path = dir.file("saved.txt");
  // The file exists beforehand, so the exact comparison below also proves that saving replaces the
  // old content instead of appending to it.
  WriteFileBytes(path, "old content that is longer than nothing");
  // Stands in for the file dialog and checks the suggested name, which is the page's name plus
  // ".txt". It refers to the local path, so it is removed again right after the entry ran.
  SetSaveFileHook([&](const QString&, const QString& name, const QString&) {
    EXPECT_EQ(name, QStringLiteral("菜单.txt"));
    return QString::fromStdString(path);
  });
  std::unique_ptr<QMenu> menu(v->RecvMenu());
  Entry(menu.get(), QStringLiteral("保存接收区…"))->trigger();
  SetSaveFileHook({});
  const QString text = v->RecvText();
  // RecvText() is converted to UTF-8 first, because that is what EncodeText() takes. The stamp and
  // marks are therefore expected in the page's code page too.
  EXPECT_EQ(ReadFileBytes(path), EncodeText(text.toStdString(), CodePage::Gb18030));
  EXPECT_NE(ReadFileBytes(path).find(EncodeText("中文\r\n第二行\r\n", CodePage::Gb18030)), std::string::npos);
  // A folder that does not exist: a box, nothing written.
  EXPECT_FALSE(v->SaveRecvTo(QString::fromStdString(dir.file("none/x.txt"))));
  // One box in total: the failed save raised it, and the successful one before it raised none.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("无法保存接收区")));
}

}  // namespace
