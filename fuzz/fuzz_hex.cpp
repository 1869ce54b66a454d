// Invariants of the hexadecimal transforms and the CRC on arbitrary input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/codec/crc16.h"
#include "core/codec/hex.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Works the CRC out bit by bit, low bit first, without tables, as an independent reference for
// ModbusCrc16.
std::uint16_t BitwiseCrc(std::string_view bytes) {
  std::uint16_t crc = 0xFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  // Bytes -> hex -> bytes.
  const std::string hex = FormatHex(in);
  Check(hex.size() == 3 * in.size());
  const auto back = ParseSendHex(hex);
  Check(back.has_value() && *back == in);
  // ParseHexPairs ends at the first pair worth zero, so only the bytes before the first NUL
  // return; without one, find gives npos and substr keeps everything.
  Check(ParseHexPairs(hex) == in.substr(0, in.find('\0')));

  // The input taken as the text of an area.
  std::string packed;
  for (char c : in)
    if (c != ' ') packed.push_back(c);
  const auto bytes = ParseSendHex(in);
  // Only an odd count is refused: a pair that is not hexadecimal, such as "zz", still yields a
  // zero byte.
  Check(bytes.has_value() == (packed.size() % 2 == 0));
  if (bytes) {
    std::size_t lineBreaks = 0;
    // Steps by whole pairs, as ParseSendHex does: in "1\r\n2" the line break straddles two pairs
    // and is not skipped.
    for (std::size_t i = 0; i + 1 < packed.size(); i += 2)
      if (packed[i] == '\r' && packed[i + 1] == '\n') ++lineBreaks;
    Check(bytes->size() == packed.size() / 2 - lineBreaks);
  }
  const std::string text = ParseHexPairs(in);
  Check(text.size() <= packed.size() / 2);
  Check(text.find('\0') == std::string::npos);

  Check(AsciiUpper(in).size() == in.size());
  // The mask mirrors the 16-bit length: 65537 bytes are checked over the first one alone.
  Check(ModbusCrc16(in).value() == BitwiseCrc(in.substr(0, in.size() & 0xFFFF)));
  return 0;
}
