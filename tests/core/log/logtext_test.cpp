#include "core/log/logtext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Goes through local time, so the digits in the expected names do not depend on the time zone of
// the machine. tm counts years from 1900 and months from 0, and -1 leaves the daylight-saving
// question to mktime.
std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Slashes, backslashes and control characters each become '_', and a leading dot gets a '_' in
// front, so "../x" turns into "_.._x". An empty part becomes a single '_', which with the two
// separators gives the four underscores before the date.
TEST(LogText, DefaultFileNameHoldsProjectPageAndStartAndStaysInItsFolder) {
  const std::time_t t = LocalTime(2026, 3, 7, 9, 5, 2);
  struct Case {
    const char* project;
    const char* page;
    const char* expected;
  } cases[] = {
      {"默认测试工程", "新建测试1", "默认测试工程_新建测试1_20260307-090502.log"},
      {"a/b", "../x", "a_b__.._x_20260307-090502.log"},  // no folder can be named
      {".hidden", "p\tq\n", "_.hidden_p_q__20260307-090502.log"},
      {"", "", "____20260307-090502.log"},
      {"w\\in", "\x7F", "w_in___20260307-090502.log"},
  };
  for (const Case& c : cases) {
    const std::string name = logtext::DefaultFileName(c.project, c.page, t);
    EXPECT_EQ(name, c.expected) << c.project << " / " << c.page;
    EXPECT_EQ(name.find('/'), std::string::npos);
  }
}

// Keys are trimmed and compared without regard to case, but the whole word must match: "ra" and
// "rawx" both fall back to Text.
TEST(LogText, FormatKeysReadBackAndUnknownIsText) {
  EXPECT_EQ(logtext::ParseFormat(logtext::FormatKey(logtext::Format::Raw)), logtext::Format::Raw);
  EXPECT_EQ(logtext::ParseFormat(logtext::FormatKey(logtext::Format::Text)), logtext::Format::Text);
  EXPECT_EQ(logtext::ParseFormat(" RAW "), logtext::Format::Raw);
  for (const char* t : {"", "rawx", "hex", "ra", "0"}) EXPECT_EQ(logtext::ParseFormat(t), logtext::Format::Text) << t;
}

// Only the last path component counts, so the dot in the folder x.bin is ignored. A name that
// merely starts with a dot, such as ".bin", has no extension.
TEST(LogText, AChosenFilesExtensionPicksTheFormat) {
  const struct {
    const char* path;
    logtext::Format format;
  } cases[] = {
      {"/tmp/cap.bin", logtext::Format::Raw},    {"/tmp/CAP.RAW", logtext::Format::Raw},
      {"/tmp/cap.log", logtext::Format::Text},   {"/tmp/cap.txt", logtext::Format::Text},
      {"/tmp/cap", logtext::Format::Text},       {"/tmp/.bin", logtext::Format::Text},
      {"/tmp/x.bin/cap", logtext::Format::Text}, {"/tmp/cap.binary", logtext::Format::Text},
  };
  for (const auto& c : cases) EXPECT_EQ(logtext::FormatForFile(c.path), c.format) << c.path;
}

// A block that ends in U+2028 and '\n' yields two line ends, so the file shows an empty line. Some
// literals are split because a hex escape would otherwise swallow the next letter or digit.
TEST(LogText, BlocksBecomeCrLfLinesInTheCodePage) {
  struct Case {
    std::string block;  // widget form
    CodePage cp;
    std::string expected;
  } cases[] = {
      {"[2026-01-01 00:00:00.000]收→◆abc\n", CodePage::Utf8, "[2026-01-01 00:00:00.000]收→◆abc\r\n"},
      // The data's line breaks (U+2028 in the widget) are lines of the file.
      {"S收→◆a\xE2\x80\xA8"
       "b\xE2\x80\xA8\n",
       CodePage::Utf8, "S收→◆a\r\nb\r\n\r\n"},
      // GB18030: 收 is CA D5, → is A1 FA, ◆ is A1 F4.
      {"S收→◆中\n", CodePage::Gb18030, "S\xCA\xD5\xA1\xFA\xA1\xF4\xD6\xD0\r\n"},
      {"S发→◇41 42 \n", CodePage::Gb18030,
       "S\xB7\xA2\xA1\xFA\xA1\xF3"
       "41 42 \r\n"},
      // A block without its '\n' still ends its line.
      {"x", CodePage::Utf8, "x\r\n"},
  };
  for (const Case& c : cases) {
    // Existing text in out must survive, since blocks are added behind what is already there.
    std::string out = "old";
    logtext::AppendBlock(out, c.block, c.cp);
    EXPECT_EQ(out, "old" + c.expected) << c.block;
  }
}

