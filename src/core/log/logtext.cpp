/*
 * Builds default log file names and the bytes of text log lines in memory, without opening a file.
 * The appenders add to the end of the caller's string. AppendBlock cuts a block at U+2028 and
 * passes the pieces to AppendEncoded, which AppendLine uses too, so blocks and event lines are
 * converted alike. Both format choosers fall back to Text for what they do not recognise.
 */
#include "core/log/logtext.h"

#include <cstring>

namespace logtext {

namespace {

// U+2028 in UTF-8.
constexpr std::string_view kLineSep = "\xE2\x80\xA8";

bool IsAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void AppendEncoded(std::string& out, std::string_view utf8, CodePage cp) {
  // Stamps, markers and hex text are ASCII, the same bytes in either code page.
  if (cp == CodePage::Utf8 || IsAscii(utf8))
    out.append(utf8);
  else
    out.append(EncodeText(utf8, cp));
}

// Works byte by byte, so UTF-8 sequences pass unchanged. The leading dot is tested after the
// replacements: "../a" becomes ".._a", then "_.._a".
std::string SafePart(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    r.push_back(u < 0x20 || u == 0x7F || c == '/' || c == '\\' ? '_' : c);
  }
  if (r.empty() || r[0] == '.') r.insert(r.begin(), '_');
  return r;
}

}  // namespace

const char* FormatKey(Format f) { return f == Format::Raw ? "raw" : "text"; }

Format FormatForFile(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A dot at the start of the name opens no extension: ".raw" gives Text, "a.RAW" gives Raw.
  if (dot == std::string_view::npos || dot == 0) return Format::Text;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "bin" || ext == "raw" ? Format::Raw : Format::Text;
}

Format ParseFormat(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.size() == 3) {
    char low[3];
    for (int i = 0; i < 3; ++i) low[i] = static_cast<char>(text[static_cast<std::size_t>(i)] | 0x20);
    if (std::memcmp(low, "raw", 3) == 0) return Format::Raw;
  }
  return Format::Text;
}

std::string DefaultFileName(std::string_view project, std::string_view page, std::time_t start) {
  std::tm tm{};
  localtime_r(&start, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return SafePart(project) + '_' + SafePart(page) + '_' + stamp + ".log";
}

void AppendBlock(std::string& out, std::string_view block, CodePage cp) {
  // One '\n' is dropped because the loop ends the last piece itself: "a", U+2028, "b\n" gives
  // "a\r\nb\r\n". An empty block still gives one CR LF.
  if (!block.empty() && block.back() == '\n') block.remove_suffix(1);
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = block.find(kLineSep, from);
    const std::string_view line = block.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    AppendEncoded(out, line, cp);
    out.append("\r\n");
    if (at == std::string_view::npos) break;
    from = at + kLineSep.size();
  }
}

void AppendLine(std::string& out, std::string_view line, CodePage cp) {
  AppendEncoded(out, line, cp);
  out.append("\r\n");
}

}  // namespace logtext
