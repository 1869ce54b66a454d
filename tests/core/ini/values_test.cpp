/*
 * Checks stateless conversions between stored text and numbers, flags, IPv4 addresses, escaped
 * send text and UTF-8 cut to a byte limit. Addresses are 32-bit values with the first octet in the
 * highest byte. There are two ways to read them: ReadIpInetAddr takes the whole text or fails,
 * while ScanIp4 keeps the numbers it got and PackIp4 joins them. Several tests also run a result
 * back through the opposite function.
 */
#include "core/ini/values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Each text is also passed to std::atoi, so the table holds where long has 64 bits and the result
// keeps the low 32. 4294967301 is 2^32 + 5, which leaves 5.
TEST(Values, AtoIReadsAsTheCLibraryDoes) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {" 12abc", 12},
      {"-3", -3},
      {"+7", 7},
      {"abc", 0},
      {"", 0},
      {"\t\n\v\f\r 5", 5},
      {"+-3", 0},
      {"- 3", 0},
      {"0x10", 0},
      {"12 34", 12},
      {"007", 7},
      {"2147483647", 2147483647},
      {"2147483648", -2147483647 - 1},          // fits the long, the cast keeps 32 bits
      {"-2147483649", 2147483647},
      {"4294967301", 5},
      {"99999999999999999999", -1},             // long saturates at LONG_MAX
      {"-99999999999999999999", 0},             // LONG_MIN
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AtoI(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(AtoI(c.text), std::atoi(c.text)) << '"' << c.text << '"';
  }
  // The view is four bytes long and the zero byte ends the number, giving 12 and not 123. The
  // literal is split because "\03" would be read as a single octal escape.
  EXPECT_EQ(AtoI(std::string_view("12\0" "3", 4)), 12);
}

// A flag is true for any number other than 0, negative ones included. Text without leading digits
// reads as 0, so "yes" is false.
TEST(Values, NumbersAndFlags) {
  EXPECT_EQ(FormatInt(-5), "-5");
  EXPECT_EQ(FormatInt(5000), "5000");
  EXPECT_EQ(FormatFlag(true), "1");
  EXPECT_EQ(FormatFlag(false), "0");
  EXPECT_TRUE(ReadFlag("1"));
  EXPECT_TRUE(ReadFlag("-1"));
  EXPECT_TRUE(ReadFlag(" 2x"));
  EXPECT_FALSE(ReadFlag("0"));
  EXPECT_FALSE(ReadFlag(""));
  EXPECT_FALSE(ReadFlag("yes"));
}

TEST(Values, FormatIpMostSignificantOctetFirst) {
  EXPECT_EQ(FormatIp(0xC0A80105u), "192.168.1.5");
  EXPECT_EQ(FormatIp(0xFFFFFFFFu), "255.255.255.255");
  EXPECT_EQ(FormatEndpoint(0x7F000001u, 50312), "127.0.0.1:50312");
  EXPECT_EQ(FormatEndpoint(0, 0), "0.0.0.0:0");
  EXPECT_EQ(FormatIp(0u), "0.0.0.0");
  EXPECT_EQ(FormatIp(0x7F000001u), "127.0.0.1");
}

