#pragma once
// CRC-16/MODBUS with the two 256-entry tables of the Modbus serial-line
// standard. The length is a 16-bit count: of a block of 65536 bytes or
// more only the first (size mod 65536) bytes count.

#include <cstdint>
#include <string_view>

struct ModbusCrc {
  std::uint8_t lo;  // least significant byte, sent first
  std::uint8_t hi;
  std::uint16_t value() const { return static_cast<std::uint16_t>(hi << 8 | lo); }
};

ModbusCrc ModbusCrc16(std::string_view bytes);
