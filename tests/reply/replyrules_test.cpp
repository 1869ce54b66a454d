// Reply rules and ready messages as values: matching, lines, placeholders,
// payloads and the dialogs' checks.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "reply/replyrules.h"

using namespace reply;

namespace {

// Checks reply rules and ready messages as plain values, without a window. A CMatcher is built
// from a list of rules and a code page, and answers a block of bytes with the index of the first
// rule that hits, or -1. The encode, decode and read functions carry rules and messages to and
// from single text lines, and the problem functions return an empty text for a value that is
// accepted. Bytes and MakeRule build the inputs, and each test makes its own matchers, which
// matters because a matcher remembers the timeouts it has reported.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// Fields not named here keep the defaults of Rule. The matching tests depend on `enabled` being
// true by default.
Rule MakeRule(MatchKind kind, bool hex, std::string pattern) {
  Rule r;
  r.kind = kind;
  r.matchHex = hex;
  r.pattern = std::move(pattern);
  r.reply = "ok";
  return r;
}

}  // namespace

// One row holds one rule and one block. `pattern` is written as in the rule, so for hex it is
// digits, while `block` is the raw bytes received.
struct MatchCase {
  const char* name;
  MatchKind kind;
  bool hex;
  std::string pattern;
  std::string block;
  bool hit;
};

TEST(ReplyMatch, EachKindInTextAndHex) {
  // Built from numbers because the frame holds zero bytes, at which a plain string literal would
  // be cut off.
  const std::string modbus = Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B});
  // Hex patterns ignore case, blanks and line breaks, while text is compared exactly. A hex
  // expression searches the block written as pairs, "01 03 00 00 00 02 C4 0B", so each ".." in
  // "^01 03 .. .. 00 02" stands for one byte.
  const MatchCase cases[] = {
      {"text equals", MatchKind::Equals, false, "PING", "PING", true},
      {"text equals is whole", MatchKind::Equals, false, "PING", "PING\r\n", false},
      {"text equals case", MatchKind::Equals, false, "PING", "ping", false},
      {"text equals with line break", MatchKind::Equals, false, "A\r\nB", "A\r\nB", true},
      {"text contains", MatchKind::Contains, false, "ID?", "xxID?yy", true},
      {"text contains no", MatchKind::Contains, false, "ID?", "xxIDyy", false},
      {"text starts", MatchKind::StartsWith, false, "GET ", "GET /x", true},
      {"text starts no", MatchKind::StartsWith, false, "GET ", "xGET /", false},
      {"text starts longer than block", MatchKind::StartsWith, false, "GET /x", "GET", false},
      {"text regex", MatchKind::Regex, false, "^T=\\d+$", "T=42", true},
      {"text regex no", MatchKind::Regex, false, "^T=\\d+$", "T=4a", false},
      {"text regex Chinese", MatchKind::Regex, false, "温度", "当前温度?", true},
      {"empty contains hits all", MatchKind::Contains, false, "", "x", true},
      {"hex equals", MatchKind::Equals, true, "01 03 00 00 00 02 C4 0B", modbus, true},
      {"hex equals lower case, no spaces", MatchKind::Equals, true, "010300000002c40b", modbus, true},
      {"hex equals differs", MatchKind::Equals, true, "01 03 00 00 00 01", modbus, false},
      {"hex contains", MatchKind::Contains, true, "00 02", modbus, true},
      {"hex contains zero byte", MatchKind::Contains, true, "00 00", modbus, true},
      {"hex starts", MatchKind::StartsWith, true, "01 03", modbus, true},
      {"hex starts no", MatchKind::StartsWith, true, "02 03", modbus, false},
      {"hex over lines", MatchKind::StartsWith, true, "01\r\n03", modbus, true},
      {"hex regex", MatchKind::Regex, true, "^01 03 .. .. 00 02", modbus, true},
      {"hex regex case", MatchKind::Regex, true, "c4 0b$", modbus, true},
      {"hex regex no", MatchKind::Regex, true, "^01 06", modbus, false},
  };
  for (const MatchCase& k : cases) {
    SCOPED_TRACE(k.name);
    const CMatcher m({MakeRule(k.kind, k.hex, k.pattern)}, CodePage::Utf8);
    // A rule that was left out would also give -1, so the rows that expect a miss prove something
    // only if the rule takes part.
    ASSERT_FALSE(m.Empty());
    EXPECT_EQ(m.FirstMatch(k.block), k.hit ? 0 : -1);
  }
}

