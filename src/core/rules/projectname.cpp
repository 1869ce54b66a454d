/*
 * Checks a project name byte by byte and returns the first problem as user text, or an empty
 * string.
 */
#include "core/rules/projectname.h"

namespace {

// C0, DEL and C1 (U+0080..U+009F, in UTF-8 0xC2 followed by 0x80..0x9F).
bool StartsWithControl(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x20 || c == 0x7F) return true;
  // 0xC2 as the last byte has no second byte to test and is not taken for a control character.
  if (c != 0xC2 || i + 1 >= s.size()) return false;
  const auto next = static_cast<unsigned char>(s[i + 1]);
  return next >= 0x80 && next <= 0x9F;
}

}  // namespace

std::string ProjectNameProblem(std::string_view name) {
  if (name.empty()) return "工程名不能为空";
  if (name == "." || name == "..") return "工程名不能是“.”或“..”";
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '/' || name[i] == '\\') return "工程名不能包含“/”或“\\”";
    if (StartsWithControl(name, i)) return "工程名不能包含控制字符";
  }
  return {};
}
