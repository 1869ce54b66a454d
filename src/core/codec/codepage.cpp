#include "core/codec/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kReplacementGb = "\x84\x31\xA4\x37";  // U+FFFD in GB18030

using Byte = unsigned char;

Byte At(std::string_view s, std::size_t i) { return static_cast<Byte>(s[i]); }

// ---- UTF-8 sequences

enum class Seq { Valid, Invalid, Incomplete };

// The sequence at the start of `s` (not empty): its status and length. An
// invalid one is as long as its maximal part that could have been valid
// (at least 1); an incomplete one is valid as far as `s` goes.
Seq Utf8Sequence(std::string_view s, std::size_t* len) {
  const Byte b = At(s, 0);
  std::size_t need;
  Byte lower = 0x80, upper = 0xBF;
  if (b < 0x80) {
    *len = 1;
    return Seq::Valid;
  } else if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lower = 0xA0;
    if (b == 0xED) upper = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lower = 0x90;
    if (b == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
  } else {
    *len = 1;
    return Seq::Invalid;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (i >= s.size()) {
      *len = i;
      return Seq::Incomplete;
    }
    const Byte c = At(s, i);
    if (c < lower || c > upper) {
      *len = i;
      return Seq::Invalid;
    }
    lower = 0x80;
    upper = 0xBF;
  }
  *len = need + 1;
  return Seq::Valid;
}

std::size_t AsciiPrefix(std::string_view s) {
  std::size_t i = 0;
  // Eight bytes at a time: names and values can be megabytes long.
  for (std::uint64_t w; i + 8 <= s.size(); i += 8) {
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  while (i < s.size() && At(s, i) < 0x80) ++i;
  return i;
}

// The length of the longest start of `s` made of whole valid sequences.
std::size_t ValidUtf8Prefix(std::string_view s) {
  const auto* p = reinterpret_cast<const Byte*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      i += AsciiPrefix(s.substr(i));
      continue;
    }
    const Byte b = p[i];
    if (b >= 0xC2 && b <= 0xDF) {
      if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80) return i;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (i + 2 >= n) return i;
      const Byte lower = b == 0xE0 ? 0xA0 : 0x80, upper = b == 0xED ? 0x9F : 0xBF;
      if (p[i + 1] < lower || p[i + 1] > upper || (p[i + 2] & 0xC0) != 0x80) return i;
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (i + 3 >= n) return i;
      const Byte lower = b == 0xF0 ? 0x90 : 0x80, upper = b == 0xF4 ? 0x8F : 0xBF;
      if (p[i + 1] < lower || p[i + 1] > upper || (p[i + 2] & 0xC0) != 0x80 || (p[i + 3] & 0xC0) != 0x80)
        return i;
      i += 4;
    } else {
      return i;
    }
  }
  return i;
}

// Appends the text of `in`, invalid sequences as U+FFFD (listed in `bad`
// when given); returns the bytes used: all of them when `final`, else all
// but an incomplete last sequence.
std::size_t DecodeUtf8(std::string_view in, std::string* out, bool final,
                       std::vector<InvalidSequence>* bad = nullptr) {
  std::size_t pos = 0, run = 0;  // [run, pos) is valid and not yet copied
  while (pos < in.size()) {
    pos += ValidUtf8Prefix(in.substr(pos));
    if (pos == in.size()) break;
    std::size_t len = 0;
    const Seq seq = Utf8Sequence(in.substr(pos), &len);
    if (seq == Seq::Valid) {  // never: both read the same rules
      pos += len;
      continue;
    }
    out->append(in.data() + run, pos - run);
    if (seq == Seq::Incomplete && !final) return pos;
    if (bad) bad->push_back({out->size(), pos, len});
    out->append(kReplacementUtf8);
    pos += len;
    run = pos;
  }
  out->append(in.data() + run, pos - run);
  return pos;
}

// Calls valid(run) for each maximal valid run of `text` and invalid() for
// each invalid sequence, in order.
template <typename Valid, typename Invalid>
void SplitUtf8(std::string_view text, Valid&& valid, Invalid&& invalid) {
  std::size_t pos = 0, run = 0;
  while (pos < text.size()) {
    pos += ValidUtf8Prefix(text.substr(pos));
    if (pos == text.size()) break;
    std::size_t len = 0;
    Utf8Sequence(text.substr(pos), &len);
    if (pos > run) valid(text.substr(run, pos - run));
    invalid();
    pos += len;
    run = pos;
  }
  if (pos > run) valid(text.substr(run, pos - run));
}

// ---- GB18030

bool IsLead(Byte b) { return b >= 0x81 && b <= 0xFE; }
bool IsDigit(Byte b) { return b >= 0x30 && b <= 0x39; }

// Bytes of the GB18030 character that starts with these bytes (well formed).
std::size_t GbUnitLength(std::string_view s, std::size_t i) {
  if (At(s, i) < 0x80) return 1;
  return i + 1 < s.size() && IsDigit(At(s, i + 1)) ? 4 : 2;
}

