/*
 * Checks how log files are named and how their contents are encoded. A default name is built from
 * project, page and start time; the format comes from a stored key or from a chosen file's
 * extension; blocks and event lines are appended to a byte string in the given code page with CR
 * LF ends. The functions keep no state between calls, so each test compares plain results.
 */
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
