#pragma once
// The line breaks of a text area's document (page/areatext.h has the codes):
// a paragraph whose U+2028 stand for breaks other than CR LF carries their
// codes as its user data. Reading an area gives back the recorded originals;
// a paragraph whose separators no longer match its record (the user added or
// removed one) reads them all as CR LF.

#include "page/areatext.h"

class QPlainTextEdit;
class QTextBlock;
class QTextDocument;

namespace areatext {

// Records the breaks of `block` (one code per U+2028 in it, in order).
void RecordBreaks(const QTextBlock& block, const std::string& codes);
// Applies records whose paragraph numbers count from `firstBlock`.
void ApplyRecords(QTextDocument* doc, int firstBlock, const BreakRecords& records);

// The document's text in member form.
QString MemberText(const QTextDocument* doc);
// Replaces the area's text with member-form `text`, its breaks recorded.
void SetMemberText(QPlainTextEdit* area, const QString& text);

// What the recorded breaks of the document (or of one block) add to a
// member-form length that counts each U+2028 as 2 bytes.
qsizetype RecordedLengthAdjust(const QTextDocument* doc, CodePage cp = CodePage::Utf8);
qsizetype RecordedLengthAdjust(const QTextBlock& block, CodePage cp = CodePage::Utf8);

}  // namespace areatext