TEST(ReplyMatch, TextFollowsTheCodePage) {
  const std::string gbk = EncodeText("温度?", CodePage::Gb18030);
  // If the encoded bytes equalled the UTF-8 literal, the two matchers below could not be told
  // apart.
  ASSERT_NE(gbk, "温度?");
  for (MatchKind kind : {MatchKind::Equals, MatchKind::Contains, MatchKind::StartsWith, MatchKind::Regex}) {
    SCOPED_TRACE(MatchKindName(kind));
    const CMatcher onGbk({MakeRule(kind, false, "温度?")}, CodePage::Gb18030);
    EXPECT_EQ(onGbk.FirstMatch(gbk), 0);
    const CMatcher onUtf8({MakeRule(kind, false, "温度?")}, CodePage::Utf8);
    EXPECT_EQ(onUtf8.FirstMatch(gbk), -1);
  }
}

TEST(ReplyMatch, FirstMatchingEnabledRuleWins) {
  // The result is an index into this full list, and a disabled rule still keeps its place. For
  // "AC", rule 0 finds no B, rule 1 is off, and the answer is 2 rather than 1.
  std::vector<Rule> rules = {MakeRule(MatchKind::Contains, false, "B"), MakeRule(MatchKind::StartsWith, false, "A"),
                             MakeRule(MatchKind::Contains, false, "A"), MakeRule(MatchKind::Regex, false, "(")};
  rules[1].enabled = false;
  const CMatcher m(rules, CodePage::Utf8);
  EXPECT_EQ(m.FirstMatch("AB"), 0);
  EXPECT_EQ(m.FirstMatch("AC"), 2);  // rule 1 is off
  EXPECT_EQ(m.FirstMatch("C"), -1);  // the bad expression never takes part

  // A matcher left with no enabled rule reports itself empty.
  const CMatcher none(std::vector<Rule>{rules[1]}, CodePage::Utf8);
  EXPECT_TRUE(none.Empty());
  EXPECT_EQ(none.FirstMatch("A"), -1);
}

TEST(ReplyMatch, PathologicalExpressionsAreLinear) {
  // Patterns a backtracking engine needs seconds for: the block's matching
  // stays far below the time of a freeze, and the answers are right.
  using Clock = std::chrono::steady_clock;
  const std::string block = std::string(1999, 'a') + "b";
  const std::string longBlock = std::string(30000, 'a') + "b";
  for (const char* pattern : {"^(a|aa)*$b", "(a*)*b", "^(\\w+\\s?)*$!", "(a+)+$"}) {
    SCOPED_TRACE(pattern);
    // The budget is raised to ten seconds so that running out of it cannot pass for a correct
    // miss: a skipped rule would give -1 as well.
    const CMatcher m({MakeRule(MatchKind::Regex, false, pattern)}, CodePage::Utf8, std::chrono::seconds(10));
    // Only "(a*)*b" can hit, since the block ends in b. Two of the others ask for a character
    // after the end of the text, and "(a+)+$" needs the a's to reach the end.
    EXPECT_EQ(m.FirstMatch(block), std::string_view(pattern) == "(a*)*b" ? 0 : -1);
    const auto start = Clock::now();
    // Only the time counts here; the answers were checked on the shorter block.
    m.FirstMatch(longBlock);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
  }

  // A thousand of them over one block, inside the default budget or cut
  // short by it; either way the block is done at once.
  const std::vector<Rule> rules(1000, MakeRule(MatchKind::Regex, false, "(a+)+$"));
  const CMatcher many(rules, CodePage::Gb18030);
  // The same matcher is asked three times, so the calls after the first have to keep within the
  // bound too.
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    EXPECT_EQ(many.FirstMatch(block), -1);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  }
}

TEST(ReplyMatch, ARuleThatRunsPastTheBudgetIsSkippedAndReportedOnce) {
  // No budget at all: the first rule asked runs past it.
  const std::vector<Rule> rules = {MakeRule(MatchKind::Regex, false, "A"), MakeRule(MatchKind::Contains, false, "A")};
  const CMatcher m(rules, CodePage::Utf8, std::chrono::microseconds(0));
  // `timedOut` is the index of the rule that ran past the budget, or -1. Match works on a const
  // matcher yet remembers between calls what it has reported.
  const CMatcher::Result first = m.Match("A");
  EXPECT_EQ(first.hit, -1) << "its result is dropped and the rules after it are not asked";
  EXPECT_EQ(first.timedOut, 0);
  const CMatcher::Result again = m.Match("A");
  EXPECT_EQ(again.hit, -1);
  EXPECT_EQ(again.timedOut, -1) << "reported once";

  // The same rules with the default budget do hit, so the misses above come from the budget and
  // not from the rules.
  const CMatcher roomy(rules, CodePage::Utf8);
  EXPECT_EQ(roomy.Match("xA").hit, 0);
  EXPECT_EQ(roomy.Match("xA").timedOut, -1);
}

