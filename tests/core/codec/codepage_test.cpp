#include "core/codec/codepage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// U+FFFD in UTF-8. It is an expected output, and finding it in decoded text is also how the tests
// notice an incomplete or unreadable character.
const std::string kFffd = "\xEF\xBF\xBD";

// Makes bytes readable in failure messages. The loop variable is unsigned because a negative char
// would be widened to int and print as FFFFFFCE instead of CE. The buffer holds two digits, the
// space and the terminator.
std::string Hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  return out;
}

// Builds UTF-8 by hand so that the table walk doesn't depend on the code under test. U+6E29 takes
// the three-byte branch: 6 gives E6, 0x38 gives B8 and 0x29 gives A9. Surrogates are not rejected
// here, so the caller has to skip them.
std::string Utf8Of(unsigned cp) {
  std::string u;
  if (cp < 0x80) {
    u += static_cast<char>(cp);
  } else if (cp < 0x800) {
    u += static_cast<char>(0xC0 | cp >> 6);
    u += static_cast<char>(0x80 | (cp & 63));
  } else if (cp < 0x10000) {
    u += static_cast<char>(0xE0 | cp >> 12);
    u += static_cast<char>(0x80 | ((cp >> 6) & 63));
    u += static_cast<char>(0x80 | (cp & 63));
  } else {
    u += static_cast<char>(0xF0 | cp >> 18);
    u += static_cast<char>(0x80 | ((cp >> 12) & 63));
    u += static_cast<char>(0x80 | ((cp >> 6) & 63));
    u += static_cast<char>(0x80 | (cp & 63));
  }
  return u;
}

