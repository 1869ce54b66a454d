// The receive path: the blocks shown for received data, the counters, the
// automatic clearing, the two clear commands, the scrollback cap, and the
// pending buffer that coalesces writes without changing what is shown.
#include <QCheckBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "net/sockevents.h"
#include "net/velksocket.h"
#include "core/codec/hex.h"
#include "page/page_fixture.h"
#include "platform/winmsg.h"

namespace {

constexpr int kRecvColumn = 5;
constexpr int kSentColumn = 6;
constexpr char kStampLike[] = "[2000-01-01 00:00:00.000]";  // as long as a real one
const QString kStamp = QStringLiteral(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\])");

class ReceiveTest : public PageTest {
 protected:
  CZarnView* Page(const std::vector<std::pair<std::string, std::string>>& values = {}, int id = 1) {
    return OpenLoopbackPage(id, QStringLiteral("收%1").arg(id), values);
  }

  // A block as the socket posts it, owned by the event.
  static void Post(CZarnView* v, const QByteArray& data) {
    CSockBatch(v->Page()).AddBlock(data, 0);
  }
  // Handles the posted blocks now (without running timers).
  static void Deliver(CZarnView* v) { QCoreApplication::sendPostedEvents(v->Page(), CSockEvent::EventType()); }
  static void Feed(CZarnView* v, const QByteArray& data) {
    Post(v, data);
    Deliver(v);
  }
  static QPlainTextEdit* Area(CZarnView* v) { return Ctrl<QPlainTextEdit>(v, IDC_RECV); }
  static void Check(CZarnView* v, int id, bool on) { Ctrl<QCheckBox>(v, id)->setChecked(on); }

  // The whole area must read back as exactly `blocks` (timestamps checked
  // by pattern).
  static void ExpectBlocks(CZarnView* v, const QStringList& blocks) {
    QString pattern = QStringLiteral("^");
    for (const QString& b : blocks) pattern += kStamp + QRegularExpression::escape(b);
    pattern += QStringLiteral("$");
    const QString text = v->RecvText();
    EXPECT_TRUE(QRegularExpression(pattern).match(text).hasMatch()) << text.toStdString();
  }
};

TEST_F(ReceiveTest, BlocksShowTimestampMarkerDataAndLineBreak) {
  CZarnView* v = Page();
  Feed(v, "Hi");
  Check(v, IDC_HEXDISPLAY, true);
  Feed(v, "Hi");
  Check(v, IDC_HEXDISPLAY, false);
  Feed(v, QByteArray("AB\0CD", 5));    // text stops at the first zero byte
  Feed(v, "line\r\n");                 // its own line break, then the block's
  Check(v, IDC_HEXDISPLAY, true);
  Feed(v, QByteArray("\x00\x7F\x80\xFF", 4));
  ExpectBlocks(v, {QStringLiteral("收→◆Hi\r\n"), QStringLiteral("收→◆48 69 \r\n"), QStringLiteral("收→◆AB\r\n"),
                   QStringLiteral("收→◆line\r\n\r\n"), QStringLiteral("收→◆00 7F 80 FF \r\n")});
  EXPECT_EQ(v->RecvBytes(), 2u + 2u + 5u + 6u + 4u);
  EXPECT_TRUE(v->Params().hexDisplay);  // the check boxes were read into the members

  // The area shows plain lines; an empty line follows the text's own break.
  const QStringList lines = Area(v)->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 7);
  EXPECT_TRUE(lines[3].endsWith(QStringLiteral("收→◆line")));
  EXPECT_EQ(lines[4], QString());
  EXPECT_EQ(lines[6], QString());
  // The year has four digits, every other field two, the milliseconds three.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d\]收)"))
                  .match(lines[0])
                  .hasMatch());
}

