#pragma once
// Line breaks of the page's text areas, between member form and widget.
//
// Member form (members, files, the wire) keeps every line break as its
// bytes: CR LF, or a lone CR or LF, or a Unicode separator. The widget shows
// each of them as a line: CR LF as a paragraph end or as U+2028 inside a
// paragraph (a received block is one paragraph), any other break as U+2028
// whose original is recorded in its paragraph's user data. Reading an area
// gives back the recorded originals; a paragraph whose separators no longer
// match its record (the user added or removed one) reads them all as CR LF.

#include <QString>
#include <QStringView>
#include <string>
#include <utility>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace areatext {

// The code of one line break in a record: 'C' CR LF, 'r' CR, 'n' LF,
// 'L' U+2028, 'P' U+2029, 'B' U+FDD0, 'E' U+FDD1 (the last two would open
// and close frames in the widget).
constexpr char kCrLf = 'C';

// The member-form break at `s[i]`: its code and its length in characters
// (2 for CR LF), or 0 when `s[i]` is no line break.
char BreakAt(QStringView s, qsizetype i, qsizetype* chars);
// The break's member-form text and its length in UTF-8 bytes.
QStringView BreakText(char code);
int BreakBytes(char code);

// True when `codes` holds a break other than CR LF (it needs a record).
bool NeedsRecord(const std::string& codes);
// Records the breaks of `block` (one code per U+2028 in it, in order).
void RecordBreaks(const QTextBlock& block, const std::string& codes);
// Records for paragraphs by number: (paragraph, codes).
using BreakRecords = std::vector<std::pair<int, std::string>>;
// Applies records whose paragraph numbers count from `firstBlock`.
void ApplyRecords(QTextDocument* doc, int firstBlock, const BreakRecords& records);

// The document's text in member form.
QString MemberText(const QTextDocument* doc);
// The widget text for member-form `text` (CR LF ends a paragraph, every
// other break becomes U+2028) and the records its paragraphs need, to be
// applied once the text is in the document.
QString WidgetText(const QString& text, BreakRecords* records);

// What the recorded breaks of the document (or of one block) add to a
// member-form length that counts each U+2028 as 2 bytes.
qsizetype RecordedLengthAdjust(const QTextDocument* doc);
qsizetype RecordedLengthAdjust(const QTextBlock& block);

}  // namespace areatext
