// The shaping of one block of the receive area (Qt Core only) and the
// receive area component on its own.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWidget>

#include "core/codec/hex.h"
#include "page/areatext.h"
#include "page/recvarea.h"

namespace {

const QRegularExpression kStamp(QStringLiteral(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\])"));

struct BlockCase {
  const char* name;
  QByteArray data;
  bool hex;
  QString widget;  // after the stamp and marker, before the closing '\n'
  QByteArray member;  // the same part in member form
  std::string codes;
};

}  // namespace

TEST(AreaText, ReceivedBlocksInWidgetAndMemberForm) {
  const std::string zeroHex = FormatHex(std::string_view("ab\0cd", 5));
  const BlockCase cases[] = {
      {"ascii", "abc", false, QStringLiteral("abc"), "abc", ""},
      {"every break", "a\r\nb\nc\rd", false, QStringLiteral("a\u2028b\u2028c\u2028d"), "a\r\nb\nc\rd", "Cnr"},
      {"crlf only", "a\r\nb", false, QStringLiteral("a\u2028b"), "a\r\nb", "C"},
      {"text ends at zero", QByteArray("ab\0cd", 5), false, QStringLiteral("ab"), "ab", ""},
      {"hex keeps every byte", QByteArray("ab\0cd", 5), true, QString::fromStdString(zeroHex),
       QByteArray::fromStdString(zeroHex), ""},
      {"utf-8 and a separator", "中\xE2\x80\xA8x", false, QStringLiteral("中\u2028x"), "中\xE2\x80\xA8x", "L"},
      {"invalid utf-8", "\xFFz", false, QStringLiteral("\uFFFDz"), "\xEF\xBF\xBDz", ""},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray out("before");
    std::string codes;
    const qsizetype len = areatext::AppendReceivedBlock(out, c.data.constData(), c.data.size(), c.hex, &codes);
    ASSERT_TRUE(out.startsWith("before"));
    const QString block = QString::fromUtf8(out.mid(6));
    const QRegularExpressionMatch stamp = kStamp.match(block);
    ASSERT_TRUE(stamp.hasMatch()) << block.toStdString();
    const QString rest = block.mid(stamp.capturedLength());
    EXPECT_EQ(rest, QStringLiteral("收→◆") + c.widget + QLatin1Char('\n'));
    // Stamp, marker, data and CR LF, in UTF-8 bytes.
    EXPECT_EQ(len, stamp.capturedLength() + QByteArray("收→◆").size() + c.member.size() + 2);
    // Codes of CR LF alone need no record and may be left out.
    auto recorded = [](const std::string& s) { return areatext::NeedsRecord(s) ? s : std::string(); };
    EXPECT_EQ(recorded(codes), recorded(c.codes));
  }
}

// A source label sits between the stamp and the marker and counts in the
// member length, in either code page; without one the block is unchanged.
TEST(AreaText, ReceivedBlockNamesItsSourceBetweenStampAndMarker) {
  for (const CodePage cp : {CodePage::Utf8, CodePage::Gb18030}) {
    SCOPED_TRACE(CodePageKey(cp));
    TextDecoder dec(cp);
    QByteArray out;
    std::string codes;
    const qsizetype len =
        areatext::AppendReceivedBlock(out, "ab", 2, false, &codes, cp, &dec, "127.0.0.1:50312");
    const QString block = QString::fromUtf8(out);
    const QRegularExpressionMatch stamp = kStamp.match(block);
    ASSERT_TRUE(stamp.hasMatch());
    EXPECT_EQ(block.mid(stamp.capturedLength()), QStringLiteral("127.0.0.1:50312 收→◆ab\n"));
    const qsizetype marker = cp == CodePage::Utf8 ? QByteArray("收→◆").size() : 6;  // GB18030: 2 + 2 + 2
    EXPECT_EQ(len, stamp.capturedLength() + 16 + marker + 2 + 2);

    QByteArray plain;
    areatext::AppendReceivedBlock(plain, "ab", 2, true, &codes, cp, &dec, {});
    EXPECT_EQ(QString::fromUtf8(plain).mid(stamp.capturedLength()), QStringLiteral("收→◆61 62 \n"));
  }
}

TEST(AreaText, EchoBlocksCarryTheSendMarkerAndTheWholeText) {
  QByteArray out;
  std::string codes;
  const QByteArray text("01 A\0B", 6);  // an echo is never cut at a zero byte
  const qsizetype len = areatext::AppendEchoBlock(out, text, &codes);
  const QString block = QString::fromUtf8(out);
  const QRegularExpressionMatch stamp = kStamp.match(block);
  ASSERT_TRUE(stamp.hasMatch());
  EXPECT_EQ(block.mid(stamp.capturedLength()), QStringLiteral("发→◇01 A") + QChar(0) + QStringLiteral("B\n"));
  EXPECT_EQ(len, stamp.capturedLength() + QByteArray("发→◇").size() + text.size() + 2);
}

TEST(RecvArea, PendingBlocksShowOnFlushAndAClearDropsThem) {
  QWidget page;
  CRecvArea area(&page);
  QSignalSpy flushed(&area, &CRecvArea::flushed);

  area.AppendReceived("one", 3, false, false);
  area.AppendReceived("two\n", 4, false, false);
  EXPECT_TRUE(area.Widget()->toPlainText().isEmpty());  // pending until a flush
  const QString text = area.Text();                     // flushes
  EXPECT_EQ(flushed.count(), 1);
  EXPECT_TRUE(text.contains(QStringLiteral("收→◆one\r\n"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("收→◆two\n\r\n"))) << text.toStdString();
  EXPECT_EQ(area.Length(), text.toUtf8().size());
  EXPECT_EQ(area.Text().constData(), text.constData());  // unchanged: the same copy

  area.AppendReceived("three", 5, false, false);
  area.Clear();
  EXPECT_EQ(area.Text(), QString());
  EXPECT_EQ(area.Length(), 0);

  // A text set in member form reads back as it was, its lone LF included.
  const QString member = QStringLiteral("a\nb\r\nc");
  area.SetText(member);
  EXPECT_EQ(area.Widget()->document()->blockCount(), 2);
  EXPECT_EQ(area.Text(), member);
  EXPECT_EQ(area.Length(), 6);
}
