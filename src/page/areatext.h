#pragma once
// The text of the page's areas without the widget (Qt Core only): the line
// break codes, and the shaping of one block of the receive area.
//
// Member form (members, files, the wire) keeps every line break as its
// bytes: CR LF, or a lone CR or LF, or a Unicode separator. The widget shows
// each of them as a line: CR LF as a paragraph end or as U+2028 inside a
// paragraph (a received block is one paragraph), any other break as U+2028
// whose original is recorded in its paragraph (page/areadoc.h).
//
// A block is the timestamp, an optional source label, the marker ("收→◆" received, "发→◇" sent), the
// data as text or hex, and CR LF. Blocks are shaped in widget form: UTF-8,
// the data's line breaks as U+2028, '\n' ending the block.
//
// Member-form lengths count the bytes of the page's code page (CR LF as 2).
// Received bytes of a UTF-8 page are decoded block by block, as the widget
// decodes them; a GB18030 page decodes them as one stream per endpoint, so
// a character split across two reads shows whole in the second block.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <string>
#include <utility>
#include <vector>

#include "core/codec/codepage.h"

namespace areatext {

// The code of one line break in a record: 'C' CR LF, 'r' CR, 'n' LF,
// 'L' U+2028, 'P' U+2029, 'B' U+FDD0, 'E' U+FDD1 (the last two would open
// and close frames in the widget).
constexpr char kCrLf = 'C';
constexpr char16_t kLineSep = 0x2028;
constexpr char16_t kParaSep = 0x2029;

// The member-form break at `s[i]`: its code and its length in characters
// (2 for CR LF), or 0 when `s[i]` is no line break.
char BreakAt(QStringView s, qsizetype i, qsizetype* chars);
// The break's member-form text and its length in the code page's bytes.
QStringView BreakText(char code);
int BreakBytes(char code, CodePage cp = CodePage::Utf8);
// What the codes add to a member-form length that counts each as 2 bytes.
qsizetype CodesLengthAdjust(const std::string& codes, CodePage cp = CodePage::Utf8);

// True when `codes` holds a break other than CR LF (it needs a record).
bool NeedsRecord(const std::string& codes);
// Records for paragraphs by number: (paragraph, codes).
using BreakRecords = std::vector<std::pair<int, std::string>>;

// The widget text for member-form `text` (CR LF ends a paragraph, every
// other break becomes U+2028) and the records its paragraphs need, to be
// applied once the text is in the document.
QString WidgetText(const QString& text, BreakRecords* records);

// Member-form length of raw widget text (paragraph and line separators as
// CR LF), in UTF-8 or in the code page's bytes.
qsizetype MemberLength(QStringView s);
qsizetype MemberLength(QStringView s, CodePage cp);

// Appends a received block of the first `n` bytes at `p`: as hex pairs, or
// as text up to the first zero byte, or with `escape` ("显示控制字符") as
// the whole text with logtext::EscapeText's escapes. The codes of its line
// breaks go to `codes`. Returns the block's member-form length. A GB18030
// page passes its endpoint's decoder: a hex or escaped block or a zero byte
// ends the stream's waiting character (dropped or shown as U+FFFD). A
// `source` label (ASCII, e.g. "127.0.0.1:50312") names where the block
// came from, between the timestamp and the marker, followed by a space;
// empty: none. `dataAt` gets where the data starts in the block's bytes.
qsizetype AppendReceivedBlock(QByteArray& out, const char* p, qsizetype n, bool hex, std::string* codes,
                              CodePage cp = CodePage::Utf8, TextDecoder* dec = nullptr,
                              QByteArrayView source = {}, bool escape = false, qsizetype* dataAt = nullptr);
// Appends the echo block of the `n` bytes at `p` that went on the wire,
// shaped as a received block of them would be (its text decoded on its
// own), with the "发→◇" marker and the `target` label of the one client or
// sender it went to (empty: none). Returns its member-form length.
qsizetype AppendEchoBlock(QByteArray& out, const char* p, qsizetype n, bool hex, std::string* codes,
                          CodePage cp = CodePage::Utf8, QByteArrayView target = {}, bool escape = false,
                          qsizetype* dataAt = nullptr);
// Appends a text block as the log and --print keep it: `header` (stamp,
// label, marker of the block as shaped) and the data escaped
// (logtext::EscapeText) in widget form, '\n' ending it.
void AppendRecordBlock(QByteArray& out, QByteArrayView header, const char* p, qsizetype n, CodePage cp);

}  // namespace areatext
