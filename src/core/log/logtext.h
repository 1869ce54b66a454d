#pragma once
// What a page's log file holds, without files or Qt: its default name and
// the bytes of one logged line.
//
// The text format holds each block as the receive area shows it (stamp,
// marker, text or hex) and each connection event as a line of its own, in
// the page's code page, every line ending in CR LF. The raw format holds the
// received bytes only, as they came.

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "core/codec/codepage.h"

namespace logtext {

enum class Format { Text, Raw };

// The key texts of `logfmt`: "text", "raw". Any other text reads as text.
const char* FormatKey(Format f);
Format ParseFormat(std::string_view text);
// The format a chosen file asks for by its extension: ".bin" or ".raw"
// (any case) the raw bytes, anything else text.
Format FormatForFile(std::string_view path);

// Folder of default log files, beside "proj/" in the program folder.
inline constexpr const char* kLogFolderName = "log/";

// "<project>_<page>_<yyyyMMdd-hhmmss>.log" for a log started at `start`
// (local time). Characters a file name cannot hold or that would steer the
// path ('/', control characters, a leading '.') become '_'; an empty
// project or page name reads as "_". UTF-8 in, UTF-8 out.
std::string DefaultFileName(std::string_view project, std::string_view page, std::time_t start);

// The data of a text block as the log and --print keep it: every byte.
// The page's text is decoded; every byte that is no text is written as
// "\xHH" (two upper-case hex digits): the zero byte and the other C0
// controls but TAB, CR and LF, DEL, the bytes of a C1 control (U+0080 to
// U+009F) in the code page, and each byte of an invalid sequence (an
// incomplete last character included). A backslash is written "\\", so the
// text reads back to the bytes without doubt. Line breaks stay as they
// came. The bytes are taken on their own: a character split between two
// reads shows as escapes in both. UTF-8 out.
std::string EscapeText(std::string_view bytes, CodePage cp);
// True when `bytes` are printable ASCII, TAB, CR and LF only, without a
// backslash: EscapeText gives them unchanged in either code page.
bool PlainAscii(std::string_view bytes);

// Appends one block in the area's widget form (UTF-8; the data's line
// breaks as U+2028; '\n' ending it) to `out` in the code page: every line
// break as CR LF, a last line without '\n' also ended by CR LF.
void AppendBlock(std::string& out, std::string_view widgetBlock, CodePage cp);
// Appends a line of text (an event line, UTF-8) and CR LF, in the code page.
void AppendLine(std::string& out, std::string_view utf8Line, CodePage cp);

}  // namespace logtext