TEST_F(ReceiveTest, RealDataFromAPeerAndTheOverviewCount) {
  unsigned port = 0;
  Fd listener = TcpListen(&port);
  CZarnView* v = Page({{"worktype", "1"}, {"rport", std::to_string(port)}});
  Ctrl<QAbstractButton>(v, IDC_CONNECT)->click();
  Fd peer = TcpAccept(listener.get());
  ASSERT_TRUE(peer);
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));

  ASSERT_TRUE(SendBytes(peer.get(), QByteArray("AB\0CD", 5)));
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == 5; }));
  // The row follows within a frame, and at once for anyone who flushes.
  EXPECT_TRUE(WaitUntil([&] { return RowText(1, kRecvColumn) == "5"; }, 2000));
  ExpectBlocks(v, {QStringLiteral("收→◆AB\r\n")});
  EXPECT_EQ(RowText(1, kSentColumn), "0");
}

TEST_F(ReceiveTest, PendingBlocksReachTheAreaWithinAFrameAndTheCaretEndsThere) {
  CZarnView* v = Page();
  Area(v)->setPlainText(QStringLiteral("user text"));
  QTextCursor c = Area(v)->textCursor();
  c.setPosition(2);
  Area(v)->setTextCursor(c);

  Feed(v, "one");
  EXPECT_EQ(Area(v)->toPlainText(), QStringLiteral("user text"));  // not laid out yet
  Feed(v, "two");
  EXPECT_TRUE(WaitUntil([&] { return Area(v)->toPlainText().endsWith(QStringLiteral("收→◆two\n")); }, 2000));
  EXPECT_TRUE(Area(v)->toPlainText().startsWith(QStringLiteral("user text[")));
  EXPECT_EQ(Area(v)->textCursor().position(), Area(v)->document()->characterCount() - 1);
  EXPECT_EQ(RowText(1, kRecvColumn), "6");
}

TEST_F(ReceiveTest, TypingIntoTheAreaLandsAfterTheBlocksThatArrivedBefore) {
  CZarnView* v = Page();
  Feed(v, "data");
  Area(v)->setFocus();
  QTest::keyClick(Area(v), Qt::Key_Z);
  EXPECT_TRUE(v->RecvText().endsWith(QStringLiteral("收→◆data\r\nz"))) << v->RecvText().toStdString();
}

// The automatic clearing at 30000: the area's length in member form before
// the block decides, whether the earlier blocks are still pending or already
// in the area.
TEST_F(ReceiveTest, AutomaticClearingAppendsBelow30000AndReplacesFrom30000) {
  struct Case {
    int before;  // member-form length before the deciding block
    bool flushEach;
    bool replaced;
  };
  const Case cases[] = {{29999, false, false}, {30000, false, true}, {29999, true, false},
                        {30000, true, true},   {30500, false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.before << (k.flushEach ? " flushed" : " pending"));
    CZarnView* v = Page({{"autoclear", "1"}}, 1);
    v->OnBnClickedClearRecv();
    // A block is 25 (timestamp) + 9 (marker) + data + 2 (CR LF) bytes.
    int left = k.before;
    while (left > 0) {
      const int data = std::min(2000, left - 36);
      ASSERT_GT(data, 0);
      Feed(v, QByteArray(data, 'x'));
      if (k.flushEach) v->FlushReceive();
      left -= data + 36;
    }
    ASSERT_EQ(left, 0);
    if (k.flushEach) {
      ASSERT_EQ(v->RecvLength(), k.before);
    }
    Feed(v, "last");
    const QString text = v->RecvText();
    if (k.replaced) {
      ExpectBlocks(v, {QStringLiteral("收→◆last\r\n")});
    } else {
      EXPECT_EQ(text.toUtf8().size(), k.before + 40);
      EXPECT_TRUE(text.endsWith(QStringLiteral("收→◆last\r\n")));
    }
    EXPECT_EQ(v->RecvLength(), text.toUtf8().size());
    ClosePage(v);
  }
}

TEST_F(ReceiveTest, TheLengthAskedBeforeAnyBlockFollowsLaterEdits) {
  CZarnView* v = Page({{"autoclear", "1"}});
  EXPECT_EQ(v->RecvLength(), 0);
  Area(v)->setPlainText(QString(30000, QLatin1Char('a')));
  EXPECT_EQ(v->RecvLength(), 30000);
  Feed(v, "z");
  ExpectBlocks(v, {QStringLiteral("收→◆z\r\n")});
}