TEST(ReplyMatch, ExpressionsSearchTheTextOfTheCodePage) {
  // A text expression sees characters, whatever the page's code page; a
  // hex one the upper-case pairs, case ignored.
  const std::string gbk = EncodeText("温度=25℃", CodePage::Gb18030);
  // "^..=" hits although the two characters before "=" take four bytes in GB18030, so the
  // expression does not run on raw bytes. "T=42\r\n" misses because the CR stands between the
  // digits and the final LF. The block C4 0B 00 is searched as "C4 0B 00", so "^C4 0B$" does not
  // reach its end.
  const struct {
    const char* pattern;
    bool hex;
    CodePage cp;
    std::string block;
    bool hit;
  } cases[] = {
      {"^温度=\\d+℃$", false, CodePage::Gb18030, gbk, true},
      {"^温度=\\d+℃$", false, CodePage::Utf8, "温度=25℃", true},
      {"^..=", false, CodePage::Gb18030, gbk, true},  // one dot, one character
      {"^\\p{Han}{2}", false, CodePage::Gb18030, gbk, true},
      {"^温度", false, CodePage::Utf8, gbk, false},
      {"^(?i)ab$", false, CodePage::Utf8, "AB", true},
      {"^AB$", false, CodePage::Utf8, "ab", false},
      // '$' also before a final LF, as the rules always had it.
      {"^T=\\d+$", false, CodePage::Utf8, "T=42\n", true},
      {"^T=\\d+$", false, CodePage::Utf8, "T=42\n\n", false},
      {"^T=\\d+$", false, CodePage::Utf8, "T=42\r\n", false},
      {"^T=\\d+\\n$", false, CodePage::Utf8, "T=42\n", true},
      {"^c4 0b$", true, CodePage::Utf8, Bytes({0xC4, 0x0B}), true},
      {"^C4 0B$", true, CodePage::Utf8, Bytes({0xC4, 0x0B, 0x00}), false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pattern);
    const CMatcher m({MakeRule(MatchKind::Regex, k.hex, k.pattern)}, k.cp);
    ASSERT_FALSE(m.Empty());
    EXPECT_EQ(m.FirstMatch(k.block), k.hit ? 0 : -1);
  }
}

TEST(ReplyLines, RulesRoundTrip) {
  // A rule with nothing but defaults has to survive the trip as well.
  Rule plain;
  Rule all;
  all.enabled = false;
  all.kind = MatchKind::Regex;
  all.matchHex = true;
  all.pattern = "^01 03;\\d{2}\\\\";
  all.replyKind = ReplyKind::Data;
  all.replyHex = true;
  all.reply = "01 03 04\r\n00 0A {{COUNTER}}";
  all.replyCrc = true;
  all.delayMs = 60000;
  Rule echo = MakeRule(MatchKind::StartsWith, false, "温度 ");
  echo.replyKind = ReplyKind::Echo;
  echo.reply = "  trailing  ";
  for (const Rule& r : {plain, all, echo}) {
    const std::string line = EncodeRule(r);
    // Line breaks in the values must come out as escapes, or one rule would spread over several
    // lines.
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // The closing separator keeps the trailing blanks of the echo rule's reply from standing at
    // the very end of the line.
    EXPECT_EQ(line.back(), ';');
    const auto back = DecodeRule(line);
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(*back, r) << line;
  }
  // The exact text is pinned because a round trip would not notice the same change made to both
  // directions. In the pattern ";" becomes "\;" and each backslash is doubled; in the reply CR and
  // LF become "\r" and "\n".
  EXPECT_EQ(EncodeRule(all), "0;re;hex;^01 03\\;\\\\d{2}\\\\\\\\;hex;1;60000;01 03 04\\r\\n00 0A {{COUNTER}};");
}