TEST(CodePage, KeyTextsAndParsing) {
  EXPECT_STREQ(CodePageKey(CodePage::Gb18030), "GB18030");
  EXPECT_STREQ(CodePageKey(CodePage::Utf8), "UTF-8");
  EXPECT_EQ(kDefaultCodePage, CodePage::Gb18030);
  struct Case {
    const char* text;
    // Empty when the text names no known code page. Case and surrounding white space don't matter,
    // but a space inside the name does.
    std::optional<CodePage> cp;
  } cases[] = {
      {"GB18030", CodePage::Gb18030}, {"UTF-8", CodePage::Utf8}, {"gb18030", CodePage::Gb18030},
      {" utf-8 \r\n", CodePage::Utf8}, {"UTF8", CodePage::Utf8},  {"GBK", CodePage::Gb18030},
      {"gb2312", CodePage::Gb18030},  {"CP936", CodePage::Gb18030}, {"", std::nullopt},
      {"UTF-16", std::nullopt},       {"GB 18030", std::nullopt},  {"1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseCodePage(c.text), c.cp);
    // Two different fallbacks tell a recognized name from a fallback: "GBK" gives Gb18030 both
    // times, while "UTF-16" gives whichever page was passed in.
    EXPECT_EQ(ParseCodePageOr(c.text, CodePage::Utf8), c.cp.value_or(CodePage::Utf8));
    EXPECT_EQ(ParseCodePageOr(c.text, CodePage::Gb18030), c.cp.value_or(CodePage::Gb18030));
  }
  for (CodePage cp : {CodePage::Gb18030, CodePage::Utf8}) EXPECT_EQ(ParseCodePage(CodePageKey(cp)), cp);
}

// One text in both encodings. The texts are std::string because the ZeroByte row needs its length
// kept past the embedded zero.
struct Pair {
  const char* name;
  std::string text;  // UTF-8
  std::string gb;    // its GB18030 bytes
};

// The rows cover the one-, two- and four-byte forms of GB18030. Similar characters can differ in
// length: the euro sign takes two bytes, the yen sign four. Four-byte codes count upwards with 10
// values in the second and fourth bytes and 126 in the third. The emoji U+1F600 lies 62976 after
// U+10000, which is 4*12600 + 9*1260 + 123*10 + 6, so 90 30 81 30 becomes 94 39 FC 36.
const Pair kPairs[] = {
    {"Ascii", "AT+QUERY\r\n", "AT+QUERY\r\n"},
    {"Gbk", "温度传感器", "\xCE\xC2\xB6\xC8\xB4\xAB\xB8\xD0\xC6\xF7"},
    {"QueryCommand", "查询状态", "\xB2\xE9\xD1\xAF\xD7\xB4\xCC\xAC"},
    {"Degree", "25℃", "25\xA1\xE6"},
    {"EuroTwoBytes", "€", "\xA2\xE3"},
    {"YenFourBytes", "¥", "\x81\x30\x84\x36"},
    {"FirstFourByte", "\xC2\x80", "\x81\x30\x81\x30"},
    {"Replacement", kFffd, "\x84\x31\xA4\x37"},
    {"FirstAstral", "\xF0\x90\x80\x80", "\x90\x30\x81\x30"},
    {"Emoji", "😀", "\x94\x39\xFC\x36"},
    {"LastScalar", "\xF4\x8F\xBF\xBF", "\xE3\x32\x9A\x35"},
    {"ExtensionB", "𠀀", "\x95\x32\x82\x36"},
    {"Mixed", "a温¥😀\r\nb", "a\xCE\xC2\x81\x30\x84\x36\x94\x39\xFC\x36\r\nb"},
    {"ZeroByte", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"Empty", "", ""},
};

class CodePagePairs : public ::testing::TestWithParam<Pair> {};

TEST_P(CodePagePairs, EncodeDecodeAndLengthAgree) {
  const Pair& p = GetParam();
  EXPECT_EQ(Hex(EncodeText(p.text, CodePage::Gb18030)), Hex(p.gb));
  EXPECT_EQ(DecodeText(p.gb, CodePage::Gb18030), p.text);
  // The length is counted in the target code page, so it has to match the encoded bytes and not
  // the size of the UTF-8 text.
  EXPECT_EQ(EncodedLength(p.text, CodePage::Gb18030), p.gb.size());
  // UTF-8 text is its own UTF-8 bytes.
  EXPECT_EQ(EncodeText(p.text, CodePage::Utf8), p.text);
  EXPECT_EQ(DecodeText(p.text, CodePage::Utf8), p.text);
  EXPECT_EQ(EncodedLength(p.text, CodePage::Utf8), p.text.size());
}

// The row's name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CodePage, CodePagePairs, ::testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the split, every character shows whole in the chunk that
// completes it, and nothing is lost or doubled.
TEST(CodePage, CharacterSplitAcrossChunksShowsWholeWhereItCompletes) {
  // Mixes characters of one, two and four bytes in GB18030, so cuts fall at different depths
  // inside a character.
  const std::string text = "温度A¥😀传感器\r\n€";
  for (CodePage cp : {CodePage::Gb18030, CodePage::Utf8}) {
    const std::string bytes = EncodeText(text, cp);
    // Where each character's bytes end, and the text up to there.
    std::vector<std::pair<std::size_t, std::string>> ends;
    // A prefix that decodes without U+FFFD ends on a character boundary. In GB18030, one byte of
    // the first character gives U+FFFD and two give the character, so 2 is the first entry. This
    // works because the text itself holds no U+FFFD.
    for (std::size_t i = 1; i <= bytes.size(); ++i) {
      const std::string head = DecodeText(bytes.substr(0, i), cp);
      if (head.find(kFffd) == std::string::npos) ends.emplace_back(i, head);
    }
    // The entries are in ascending order, so the last one that fits wins. Before the first
    // boundary the result is empty.
    auto shownAfter = [&](std::size_t n) {
      std::string s;
      for (const auto& e : ends)
        if (e.first <= n) s = e.second;
      return s;
    };
    // Both ends are included, so an empty first chunk and an empty second chunk are tried too.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
      SCOPED_TRACE(std::string(CodePageKey(cp)) + " split at " + std::to_string(i));
      TextDecoder dec(cp);
      const std::string first = dec.Decode(bytes.substr(0, i));
      EXPECT_EQ(first, shownAfter(i));
      // Encoding the shown text again tells how many bytes were used up. With a GB18030 split at
      // 3, the first character accounts for 2 bytes, so one byte must still be waiting.
      EXPECT_EQ(dec.HasPending(), EncodeText(first, cp).size() != i);
      EXPECT_EQ(first + dec.Decode(bytes.substr(i)), text);
      EXPECT_FALSE(dec.HasPending());
    }
    // One byte at a time, and in three pieces at every pair of positions.
    TextDecoder dec(cp);
    std::string all;
    // This overload appends to the string, so the pieces collect in it. The view needs its
    // explicit length because a single char has no terminator.
    for (char c : bytes) dec.Decode(std::string_view(&c, 1), &all);
    EXPECT_EQ(all, text);
    // When i equals j the middle piece is empty, which must not disturb waiting bytes. The same
    // decoder serves all the rounds, so a byte left over from one would show up in the next.
    for (std::size_t i = 0; i <= bytes.size(); ++i)
      for (std::size_t j = i; j <= bytes.size(); ++j) {
        std::string out;
        dec.Decode(bytes.substr(0, i), &out);
        dec.Decode(bytes.substr(i, j - i), &out);
        dec.Decode(bytes.substr(j), &out);
        // ASSERT stops at the first bad pair of positions instead of reporting hundreds of them.
        ASSERT_EQ(out, text) << CodePageKey(cp) << " " << i << " " << j;
      }
  }
}