TEST_F(ReceiveTest, WithoutAutomaticClearingTheAreaKeepsGrowing) {
  CZarnView* v = Page();
  for (int i = 0; i < 40; ++i) Feed(v, QByteArray(2000, 'y'));
  EXPECT_EQ(v->RecvLength(), 40 * 2036);
  // A user-typed area counts the same way: UTF-8 bytes, a line break as 2.
  Area(v)->setPlainText(QStringLiteral("中\n") + QString(29995, QLatin1Char('a')));  // 3 + 2 + 29995
  Check(v, IDC_AUTOCLEAR, true);
  EXPECT_EQ(v->RecvLength(), 30000);
  Feed(v, "z");
  ExpectBlocks(v, {QStringLiteral("收→◆z\r\n")});
}

TEST_F(ReceiveTest, ClearReceiveKeepsCountersAndClearCurrentZeroesThem) {
  CZarnView* v = Page();
  Feed(v, "12345");
  CZarnViewTestAccess::SetCounters(v, v->RecvBytes(), 7);
  host.overview->Model()->SetRowSendCount(1, 7);
  Ctrl<QAbstractButton>(v, IDC_CLEARRECV)->click();
  EXPECT_EQ(v->RecvText(), QString());
  EXPECT_EQ(v->RecvBytes(), 5u);
  EXPECT_EQ(RowText(1, kRecvColumn), "5");  // the cleared blocks' count still shows
  EXPECT_EQ(v->RecvLength(), 0);

  Feed(v, "abc");
  v->OnClearCurrent();
  EXPECT_EQ(v->RecvText(), QString());
  EXPECT_EQ(v->RecvBytes(), 0u);
  EXPECT_EQ(v->SentBytes(), 0u);
  EXPECT_EQ(RowText(1, kRecvColumn), "0");
  EXPECT_EQ(RowText(1, kSentColumn), "0");
  PumpEvents(50);  // no late write of the discarded blocks
  EXPECT_EQ(v->RecvText(), QString());
  EXPECT_EQ(RowText(1, kRecvColumn), "0");

  Feed(v, "x");
  v->ResetCounters();
  EXPECT_EQ(v->RecvText(), QString());
  EXPECT_EQ(RowText(1, kRecvColumn), "0");
}

