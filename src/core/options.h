#pragma once
// The command line, as a pure function of the arguments (argv without the
// program name). Options begin with "--"; "--" ends them. "-h" is "--help".
// Any other argument that begins with "-" is an unknown option unless a file
// of that name exists (so "-platform" never becomes a project file). The
// first other argument, even an empty one, is the start-up project, taken
// unchanged; later ones are ignored. "--headless" takes the next argument,
// whatever it is, as the project, which then may not be named otherwise;
// "--strict", "--print" and "--allow-log PATH" belong to a headless run only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ZarnOptions {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  bool hasStartProject = false;
  std::string startProject;  // bytes as given
  bool openAll = false;      // --open-all
  bool headless = false;     // --headless PROJECT: startProject is PROJECT
  bool strict = false;       // --strict: a page that cannot open ends the run
  bool print = false;        // --print: every block on standard output
  // --allow-log PATH (repeatable): log files the project may name beyond the
  // program's log folder and the user's own list; bytes as given.
  std::vector<std::string> allowLog;
  std::string error;         // for Action::Error: what was wrong
  int exitStatus = 0;        // for Help/Version 0, for Error 2
};

// Whether a file (of any kind) exists at `path`.
using FileExistsFn = std::function<bool(const std::string& path)>;
bool FileExists(const std::string& path);

ZarnOptions ParseOptions(const std::vector<std::string>& args, const FileExistsFn& exists = FileExists);
std::string UsageText(const std::string& program);
// "<product> <version>" and a line end.
std::string VersionText(std::string_view product, std::string_view version);
