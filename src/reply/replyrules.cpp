/*
 * Turns auto-reply rules and prepared messages into one-line text and back, checks them, builds
 * the bytes to send, and picks the rule that answers a received block. DecodeRule and
 * DecodeMessage split a line into escaped fields and keep the original line beside the values, so
 * that the encoders can give an unchanged entry back exactly as it was written. RuleProblem and
 * MessageProblem return a message for the user, or an empty string. CMatcher uses RuleProblem to
 * leave out faulty rules and compiles the rest once; Match then tries them in list order within a
 * time budget. A payload is made in two steps: ExpandPlaceholders first, then MakePayload on its
 * result.
 */
#include "reply/replyrules.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdio>

#include "core/codec/crc16.h"
#include "core/codec/hex.h"
#include "core/ini/values.h"

namespace reply {

namespace {

constexpr std::string_view kCounter = "{{COUNTER}}";
constexpr std::string_view kTime = "{{TIME}}";

struct Word {
  const char* text;
  int value;
};
// EncodeRule indexes this table with int(kind), so the rows must stand in the order of the
// enumerators' values. DecodeRule searches by text and takes the value from the row it finds.
constexpr Word kKindWords[] = {{"eq", int(MatchKind::Equals)},
                               {"has", int(MatchKind::Contains)},
                               {"begin", int(MatchKind::StartsWith)},
                               {"re", int(MatchKind::Regex)}};

// Field escapes: the texts may hold anything, the line holds no line break
// and every field ends with ';'.
void AppendField(std::string& line, std::string_view text) {
  for (char c : text) {
    switch (c) {
      // The backslash is doubled as well; otherwise a literal backslash followed by 'n' would read
      // back as a line break. As an example, a;b is written as a\;b; with the last semicolon
      // closing the field.
      case '\\': line += "\\\\"; break;
      case ';': line += "\\;"; break;
      case '\r': line += "\\r"; break;
      case '\n': line += "\\n"; break;
      default: line.push_back(c);
    }
  }
  line.push_back(';');
}

// The fields of a line; a last piece without its ';' is not a field (a
// line cut short loses its last field rather than misreading it). After
// `want` fields the rest of the line is left as it stands, in `rest`.
struct Fields {
  std::vector<std::string> f;
  std::string rest;
};
// Undoes AppendField. With want = 2, the line a\;b;1;xyz gives the fields "a;b" and "1" and the
// rest "xyz". Fewer than `want` fields in the result tells the caller that the line was too short.
Fields SplitFields(std::string_view line, std::size_t want) {
  Fields out;
  std::string cur;
  std::size_t i = 0;
  for (; i < line.size() && out.f.size() < want; ++i) {
    const char c = line[i];
    // A backslash that ends the line has nothing to escape and is taken as an ordinary character.
    if (c == '\\' && i + 1 < line.size()) {
      const char e = line[++i];
      switch (e) {
        case 'r': cur.push_back('\r'); break;
        case 'n': cur.push_back('\n'); break;
        case '\\':
        case ';': cur.push_back(e); break;
        default:  // not ours: kept as written
          cur.push_back('\\');
          cur.push_back(e);
      }
    } else if (c == ';') {
      out.f.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // The loop has already stepped past the ';' of the last wanted field, so i is the first
  // character after it. The rest stays escaped, which lets the encoders append it unchanged.
  if (out.f.size() == want) out.rest = std::string(line.substr(i));
  return out;
}

// Strict on purpose of the callers: any other text yields no value, and the decoders then reject
// the whole line instead of assuming a default.
std::optional<bool> ReadBit(const std::string& f) {
  if (f == "1") return true;
  if (f == "0") return false;
  return std::nullopt;
}

std::optional<bool> ReadForm(const std::string& f) {  // true: hex
  if (f == "hex") return true;
  if (f == "text") return false;
  return std::nullopt;
}

// A number out of range is pulled to the nearest bound, so a wrong delay alone does not make a
// line unreadable.
int ReadDelay(const std::string& f) { return std::clamp(AtoI(f), kMinDelay, kMaxDelay); }

// The low 16 bits, high byte first, with a space after each byte so that more hex can follow
// directly. 258 gives "01 02 ", and 65536 wraps to "00 00 ".
std::string CounterHex(std::uint64_t counter) {
  const auto v = static_cast<unsigned>(counter & 0xFFFF);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X %02X ", v >> 8, v & 0xFF);
  return buf;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The problem of a hex payload with placeholders, "" when fine.
std::string HexProblem(std::string_view text, const char* what) {
  // Checks the text as it would be sent: sample values stand in for the placeholders, whose braces
  // and letters would otherwise fail as non-hex characters.
  const std::string sample = ExpandPlaceholders(text, true, {0, "[2000-01-01 00:00:00.000]"});
  std::size_t digits = 0;
  for (char c : sample) {
    if (IsHexDigit(c)) {
      ++digits;
    } else if (c != ' ' && c != '\r' && c != '\n') {
      return std::string(what) + "中有非16进制字符，16进制必须是 XX （也就是说两位两位）的形式";
    }
  }
  // Pairs are taken after the spaces are removed, so a line break inside a
  // pair would be read as part of it.
  if (digits % 2 != 0 || !ParseSendHex(sample))
    return std::string(what) + "的16进制必须是 XX （也就是说两位两位）的形式";
  std::string noSpaces;
  for (char c : sample)
    if (c != ' ') noSpaces.push_back(c);
  auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  // Walks the text in the same pairs as the parser. "01\r\n02" splits into 01, CR LF, 02 and
  // passes; "0\r\n1" puts a digit and a CR into one pair and is refused.
  for (std::size_t i = 0; i + 1 < noSpaces.size(); i += 2) {
    const char a = noSpaces[i], b = noSpaces[i + 1];
    if ((isBreak(a) || isBreak(b)) && !(a == '\r' && b == '\n'))
      return std::string(what) + "的16进制必须是 XX （也就是说两位两位）的形式";
  }
  return {};
}

// The expression as the matcher runs it; the dialog's check compiles the
// same. UTF-8 both ways: a text rule searches the block's text (decoded
// from the page's code page), a hex rule its ASCII hex text.
std::unique_ptr<RE2> MakeRegex(const Rule& rule) {
  RE2::Options opts;
  opts.set_encoding(RE2::Options::EncodingUTF8);
  // Hex digits in an expression may be typed in either case, so 0a also finds "0A" in a hex block.
  opts.set_case_sensitive(!rule.matchHex);
  opts.set_log_errors(false);
  // Bounds each rule's compiled form and its DFA cache (a thousand rules
  // under a hostile peer stay within 1 GB, and use far less); past it RE2
  // falls back to a slower but still linear matcher.
  opts.set_max_mem(1 << 20);
  // A faulty expression still yields an object; the caller has to look at ok() or error_code()
  // before matching with it.
  return std::make_unique<RE2>(rule.pattern, opts);
}

std::string RegexProblem(const RE2& re) {
  const char* what = "无法编译";
  switch (re.error_code()) {
    case RE2::NoError: return {};
    case RE2::ErrorBadEscape: what = "无效的转义（不支持反向引用）"; break;
    case RE2::ErrorBadCharClass: what = "无效的字符类"; break;
    case RE2::ErrorBadCharRange: what = "无效的字符范围"; break;
    case RE2::ErrorMissingBracket: what = "缺少 ]"; break;
    case RE2::ErrorMissingParen: what = "括号不配对"; break;
    case RE2::ErrorTrailingBackslash: what = "末尾多了 \\"; break;
    case RE2::ErrorRepeatArgument: what = "重复符号前没有内容"; break;
    case RE2::ErrorRepeatSize: what = "重复次数无效（最多 1000）"; break;
    case RE2::ErrorRepeatOp: what = "无效的重复符号"; break;
    case RE2::ErrorBadPerlOp: what = "不支持的写法（如环视）"; break;
    case RE2::ErrorBadUTF8: what = "不是有效的 UTF-8"; break;
    case RE2::ErrorBadNamedCapture: what = "无效的命名分组"; break;
    case RE2::ErrorPatternTooLarge: what = "表达式太大"; break;
    default: break;
  }
  std::string msg = std::string("正则表达式有误：") + what;
  // RE2 supplies the offending piece of the expression, which helps the user find the spot.
  if (!re.error_arg().empty()) msg += "：" + re.error_arg();
  return msg;
}

// The hex text a hex regex searches: "01 03 0A", no trailing space.
std::string HexText(std::string_view block) {
  std::string s = FormatHex(block);
  // A space left after the last byte would keep an expression such as 0A$ from matching at the
  // end. An empty block has no space to drop.
  if (!s.empty()) s.pop_back();
  return s;
}

}  // namespace

const char* MatchKindName(MatchKind kind) {
  switch (kind) {
    case MatchKind::Equals: return "等于";
    case MatchKind::Contains: return "包含";
    case MatchKind::StartsWith: return "开头为";
    case MatchKind::Regex: return "正则";
  }
  return "";
}

// Unreadable rules are compared by their raw line, since their other members carry nothing from
// it. For readable rules `line` is left out of the comparison; EncodeRule relies on that to ask
// whether the values have changed since the line was read.
bool Rule::operator==(const Rule& o) const {
  if (unreadable || o.unreadable) return unreadable == o.unreadable && line == o.line;
  return enabled == o.enabled && kind == o.kind && matchHex == o.matchHex && pattern == o.pattern &&
         replyKind == o.replyKind && replyHex == o.replyHex && reply == o.reply && replyCrc == o.replyCrc &&
         delayMs == o.delayMs && extra == o.extra;
}

bool Message::operator==(const Message& o) const {
  if (unreadable || o.unreadable) return unreadable == o.unreadable && line == o.line;
  return name == o.name && hex == o.hex && data == o.data && crc == o.crc && delayMs == o.delayMs &&
         extra == o.extra;
}

// Prefers the stored line as long as it still decodes to the same values. A line with a delay
// above kMaxDelay thus keeps its number while nothing is edited; after a change to another field
// the line is built anew and carries the clamped delay.
std::string EncodeRule(const Rule& r) {
  if (r.unreadable) return r.line;
  if (!r.line.empty())
    if (const auto read = DecodeRule(r.line); read && *read == r) return r.line;
  std::string line;
  AppendField(line, r.enabled ? "1" : "0");
  AppendField(line, kKindWords[int(r.kind)].text);
  AppendField(line, r.matchHex ? "hex" : "text");
  AppendField(line, r.pattern);
  // An echo rule stores one word in place of the form, so replyHex is not recorded for it.
  AppendField(line, r.replyKind == ReplyKind::Echo ? "echo" : r.replyHex ? "hex" : "text");
  AppendField(line, r.replyCrc ? "1" : "0");
  AppendField(line, std::to_string(std::clamp(r.delayMs, kMinDelay, kMaxDelay)));
  AppendField(line, r.reply);
  // Whatever followed the known fields goes back unescaped, because SplitFields never unescaped
  // it.
  line += r.extra;
  return line;
}

// Needs all eight fields and a known word in each of the fixed-choice ones; otherwise there is no
// rule. Further text on the line is no error and is carried in `extra`.
std::optional<Rule> DecodeRule(std::string_view line) {
  Fields fields = SplitFields(line, 8);
  std::vector<std::string>& f = fields.f;
  if (f.size() < 8) return std::nullopt;
  Rule r;
  const auto on = ReadBit(f[0]);
  const auto matchHex = ReadForm(f[2]);
  const auto crc = ReadBit(f[5]);
  if (!on || !matchHex || !crc) return std::nullopt;
  const auto kind = std::find_if(std::begin(kKindWords), std::end(kKindWords),
                                 [&](const Word& w) { return f[1] == w.text; });
  if (kind == std::end(kKindWords)) return std::nullopt;
  if (f[4] == "echo") {
    r.replyKind = ReplyKind::Echo;
  } else if (const auto replyHex = ReadForm(f[4])) {
    r.replyHex = *replyHex;
  } else {
    return std::nullopt;
  }
  r.enabled = *on;
  r.kind = static_cast<MatchKind>(kind->value);
  r.matchHex = *matchHex;
  r.pattern = std::move(f[3]);
  r.replyCrc = *crc;
  r.delayMs = ReadDelay(f[6]);
  r.reply = std::move(f[7]);
  r.extra = std::move(fields.rest);
  // EncodeRule compares against this copy later, so it must be the line as read, not a rebuilt
  // one.
  r.line = std::string(line);
  return r;
}

// Cannot fail: a line that does not decode becomes a disabled rule holding the raw text.
// EncodeRule returns that text, so loading and saving the list does not lose the line.
Rule ReadRule(std::string_view line) {
  if (std::optional<Rule> r = DecodeRule(line)) return std::move(*r);
  Rule r;
  r.enabled = false;
  r.unreadable = true;
  r.line = std::string(line);
  return r;
}

// Follows the same scheme as EncodeRule: raw line if unreadable, stored line if the values still
// agree, else a new line of five fields plus `extra`.
std::string EncodeMessage(const Message& m) {
  if (m.unreadable) return m.line;
  if (!m.line.empty())
    if (const auto read = DecodeMessage(m.line); read && *read == m) return m.line;
  std::string line;
  AppendField(line, m.name);
  AppendField(line, m.hex ? "hex" : "text");
  AppendField(line, m.crc ? "1" : "0");
  AppendField(line, std::to_string(std::clamp(m.delayMs, kMinDelay, kMaxDelay)));
  AppendField(line, m.data);
  line += m.extra;
  return line;
}

std::optional<Message> DecodeMessage(std::string_view line) {
  Fields fields = SplitFields(line, 5);
  std::vector<std::string>& f = fields.f;
  if (f.size() < 5) return std::nullopt;
  const auto hex = ReadForm(f[1]);
  const auto crc = ReadBit(f[2]);
  if (!hex || !crc) return std::nullopt;
  Message m;
  m.name = std::move(f[0]);
  m.hex = *hex;
  m.crc = *crc;
  m.delayMs = ReadDelay(f[3]);
  m.data = std::move(f[4]);
  m.extra = std::move(fields.rest);
  m.line = std::string(line);
  return m;
}

// The counterpart of ReadRule; the undecodable line is kept for EncodeMessage to write back.
Message ReadMessage(std::string_view line) {
  if (std::optional<Message> m = DecodeMessage(line)) return std::move(*m);
  Message m;
  m.unreadable = true;
  m.line = std::string(line);
  return m;
}

bool HasPlaceholders(std::string_view text) {
  return text.find(kCounter) != std::string_view::npos || text.find(kTime) != std::string_view::npos;
}

// Makes a single pass, so inserted text is not searched for placeholders again. With counter 258,
// "N={{COUNTER}}" becomes "N=258" as text, while "01 {{COUNTER}}" becomes "01 01 02 " as hex.
std::string ExpandPlaceholders(std::string_view text, bool hex, const PlaceholderValues& values) {
  if (!HasPlaceholders(text)) return std::string(text);
  const std::string counter = hex ? CounterHex(values.counter) : std::to_string(values.counter);
  const std::string time = hex ? FormatHex(values.timeStamp) : values.timeStamp;
  std::string out;
  out.reserve(text.size() + 32);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i, kCounter.size()) == kCounter) {
      out += counter;
      i += kCounter.size();
    } else if (text.substr(i, kTime.size()) == kTime) {
      out += time;
      i += kTime.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

// Expects text whose placeholders are already expanded. `bytes` is what goes on the wire, `echo`
// the readable form. No value comes back only when hex text does not parse.
std::optional<Payload> MakePayload(std::string_view expanded, bool hex, bool crc, CodePage cp) {
  Payload p;
  if (hex) {
    std::optional<std::string> bytes = ParseSendHex(expanded);
    if (!bytes) return std::nullopt;
    p.bytes = std::move(*bytes);
    p.echo = AsciiUpper(expanded);
  } else {
    p.bytes = cp == CodePage::Utf8 ? std::string(expanded) : EncodeText(expanded, cp);
    p.echo = std::string(expanded);
  }
  if (crc) {
    // The CRC covers the bytes after encoding and goes out low byte first, as Modbus RTU has it:
    // 01 03 00 00 00 0A is followed by C5 CD. `echo` does not show these two bytes.
    const ModbusCrc c = ModbusCrc16(p.bytes);
    p.bytes.push_back(static_cast<char>(c.lo));
    p.bytes.push_back(static_cast<char>(c.hi));
  }
  return p;
}

std::string RuleProblem(const Rule& r) {
  // An unreadable rule has no values to judge; it is kept only as its line.
  if (r.unreadable) return {};
  if (r.delayMs < kMinDelay || r.delayMs > kMaxDelay) return "延时必须在 0 到 60000 毫秒之间";
  // Only "equals" demands a pattern. An empty one under "contains" or "begins with" is accepted
  // and hits every block.
  if (r.kind == MatchKind::Equals && r.pattern.empty()) return "匹配方式为“等于”时匹配内容不能为空";
  if (r.kind == MatchKind::Regex) {
    if (std::string p = RegexProblem(*MakeRegex(r)); !p.empty()) return p;
  } else if (r.matchHex) {
    // Must come before HexProblem, which would expand the placeholders and could find the pattern
    // valid, though a pattern is matched without expansion. In a text pattern the same characters
    // are plain text.
    if (HasPlaceholders(r.pattern)) return "匹配内容中不能使用占位符";
    if (std::string p = HexProblem(r.pattern, "匹配内容"); !p.empty()) return p;
  }
  // The reply text of an echo rule is not checked.
  if (r.replyKind == ReplyKind::Data && r.replyHex)
    if (std::string p = HexProblem(r.reply, "应答内容"); !p.empty()) return p;
  return {};
}

std::string MessageProblem(const Message& m) {
  if (m.unreadable) return {};
  if (m.delayMs < kMinDelay || m.delayMs > kMaxDelay) return "延时必须在 0 到 60000 毫秒之间";
  if (m.hex)
    if (std::string p = HexProblem(m.data, "数据"); !p.empty()) return p;
  return {};
}

// One usable rule, ready to run. Match is const yet sets `reported`, which works because the
// matcher holds these through pointers.
struct CMatcher::Compiled {
  int index;
  MatchKind kind;
  bool hex;
  bool reported = false;  // has run past the budget once
  bool dollar = false;    // a text expression with '$' (see Match)
  std::string bytes;      // the pattern on the wire (not for regex)
  std::unique_ptr<RE2> re;
};

CMatcher::CMatcher(const std::vector<Rule>& rules, CodePage cp, std::chrono::microseconds budget)
    : m_cp(cp), m_budget(budget) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const Rule& r = rules[i];
    if (!r.enabled || r.unreadable) continue;
    auto c = std::make_unique<Compiled>();
    if (r.kind == MatchKind::Regex) {
      // Compiled once: the check would compile it again.
      Rule rest = r;
      // As a text "contains" rule the copy skips every pattern check, leaving just the delay and
      // the reply to be judged. The expression itself is checked by ok() below.
      rest.kind = MatchKind::Contains;
      rest.matchHex = false;
      if (!RuleProblem(rest).empty()) continue;
      c->re = MakeRegex(r);
      if (!c->re->ok()) continue;
      c->dollar = !r.matchHex && r.pattern.find('$') != std::string::npos;
    } else {
      if (!RuleProblem(r).empty()) continue;
      if (r.matchHex)
        c->bytes = ParseSendHex(r.pattern).value_or(std::string());
      else
        c->bytes = cp == CodePage::Utf8 ? r.pattern : EncodeText(r.pattern, cp);
    }
    // The position in the caller's list, not in m_rules: if rule 0 is disabled, a hit on the first
    // compiled rule still reports 1.
    c->index = static_cast<int>(i);
    c->kind = r.kind;
    c->hex = r.matchHex;
    m_rules.push_back(std::move(c));
  }
}

// Defined here because destroying the unique_ptrs needs the complete Compiled type.
CMatcher::~CMatcher() = default;

bool CMatcher::Empty() const { return m_rules.empty(); }

// The first rule that hits in list order wins, so a broad rule placed early hides later ones.
// Without a hit the result keeps its initial values.
CMatcher::Result CMatcher::Match(std::string_view block) const {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  // The block's texts, made once and only when a rule asks for them.
  std::optional<std::string> text, hexText;
  Result result;
  for (const auto& c : m_rules) {
    bool hit = false;
    switch (c->kind) {
      case MatchKind::Equals: hit = block == c->bytes; break;
      case MatchKind::Contains: hit = block.find(c->bytes) != std::string_view::npos; break;
      // For a block shorter than the pattern, substr gives the whole block, which then compares
      // unequal.
      case MatchKind::StartsWith: hit = block.substr(0, c->bytes.size()) == c->bytes; break;
      case MatchKind::Regex: {
        std::optional<std::string>& subject = c->hex ? hexText : text;
        if (!subject) subject = c->hex ? HexText(block) : DecodeText(block, m_cp);
        hit = RE2::PartialMatch(*subject, *c->re);
        // The rules were written for an engine whose '$' also matched
        // before a final LF: a block ending in one is tried without it.
        if (!hit && c->dollar && !subject->empty() && subject->back() == '\n')
          hit = RE2::PartialMatch(std::string_view(*subject).substr(0, subject->size() - 1), *c->re);
        break;
      }
    }
    // Checked before the hit, so a match that lands past the budget is dropped. The time adds up
    // over the rules: with a budget of 1000 µs, a rule taking 700 and a next one taking 400 stop
    // at the second, and that one is named in timedOut. A rule is named once; later overruns on it
    // end the search without a report. An expression already running is not interrupted.
    if (std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start) >= m_budget) {
      if (!c->reported) {
        c->reported = true;
        result.timedOut = c->index;
      }
      return result;
    }
    if (hit) {
      result.hit = c->index;
      return result;
    }
  }
  return result;
}

}  // namespace reply
