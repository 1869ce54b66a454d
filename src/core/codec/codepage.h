#pragma once
// Code pages of wire text and files: GB18030 (a superset of GBK and GB2312
// that encodes every Unicode character) and UTF-8. Inside the program text
// is UTF-8; these convert at the edge.
//
// Invalid bytes never stop a conversion: each invalid sequence becomes one
// U+FFFD. In UTF-8 that is each maximal part of a sequence that could still
// have been valid; in GB18030 a structurally complete but unmapped 4-byte
// code, an unmapped 2-byte code with a non-ASCII second byte, or else the
// single bad byte (an ASCII byte after a lead byte is read as itself). Text
// handed to the encoders that is not valid UTF-8 is treated the same way.
//
// GB18030 goes through glibc's iconv (the gconv modules of libc6), opened
// once per thread. glibc maps a few codes of the 2005 edition to the same
// character as another code (FE51 and 95329031 both give U+20087, for
// example); such a code is read correctly but written back in the other
// form. Files keep unchanged values byte for byte (see core/ini/ini.h).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class CodePage { Gb18030, Utf8 };

// What a page without its own setting and a fresh install use.
inline constexpr CodePage kDefaultCodePage = CodePage::Gb18030;

// The key texts of the files: "GB18030", "UTF-8".
const char* CodePageKey(CodePage cp);
// A key text, without regard to ASCII case or surrounding white space; the
// aliases "GBK", "GB2312", "CP936" read as GB18030 and "UTF8" as UTF-8.
// nullopt for any other text (empty included).
std::optional<CodePage> ParseCodePage(std::string_view text);
// The same, with `fallback` for any text it does not know.
CodePage ParseCodePageOr(std::string_view text, CodePage fallback);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);
// A file's code page: UTF-8 when its bytes are valid UTF-8, else GB18030.
CodePage DetectCodePage(std::string_view bytes);

// IsValidUtf8 of a byte stream fed in chunks.
class Utf8Checker {
 public:
  void Feed(std::string_view bytes);
  // At the end of the stream.
  bool Valid() const { return m_valid && m_pendingLen == 0; }

 private:
  bool m_valid = true;
  char m_pending[4] = {};
  std::size_t m_pendingLen = 0;
};

// Bytes to UTF-8 text, in chunks as they arrive: a character split across
// two chunks comes out whole with the chunk that completes it. One decoder
// per byte stream; Reset() when the stream ends.
class TextDecoder {
 public:
  explicit TextDecoder(CodePage cp = kDefaultCodePage) : m_cp(cp) {}

  // Appends the text of every character completed by `bytes` to `out`;
  // the bytes of an incomplete last character wait for the next call.
  void Decode(std::string_view bytes, std::string* out);
  std::string Decode(std::string_view bytes) {
    std::string out;
    Decode(bytes, &out);
    return out;
  }
  // End of the stream: a waiting incomplete character becomes U+FFFD.
  void Flush(std::string* out);
  // Forgets a waiting incomplete character.
  void Reset() { m_pendingLen = 0; }
  bool HasPending() const { return m_pendingLen > 0; }

  CodePage GetCodePage() const { return m_cp; }
  // Switching the code page forgets a waiting character.
  void SetCodePage(CodePage cp) {
    m_cp = cp;
    Reset();
  }

 private:
  CodePage m_cp;
  char m_pending[4] = {};  // at most 3 bytes wait in either code page
  std::size_t m_pendingLen = 0;
};

// A whole byte string to UTF-8 text; an incomplete last character is U+FFFD.
std::string DecodeText(std::string_view bytes, CodePage cp);
// An invalid sequence that a decoding met: where its U+FFFD starts in the
// text, and the bytes of the input it stands for.
struct InvalidSequence {
  std::size_t textAt;
  std::size_t byteAt;
  std::size_t length;
};
// DecodeText, listing every invalid sequence in `invalid`, in order.
std::string DecodeText(std::string_view bytes, CodePage cp, std::vector<InvalidSequence>* invalid);
// UTF-8 text to the code page's bytes.
std::string EncodeText(std::string_view text, CodePage cp);
// EncodeText(text, cp).size(), without keeping the bytes.
std::size_t EncodedLength(std::string_view text, CodePage cp);
// The longest start of `text` whose bytes in `cp` number at most maxBytes,
// never splitting a character (returned as UTF-8 text).
std::string CutText(std::string_view text, CodePage cp, std::size_t maxBytes);
