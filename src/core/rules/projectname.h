#pragma once
// Which names may name a project file: the file is "<name>.dpf" in the
// project folder, so a name must stay a plain file name there.

#include <string>
#include <string_view>

// Why `name` (UTF-8) cannot name a project file in the project folder, as
// the text shown to the user; "" when it can. Refused: empty, "/" or "\\",
// any control character (C0, DEL, C1), "." and "..".
std::string ProjectNameProblem(std::string_view name);