// Random blocks (line breaks of every kind, zero bytes, invalid UTF-8,
// Unicode separators, a BOM) with random flushes, user edits and clearing:
// the area must always read as a plain widget appended block by block, its
// member form must keep every line break as it arrived, and its kept length
// must be the length of that text.
TEST_F(ReceiveTest, ShownTextIsExactlyWhatAppendingBlockByBlockGives) {
  const QByteArray pieces[] = {"abc",           "\r\n",          "\r",        "\n",     "\n\r",     "中文",
                               "\xE2\x80\xA8",  "\xE2\x80\xA9",  "\xEF\xB7\x90", "\xEF\xBB\xBF", "\xC3", "\x80\xFF",
                               QByteArray("\0z", 2), "\xF0\x9F\x98\x80", " ",  "\xED\xA0\x80"};
  QRandomGenerator rng(20240611);
  for (int autoClear = 0; autoClear < 2; ++autoClear) {
    SCOPED_TRACE(autoClear ? "auto-clear" : "no auto-clear");
    CZarnView* v = Page({{"autoclear", autoClear ? "1" : "0"}}, 1);
    QPlainTextEdit ref;  // what a naive append per block shows
    ref.document()->setUndoRedoEnabled(false);
    QString refMember;  // the blocks' text as it arrived
    auto refLength = [&] { return refMember.toUtf8().size(); };

    for (int i = 0; i < 400; ++i) {
      QByteArray data;
      const int n = rng.bounded(1, 12);
      for (int j = 0; j < n; ++j) data += pieces[rng.bounded(int(std::size(pieces)))];
      if (rng.bounded(8) == 0) data = QByteArray(rng.bounded(500, 2000), 'q') + data;
      const bool hex = rng.bounded(4) == 0;
      Check(v, IDC_HEXDISPLAY, hex);

      const QByteArray shown = hex ? QByteArray::fromStdString(FormatHex(data.toStdString())) : data.left(data.indexOf('\0') < 0 ? data.size() : data.indexOf('\0'));
      QTextCursor rc(ref.document());
      const QString blockText = QString::fromUtf8(QByteArray(kStampLike) + "收→◆" + shown + "\r\n");
      if (autoClear && refLength() >= 30000) {
        rc.select(QTextCursor::Document);
        refMember.clear();
      } else {
        rc.movePosition(QTextCursor::End);
      }
      rc.insertText(blockText);
      refMember += blockText;

      Feed(v, data);
      switch (rng.bounded(10)) {
        case 0:
          v->FlushReceive();
          break;
        case 1: {  // the user types at the end of the area
          v->FlushReceive();
          QTextCursor c(Area(v)->document());
          c.movePosition(QTextCursor::End);
          c.insertText(QStringLiteral("u"));
          rc.movePosition(QTextCursor::End);
          rc.insertText(QStringLiteral("u"));
          refMember += QStringLiteral("u");
          break;
        }
        case 2:
          EXPECT_EQ(v->RecvLength(), v->RecvText().toUtf8().size());
          break;
        default:
          break;
      }
    }
    const QString got = v->RecvText();  // writes out what is pending
    QString member = got;
    member.replace(QRegularExpression(kStamp), QLatin1StringView(kStampLike));
    EXPECT_EQ(member, refMember);
    QString shown = Area(v)->toPlainText();
    shown.replace(QRegularExpression(kStamp), QLatin1StringView(kStampLike));
    const QString want = ref.toPlainText();
    qsizetype at = 0;
    while (at < shown.size() && at < want.size() && shown[at] == want[at]) ++at;
    EXPECT_EQ(shown, want) << "first difference at " << at << ": got \""
                           << shown.mid(std::max<qsizetype>(0, at - 40), 80).toStdString() << "\" want \""
                           << want.mid(std::max<qsizetype>(0, at - 40), 80).toStdString() << "\"";
    EXPECT_EQ(v->RecvLength(), got.toUtf8().size());
    ClosePage(v);
  }
}

