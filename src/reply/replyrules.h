#pragma once
// Reply rules and ready messages of a page, as pure values: what a rule
// matches, what it answers, how a rule or a message is kept as one line of
// the page's section, the placeholders of replies and messages, and the
// checks the editing dialogs run before they accept a list.
//
// Texts are UTF-8 with line breaks as CR LF (the areas' member form). Wire
// bytes of a text follow the page's code page. No Qt: regular expressions
// are RE2's, whose matching is linear in the block whatever the pattern
// (a backtracking engine stopped every page for seconds on `(a+)+$`).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/codepage.h"

namespace reply {

// How a rule compares a received block with its pattern.
enum class MatchKind {
  Equals,      // "等于": the whole block
  Contains,    // "包含"
  StartsWith,  // "开头为"
  Regex,       // "正则": a search (not anchored) in the block's text
};

// What a rule answers.
enum class ReplyKind {
  Data,  // its reply text (or hex pairs), with CRC when set
  Echo,  // "回显": the received block itself, unchanged
};

struct Rule {
  bool enabled = true;
  MatchKind kind = MatchKind::Equals;
  // Pattern as hex pairs. A hex regex searches the block's hex text: pairs
  // in upper case separated by one space, "01 03 00 0A" (case ignored).
  bool matchHex = false;
  std::string pattern;
  ReplyKind replyKind = ReplyKind::Data;
  bool replyHex = false;
  std::string reply;  // may hold placeholders
  bool replyCrc = false;
  int delayMs = 0;  // kMinDelay..kMaxDelay
  // Fields after the known ones, as the line held them: a later version's,
  // written back after ours.
  std::string extra{};
  // A line this version cannot read: never matched, written back as it
  // came (in `line`).
  bool unreadable = false;
  // The line the rule was read from. It is written back as long as the
  // values are still the ones it holds, so a rule the user did not edit
  // keeps its bytes (a clamped delay, an escape of another writer).
  std::string line{};

  // The values; `line` only for an unreadable rule.
  bool operator==(const Rule& o) const;
};

// A message of the page's send list.
struct Message {
  std::string name;
  bool hex = false;
  std::string data;  // may hold placeholders
  bool crc = false;
  int delayMs = 0;  // in a sequence: the wait after the previous message
  std::string extra{};       // as for Rule
  bool unreadable = false;   // as for Rule: never sent
  std::string line{};        // as for Rule

  bool operator==(const Message& o) const;
};

inline constexpr int kMinDelay = 0;
inline constexpr int kMaxDelay = 60000;
// More than this many rules or messages in a section are not read: a
// damaged count cannot make a page read for minutes.
inline constexpr int kMaxListSize = 1000;

// The names shown for the kinds, in enum order.
const char* MatchKindName(MatchKind kind);  // "等于", "包含", "开头为", "正则"

// ---- One line per rule or message, fields each ended by ';':
//   rule:    on;kind;form;pattern;reply;crc;delay;replytext;
//            on 1|0, kind eq|has|begin|re, form text|hex,
//            reply text|hex|echo, crc 1|0, delay in ms
//   message: name;form;crc;delay;data;
// In the texts '\' is written "\\", ';' "\;", CR "\r" and LF "\n", so a
// line holds no line break and keeps its trailing spaces; another escape
// keeps its backslash ("\d" of a hand-written pattern stays "\d").
// Decoding refuses a line with fewer fields or an unknown word; more fields
// are kept in `extra`, so later versions may add some. Delays out of range
// are clamped in the value (the line keeps them until the user edits).
// Decoding sets `line`; encoding writes `line` back while the values are
// unchanged.
std::string EncodeRule(const Rule& rule);
std::optional<Rule> DecodeRule(std::string_view line);
std::string EncodeMessage(const Message& msg);
std::optional<Message> DecodeMessage(std::string_view line);
// A line of the page's section as the page keeps it: the decoded value, or
// an unreadable entry holding the line byte for byte.
Rule ReadRule(std::string_view line);
Message ReadMessage(std::string_view line);

// ---- Placeholders: {{COUNTER}} and {{TIME}}. In text, the counter in
// decimal and the time stamp "[2016-03-07 09:05:02.071]". In hex, the
// counter's low 16 bits as two pairs, high byte first (a register value),
// and the stamp's ASCII bytes as pairs. Other text is left as it is.
struct PlaceholderValues {
  std::uint64_t counter = 0;
  std::string timeStamp;
};
std::string ExpandPlaceholders(std::string_view text, bool hex, const PlaceholderValues& values);
bool HasPlaceholders(std::string_view text);

// The wire bytes of a text or hex payload (placeholders already expanded)
// with its CRC when set, and the echo the page shows for it ("发→◇"): the
// text as given, hex pairs in upper case. nullopt when hex pairs do not
// pair up (the dialogs refuse such payloads first).
struct Payload {
  std::string bytes;
  std::string echo;
};
std::optional<Payload> MakePayload(std::string_view expanded, bool hex, bool crc, CodePage cp);

// ---- Checks with the message the dialog shows; "" when the rule or the
// message is fine. A hex text may hold hex digits, spaces, line breaks and
// the placeholders, and its pairs must pair up; a regular expression must
// be one RE2 runs (no backreferences or lookaround); the delay must lie in
// 0..60000; "等于" needs a pattern. An unreadable entry has no problem: it
// is kept, not checked.
std::string RuleProblem(const Rule& rule);
std::string MessageProblem(const Message& msg);

// What one block's matching may cost in all: the rules not reached within
// it are not asked for that block, so no list of rules holds the loop up
// (1000 rules over a 2000-byte block take about 1 ms).
inline constexpr std::chrono::microseconds kMatchBudget{5000};

// The rules of a page ready for matching: patterns encoded for the page's
// code page, hex pairs parsed, expressions compiled once. Only enabled,
// readable rules that pass RuleProblem take part.
class CMatcher {
 public:
  CMatcher(const std::vector<Rule>& rules, CodePage cp, std::chrono::microseconds budget = kMatchBudget);
  ~CMatcher();
  CMatcher(const CMatcher&) = delete;
  CMatcher& operator=(const CMatcher&) = delete;

  struct Result {
    int hit = -1;       // index (into the rules given) of the first rule that matched
    int timedOut = -1;  // a rule that ran past the budget for the first time (its result is dropped)
  };
  // The first rule that matches the block within the budget. The rule
  // during which the budget runs out is skipped, and so are the rest (a
  // budget of 0 lets no rule finish; microseconds::max() any).
  Result Match(std::string_view block) const;
  int FirstMatch(std::string_view block) const { return Match(block).hit; }
  bool Empty() const;

 private:
  struct Compiled;
  std::vector<std::unique_ptr<Compiled>> m_rules;
  CodePage m_cp;
  std::chrono::microseconds m_budget;
};

}  // namespace reply