TEST(Values, ReadIpInetAddrFollowsInetAddr) {
  struct Case {
    const char* text;
    std::uint32_t addr;
  } cases[] = {
      {"192.168.1.5", 0xC0A80105u},
      {"bad", 0xFFFFFFFFu},
      {"", 0xFFFFFFFFu},
      {"1.2.3", 0x01020003u},   // last part fills 16 bits
      {"1.2", 0x01000002u},     // last part fills 24 bits
      {"16909060", 0x01020304u},
      {"0x7f.1", 0x7F000001u},
      {"01.02.03.010", 0x01020308u},  // octal
      {"256.1.1.1", 0xFFFFFFFFu},
      {"1.2.3.4x", 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadIpInetAddr(c.text), c.addr) << c.text;
  EXPECT_EQ(FormatIp(ReadIpInetAddr(FormatIp(0x0A000102u))), "10.0.1.2");
}

// White space is skipped before a number but not before a dot, so "1 .2.3.4" ends after the 1.
// Numbers not reached stay 0. Signs are accepted and no range is checked, hence 300 and -1.
TEST(Values, ScanIp4StopsAtFirstFailure) {
  struct Case {
    const char* text;
    int o[4];
  } cases[] = {
      {"192.168.1.5", {192, 168, 1, 5}},
      {"10.20", {10, 20, 0, 0}},
      {"10.x.3.4", {10, 0, 0, 0}},
      {"a.b.c.d", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {" 1. 2.\t3. 4", {1, 2, 3, 4}},
      {"1 .2.3.4", {1, 0, 0, 0}},
      {"300.-1.+2.3", {300, -1, 2, 3}},
      {"1.2.3.4.5", {1, 2, 3, 4}},
      {"1..3.4", {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Ip4Numbers n = ScanIp4(c.text);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(n.o[i], c.o[i]) << c.text << " octet " << i;
  }
}

// 257 is 0x101 and leaves 01, 300 is 0x12C and leaves 2C, and -1 leaves FF. Numbers out of range
// wrap instead of being refused.
TEST(Values, PackIp4TakesLowEightBitsOfEachNumber) {
  EXPECT_EQ(PackIp4(ScanIp4("192.168.1.5")), 0xC0A80105u);
  Ip4Numbers n;
  n.o[0] = 257; n.o[1] = 2; n.o[2] = 3; n.o[3] = 260;
  EXPECT_EQ(PackIp4(n), 0x01020304u);
  n.o[0] = -1; n.o[1] = 0; n.o[2] = 0; n.o[3] = -2;
  EXPECT_EQ(PackIp4(n), 0xFF0000FEu);
  EXPECT_EQ(PackIp4(ScanIp4("300.-1.2.3")), 0x2CFF0203u);
}

// Only a CR directly followed by LF is escaped. In "\r\r\n\n" that is the middle pair, and the
// outer two bytes stay. Two bytes become six, so three breaks add 12.
TEST(Values, SendTextEscaping) {
  struct Case {
    std::string text;
    std::string stored;
  } cases[] = {
      {"A\r\nB", "A{\\r\\n}B"},
      {"\r\n\r\n", "{\\r\\n}{\\r\\n}"},
      {"A\rB\nC", "A\rB\nC"},            // lone CR and LF stay
      {"\r\r\n\n", "\r{\\r\\n}\n"},
      {"no break", "no break"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeSendText(c.text), c.stored);
    EXPECT_EQ(UnescapeSendText(c.stored), c.text);
  }
  // n line breaks store 4n bytes longer.
  EXPECT_EQ(EscapeSendText("a\r\nb\r\nc\r\n").size(), std::string("a\r\nb\r\nc\r\n").size() + 12);
  // The six characters themselves read back as a line break.
  EXPECT_EQ(UnescapeSendText(EscapeSendText("x{\\r\\n}y")), "x\r\ny");
  // A cut escape stays text.
  EXPECT_EQ(UnescapeSendText("x{\\r\\n"), "x{\\r\\n");
  EXPECT_EQ(UnescapeSendText("{\\r\\n}}"), "\r\n}");
}

// The limit counts bytes, and the cut moves back to the start of a character: 5 bytes of two
// 3-byte characters leave one, and 2 bytes leave none.
TEST(Values, CutUtf8NeverSplitsACharacter) {
  const std::string zh = "中文";  // 2 x 3 bytes
  EXPECT_EQ(CutUtf8(zh, 6), zh);
  EXPECT_EQ(CutUtf8(zh, 5), "中");
  EXPECT_EQ(CutUtf8(zh, 4), "中");
  EXPECT_EQ(CutUtf8(zh, 3), "中");
  EXPECT_EQ(CutUtf8(zh, 2), "");
  EXPECT_EQ(CutUtf8("ab😀", 5), "ab");  // 4-byte character
  EXPECT_EQ(CutUtf8("ab😀", 6), "ab😀");
  EXPECT_EQ(CutUtf8("abc", 0), "");
  // Not UTF-8: a long run of continuation bytes is cut at the limit.
  EXPECT_EQ(CutUtf8(std::string(10, '\x80'), 5), std::string(5, '\x80'));
}

}  // namespace
