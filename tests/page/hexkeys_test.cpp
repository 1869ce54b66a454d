// The hex check boxes (whole-area conversion) and the keys of the send
// area: the hex key filter, Enter in the current-line mode, and copy, cut
// and paste reaching the focused editor before any window shortcut.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <sys/socket.h>

#include "net/sockevents.h"
#include "core/codec/hex.h"
#include "page/page_fixture.h"
#include "platform/ui/modal.h"
#include "platform/winmsg.h"

namespace {

std::string FormatHexOf(const QString& text) {
  const QByteArray b = text.toUtf8();
  return FormatHex(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
}

class HexKeysTest : public PageTest {
 protected:
  CZarnView* Page(const std::vector<std::pair<std::string, std::string>>& values = {}, int id = 1) {
    return OpenLoopbackPage(id, QStringLiteral("键%1").arg(id), values);
  }
  static QPlainTextEdit* SendArea(CZarnView* v) { return Ctrl<QPlainTextEdit>(v, IDC_SEND); }
  static QPlainTextEdit* RecvArea(CZarnView* v) { return Ctrl<QPlainTextEdit>(v, IDC_RECV); }
  static void Click(CZarnView* v, int id) { Ctrl<QAbstractButton>(v, id)->click(); }
  // The send area focused, its caret at the end.
  static void FocusSendEnd(CZarnView* v) {
    QPlainTextEdit* s = SendArea(v);
    s->setFocus();
    QTextCursor c = s->textCursor();
    c.movePosition(QTextCursor::End);
    s->setTextCursor(c);
  }
};

struct ToggleCase {
  QString before;  // member form
  QString after;
};

TEST_F(HexKeysTest, HexSendToggleConvertsTheWholeArea) {
  CZarnView* v = Page();
  SendArea(v)->setPlainText(QStringLiteral("AB\nC"));
  Click(v, IDC_HEXSEND);
  EXPECT_EQ(SendArea(v)->toPlainText(), QStringLiteral("41 42 0D 0A 43 "));
  Click(v, IDC_HEXSEND);
  EXPECT_EQ(SendArea(v)->toPlainText(), QStringLiteral("AB\nC"));

  // Clearing: odd digits are dropped, the text stops at a zero byte, a line
  // break inside the pairs repeats the byte before it.
  const ToggleCase cases[] = {
      {QStringLiteral("41 42 43 4"), QStringLiteral("ABC")},
      {QStringLiteral("30 00 31"), QStringLiteral("0")},
      {QStringLiteral("41\r\n42"), QStringLiteral("AAB")},
      {QStringLiteral("E4 B8 AD"), QStringLiteral("中")},
  };
  for (const ToggleCase& k : cases) {
    SCOPED_TRACE(k.before.toStdString());
    settings::PageParams p = v->Params();
    p.hexSend = true;
    p.sendText = k.before.toStdString();
    v->SetParams(p);
    Click(v, IDC_HEXSEND);  // now clear
    v->UpdateData(TRUE);
    EXPECT_EQ(v->SendText(), k.after);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HexKeysTest, HexDisplayToggleConvertsTheReceiveAreaAndBack) {
  CZarnView* v = Page();
  Feed(v, "Hi\r\n中");
  Feed(v, "second");
  const QString before = v->RecvText();
  Click(v, IDC_HEXDISPLAY);
  const QString hex = v->RecvText();
  EXPECT_EQ(hex, QString::fromStdString(FormatHexOf(before)));
  EXPECT_EQ(v->RecvLength(), hex.toUtf8().size());
  Click(v, IDC_HEXDISPLAY);
  EXPECT_EQ(v->RecvText(), before);
  EXPECT_EQ(v->RecvLength(), before.toUtf8().size());

  // Blocks that arrive later follow the new state; the area is not
  // converted again.
  Click(v, IDC_HEXDISPLAY);
  Feed(v, "Hi");
  EXPECT_TRUE(v->RecvText().startsWith(hex));
  EXPECT_TRUE(v->RecvText().endsWith(QStringLiteral("收→◆48 69 \r\n")));
}

// A line break that arrived as a lone CR, a lone LF or U+2028 shows as a
// line, yet the hex form gives the bytes received, and back again.
TEST_F(HexKeysTest, HexDisplayToggleGivesTheLineBreakBytesThatArrived) {
  struct BreakCase {
    QByteArray data;
    QString hex;    // of the data
    QString shown;  // the area's lines
  };
  const BreakCase cases[] = {
      {"A\nB", QStringLiteral("41 0A 42 "), QStringLiteral("A\nB")},
      {"A\rB", QStringLiteral("41 0D 42 "), QStringLiteral("A\nB")},
      {"A\xE2\x80\xA8" "B", QStringLiteral("41 E2 80 A8 42 "), QStringLiteral("A\nB")},
      {"A\r\nB\nC\n\rD", QStringLiteral("41 0D 0A 42 0A 43 0A 0D 44 "), QStringLiteral("A\nB\nC\n\nD")},
      {"\xE4\xB8\xAD\n\xE2\x80\xA9", QStringLiteral("E4 B8 AD 0A E2 80 A9 "), QStringLiteral("中\n\n")},
  };
  int id = 0;
  for (const BreakCase& k : cases) {
    SCOPED_TRACE(k.hex.toStdString());
    CZarnView* v = Page({}, ++id);
    Feed(v, k.data);
    const QString text = v->RecvText();
    EXPECT_TRUE(text.toUtf8().endsWith(k.data + "\r\n")) << text.toStdString();
    EXPECT_TRUE(RecvArea(v)->toPlainText().endsWith(k.shown + QStringLiteral("\n")));
    EXPECT_EQ(v->RecvLength(), text.toUtf8().size());

    Click(v, IDC_HEXDISPLAY);
    const QString hex = v->RecvText();
    EXPECT_TRUE(hex.endsWith(k.hex + QStringLiteral("0D 0A "))) << hex.toStdString();
    EXPECT_EQ(hex, QString::fromStdString(FormatHexOf(text)));

    Click(v, IDC_HEXDISPLAY);
    EXPECT_EQ(v->RecvText(), text);
    EXPECT_TRUE(RecvArea(v)->toPlainText().endsWith(k.shown + QStringLiteral("\n")));
    EXPECT_EQ(v->RecvLength(), text.toUtf8().size());
    Click(v, IDC_HEXDISPLAY);
    EXPECT_EQ(v->RecvText(), hex);

    // Blocks arriving after the toggles keep theirs too.
    Click(v, IDC_HEXDISPLAY);
    Feed(v, k.data);
    EXPECT_TRUE(v->RecvText().toUtf8().endsWith(k.data + "\r\n"));
    EXPECT_TRUE(v->RecvText().startsWith(text));
    ClosePage(v);
  }
}

// The send area keeps a lone line break that came from hex pairs, also
// once the user edits the text, and sends it as it is.
TEST_F(HexKeysTest, ALoneLineBreakFromHexSurvivesEditingAndSending) {
  unsigned port = 0;
  Fd peer = UdpBind(&port);
  CZarnView* v = Page({{"worktype", "2"}, {"lport", "0"}, {"rport", std::to_string(port)}, {"sendhex", "1"},
                       {"sendstr", "41 0A 42"}});
  Click(v, IDC_CONNECT);
  ASSERT_EQ(v->State(), STATE_UDP_OPEN);
  Click(v, IDC_HEXSEND);  // now text
  EXPECT_EQ(SendArea(v)->toPlainText(), QStringLiteral("A\nB"));
  FocusSendEnd(v);
  QTest::keyClicks(SendArea(v), QStringLiteral("C"));
  QTest::keyClick(SendArea(v), Qt::Key_Return);  // a typed line break is CR LF
  QTest::keyClicks(SendArea(v), QStringLiteral("D"));
  Click(v, IDC_SENDBTN);
  QByteArray got;
  ASSERT_TRUE(ReadAtLeast(peer.get(), &got, 7));
  EXPECT_EQ(got, QByteArray("A\nBC\r\nD"));
  EXPECT_TRUE(v->RecvText().endsWith(QStringLiteral("发→◇A\nBC\r\nD\r\n"))) << v->RecvText().toStdString();

  // Back to hex: the pairs of the bytes that would be sent.
  Click(v, IDC_HEXSEND);
  EXPECT_EQ(SendArea(v)->toPlainText(), QStringLiteral("41 0A 42 43 0D 0A 44 "));
}

// Decision 7 holds for the toggle too: the hex form is three times as long
// and is cut to the scrollback at a pair boundary, so it converts back.
TEST_F(HexKeysTest, HexDisplayToggleOfALargeAreaStaysBounded) {
  CZarnView* v = Page();
  v->window()->hide();  // nothing to paint: the giant hex line is never laid out here
  for (int i = 0; i < 700; ++i) Feed(v, QByteArray(2000, char('a' + i % 26)));  // 1.4 M characters
  v->FlushReceive();
  Click(v, IDC_HEXDISPLAY);
  const int hexChars = RecvArea(v)->document()->characterCount() - 1;
  EXPECT_LE(hexChars, 4'000'000);
  EXPECT_GT(hexChars, 1'000'000);
  EXPECT_EQ(v->RecvLength(), v->RecvText().toUtf8().size());
  EXPECT_TRUE(v->RecvText().endsWith(QStringLiteral("0D 0A ")));
  Click(v, IDC_HEXDISPLAY);
  const QString back = v->RecvText();
  EXPECT_EQ(back.toUtf8().size() * 3, hexChars);  // every pair came back
  EXPECT_TRUE(back.endsWith(QString(2000, QChar(u'a' + 699 % 26)) + QStringLiteral("\r\n"))) << back.right(50).toStdString();
  EXPECT_EQ(v->RecvLength(), back.toUtf8().size());
}

TEST_F(HexKeysTest, HexSendLetsOnlyHexDigitsThrough) {
  CZarnView* v = Page();
  Ctrl<QCheckBox>(v, IDC_HEXSEND)->setChecked(true);
  FocusSendEnd(v);
  const int beeps = BeepCount();
  QTest::keyClicks(SendArea(v), QStringLiteral("0a F"));
  EXPECT_EQ(BeepCount(), beeps);
  QTest::keyClick(SendArea(v), Qt::Key_G);
  QTest::keyClick(SendArea(v), Qt::Key_X, Qt::ShiftModifier);
  QTest::keyClick(SendArea(v), Qt::Key_Tab);
  EXPECT_EQ(BeepCount(), beeps + 3);
  EXPECT_EQ(SendArea(v)->toPlainText(), QStringLiteral("0a F"));
  QTest::keyClick(SendArea(v), Qt::Key_Backspace);
  QTest::keyClick(SendArea(v), Qt::Key_Return);
  QTest::keyClick(SendArea(v), Qt::Key_Left);
  QTest::keyClick(SendArea(v), Qt::Key_Delete);
  EXPECT_EQ(SendArea(v)->toPlainText(), QStringLiteral("0a "));
  EXPECT_EQ(BeepCount(), beeps + 3);

  // Composed input is typed input too.
  QInputMethodEvent ime(QString(), {});
  ime.setCommitString(QStringLiteral("中"));
  QApplication::sendEvent(SendArea(v), &ime);
  EXPECT_EQ(BeepCount(), beeps + 4);
  EXPECT_EQ(SendArea(v)->toPlainText(), QStringLiteral("0a "));

  // Without 1011 anything goes.
  Ctrl<QCheckBox>(v, IDC_HEXSEND)->setChecked(false);
  FocusSendEnd(v);
  QTest::keyClicks(SendArea(v), QStringLiteral("g!"));
  EXPECT_EQ(SendArea(v)->toPlainText(), QStringLiteral("0a g!"));
  EXPECT_EQ(BeepCount(), beeps + 4);
}

TEST_F(HexKeysTest, EnterSendsInCurrentLineModeEvenInHexMode) {
  unsigned port = 0;
  Fd peer = UdpBind(&port);
  CZarnView* v = Page({{"worktype", "2"}, {"lport", "0"}, {"rport", std::to_string(port)}, {"curline", "1"},
                       {"sendhex", "1"}});
  Click(v, IDC_CONNECT);
  SendArea(v)->setPlainText(QStringLiteral("01 02\n0a 0b"));
  FocusSendEnd(v);
  QTest::keyClick(SendArea(v), Qt::Key_Enter, Qt::KeypadModifier);
  QByteArray got;
  ASSERT_TRUE(WaitUntil([&] {
    char buf[64];
    const ssize_t n = ::recv(peer.get(), buf, sizeof buf, 0);
    if (n > 0) got = QByteArray(buf, n);
    return !got.isEmpty();
  }));
  EXPECT_EQ(got, QByteArray("\x0A\x0B", 2));
  EXPECT_EQ(SendArea(v)->toPlainText(), QStringLiteral("01 02\n0a 0b"));
}

// Ctrl+C / Ctrl+X / Ctrl+V belong to the focused editor even when the
// window has shortcuts on the same keys; pasting is not filtered.
TEST_F(HexKeysTest, CopyCutAndPasteReachTheEditorBeforeWindowShortcuts) {
  CZarnView* v = Page();
  QWidget* window = v->window();
  int shortcuts = 0;
  for (QKeySequence::StandardKey k : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste}) {
    auto* a = new QAction(window);
    a->setShortcut(k);
    a->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(a, &QAction::triggered, window, [&] { ++shortcuts; });
    window->addAction(a);
  }
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  Ctrl<QCheckBox>(v, IDC_HEXSEND)->setChecked(true);
  QApplication::clipboard()->setText(QStringLiteral("not hex!"));
  FocusSendEnd(v);
  QTest::keyClick(SendArea(v), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(SendArea(v)->toPlainText(), QStringLiteral("not hex!"));

  SendArea(v)->selectAll();
  QTest::keyClick(SendArea(v), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(SendArea(v)->toPlainText(), QString());
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("not hex!"));

  RecvArea(v)->setPlainText(QStringLiteral("received"));
  RecvArea(v)->setFocus();
  RecvArea(v)->selectAll();
  QTest::keyClick(RecvArea(v), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("received"));
  EXPECT_EQ(shortcuts, 0);

  // The shortcuts themselves work where no editor takes the keys.
  Ctrl<QCheckBox>(v, IDC_CRC)->setFocus();
  QTest::keyClick(Ctrl<QCheckBox>(v, IDC_CRC), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(shortcuts, 1);
}

}  // namespace