// Decision 12: while the user reads back or holds a selection, arriving
// blocks are appended without moving the view, the caret or the selection;
// back at the end, the area follows again.
TEST_F(ReceiveTest, ReadingBackOrSelectingIsNotDisturbedByArrivingBlocks) {
  CZarnView* v = Page();
  QPlainTextEdit* area = Area(v);
  QScrollBar* bar = area->verticalScrollBar();
  auto feedLines = [&](int from, int count) {
    for (int i = from; i < from + count; ++i) Post(v, QByteArray("line ") + QByteArray::number(i));
    Deliver(v);
    v->FlushReceive();
  };
  // The last line in view (the caret's empty line after the last block
  // scrolled into view leaves the bar one line short of its maximum).
  auto viewAtEnd = [&] { return bar->value() >= bar->maximum() - 1; };
  auto atEnd = [&] { return viewAtEnd() && area->textCursor().atEnd(); };

  feedLines(0, 200);
  ASSERT_GT(bar->maximum(), 50);
  EXPECT_TRUE(atEnd());
  feedLines(200, 5);
  EXPECT_TRUE(atEnd());  // following

  // Scrolled back a page by the user: the view and the caret stay.
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  const int top = bar->value();
  ASSERT_LT(top, bar->maximum() - 1);
  const int caret = area->textCursor().position();
  feedLines(205, 5);
  EXPECT_EQ(bar->value(), top);
  EXPECT_EQ(area->textCursor().position(), caret);
  EXPECT_FALSE(area->textCursor().atEnd());
  EXPECT_TRUE(v->RecvText().endsWith(QStringLiteral("收→◆line 209\r\n")));

  // A selection made with the keyboard at the top of the area stays as it is.
  area->setFocus();
  QTest::keyClick(area, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(area, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(area, Qt::Key_Down, Qt::ShiftModifier);
  const int selAnchor = area->textCursor().anchor();
  const int selPosition = area->textCursor().position();
  ASSERT_NE(selAnchor, selPosition);
  EXPECT_EQ(bar->value(), 0);
  feedLines(210, 5);
  EXPECT_EQ(area->textCursor().anchor(), selAnchor);
  EXPECT_EQ(area->textCursor().position(), selPosition);
  EXPECT_EQ(bar->value(), 0);

  // A selection that reaches the end, with the view at the end: neither the
  // selection nor the view grows with what arrives.
  QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(area, Qt::Key_Up, Qt::ShiftModifier);
  // Positions, not a cursor: a cursor would move along with the text.
  const int tailAnchor = area->textCursor().anchor();
  const int tailPosition = area->textCursor().position();
  ASSERT_NE(tailAnchor, tailPosition);
  const int tailTop = bar->value();
  ASSERT_TRUE(viewAtEnd());
  feedLines(215, 20);
  EXPECT_EQ(area->textCursor().anchor(), tailAnchor);
  EXPECT_EQ(area->textCursor().position(), tailPosition);
  EXPECT_EQ(bar->value(), tailTop);
  EXPECT_FALSE(viewAtEnd());

  // Selection dropped and the view back at the end: following resumes.
  QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(viewAtEnd());
  feedLines(235, 5);
  EXPECT_TRUE(atEnd());
  feedLines(240, 5);
  EXPECT_TRUE(atEnd());

  // Nothing was lost or reordered, and the counting went on.
  const QString text = v->RecvText();
  qsizetype at = 0;
  for (int i = 0; i < 245; ++i) {
    const QString block = QStringLiteral("收→◆line %1\r\n").arg(i);
    const qsizetype found = text.indexOf(block, at);
    ASSERT_GE(found, 0) << i;
    at = found + block.size();
  }
  EXPECT_EQ(v->RecvLength(), text.toUtf8().size());
  EXPECT_TRUE(WaitUntil([&] { return RowText(1, kRecvColumn) == QString::number(v->RecvBytes()); }, 2000));
}

// The automatic clearing still replaces the area while the user reads back.
TEST_F(ReceiveTest, AutomaticClearingStillHappensWhileTheUserReadsBack) {
  CZarnView* v = Page({{"autoclear", "1"}});
  QScrollBar* bar = Area(v)->verticalScrollBar();
  for (int i = 0; i < 400 && v->RecvLength() < 29000; ++i) Feed(v, QByteArray(60, 'x'));
  v->FlushReceive();
  bar->setValue(0);
  while (v->RecvLength() < 30000) Feed(v, QByteArray(60, 'y'));
  Feed(v, "after");
  ExpectBlocks(v, {QStringLiteral("收→◆after\r\n")});
  EXPECT_EQ(bar->value(), 0);
}

// Decision 7: a flood without automatic clearing cannot grow the area
// without bound; the oldest whole blocks go first.
TEST_F(ReceiveTest, ScrollbackStaysBoundedAndDropsWholeBlocks) {
  CZarnView* v = Page();
  Check(v, IDC_HEXDISPLAY, true);
  constexpr int kCap = 4'000'000;
  constexpr int kOnePendingWrite = 2 * 1024 * 1024;  // at most one write (its byte bound) past the cap
  int peak = 0;
  for (int i = 0; i < 1000; ++i) {  // 1000 blocks of 6036 characters: 6 M
    Post(v, QByteArray(2000, char(i)));
    if (i % 50 == 49) {
      Deliver(v);
      peak = std::max(peak, Area(v)->document()->characterCount());
    }
  }
  Deliver(v);
  v->FlushReceive();
  peak = std::max(peak, Area(v)->document()->characterCount());
  EXPECT_LE(peak, kCap + kOnePendingWrite);
  EXPECT_LE(Area(v)->document()->characterCount(), kCap + 1);
  EXPECT_GT(Area(v)->document()->characterCount(), kCap / 4);
  EXPECT_EQ(v->RecvBytes(), 2'000'000u);

  const QString text = v->RecvText();
  EXPECT_EQ(v->RecvLength(), text.toUtf8().size());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + kStamp + QStringLiteral("收→◆")).match(text).hasMatch());
  EXPECT_TRUE(text.endsWith(QStringLiteral("E7 E7 \r\n")));  // block 999
}

}  // namespace