TEST(ReplyLines, MessagesRoundTrip) {
  const Message msgs[] = {{}, {"读寄存器;1", true, "01 03 00 00 00 02", true, 250}, {"多行", false, "a\r\nb\\", false, 0}};
  for (const Message& m : msgs) {
    const auto back = DecodeMessage(EncodeMessage(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
  }
  // The data comes last in the line, after the checksum flag and the delay, although it is the
  // third member of the struct.
  EXPECT_EQ(EncodeMessage(msgs[1]), "读寄存器\\;1;hex;1;250;01 03 00 00 00 02;");
}

TEST(ReplyLines, LinesThatCannotBeReadAreKeptAsTheyCame) {
  // Each line breaks one rule: no fields at all, a field too few, an on/off flag other than 0 or
  // 1, an unknown word for the match kind, the match form or the reply kind, no closing separator,
  // and a lone backslash at the end.
  const char* refused[] = {"", "1;eq;text;A;text;0;0;", "2;eq;text;A;text;0;0;B;", "1;like;text;A;text;0;0;B;",
                           "1;eq;bin;A;text;0;0;B;", "1;eq;text;A;mail;0;0;B;", "1;eq;text;A;text;0;0;B",
                           "  1;eq;text;A;text;0;0;B;\\"};
  for (const char* line : refused) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(DecodeRule(line));
    // DecodeRule refuses such a line, while ReadRule wraps it in a disabled rule that holds the
    // original text. EncodeRule then returns that text, leading blanks included, so saving loses
    // nothing.
    const Rule kept = ReadRule(line);
    EXPECT_TRUE(kept.unreadable);
    EXPECT_FALSE(kept.enabled) << "never matched";
    EXPECT_EQ(RuleProblem(kept), "") << "kept, not refused";
    EXPECT_EQ(EncodeRule(kept), line);
    EXPECT_TRUE(CMatcher({kept}, CodePage::Utf8).Empty());
  }
  // A missing field, an unknown word for the form, and a checksum flag of 2.
  for (const char* line : {"m;text;0;0;", "m;txt;0;0;d;", "m;text;2;0;d;"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(DecodeMessage(line));
    const Message kept = ReadMessage(line);
    EXPECT_TRUE(kept.unreadable);
    EXPECT_EQ(EncodeMessage(kept), line);
  }
  EXPECT_FALSE(ReadRule("1;eq;text;A;text;0;0;B;") == ReadRule("1;eq;text;A;text;0;0;C;"));
  // Two kept lines are equal only if their texts are, although both are disabled rules that could
  // not be read.
  EXPECT_FALSE(ReadRule("x") == ReadRule("y"));
}

TEST(ReplyLines, ExtraFieldsAndUneditedValuesAreKept) {
  // A later version's fields, a delay out of range and an escape of
  // another writer: read, the line goes back unchanged.
  const std::string line = "1;has;text;esc\\q\\x;text;0;99999;B;later;more\\;x;";
  const Rule r = ReadRule(line);
  ASSERT_FALSE(r.unreadable);
  EXPECT_EQ(r.pattern, "esc\\q\\x") << "an unknown escape keeps its backslash";
  EXPECT_EQ(r.delayMs, kMaxDelay) << "the value in range";
  EXPECT_EQ(r.reply, "B");
  EXPECT_EQ(r.extra, "later;more\\;x;");
  // The values alone would give 60000 and doubled backslashes here. The rule therefore also
  // carries the line it was read from, and that line is used as long as nothing was edited.
  EXPECT_EQ(EncodeRule(r), line);

  // Edited, the values are written, the extra fields after them.
  Rule edited = r;
  edited.reply = "C";
  EXPECT_EQ(EncodeRule(edited), "1;has;text;esc\\\\q\\\\x;text;0;60000;C;later;more\\;x;");
  EXPECT_EQ(DecodeRule(EncodeRule(edited)), edited);

  const std::string msgLine = "m;text;0;-5;d;v2;";
  const Message m = ReadMessage(msgLine);
  ASSERT_FALSE(m.unreadable);
  // A negative delay is read as 0, but -5 goes back to the file until the message is edited.
  EXPECT_EQ(m.delayMs, 0);
  EXPECT_EQ(m.extra, "v2;");
  EXPECT_EQ(EncodeMessage(m), msgLine);
  Message renamed = m;
  renamed.name = "n";
  EXPECT_EQ(EncodeMessage(renamed), "n;text;0;0;d;v2;");
}

TEST(ReplyPlaceholders, TextAndHex) {
  const PlaceholderValues v{258, "[2016-03-07 09:05:02.071]"};
  // Names are matched with their case, and unknown ones stay as they are. In hex the counter
  // becomes two bytes, high byte first: 258 is 0x0102, giving "01 02 ". The time becomes the bytes
  // of its text, starting with 5B for "[".
  const struct {
    const char* text;
    bool hex;
    std::string expanded;
  } cases[] = {
      {"n={{COUNTER}} t={{TIME}}", false, "n=258 t=[2016-03-07 09:05:02.071]"},
      {"{{COUNTER}}{{COUNTER}}", false, "258258"},
      {"{{counter}} {{X}}", false, "{{counter}} {{X}}"},
      {"01 03 02 {{COUNTER}}", true, "01 03 02 01 02 "},
      {"{{TIME}}", true, "5B 32 30 31 36 2D 30 33 2D 30 37 20 30 39 3A 30 35 3A 30 32 2E 30 37 31 5D "},
  };
  for (const auto& k : cases) EXPECT_EQ(ExpandPlaceholders(k.text, k.hex, v), k.expanded) << k.text;
  // Only the low 16 bits fit into two bytes, so 0x12345 loses its leading 1.
  EXPECT_EQ(ExpandPlaceholders("{{COUNTER}}", true, {0x12345, ""}), "23 45 ");
}

TEST(ReplyPayload, BytesCrcAndEcho) {
  auto p = MakePayload("01 03 04 00 0a 00 0b", true, true, CodePage::Utf8);
  ASSERT_TRUE(p);
  // The last two bytes are the checksum over the seven before them. It is the CRC-16 of Modbus,
  // low byte first.
  EXPECT_EQ(p->bytes, Bytes({0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B, 0x9B, 0xF6}));
  // The echo shows the data in upper-case pairs and leaves the checksum out.
  EXPECT_EQ(p->echo, "01 03 04 00 0A 00 0B");
  p = MakePayload("AB", false, true, CodePage::Utf8);
  // The checksum also works on text: 41 42 gives 0xD1B1, sent as B1 D1.
  EXPECT_EQ(p->bytes, Bytes({0x41, 0x42, 0xB1, 0xD1}));
  EXPECT_EQ(p->echo, "AB");
  p = MakePayload("温", false, false, CodePage::Gb18030);
  EXPECT_EQ(p->bytes, Bytes({0xCE, 0xC2}));
  // The bytes sent follow the code page, while the echo keeps the text as it was typed.
  EXPECT_EQ(p->echo, "温");
  // Three digits make no whole pair, so there is no payload at all.
  EXPECT_FALSE(MakePayload("012", true, false, CodePage::Utf8));
}

TEST(ReplyChecks, RefusedRulesSayWhy) {
  struct Case {
    const char* name;
    Rule rule;
    std::string problemStart;  // "" when fine
  };
  // The base for the variants below. Each copy changes the reply or its kind, so the hex flag
  // stays set in all of them.
  Rule oddReply = MakeRule(MatchKind::Contains, false, "A");
  oddReply.replyHex = true;
  oddReply.reply = "01 0";
  Rule badDigit = oddReply;
  badDigit.reply = "01 0G";
  // A break inside a pair is refused, while `hexLines` below, with its break between two pairs, is
  // accepted.
  Rule splitBreak = oddReply;
  splitBreak.reply = "0\r\n1";
  Rule hexCounter = oddReply;
  hexCounter.reply = "01 {{COUNTER}} 02";
  Rule hexLines = oddReply;
  hexLines.reply = "01 02\r\n03 04";
  // Keeps the faulty "01 0" on purpose: with an echo the reply text is not used, so it is not
  // checked either.
  Rule echoIgnoresReply = oddReply;
  echoIgnoresReply.replyKind = ReplyKind::Echo;
  // 60001 and -1 lie just outside the allowed range at either end.
  Rule longDelay = MakeRule(MatchKind::Contains, false, "A");
  longDelay.delayMs = 60001;
  Rule negDelay = longDelay;
  negDelay.delayMs = -1;
  const Case cases[] = {
      {"fine", MakeRule(MatchKind::Equals, false, "A"), ""},
      {"odd reply", oddReply, "应答内容的16进制必须是 XX"},
      {"non-hex reply", badDigit, "应答内容中有非16进制字符"},
      {"break inside a pair", splitBreak, "应答内容的16进制必须是 XX"},
      {"hex counter", hexCounter, ""},
      {"hex over lines", hexLines, ""},
      {"echo", echoIgnoresReply, ""},
      {"odd pattern", MakeRule(MatchKind::Equals, true, "0103 0"), "匹配内容的16进制必须是 XX"},
      {"placeholder in pattern", MakeRule(MatchKind::Contains, true, "{{COUNTER}}"), "匹配内容中不能使用占位符"},
      {"bad regex", MakeRule(MatchKind::Regex, false, "(ab"), "正则表达式有误：括号不配对：(ab"},
      {"lookahead", MakeRule(MatchKind::Regex, false, "a(?=b)"), "正则表达式有误：不支持的写法"},
      {"backreference", MakeRule(MatchKind::Regex, false, "(a)\\1"), "正则表达式有误：无效的转义"},
      {"repeat too large", MakeRule(MatchKind::Regex, false, "a{1001}"), "正则表达式有误：重复次数无效"},
      {"RE2 syntax", MakeRule(MatchKind::Regex, false, "(?i)^\\p{Han}+\\d{2}$"), ""},
      {"hex regex is not pairs", MakeRule(MatchKind::Regex, true, "^01 0."), ""},
      {"empty equals", MakeRule(MatchKind::Equals, false, ""), "匹配方式为“等于”时匹配内容不能为空"},
      {"delay above", longDelay, "延时必须在 0 到 60000 毫秒之间"},
      {"delay below", negDelay, "延时必须在 0 到 60000 毫秒之间"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string p = RuleProblem(k.rule);
    // An empty prefix would agree with any message, so the accepted rules are compared with the
    // empty text directly. For the others only the start counts, as details may follow it.
    if (k.problemStart.empty())
      EXPECT_EQ(p, "");
    else
      EXPECT_EQ(p.substr(0, k.problemStart.size()), k.problemStart) << p;
  }
  // Six bytes are the first two Chinese characters, at three bytes each in UTF-8. The same "0" is
  // accepted on the next line because there it is text and not hex.
  EXPECT_EQ(MessageProblem({"m", true, "0", false, 0}).substr(0, 6), "数据");
  EXPECT_EQ(MessageProblem({"m", false, "0", false, 0}), "");
  EXPECT_EQ(MessageProblem({"m", false, "", false, 70000}), "延时必须在 0 到 60000 毫秒之间");
}

// Any line decodes or is refused without harm, and any rule or message
// comes back from its line as it was.
TEST(ReplyLines, RandomLinesAndValues) {
  // The fixed seed gives the same sequence in every run, so a failure can be repeated.
  std::mt19937 rng(12345);
  // Escapes, separators, the words of the format and a Chinese character's
  // bytes, which may be split.
  const std::string alphabet = "\\;\r\nrn01 eqhasbeginretexthexecho{}温";
  // Picks single bytes, not characters, which is how a Chinese character gets split and the values
  // may be invalid UTF-8.
  auto pick = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(alphabet[rng() % alphabet.size()]);
    return s;
  };
  for (int i = 0; i < 2000; ++i) {
    const std::string line = pick(rng() % 40);
    // Many of these lines are refused, which is fine. One that is read must give an equal rule
    // after being written and read again.
    if (auto r = DecodeRule(line)) {
      EXPECT_EQ(DecodeRule(EncodeRule(*r)), r) << line;
    }
    if (auto m = DecodeMessage(line)) {
      EXPECT_EQ(DecodeMessage(EncodeMessage(*m)), m) << line;
    }

    Rule r;
    r.enabled = rng() % 2;
    r.kind = static_cast<MatchKind>(rng() % 4);
    r.matchHex = rng() % 2;
    r.pattern = pick(rng() % 12);
    r.replyKind = rng() % 3 == 0 ? ReplyKind::Echo : ReplyKind::Data;
    // One word in the line tells both the reply kind and whether the data is hex, so an echo rule
    // could not bring this flag back.
    r.replyHex = r.replyKind == ReplyKind::Data && rng() % 2;
    r.reply = pick(rng() % 12);
    r.replyCrc = rng() % 2;
    // Stays within 0 to kMaxDelay, because a larger delay would be cut on reading and the
    // comparison would fail.
    r.delayMs = static_cast<int>(rng() % (kMaxDelay + 1));
    EXPECT_EQ(DecodeRule(EncodeRule(r)), r);
    const Message m{pick(rng() % 8), rng() % 2 == 1, pick(rng() % 12), rng() % 2 == 1,
                    static_cast<int>(rng() % (kMaxDelay + 1))};
    EXPECT_EQ(DecodeMessage(EncodeMessage(m)), m);
  }
}
