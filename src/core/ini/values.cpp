#include "core/ini/values.h"

#include <arpa/inet.h>

#include <climits>

#include "core/cspace.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtol(text + pos, &end, 10) followed by the (int) cast of atoi and of
// scanf "%d": the long saturates, the cast keeps the low 32 bits. `ok` tells
// whether any digit was read; `pos` moves past what was consumed.
int ScanDecimal(std::string_view text, std::size_t& pos, bool& ok) {
  std::size_t i = pos;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !IsDigit(text[i])) {
    ok = false;
    return 0;
  }
  // Magnitude limit of a long: LONG_MAX, or LONG_MAX + 1 when negative.
  const unsigned long long limit = static_cast<unsigned long long>(LONG_MAX) + (negative ? 1 : 0);
  unsigned long long mag = 0;
  bool overflow = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    const unsigned d = static_cast<unsigned>(text[i] - '0');
    if (overflow || mag > (limit - d) / 10)
      overflow = true;
    else
      mag = mag * 10 + d;
  }
  if (overflow) mag = limit;
  pos = i;
  ok = true;
  const unsigned long long asLong = negative ? 0ULL - mag : mag;  // two's complement of the long
  return static_cast<int>(static_cast<std::uint32_t>(asLong));
}

}  // namespace

int AtoI(std::string_view text) {
  std::size_t pos = 0;
  bool ok = false;
  return ScanDecimal(text, pos, ok);
}

std::string FormatInt(long long value) { return std::to_string(value); }

std::string FormatFlag(bool set) { return set ? "1" : "0"; }

bool ReadFlag(std::string_view text) { return AtoI(text) != 0; }

std::string FormatIp(std::uint32_t addr) {
  return std::to_string(addr >> 24) + '.' + std::to_string((addr >> 16) & 0xFF) + '.' +
         std::to_string((addr >> 8) & 0xFF) + '.' + std::to_string(addr & 0xFF);
}

std::string FormatEndpoint(std::uint32_t addr, unsigned port) { return FormatIp(addr) + ':' + std::to_string(port); }

std::uint32_t ReadIpInetAddr(std::string_view text) {
  const std::string s(text);  // inet_addr stops at the first NUL, as a C string would
  const in_addr_t a = inet_addr(s.c_str());
  if (a == INADDR_NONE) return 0xFFFFFFFFu;
  return ntohl(a);
}

Ip4Numbers ScanIp4(std::string_view text) {
  Ip4Numbers n;
  std::size_t pos = 0;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (pos >= text.size() || text[pos] != '.') break;
      ++pos;
    }
    bool ok = false;
    const int v = ScanDecimal(text, pos, ok);
    if (!ok) break;
    n.o[k] = v;
  }
  return n;
}

std::uint32_t PackIp4(const Ip4Numbers& n) {
  return (static_cast<std::uint32_t>(n.o[0]) & 0xFF) << 24 | (static_cast<std::uint32_t>(n.o[1]) & 0xFF) << 16 |
         (static_cast<std::uint32_t>(n.o[2]) & 0xFF) << 8 | (static_cast<std::uint32_t>(n.o[3]) & 0xFF);
}

namespace {
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kEscapedBreak = "{\\r\\n}";

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text, pos);
  return out;
}
}  // namespace

std::string EscapeSendText(std::string_view text) { return ReplaceAll(text, kLineBreak, kEscapedBreak); }

std::string UnescapeSendText(std::string_view text) { return ReplaceAll(text, kEscapedBreak, kLineBreak); }

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t cut = maxBytes;
  // Step back over at most three continuation bytes to the start of the
  // character that the limit would split; longer runs are not UTF-8 and are
  // cut at the limit.
  std::size_t back = 0;
  while (back < 3 && cut - back > 0 && (static_cast<unsigned char>(text[cut - back]) & 0xC0) == 0x80) ++back;
  if ((static_cast<unsigned char>(text[cut - back]) & 0xC0) != 0x80) cut -= back;
  return std::string(text.substr(0, cut));
}
