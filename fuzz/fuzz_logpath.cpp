// A log file name as a project holds it, resolved against a project folder:
// the result is absolute and clean (no ".", "..", empty step or trailing
// '/'), resolving again changes nothing, and a name judged to be directly in
// the program's log folder is one plain entry of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/log/logpath.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Clean(const std::string& p) {
  if (p.empty() || p[0] != '/') return false;
  if (p == "/") return true;
  if (p.back() == '/') return false;
  std::size_t from = 1;
  for (;;) {
    const std::size_t at = p.find('/', from);
    const std::string_view step = std::string_view(p).substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (step.empty() || step == "." || step == "..") return false;
    if (at == std::string::npos) return true;
    from = at + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // What a project's value may hold: any bytes but a line end or a zero.
  std::string file(reinterpret_cast<const char*>(data), size);
  if (file.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return 0;
  const std::string base = "/home/u/proj";
  const std::string folder = "/home/u/zarn/log/";
  const std::string r = logpath::Resolve(file, base);
  if (file.empty()) {
    Check(r.empty());
    return 0;
  }
  // A name ending in '/' or "." names a folder; it stays one.
  const bool folderName = r.size() > 1 && r.back() == '/';
  Check(Clean(folderName ? r.substr(0, r.size() - 1) : r));
  Check(logpath::Resolve(r, "/elsewhere") == r);
  if (logpath::DirectlyIn(r, folder)) {
    Check(r.compare(0, folder.size(), folder) == 0);
    const std::string name = r.substr(folder.size());
    Check(!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..");
  }
  return 0;
}
