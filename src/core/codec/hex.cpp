#include "core/codec/hex.h"

#include <array>
#include <cstdio>

#include "core/cspace.h"

namespace {

// "%02X " of every byte value, three characters each.
constexpr std::array<char, 256 * 3> MakeHexTable() {
  constexpr char digits[] = "0123456789ABCDEF";
  std::array<char, 256 * 3> t{};
  for (int b = 0; b < 256; ++b) {
    t[b * 3] = digits[b >> 4];
    t[b * 3 + 1] = digits[b & 15];
    t[b * 3 + 2] = ' ';
  }
  return t;
}
constexpr std::array<char, 256 * 3> kHexTable = MakeHexTable();

// Digit value of a hexadecimal character, -1 for anything else.
constexpr std::array<signed char, 256> MakeDigitTable() {
  std::array<signed char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = -1;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<signed char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<signed char>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<signed char>(c - 'A' + 10);
  return t;
}
constexpr std::array<signed char, 256> kDigit = MakeDigitTable();

inline int Digit(char c) { return kDigit[static_cast<unsigned char>(c)]; }

// One pair read the way scanf "%02X" reads it: returns whether a value was
// read and stores its low 8 bits. The common cases (a hexadecimal digit
// first) are decided here; a pair that begins with white space or a sign is
// handed to the C library itself, which defines the answer.
bool ScanPair(char a, char b, unsigned char* out) {
  const int d1 = Digit(a);
  if (d1 >= 0) {
    const int d2 = Digit(b);
    // "0x" also lands here: the prefix is consumed and the value is 0 == d1.
    *out = static_cast<unsigned char>(d2 >= 0 ? d1 * 16 + d2 : d1);
    return true;
  }
  if (!IsCSpace(a) && a != '+' && a != '-') return false;
  const char buf[3] = {a, b, '\0'};
  unsigned int v = 0;
  if (std::sscanf(buf, "%02X", &v) != 1) return false;
  *out = static_cast<unsigned char>(v & 0xFF);
  return true;
}

std::string WithoutSpaces(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ' ') s.push_back(c);
  return s;
}

}  // namespace

std::string FormatHex(std::string_view bytes) {
  std::string out(bytes.size() * 3, ' ');
  char* o = out.data();
  for (unsigned char b : bytes) {
    const char* e = &kHexTable[b * 3u];
    o[0] = e[0];
    o[1] = e[1];
    o += 3;
  }
  return out;
}

std::optional<std::string> ParseSendHex(std::string_view text) {
  const std::string s = WithoutSpaces(text);
  if (s.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(s.size() / 2);
  for (std::size_t i = 0; i < s.size(); i += 2) {
    if (s[i] == '\r' && s[i + 1] == '\n') continue;
    unsigned char v = 0;
    ScanPair(s[i], s[i + 1], &v);
    out.push_back(static_cast<char>(v));
  }
  return out;
}

std::string ParseHexPairs(std::string_view text) {
  const std::string s = WithoutSpaces(text);
  const std::size_t n = s.size() / 2;
  std::string out;
  out.reserve(n);
  unsigned char v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ScanPair(s[2 * i], s[2 * i + 1], &v);  // nothing read: v stays
    if (v == 0) break;
    out.push_back(static_cast<char>(v));
  }
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
