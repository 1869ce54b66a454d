/*
 * Checks the conversion between bytes and hex text in both directions. Two readers are compared:
 * ParseSendHex yields bytes, zeros included, and fails on an odd number of digits, while
 * ParseHexPairs yields text that ends at the first zero byte and never fails. Both are held to
 * what sscanf reads from a pair, first by chosen rows and then by a walk over the byte pairs.
 * Round trips through FormatHex close the loop.
 */
#include "core/codec/hex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

TEST(Hex, FormatHexWritesUnsignedUpperCasePairsEachFollowedBySpace) {
  EXPECT_EQ(FormatHex(std::string("\x00\x7F\x80\xFF", 4)), "00 7F 80 FF ");
  EXPECT_EQ(FormatHex("AB\r\n"), "41 42 0D 0A ");
  EXPECT_EQ(FormatHex(""), "");
}

struct SendHexCase {
  const char* name;
  std::string text;
  bool ok;
  std::string bytes;
};

class ParseSendHexTest : public ::testing::TestWithParam<SendHexCase> {};

TEST_P(ParseSendHexTest, GivesBytesOrFails) {
  const SendHexCase& c = GetParam();
  const auto got = ParseSendHex(c.text);
  ASSERT_EQ(got.has_value(), c.ok);
  if (c.ok) {
    // Compared as hex so that a mismatch in unprintable bytes can be read.
    EXPECT_EQ(FormatHex(*got), FormatHex(c.bytes));
  }
}

// Spaces go first, then the rest is taken two characters at a time. A CR LF that forms a pair is
// skipped. In "012\r\n3" it doesn't, so the pairs are "01", "2\r" and "\n3", and sscanf's rules
// still give 1, 2 and 3. An unreadable pair counts as zero. "41 42 43 4" has seven digits left and
// fails.
INSTANTIATE_TEST_SUITE_P(
    Hex, ParseSendHexTest,
    ::testing::Values(SendHexCase{"Spaced", "01 02 03", true, "\x01\x02\x03"},
                      SendHexCase{"Packed", "010203", true, "\x01\x02\x03"},
                      SendHexCase{"Mixed", "01 0203", true, "\x01\x02\x03"},
                      SendHexCase{"SplitPair", "1 2", true, "\x12"},
                      SendHexCase{"LowerCase", "ab cd", true, "\xAB\xCD"},
                      SendHexCase{"LineBreakOnPair", "01\r\n02", true, "\x01\x02"},
                      SendHexCase{"LineBreakOnOddPosition", "012\r\n3", true, "\x01\x02\x03"},
                      SendHexCase{"Unreadable", "GG", true, std::string(1, '\0')},
                      SendHexCase{"ZeroPairsKept", "00 41 00", true, std::string("\0A\0", 3)},
                      SendHexCase{"TabNotRemoved", "\t5", true, "\x05"},
                      SendHexCase{"SignAsScanfReadsIt", "-1", true, "\xFF"},
                      SendHexCase{"HexPrefixReadsZero", "0x", true, std::string(1, '\0')},
                      SendHexCase{"Empty", "", true, ""},
                      SendHexCase{"OnlySpaces", "   ", true, ""},
                      SendHexCase{"OddThree", "123", false, ""},
                      SendHexCase{"OddOne", "0", false, ""},
                      SendHexCase{"OddAfterSpaces", "41 42 43 4", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct PairsCase {
  const char* name;
  std::string text;
  std::string result;
};

class ParseHexPairsTest : public ::testing::TestWithParam<PairsCase> {};

TEST_P(ParseHexPairsTest, GivesText) { EXPECT_EQ(ParseHexPairs(GetParam().text), GetParam().result); }

// An unreadable pair, a CR LF included, repeats the byte before it, so "41\r\n42" gives "AAB". At
// the start there is no such byte and the value is zero, which ends the text at once. A single
// digit left at the end is dropped.
INSTANTIATE_TEST_SUITE_P(Hex, ParseHexPairsTest,
                         ::testing::Values(PairsCase{"TextWithLineBreak", "41 42 0D 0A ", "AB\r\n"},
                                           PairsCase{"StopsAtZero", "41 00 42", "A"},
                                           PairsCase{"LineBreakRepeatsPrevious", "41\r\n42", "AAB"},
                                           PairsCase{"UnreadableFirstIsZero", "GG41", ""},
                                           PairsCase{"OddLastDigitDropped", "414", "A"},
                                           PairsCase{"OddDigitAmongPairs", "41 42 43 4", "ABC"},
                                           PairsCase{"ZeroInMiddle", "30 00 31", "0"},
                                           PairsCase{"UnreadableRepeats", "41 ZZ 42", "AAB"},
                                           PairsCase{"Empty", "", ""},
                                           PairsCase{"MultiByteText", "E4 B8 AD ", "\xE4\xB8\xAD"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pair reader must agree with the C library's "%02X" on every pair of
// bytes, whichever way it gets there.
TEST(Hex, EveryPairReadsAsScanfReadsIt) {
  // Starts at 1 because a zero first byte would hand sscanf an empty string.
  for (int a = 1; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      if (a == ' ' || b == ' ') continue;  // spaces are removed before pairing
      if (a == '\r' && b == '\n') continue;  // skipped by ParseSendHex
      const char buf[3] = {static_cast<char>(a), static_cast<char>(b), '\0'};
      unsigned v = 0;
      const bool read = std::sscanf(buf, "%02X", &v) == 1;
      const auto got = ParseSendHex(std::string_view(buf, 2));
      ASSERT_TRUE(got.has_value());
      ASSERT_EQ(got->size(), 1u);
      // The mask keeps the low byte of what sscanf read: "-1" is stored as 0xFFFFFFFF and gives
      // 0xFF.
      ASSERT_EQ(static_cast<unsigned char>((*got)[0]), read ? (v & 0xFF) : 0u) << "pair " << a << "," << b;
      // ParseHexPairs: a pair that reads nothing repeats the previous byte.
      const std::string after41 = ParseHexPairs(std::string("41") + std::string(buf, 2));
      // The leading "41" supplies the previous byte, so an unreadable pair must give a second "A".
      // A pair that reads as zero ends the text and leaves a single "A".
      const unsigned expected = read ? (v & 0xFF) : 0x41u;
      ASSERT_EQ(after41, expected == 0 ? std::string("A") : std::string("A") + static_cast<char>(expected))
          << "pair " << a << "," << b;
    }
  }
}

TEST(Hex, FormatThenParseGivesBackBytes) {
  std::mt19937 rng(7);
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(ParseSendHex(FormatHex(all)), all);
  for (int round = 0; round < 50; ++round) {
    std::string text(rng() % 300, '\0');
    // Yields 1 to 255, since ParseHexPairs would end the text at a zero byte.
    for (char& c : text) c = static_cast<char>(1 + rng() % 255);  // no zero byte
    EXPECT_EQ(ParseHexPairs(FormatHex(text)), text);
    EXPECT_EQ(ParseSendHex(FormatHex(text)), text);
  }
}

TEST(Hex, TogglingSendAreaTwiceRestoresText) {
  const std::string hex = FormatHex("AB\r\nC");
  EXPECT_EQ(hex, "41 42 0D 0A 43 ");
  EXPECT_EQ(ParseHexPairs(hex), "AB\r\nC");
}

TEST(Hex, AsciiUpperLeavesMultiByteTextAlone) {
  EXPECT_EQ(AsciiUpper("ab cd 0f"), "AB CD 0F");
  EXPECT_EQ(AsciiUpper("x\xE4\xB8\xAD" "y"), "X\xE4\xB8\xAD" "Y");
}

}  // namespace