// Malformed bytes in one code page and the UTF-8 text they must decode to.
struct BadCase {
  const char* name;
  CodePage cp;
  std::string bytes;
  std::string text;
};

// The number of U+FFFD matters as much as their place. A broken GB18030 sequence costs its first
// byte, and reading resumes at the next: 81 30 41 30 gives U+FFFD and then "0A0". A well-formed
// but unmapped four-byte code gives just one. In UTF-8, E6 B8 cut short gives one, while the four
// bytes F4 90 80 80 give four. Some literals are split because a hex escape would otherwise
// swallow a following letter such as b.
const BadCase kBadCases[] = {
    {"GbLoneHighBytes", CodePage::Gb18030, "a\x80" "b\xFF" "c", "a" + kFffd + "b" + kFffd + "c"},
    {"GbLeadBeforeLineEnd", CodePage::Gb18030, "\xCE\r\n", kFffd + "\r\n"},
    {"GbLeadBeforeControl", CodePage::Gb18030, "\xCE\x01\xCE\xC2", kFffd + "\x01温"},
    {"GbUnmappedFourBytes", CodePage::Gb18030, "\x84\x31\xA5\x30" "A", kFffd + "A"},
    {"GbBrokenFourBytes", CodePage::Gb18030, "\x81\x30\x41\x30", kFffd + "0A0"},
    {"GbIncompleteEnd", CodePage::Gb18030, "\xCE\xC2\xB6", "温" + kFffd},
    {"GbIncompleteFourByteEnd", CodePage::Gb18030, "\x81\x30\x84", kFffd + "0" + kFffd},
    {"GbUtf8Bytes", CodePage::Gb18030, "\xE6\xB8\xA9", "娓" + kFffd},
    // C2 B6 happens to be valid UTF-8.
    {"Utf8GbkBytes", CodePage::Utf8, "\xCE\xC2\xB6\xC8", kFffd + "¶" + kFffd},
    {"Utf8Overlong", CodePage::Utf8, "\xC0\xAF" "a", kFffd + kFffd + "a"},
    {"Utf8Surrogate", CodePage::Utf8, "\xED\xA0\x80", kFffd + kFffd + kFffd},
    {"Utf8AboveMax", CodePage::Utf8, "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
    {"Utf8TruncatedThenAscii", CodePage::Utf8, "\xE6\xB8" "a\xE6", kFffd + "a" + kFffd},
    {"Utf8StrayContinuation", CodePage::Utf8, "\x80\xBF温", kFffd + kFffd + "温"},
};

class CodePageBadBytes : public ::testing::TestWithParam<BadCase> {};

// Invalid bytes become U+FFFD and never stop the text; streaming gives the
// same text as a whole decode once the stream is flushed.
TEST_P(CodePageBadBytes, BecomeReplacementAndNeverStop) {
  const BadCase& c = GetParam();
  EXPECT_EQ(Hex(DecodeText(c.bytes, c.cp)), Hex(c.text));
  TextDecoder dec(c.cp);
  std::string streamed;
  for (char b : c.bytes) dec.Decode(std::string_view(&b, 1), &streamed);
  // An unfinished tail is not reported until the flush. For CE C2 B6 the decoder has shown one
  // character and still holds B6, which now becomes U+FFFD.
  dec.Flush(&streamed);
  EXPECT_EQ(Hex(streamed), Hex(c.text));
  EXPECT_FALSE(dec.HasPending());
  // Reuses the flushed decoder, so this also checks that a flush leaves it ready for new text.
  for (std::size_t i = 0; i <= c.bytes.size(); ++i) {
    std::string two;
    dec.Decode(c.bytes.substr(0, i), &two);
    dec.Decode(c.bytes.substr(i), &two);
    dec.Flush(&two);
    EXPECT_EQ(Hex(two), Hex(c.text)) << "split at " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(CodePage, CodePageBadBytes, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage, EmptyInputResetAndSwitch) {
  for (CodePage cp : {CodePage::Gb18030, CodePage::Utf8}) {
    SCOPED_TRACE(CodePageKey(cp));
    TextDecoder dec(cp);
    EXPECT_EQ(dec.Decode(""), "");
    EXPECT_FALSE(dec.HasPending());
    const std::string bytes = EncodeText("温", cp);
    // The character has two bytes in GB18030 and three in UTF-8, so its first byte alone is
    // incomplete in both.
    EXPECT_EQ(dec.Decode(bytes.substr(0, 1)), "");
    EXPECT_TRUE(dec.HasPending());
    EXPECT_EQ(dec.Decode(""), "") << "an empty chunk keeps the waiting bytes";
    EXPECT_TRUE(dec.HasPending());
    // A closed stream's half character never joins the next stream's text.
    dec.Reset();
    EXPECT_FALSE(dec.HasPending());
    const std::string rest = bytes.substr(1) + "ok";
    // The expected text is computed because the orphaned bytes read differently: in GB18030, C2
    // joins the "o" into one character, while in UTF-8 the two leftover bytes are stray.
    EXPECT_EQ(dec.Decode(rest), DecodeText(rest, cp));
    std::string flushed;
    dec.Flush(&flushed);
    EXPECT_EQ(flushed, "") << "nothing waits";
    EXPECT_EQ(dec.Decode(bytes.substr(0, 1)), "");
    dec.Flush(&flushed);
    EXPECT_EQ(flushed, kFffd);
    EXPECT_FALSE(dec.HasPending());
  }
  TextDecoder dec(CodePage::Gb18030);
  dec.Decode("\xCE");
  // Changing the code page drops the waiting CE. Otherwise it would be read under the wrong page
  // and spoil the character that follows.
  dec.SetCodePage(CodePage::Utf8);
  EXPECT_EQ(dec.GetCodePage(), CodePage::Utf8);
  EXPECT_FALSE(dec.HasPending());
  EXPECT_EQ(dec.Decode("温"), "温");
}

// Text that is not valid UTF-8 is repaired before it is encoded, and the lengths count the
// repaired text. In GB18030 that is 1 + 4 + 2 + 4 = 11 bytes, in UTF-8 1 + 3 + 3 + 3 = 10.
TEST(CodePage, EncodersMendInvalidText) {
  const std::string bad = "a\xFF温\xE6\xB8";
  EXPECT_EQ(EncodeText(bad, CodePage::Utf8), "a" + kFffd + "温" + kFffd);
  EXPECT_EQ(Hex(EncodeText(bad, CodePage::Gb18030)), Hex("a\x84\x31\xA4\x37\xCE\xC2\x84\x31\xA4\x37"));
  EXPECT_EQ(EncodedLength(bad, CodePage::Gb18030), 11u);
  EXPECT_EQ(EncodedLength(bad, CodePage::Utf8), 10u);
}

TEST(CodePage, ValidUtf8DecidesAFilesCodePage) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"Empty", "", true},
      {"Ascii", "[dpj]\r\nname=x\r\n", true},
      {"Chinese", "name=默认测试工程", true},
      {"FourByte", "😀", true},
      {"Gbk", "name=\xC4\xAC\xC8\xCF", false},
      {"Truncated", "\xE6\xB8", false},
      {"Overlong", "\xE0\x80\x80", false},
      {"Surrogate", "\xED\xB0\x80", false},
      {"AboveMax", "\xF4\x90\x80\x80", false},
      {"LoneContinuation", "a\x80", false},
      {"Fe", "\xFE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    // Validity alone decides, so empty and plain ASCII content counts as UTF-8. In the Gbk row C4
    // AC would pass as a UTF-8 character, but CF can't follow C8, and that one break makes the
    // whole file GB18030.
    EXPECT_EQ(DetectCodePage(c.bytes), c.valid ? CodePage::Utf8 : CodePage::Gb18030);
  }
}

TEST(CodePage, CutNeverSplitsACharacterAndCountsTheCodePagesBytes) {
  struct Case {
    const char* name;
    std::string text;
    CodePage cp;
    // The limit in bytes of the code page cp, although both the text and the cut result are UTF-8.
    std::size_t max;
    std::string cut;
  } cases[] = {
      // The 20-byte buffers: nine Chinese characters in GB18030, six in UTF-8.
      {"GbPrefix", "新建页面新建页面新建", CodePage::Gb18030, 19, "新建页面新建页面新"},
      {"Utf8Prefix", "新建页面新建页面新建", CodePage::Utf8, 19, "新建页面新建"},
      {"GbExact", "新建", CodePage::Gb18030, 4, "新建"},
      {"GbOddBudget", "a新建", CodePage::Gb18030, 4, "a新"},
      {"GbFourByteAtLimit", "ab¥", CodePage::Gb18030, 5, "ab"},
      {"GbFourByteFits", "ab¥", CodePage::Gb18030, 6, "ab¥"},
      {"GbAstral", "😀😀", CodePage::Gb18030, 7, "😀"},
      {"Utf8Astral", "😀😀", CodePage::Utf8, 7, "😀"},
      {"Zero", "abc", CodePage::Gb18030, 0, ""},
      {"Short", "abc", CodePage::Utf8, 19, "abc"},
      {"Empty", "", CodePage::Gb18030, 19, ""},
      {"InvalidMended", "a\xFF" "b", CodePage::Utf8, 19, "a" + kFffd + "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A character that doesn't fit whole is left out, even if that wastes room. In GbOddBudget "a"
    // and one Chinese character take 3 of 4 bytes, and the next would need 5.
    const std::string cut = CutText(c.text, c.cp, c.max);
    EXPECT_EQ(cut, c.cut);
    EXPECT_LE(EncodedLength(cut, c.cp), c.max);
  }
  // A long text is cut by looking at its start only.
  const std::string big(5'000'000, 'x');
  EXPECT_EQ(CutText(big, CodePage::Gb18030, 99), std::string(99, 'x'));
}

// glibc's table: every 2-byte code reads as one character that is written
// back as the same code, and every Unicode character is written as one
// code that reads back as itself (but for a few private-use characters the
// current edition no longer encodes, written as U+FFFD's code).
TEST(CodePage, WholeGb18030TableRoundTrips) {
  // Puts 126 lead bytes with 190 trail bytes, 23940 codes in one string. 0x7F is no trail byte.
  // Decoding them together also shows that the reader stays in step from pair to pair.
  std::string twoByte;
  for (int a = 0x81; a <= 0xFE; ++a)
    for (int b = 0x40; b <= 0xFE; ++b)
      if (b != 0x7F) {
        twoByte += static_cast<char>(a);
        twoByte += static_cast<char>(b);
      }
  const std::string twoText = DecodeText(twoByte, CodePage::Gb18030);
  EXPECT_EQ(twoText.find(kFffd), std::string::npos);
  EXPECT_EQ(EncodeText(twoText, CodePage::Gb18030), twoByte);

  int unencodable = 0;
  for (unsigned cp = 0; cp < 0x110000; ++cp) {
    // Surrogates are not characters and have no valid UTF-8 form.
    if (cp >= 0xD800 && cp < 0xE000) continue;
    const std::string u = Utf8Of(cp);
    const std::string g = EncodeText(u, CodePage::Gb18030);
    ASSERT_TRUE(g.size() == 1 || g.size() == 2 || g.size() == 4) << std::hex << cp;
    ASSERT_EQ(g.size() == 1, cp < 0x80) << std::hex << cp;
    // U+FFFD itself passes here, so the checks below see just the characters that were replaced.
    if (DecodeText(g, CodePage::Gb18030) == u) continue;
    ASSERT_EQ(g, "\x84\x31\xA4\x37") << std::hex << cp;
    ASSERT_TRUE(cp >= 0xE000 && cp <= 0xF8FF) << std::hex << cp;
    ++unencodable;
  }
  // The exact count depends on the edition of the conversion table, so only a bound is checked.
  EXPECT_LT(unencodable, 40);
}

}  // namespace

// The invalid sequences a decoding lists are those it replaced: where each
// U+FFFD stands and the bytes it stands for.
TEST(CodePage, DecodeListsTheInvalidSequencesItReplaced) {
  struct Case {
    const char* name;
    CodePage cp;
    std::string bytes;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // (byte, length)
  } cases[] = {
      {"utf-8 clean", CodePage::Utf8, "ab中", {}},
      {"utf-8 bad byte and cut end", CodePage::Utf8, "a\xFF" "b\xE4\xB8", {{1, 1}, {3, 2}}},
      {"utf-8 real U+FFFD is not listed", CodePage::Utf8, "\xEF\xBF\xBD", {}},
      {"gb18030 bad bytes", CodePage::Gb18030, "\x80" "a\xFF", {{0, 1}, {2, 1}}},
      {"gb18030 lead before ascii", CodePage::Gb18030, "\xC4 ", {{0, 1}}},
      {"gb18030 cut end", CodePage::Gb18030, "\xC4\xE3\xC4", {{2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<InvalidSequence> invalid;
    const std::string text = DecodeText(c.bytes, c.cp, &invalid);
    EXPECT_EQ(text, DecodeText(c.bytes, c.cp));
    ASSERT_EQ(invalid.size(), c.spans.size());
    for (std::size_t i = 0; i < invalid.size(); ++i) {
      EXPECT_EQ(invalid[i].byteAt, c.spans[i].first);
      EXPECT_EQ(invalid[i].length, c.spans[i].second);
      EXPECT_EQ(text.substr(invalid[i].textAt, 3), "\xEF\xBF\xBD");
    }
  }
}