// How many bytes one U+FFFD stands for at an invalid or unmapped sequence.
std::size_t GbInvalidLength(std::string_view s) {
  const Byte b = At(s, 0);
  if (!IsLead(b) || s.size() < 2) return 1;
  const Byte b2 = At(s, 1);
  if (IsDigit(b2)) {
    if (s.size() >= 4 && IsLead(At(s, 2)) && IsDigit(At(s, 3))) return 4;
    return 1;
  }
  const bool trail = (b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFE);
  return trail && b2 >= 0x80 ? 2 : 1;
}

// The two iconv descriptors of this thread, opened at first use; either is
// kNoIconv when the gconv modules are missing.
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

class Iconv {
 public:
  static Iconv& Get() {
    thread_local Iconv instance;
    return instance;
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  iconv_t decoder() const { return m_decode; }
  iconv_t encoder() const { return m_encode; }

 private:
  Iconv() : m_decode(iconv_open("UTF-8", "GB18030")), m_encode(iconv_open("GB18030", "UTF-8")) {}
  ~Iconv() {
    if (m_decode != kNoIconv) iconv_close(m_decode);
    if (m_encode != kNoIconv) iconv_close(m_encode);
  }

  iconv_t m_decode;
  iconv_t m_encode;
};

enum class Step { Done, Invalid, Incomplete };

// Converts as much of `in` as it can, appending to `out`; `used` is what
// was converted. Stops at an invalid sequence or an incomplete end. The
// output goes through a small buffer: binary data stops it at nearly every
// byte, and each stop must cost little.
Step RunIconv(iconv_t cd, std::string_view in, std::string* out, std::size_t* used) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char buf[32768];
  while (true) {
    char* dst = buf;
    std::size_t dstLeft = sizeof buf;
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    const int err = errno;
    out->append(buf, sizeof buf - dstLeft);
    *used = in.size() - srcLeft;
    if (r != static_cast<std::size_t>(-1)) return Step::Done;
    if (err == E2BIG) continue;
    if (err == EINVAL) return Step::Incomplete;
    return Step::Invalid;
  }
}

std::size_t DecodeGb(std::string_view in, std::string* out, bool final,
                     std::vector<InvalidSequence>* bad = nullptr) {
  const iconv_t cd = Iconv::Get().decoder();
  std::size_t pos = 0;
  while (pos < in.size()) {
    const std::size_t ascii = AsciiPrefix(in.substr(pos));
    out->append(in.data() + pos, ascii);
    pos += ascii;
    if (pos == in.size()) break;
    Step step = Step::Invalid;
    if (cd != kNoIconv) {
      std::size_t used = 0;
      step = RunIconv(cd, in.substr(pos), out, &used);
      pos += used;
      if (step == Step::Done) break;
      if (step == Step::Incomplete && !final && in.size() - pos < 4) return pos;
    }
    // An incomplete end of a stream is invalid like any other bad byte.
    const std::size_t len = step == Step::Incomplete ? 1 : GbInvalidLength(in.substr(pos));
    if (bad) bad->push_back({out->size(), pos, len});
    out->append(kReplacementUtf8);
    pos += len;
  }
  return pos;
}

