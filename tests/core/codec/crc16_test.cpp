/*
 * Checks ModbusCrc16 against fixed values and against a slow bit-by-bit computation, over random
 * blocks, single bytes and lengths around the 16-bit limit.
 */
#include "core/codec/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

// Bitwise CRC-16/MODBUS, independent of the tables.
std::uint16_t BitwiseCrc(std::string_view bytes) {
  std::uint16_t crc = 0xFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

struct CrcCase {
  std::string bytes;
  std::uint8_t lo, hi;
};

TEST(Crc, PublishedCheckValues) {
  const CrcCase cases[] = {
      {"123456789", 0x37, 0x4B},
      {std::string("\x01\x03\x00\x00\x00\x01", 6), 0x84, 0x0A},
      {std::string("\x01\x03\x00\x0A\x00\x01", 6), 0xA4, 0x08},
      {"", 0xFF, 0xFF},
  };
  for (const CrcCase& c : cases) {
    const ModbusCrc crc = ModbusCrc16(c.bytes);
    EXPECT_EQ(crc.lo, c.lo) << c.bytes;
    EXPECT_EQ(crc.hi, c.hi) << c.bytes;
  }
  // value() puts hi above lo, so 0x37 and 0x4B give 0x4B37.
  EXPECT_EQ(ModbusCrc16("123456789").value(), 0x4B37);
}

TEST(Crc, TablesMatchBitwiseComputation) {
  // The fixed seed makes a failing block repeatable.
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    std::string block(rng() % 600, '\0');
    for (char& c : block) c = static_cast<char>(rng());
    EXPECT_EQ(ModbusCrc16(block).value(), BitwiseCrc(block));
  }
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(ModbusCrc16(one).value(), BitwiseCrc(one)) << b;
  }
}

// The length counts modulo 65536. Of 65541 bytes just the first 5 enter the sum, and 65536 bytes
// count as none, which leaves the starting value 0xFFFF. A block of 65535 bytes is the longest one
// read whole.
TEST(Crc, LengthIsSixteenBitCount) {
  std::string big(65536 + 5, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 3);
  EXPECT_EQ(ModbusCrc16(big).value(), ModbusCrc16(std::string_view(big).substr(0, 5)).value());
  EXPECT_EQ(ModbusCrc16(std::string_view(big).substr(0, 65536)).value(), 0xFFFF);
  EXPECT_EQ(ModbusCrc16(std::string_view(big).substr(0, 65535)).value(), BitwiseCrc(std::string_view(big).substr(0, 65535)));
}

}  // namespace
