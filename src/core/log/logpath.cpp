#include "core/log/logpath.h"

#include <filesystem>

namespace logpath {

namespace fs = std::filesystem;

std::string Resolve(std::string_view file, std::string_view base) {
  if (file.empty()) return {};
  // operator/ keeps an absolute `file` as it is.
  return (fs::path(base) / fs::path(file)).lexically_normal().string();
}

bool DirectlyIn(std::string_view path, std::string_view folder) {
  if (path.empty() || folder.empty() || path.back() == '/') return false;
  const fs::path p = fs::path(path).lexically_normal();
  fs::path dir = fs::path(folder).lexically_normal();
  // "/x/log/" and "/x/log" are one folder.
  if (!dir.has_filename() && dir.has_parent_path() && dir != dir.root_path()) dir = dir.parent_path();
  const fs::path name = p.filename();
  if (name.empty() || name == "." || name == "..") return false;
  return p.parent_path() == dir;
}

}  // namespace logpath