void EncodeGbRun(std::string_view run, std::string* out) {
  const iconv_t cd = Iconv::Get().encoder();
  std::size_t pos = 0;
  while (pos < run.size()) {
    const std::size_t ascii = AsciiPrefix(run.substr(pos));
    out->append(run.data() + pos, ascii);
    pos += ascii;
    if (pos == run.size()) break;
    if (cd != kNoIconv) {
      std::size_t used = 0;
      const Step step = RunIconv(cd, run.substr(pos), out, &used);
      pos += used;
      if (step == Step::Done) break;
    }
    // A character iconv cannot write (or no iconv at all).
    std::size_t len = 1;
    Utf8Sequence(run.substr(pos), &len);
    out->append(cd != kNoIconv ? kReplacementGb : std::string_view("?"));
    pos += len;
  }
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

std::string_view TrimSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

const char* CodePageKey(CodePage cp) { return cp == CodePage::Utf8 ? "UTF-8" : "GB18030"; }

std::optional<CodePage> ParseCodePage(std::string_view text) {
  text = TrimSpace(text);
  for (std::string_view k : {"GB18030", "GBK", "GB2312", "CP936"})
    if (SameLetters(text, k)) return CodePage::Gb18030;
  for (std::string_view k : {"UTF-8", "UTF8"})
    if (SameLetters(text, k)) return CodePage::Utf8;
  return std::nullopt;
}

CodePage ParseCodePageOr(std::string_view text, CodePage fallback) {
  return ParseCodePage(text).value_or(fallback);
}

bool IsValidUtf8(std::string_view bytes) { return ValidUtf8Prefix(bytes) == bytes.size(); }

CodePage DetectCodePage(std::string_view bytes) { return IsValidUtf8(bytes) ? CodePage::Utf8 : CodePage::Gb18030; }

void Utf8Checker::Feed(std::string_view bytes) {
  std::size_t pos = 0;
  // First the waiting sequence, byte by byte until it is decided.
  while (m_valid && m_pendingLen > 0 && pos < bytes.size()) {
    m_pending[m_pendingLen++] = bytes[pos++];
    std::size_t len = 0;
    const Seq seq = Utf8Sequence(std::string_view(m_pending, m_pendingLen), &len);
    if (seq == Seq::Invalid) m_valid = false;
    if (seq != Seq::Incomplete) m_pendingLen = 0;
  }
  while (m_valid && pos < bytes.size()) {
    pos += ValidUtf8Prefix(bytes.substr(pos));
    if (pos == bytes.size()) break;
    std::size_t len = 0;
    const Seq seq = Utf8Sequence(bytes.substr(pos), &len);
    if (seq == Seq::Invalid) m_valid = false;
    if (seq == Seq::Incomplete) {
      std::memcpy(m_pending, bytes.data() + pos, len);
      m_pendingLen = len;
    }
    pos += len;
  }
}

void TextDecoder::Decode(std::string_view bytes, std::string* out) {
  auto run = [this, out](std::string_view in) {
    return m_cp == CodePage::Utf8 ? DecodeUtf8(in, out, false) : DecodeGb(in, out, false);
  };
  if (m_pendingLen > 0) {
    // The waiting bytes with the few that decide them (a character has at
    // most 4), not the whole chunk: what the small piece leaves open is
    // decoded again from the chunk itself.
    const std::size_t take = bytes.size() < 4 ? bytes.size() : 4;
    char joined[8];
    std::memcpy(joined, m_pending, m_pendingLen);
    if (take > 0) std::memcpy(joined + m_pendingLen, bytes.data(), take);
    const std::size_t joinedLen = m_pendingLen + take;
    const std::size_t used = run(std::string_view(joined, joinedLen));
    if (used < m_pendingLen) {
      // Still incomplete, so the chunk was short: all of it waits.
      m_pendingLen = joinedLen - used;
      std::memcpy(m_pending, joined + used, m_pendingLen);
      return;
    }
    bytes.remove_prefix(used - m_pendingLen);
    m_pendingLen = 0;
  }
  const std::size_t used = run(bytes);
  const std::string_view rest = bytes.substr(used);
  if (!rest.empty()) std::memcpy(m_pending, rest.data(), rest.size());
  m_pendingLen = rest.size();
}

void TextDecoder::Flush(std::string* out) {
  if (m_pendingLen == 0) return;
  const std::string_view tail(m_pending, m_pendingLen);
  if (m_cp == CodePage::Utf8)
    DecodeUtf8(tail, out, true);
  else
    DecodeGb(tail, out, true);
  m_pendingLen = 0;
}

std::string DecodeText(std::string_view bytes, CodePage cp) {
  std::string out;
  out.reserve(bytes.size());
  if (cp == CodePage::Utf8)
    DecodeUtf8(bytes, &out, true);
  else
    DecodeGb(bytes, &out, true);
  return out;
}

std::string DecodeText(std::string_view bytes, CodePage cp, std::vector<InvalidSequence>* invalid) {
  std::string out;
  out.reserve(bytes.size());
  if (cp == CodePage::Utf8)
    DecodeUtf8(bytes, &out, true, invalid);
  else
    DecodeGb(bytes, &out, true, invalid);
  return out;
}

std::string EncodeText(std::string_view text, CodePage cp) {
  std::string out;
  out.reserve(text.size());
  if (cp == CodePage::Utf8) {
    DecodeUtf8(text, &out, true);  // copies valid text, mends invalid bytes
    return out;
  }
  SplitUtf8(
      text, [&out](std::string_view run) { EncodeGbRun(run, &out); },
      [&out] { out.append(Iconv::Get().encoder() != kNoIconv ? kReplacementGb : std::string_view("?")); });
  return out;
}

std::size_t EncodedLength(std::string_view text, CodePage cp) {
  if (AsciiPrefix(text) == text.size()) return text.size();
  return EncodeText(text, cp).size();
}

std::string CutText(std::string_view text, CodePage cp, std::size_t maxBytes) {
  // Every character takes at least one byte: maxBytes + 1 characters decide.
  std::size_t scan = 0;
  for (std::size_t chars = 0; scan < text.size() && chars <= maxBytes; ++chars) {
    std::size_t len = 1;
    Utf8Sequence(text.substr(scan), &len);
    scan += len;
  }
  const std::string clean = DecodeText(text.substr(0, scan), CodePage::Utf8);
  if (clean.size() <= maxBytes && cp == CodePage::Utf8) return clean;
  const std::string bytes = cp == CodePage::Utf8 ? clean : EncodeText(clean, cp);
  // Walk the characters of the text and of its bytes side by side.
  std::size_t t = 0, b = 0;
  while (t < clean.size()) {
    const std::size_t unit = cp == CodePage::Utf8 ? 0 : GbUnitLength(bytes, b);
    std::size_t len = 1;
    Utf8Sequence(std::string_view(clean).substr(t), &len);
    const std::size_t bytesLen = cp == CodePage::Utf8 ? len : unit;
    if (b + bytesLen > maxBytes) break;
    t += len;
    b += bytesLen;
  }
  return clean.substr(0, t);
}
