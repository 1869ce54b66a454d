// Invariants of the rule and message lines of a page's section on arbitrary
// lines: what is read goes back byte for byte while unedited, an unreadable
// line is kept as it came, a value written anew reads back as the same
// value, and the matcher built from the line runs on the rest of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "reply/replyrules.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool OneLine(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; }

template <typename T, typename Read, typename Decode, typename Encode>
void CheckLine(std::string_view line, Read read, Decode decode, Encode encode, void (*edit)(T&)) {
  const T kept = read(line);
  // Unedited, readable or not: the same bytes.
  Check(encode(kept) == line);
  Check(kept.unreadable == !decode(line).has_value());
  if (kept.unreadable) return;
  Check(kept == *decode(line));

  // Written from its values: one line that reads back as the same value and
  // is then stable.
  T fresh = kept;
  fresh.line.clear();
  const std::string written = encode(fresh);
  if (OneLine(line)) Check(OneLine(written));
  const auto back = decode(written);
  Check(back.has_value() && *back == kept);
  Check(encode(*back) == written);

  // An edit of a rule read from a line is written, extra fields and all.
  T edited = kept;
  edit(edited);
  Check(!(edited == kept));
  const auto afterEdit = decode(encode(edited));
  Check(afterEdit.has_value() && *afterEdit == edited && afterEdit->extra == kept.extra);
}

void EditRule(reply::Rule& r) { r.enabled = !r.enabled; }
void EditMessage(reply::Message& m) { m.crc = !m.crc; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // The line runs to the first line break (as a file holds it); the rest is
  // a block for the line's rule.
  const std::size_t cut = in.find('\n');
  const std::string_view line = in.substr(0, cut);
  const std::string_view block = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);

  CheckLine<reply::Rule>(line, reply::ReadRule, reply::DecodeRule, reply::EncodeRule, EditRule);
  CheckLine<reply::Message>(line, reply::ReadMessage, reply::DecodeMessage, reply::EncodeMessage, EditMessage);
  // The whole input as one line too: line breaks inside a value.
  CheckLine<reply::Rule>(in, reply::ReadRule, reply::DecodeRule, reply::EncodeRule, EditRule);

  const reply::Rule rule = reply::ReadRule(line);
  (void)reply::RuleProblem(rule);
  (void)reply::MessageProblem(reply::ReadMessage(line));
  if (!rule.unreadable && rule.enabled) {
    for (CodePage cp : {CodePage::Utf8, CodePage::Gb18030}) {
      const reply::CMatcher matcher({rule}, cp);
      const reply::CMatcher::Result r = matcher.Match(block);
      Check(r.hit == -1 || (r.hit == 0 && r.timedOut == -1));
      Check(r.timedOut == -1 || r.timedOut == 0);
    }
  }
  return 0;
}
