#pragma once
// Where a page's log file is, from the text a project holds, and whether it
// lies in the program's own log folder: path arithmetic only, no file is
// looked at (the caller checks what stands there).

#include <string>
#include <string_view>

namespace logpath {

// `file` made absolute against the folder `base` when it is relative, then
// lexically clean: "." and ".." steps and doubled '/' go ("/a/b/../c" is
// "/a/c", ".." above the root stays at the root). A name that ends as a
// folder's does ("x/", "x/.", "..") keeps one trailing '/', so it still
// names a folder. "" stays "". A relative `base` gives a relative result.
std::string Resolve(std::string_view file, std::string_view base);

// Whether `path`, clean as Resolve leaves it, names an entry directly inside
// `folder` (with or without its trailing '/'): not the folder itself, not
// deeper, and never a path that is not clean.
bool DirectlyIn(std::string_view path, std::string_view folder);

}  // namespace logpath
