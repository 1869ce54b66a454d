/*
 * Produces the bytes of a log file in two stages. EscapeText first turns received bytes into
 * unambiguous UTF-8, with PlainAscii as its shortcut for ordinary text; AppendBlock and AppendLine
 * then convert finished UTF-8 lines to the page's code page and end them with CR LF. The append
 * functions only add to the caller's string, so one buffer can collect several blocks. The
 * remaining functions choose the format and the default name of the file.
 */
#include "core/log/logtext.h"

#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

void AppendEscapes(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // The unsigned copy matters here: a negative char would index before the table. 0x1B gives 1
    // and 11, so "\x1B".
    const char e[4] = {'\\', 'x', kDigits[u >> 4], kDigits[u & 0xF]};
    out.append(e, 4);
  }
}

std::string SafePart(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    r.push_back(u < 0x20 || u == 0x7F || c == '/' || c == '\\' ? '_' : c);
  }
  // Runs after the replacement, so it covers the empty name and the dot alike: "" becomes "_" and
  // ".a" becomes "_.a". UTF-8 bytes from 0x80 pass through unchanged.
  if (r.empty() || r[0] == '.') r.insert(r.begin(), '_');
  return r;
}

}  // namespace

const char* FormatKey(Format f) { return f == Format::Raw ? "raw" : "text"; }

Format FormatForFile(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // Only the last path step is searched, so "a.raw/log" has no extension, and neither has a name
  // whose only dot is its first character, such as ".bin".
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
    // Setting bit 0x20 folds ASCII case: 'R' (0x52) becomes 'r' (0x72). Only the two cases of a
    // letter can land on that letter, so nothing else matches "raw".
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

bool PlainAscii(std::string_view s) {
  // Every received block of a text log passes here: sixteen bytes at a time.
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), backslash = _mm_set1_epi8('\\');
  const __m128i tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  // Stops with fewer than sixteen bytes left; the loop below checks those, or the whole text where
  // SSE2 is not available.
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    // Below 0x20 as signed bytes: the controls and every byte from 0x80.
    const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    // andnot inverts its first operand, so TAB, CR and LF are taken out of the low bytes again.
    const __m128i low = _mm_andnot_si128(breaks, _mm_cmplt_epi8(v, space));
    const __m128i odd = _mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi8(v, del), _mm_cmpeq_epi8(v, backslash)));
    if (_mm_movemask_epi8(odd)) return false;
  }
#endif
  for (; i < s.size(); ++i) {
    const auto u = static_cast<unsigned char>(s[i]);
    if ((u < 0x20 && s[i] != '\t' && s[i] != '\r' && s[i] != '\n') || u >= 0x7F || s[i] == '\\') return false;
  }
  return true;
}

std::string EscapeText(std::string_view bytes, CodePage cp) {
  if (PlainAscii(bytes)) return std::string(bytes);
  std::vector<InvalidSequence> invalid;
  const std::string text = DecodeText(bytes, cp, &invalid);
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t next = 0;  // of `invalid`
  std::size_t run = 0;   // text[run, i) is copied as it is
  std::size_t i = 0;
  auto flushRun = [&] { out.append(text, run, i - run); };
  while (i < text.size()) {
    // Matched by position and not by looking for U+FFFD, so a replacement character that was
    // really received is copied as text. This relies on `invalid` being in the order of the text.
    if (next < invalid.size() && invalid[next].textAt == i) {
      flushRun();
      // Taken from the received bytes, because the decoded text no longer holds them.
      AppendEscapes(out, bytes.substr(invalid[next].byteAt, invalid[next].length));
      ++next;
      i += 3;  // its U+FFFD
      run = i;
      continue;
    }
    const auto u = static_cast<unsigned char>(text[i]);
    const bool c0 = (u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u == 0x7F;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8; C2 A0 is already a printable character's code.
    const bool c1 = u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (c0 || u == '\\') {
      flushRun();
      if (c0)
        AppendEscapes(out, text.substr(i, 1));
      else
        out.append("\\\\");
      run = ++i;
    } else if (c1) {
      flushRun();
      const std::string_view ch = std::string_view(text).substr(i, 2);
      // The escape shows bytes of the page's code page, so outside UTF-8 the character is encoded
      // back first.
      AppendEscapes(out, cp == CodePage::Utf8 ? std::string(ch) : EncodeText(ch, cp));
      i += 2;
      run = i;
    } else {
      // Later bytes of a longer character also pass here one at a time; at 0x80 to 0xBF they match
      // none of the tests above.
      ++i;
    }
  }
  flushRun();
  return out;
}

void AppendBlock(std::string& out, std::string_view block, CodePage cp) {
  // The loop ends each piece with CR LF itself, so a '\n' left here would stand before the last
  // one. An empty block still gives one CR LF.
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
