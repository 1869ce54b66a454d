/*
 * Works in one direction: Resolve joins a name to its base, walks the '/'-separated steps with a
 * small stack and joins what is left. DirectlyIn builds on it and takes a path as clean only when
 * Resolve gives it back unchanged, so a plain prefix comparison is enough after that. No state is
 * kept between calls.
 */
#include "core/log/logpath.h"

#include <vector>

namespace logpath {

namespace {

// The steps of a '/'-separated path, in order (empty ones included).
template <class F>
void ForEachStep(std::string_view path, F&& f) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = path.find('/', from);
    f(path.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return;
    from = at + 1;
  }
}

}  // namespace

std::string Resolve(std::string_view file, std::string_view base) {
  if (file.empty()) return {};
  std::string whole = file[0] == '/' ? std::string(file) : std::string(base) + '/' + std::string(file);
  const bool absolute = whole[0] == '/';
  // These views point into `whole`, which must stay unchanged until `out` is built.
  std::vector<std::string_view> steps;
  std::string_view last;
  ForEachStep(whole, [&](std::string_view step) {
    last = step;
    if (step.empty() || step == ".") return;
    if (step == "..") {
      // Leading ".." steps of a relative path stay, as nothing before them can be cancelled:
      // "../../a" keeps both, "a/../b" gives "b".
      if (!steps.empty() && steps.back() != "..")
        steps.pop_back();
      else if (!absolute)
        steps.push_back(step);
      return;
    }
    steps.push_back(step);
  });
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i) out += '/';
    out += steps[i];
  }
  if (out.empty()) out = ".";
  // A name that ends as a folder does ("x/", "x/.", "..") stays a folder's.
  const bool folder = last.empty() || last == "." || last == "..";
  if (folder && out.back() != '/') out += '/';
  return out;
}

bool DirectlyIn(std::string_view path, std::string_view folder) {
  if (path.empty() || folder.empty() || path.back() == '/') return false;
  std::string dir = Resolve(folder, "/");
  // The closing '/' keeps "/x/logs/a" from matching the folder "/x/log".
  if (dir.back() != '/') dir += '/';
  if (Resolve(path, "/") != path || path.substr(0, dir.size()) != dir) return false;
  const std::string_view name = path.substr(dir.size());
  return !name.empty() && name.find('/') == std::string_view::npos;
}

}  // namespace logpath
