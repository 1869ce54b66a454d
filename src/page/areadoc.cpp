/*
 * Carries a text area's original line breaks through QPlainTextEdit, whose text holds only
 * paragraphs and U+2028. SetMemberText converts to widget form and hangs the break codes on the
 * blocks; MemberText walks the blocks and restores them. Reading and length counting both go
 * through ValidRecord, so a stale record counts as CR LF in both.
 */
#include "page/areadoc.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace areatext {

namespace {

class CBreakRecord : public QTextBlockUserData {
 public:
  explicit CBreakRecord(std::string c) : codes(std::move(c)) {}
  std::string codes;
};

// Null both for a block without user data and for user data of another type.
const CBreakRecord* RecordOf(const QTextBlock& block) {
  return dynamic_cast<const CBreakRecord*>(block.userData());
}

qsizetype CountLineSeps(QStringView s) {
  qsizetype n = 0;
  for (const QChar c : s)
    if (c.unicode() == kLineSep) ++n;
  return n;
}

// Appends widget text in member form, every separator as CR LF.
void AppendPlain(QString& out, QStringView s) {
  qsizetype start = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t u = s[i].unicode();
    if (u != kLineSep && u != kParaSep) continue;
    out.append(s.mid(start, i - start));
    out.append(u"\r\n");
    start = i + 1;
  }
  out.append(s.mid(start));
}

// Appends one paragraph's text (no paragraph separator in it) in member
// form, its U+2028 as the recorded breaks.
void AppendRecorded(QString& out, QStringView s, const std::string& codes) {
  qsizetype start = 0;
  std::size_t k = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i].unicode() != kLineSep) continue;
    out.append(s.mid(start, i - start));
    out.append(BreakText(k < codes.size() ? codes[k] : kCrLf));
    ++k;
    start = i + 1;
  }
  out.append(s.mid(start));
}

// The record of `block` when it still matches the block's separators.
const CBreakRecord* ValidRecord(const QTextBlock& block, QStringView text) {
  const CBreakRecord* rec = RecordOf(block);
  // Only the count is compared: codes "rn" fit two U+2028, and deleting one of them voids the
  // whole record.
  if (!rec || CountLineSeps(text) != static_cast<qsizetype>(rec->codes.size())) return nullptr;
  return rec;
}

}  // namespace

void RecordBreaks(const QTextBlock& block, const std::string& codes) {
  if (!block.isValid()) return;
  QTextBlock b = block;  // setUserData is not const, the block handle is
  // The block owns its user data and deletes the previous record; null clears one no longer
  // needed.
  b.setUserData(NeedsRecord(codes) ? new CBreakRecord(codes) : nullptr);
}

void ApplyRecords(QTextDocument* doc, int firstBlock, const BreakRecords& records) {
  if (records.empty()) return;
  // One lookup, then forward steps only, so records must come in ascending paragraph order.
  QTextBlock b = doc->findBlockByNumber(firstBlock + records.front().first);
  int at = records.front().first;
  for (const auto& [para, codes] : records) {
    for (; b.isValid() && at < para; ++at) b = b.next();
    RecordBreaks(b, codes);
  }
}

QString MemberText(const QTextDocument* doc) {
  // Raw text keeps U+2028 and U+2029 with one character per document position, so block positions
  // index it directly.
  const QString raw = doc->toRawText();
  QString out;
  out.reserve(raw.size() + raw.size() / 16 + 16);
  qsizetype from = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    if (!b.userData()) continue;
    const qsizetype pos = b.position();
    // A block's length includes its paragraph separator.
    const qsizetype len = qMin<qsizetype>(b.length() - 1, raw.size() - pos);
    if (len < 0) break;
    const QStringView text = QStringView(raw).mid(pos, len);
    const CBreakRecord* rec = ValidRecord(b, text);
    if (!rec) continue;
    // Flushes everything since the last recorded paragraph, separators included.
    AppendPlain(out, QStringView(raw).mid(from, pos - from));
    AppendRecorded(out, text, rec->codes);
    from = pos + len;
  }
  AppendPlain(out, QStringView(raw).mid(from));
  return out;
}

void SetMemberText(QPlainTextEdit* area, const QString& text) {
  BreakRecords records;
  // Replacing the text rebuilds the blocks, so records can be attached only afterwards.
  area->setPlainText(WidgetText(text, &records));
  ApplyRecords(area->document(), 0, records);
}

qsizetype RecordedLengthAdjust(const QTextBlock& block, CodePage cp) {
  if (!block.userData()) return 0;
  const CBreakRecord* rec = ValidRecord(block, block.text());
  // Codes "rn" give -2, each break being one byte instead of two.
  return rec ? CodesLengthAdjust(rec->codes, cp) : 0;
}

qsizetype RecordedLengthAdjust(const QTextDocument* doc, CodePage cp) {
  qsizetype n = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) n += RecordedLengthAdjust(b, cp);
  return n;
}

}  // namespace areatext
