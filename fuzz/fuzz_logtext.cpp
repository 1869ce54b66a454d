// The log's escaped text of arbitrary bytes (GB18030 or UTF-8, low bit of
// the first byte): valid UTF-8, no control but TAB, CR and LF left, and read
// back ("\xHH", "\\", the rest encoded in the code page) to the very bytes.
// The invalid sequences a decoding lists stand where its U+FFFD stand, in
// order, inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/codec/codepage.h"
#include "core/log/logtext.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescape(const std::string& text, CodePage cp) {
  std::string bytes, run;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      run.push_back(text[i]);
      continue;
    }
    bytes += EncodeText(run, cp);
    run.clear();
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      bytes.push_back('\\');
      i += 1;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
      bytes.push_back(static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3])));
      i += 3;
    } else {
      std::abort();  // a backslash that starts no escape
    }
  }
  return bytes + EncodeText(run, cp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const CodePage cp = (data[0] & 1) ? CodePage::Utf8 : CodePage::Gb18030;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string text = logtext::EscapeText(bytes, cp);
  if (!IsValidUtf8(text)) std::abort();
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7F) std::abort();
  }
  if (Unescape(text, cp) != bytes) std::abort();
  if (logtext::PlainAscii(bytes) && text != bytes) std::abort();

  std::vector<InvalidSequence> invalid;
  const std::string decoded = DecodeText(bytes, cp, &invalid);
  if (decoded != DecodeText(bytes, cp)) std::abort();
  std::size_t byteEnd = 0, textEnd = 0;
  for (const InvalidSequence& s : invalid) {
    if (s.byteAt < byteEnd || s.length == 0 || s.byteAt + s.length > bytes.size()) std::abort();
    if (s.textAt < textEnd || decoded.compare(s.textAt, 3, "\xEF\xBF\xBD") != 0) std::abort();
    byteEnd = s.byteAt + s.length;
    textEnd = s.textAt + 3;
  }
  return 0;
}
