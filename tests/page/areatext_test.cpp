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

// An echo is shaped from the bytes that went on the wire as a received
// block of them would be: text up to a zero byte, hex pairs, or escaped
// text; the one client or sender it went to is named as a source is.
TEST(AreaText, EchoBlocksShowTheSentBytesInTheAreasForm) {
  const QByteArray wire("01 A\0B\xB1", 7);
  struct Case {
    const char* name;
    bool hex;
    bool escape;
    QByteArrayView target;
    QString shown;  // after the stamp
  } cases[] = {
      {"text ends at zero", false, false, {}, QStringLiteral("发→◇01 A\n")},
      {"hex pairs", true, false, {}, QStringLiteral("发→◇30 31 20 41 00 42 B1 \n")},
      {"escaped", false, true, {}, QStringLiteral("发→◇01 A\\x00B\\xB1\n")},
      {"named target", true, false, "127.0.0.1:50312", QStringLiteral("127.0.0.1:50312 发→◇30 31 20 41 00 42 B1 \n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray out;
    std::string codes;
    qsizetype dataAt = 0;
    const qsizetype len = areatext::AppendEchoBlock(out, wire.constData(), wire.size(), c.hex, &codes, CodePage::Utf8,
                                                    c.target, c.escape, &dataAt);
    const QString block = QString::fromUtf8(out);
    const QRegularExpressionMatch stamp = kStamp.match(block);
    ASSERT_TRUE(stamp.hasMatch());
    EXPECT_EQ(block.mid(stamp.capturedLength()), c.shown);
    EXPECT_EQ(len, out.size() + 1);  // ASCII data and U+2192, U+25C7 in UTF-8; '\n' counts as CR LF
    EXPECT_TRUE(out.mid(0, dataAt).endsWith("发→◇"));
  }
}

// A GB18030 echo decodes its own bytes: a character split across the end
// of a send does not wait for the next one.
TEST(AreaText, GbEchoDecodesOnItsOwn) {
  QByteArray out;
  std::string codes;
  areatext::AppendEchoBlock(out, "\xC4\xE3\xC4", 3, false, &codes, CodePage::Gb18030);
  const QString block = QString::fromUtf8(out);
  EXPECT_TRUE(block.endsWith(QStringLiteral("发→◇你\uFFFD\n"))) << block.toStdString();
}

// What the log and --print get of a text block: the shaped header and the
// data with every byte kept.
TEST(AreaText, RecordBlockEscapesTheDataInWidgetForm) {
  QByteArray out;
  areatext::AppendRecordBlock(out, "[s]收→◆", "AB\0CD\r\n\x01", 8, CodePage::Utf8);
  EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("[s]收→◆AB\\x00CD\u2028\\x01\n"));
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