// Unlike a block, the line comes without a '\n', and the CR LF is added for it. The prefix "[s] "
// is ASCII, which has the same bytes in GB18030.
TEST(LogText, EventLinesEndInCrLfInTheCodePage) {
  std::string out;
  logtext::AppendLine(out, "[s] 页 已连接", CodePage::Gb18030);
  EXPECT_EQ(out, "[s] " + EncodeText("页 已连接", CodePage::Gb18030) + "\r\n");
  out.clear();
  logtext::AppendLine(out, "plain", CodePage::Utf8);
  EXPECT_EQ(out, "plain\r\n");
}

}  // namespace

namespace {

// Reads an escaped text back to bytes: "\xHH" and "\\", the rest as it is
// (in the code page), so a test can check that no byte was lost.
std::string Unescape(const std::string& text, CodePage cp) {
  std::string bytes, run;
  auto flush = [&] {
    bytes += EncodeText(run, cp);
    run.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      run.push_back(text[i]);
      continue;
    }
    flush();
    if (text.compare(i, 2, "\\\\") == 0) {
      bytes.push_back('\\');
      i += 1;
    } else if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size()) {
      bytes.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      ADD_FAILURE() << "a lone backslash in " << text;
    }
  }
  flush();
  return bytes;
}

}  // namespace

// Every byte of a text block is kept and visible: zero, controls, invalid
// sequences and a backslash escaped, text decoded, line breaks as they came.
TEST(LogText, EscapeTextKeepsEveryByteOfEitherCodePage) {
  using std::string_literals::operator""s;
  struct Case {
    const char* name;
    CodePage cp;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", CodePage::Utf8, "AB\tC\r\nD\re\nf", "AB\tC\r\nD\re\nf"},
      {"zero", CodePage::Gb18030, "AB\0CD"s, "AB\\x00CD"},
      {"c0 and del", CodePage::Utf8, "\x01\x1B[2J\x7F", "\\x01\\x1B[2J\\x7F"},
      {"backslash", CodePage::Utf8, "C:\\x00", "C:\\\\x00"},
      {"gb18030 text", CodePage::Gb18030, "\xC4\xE3\xBA\xC3!", "你好!"},
      {"gb18030 trail byte 5C is no backslash", CodePage::Gb18030, "\x81\x5C", "\xE4\xB9\x97"},
      {"gb18030 invalid", CodePage::Gb18030, "a\x80" "b\xFF", "a\\x80b\\xFF"},
      {"gb18030 cut character", CodePage::Gb18030, "x\xC4", "x\\xC4"},
      {"gb18030 c1", CodePage::Gb18030, "\x81\x30\x81\x30", "\\x81\\x30\\x81\\x30"},
      {"utf-8 text", CodePage::Utf8, "中文", "中文"},
      {"utf-8 invalid", CodePage::Utf8, "\xFF\xE4\xB8z", "\\xFF\\xE4\\xB8z"},
      {"utf-8 c1", CodePage::Utf8, "\xC2\x9B" "1m", "\\xC2\\x9B1m"},
      {"utf-8 replacement character is text", CodePage::Utf8, "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"empty", CodePage::Utf8, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = logtext::EscapeText(c.bytes, c.cp);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(Unescape(text, c.cp), c.bytes);
  }
}

// All 256 bytes in a row, in either code page, come back whole; nothing
// below U+0020 but TAB, CR and LF is left in the text.
TEST(LogText, EscapeTextOfEveryByteReadsBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (const CodePage cp : {CodePage::Utf8, CodePage::Gb18030}) {
    SCOPED_TRACE(CodePageKey(cp));
    const std::string text = logtext::EscapeText(all, cp);
    EXPECT_TRUE(IsValidUtf8(text));
    for (const char c : text) {
      const auto u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u >= 0x20 || c == '\t' || c == '\r' || c == '\n') << int(u);
      EXPECT_NE(u, 0x7F);
    }
    EXPECT_EQ(Unescape(text, cp), all);
  }
}

// The log's line of an escaped block: the escapes are ASCII, the same in
// the file in either code page.
TEST(LogText, EscapedBlockLinesInTheFile) {
  std::string out;
  logtext::AppendBlock(out, "[s]收→◆AB\\x00CD\xE2\x80\xA8" "E\\x01\n", CodePage::Gb18030);
  EXPECT_EQ(out, "[s]\xCA\xD5\xA1\xFA\xA1\xF4" "AB\\x00CD\r\nE\\x01\r\n");
}

// The plain-text test the log's tap relies on, against the byte rule: each
// byte at each place of a string long enough for the wide path and a tail.
TEST(LogText, PlainAsciiIsTheByteRuleAtEveryPlace) {
  for (int b = 0; b < 256; ++b) {
    const bool plain = (b >= 0x20 || b == '\t' || b == '\r' || b == '\n') && b < 0x7F && b != '\\';
    for (std::size_t at = 0; at < 40; ++at) {
      std::string s(40, 'a');
      s[at] = static_cast<char>(b);
      ASSERT_EQ(logtext::PlainAscii(s), plain) << b << " at " << at;
    }
  }
}
