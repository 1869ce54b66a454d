// The command line: argv -> options.
#include <gtest/gtest.h>

#include "core/options.h"

namespace {
using A = ZarnOptions::Action;
}

// Each row goes through ParseOptions once, and the six columns state what must come back, so a new
// case needs no code below the table. In rows that end in Help or Error the project is still
// filled in: {"a.dpf", "-h"} gives Help together with "a.dpf".
TEST(Options, Table) {
  const struct {
    std::vector<std::string> args;
    A action;
    // Kept apart from `project` because an empty name is still a name: {"", "b.dpf"} gives true
    // and "", while no arguments give false and "".
    bool hasProject;
    std::string project;
    bool openAll;
    // 2 goes with Error; Run, Help and Version rows expect 0.
    int status;
  } rows[] = {
      {{}, A::Run, false, "", false, 0},
      {{"/home/u/proj/a.dpf"}, A::Run, true, "/home/u/proj/a.dpf", false, 0},
      {{"a.dpf", "b.dpf"}, A::Run, true, "a.dpf", false, 0},              // only the first
      {{"", "b.dpf"}, A::Run, true, "", false, 0},                        // empty first stays empty
      {{"none"}, A::Run, true, "none", false, 0},                         // passed on unchanged
      {{"工程 一.dpf"}, A::Run, true, "工程 一.dpf", false, 0},           // bytes unchanged
      {{"--open-all"}, A::Run, false, "", true, 0},
      {{"x.dpf", "--open-all"}, A::Run, true, "x.dpf", true, 0},
      {{"--open-all", "x.dpf"}, A::Run, true, "x.dpf", true, 0},
      {{"-x.dpf"}, A::Run, true, "-x.dpf", false, 0},                     // an existing file
      {{"-h"}, A::Help, false, "", false, 0},
      {{"a.dpf", "-h"}, A::Help, true, "a.dpf", false, 0},
      {{"-platform", "offscreen"}, A::Error, false, "", false, 2},        // not a file
      {{"-"}, A::Error, false, "", false, 2},
      {{"--", "-h"}, A::Run, true, "-h", false, 0},                       // after "--": names
      {{"--", "-platform"}, A::Run, true, "-platform", false, 0},
      {{"--", "--open-all"}, A::Run, true, "--open-all", false, 0},       // after "--": names
      {{"--help"}, A::Help, false, "", false, 0},
      {{"a.dpf", "--version"}, A::Version, true, "a.dpf", false, 0},
      {{"--bogus"}, A::Error, false, "", false, 2},
      {{"a.dpf", "--open-al"}, A::Error, true, "a.dpf", false, 2},
      {{"--help=1"}, A::Error, false, "", false, 2},
  };
  for (const auto& r : rows) {
    std::string label;
    // The brackets keep the argument borders visible in a failure: {"", "b.dpf"} prints as
    // "[][b.dpf]".
    for (const auto& a : r.args) label += "[" + a + "]";
    // The second argument tells the parser whether a path is an existing file. It says yes to
    // "-x.dpf" alone, which makes that row a project, while "-platform" and "-" become unknown
    // options. No real file is needed.
    const ZarnOptions o = ParseOptions(r.args, [](const std::string& path) { return path == "-x.dpf"; });
    EXPECT_EQ(o.action, r.action) << label;
    EXPECT_EQ(o.hasStartProject, r.hasProject) << label;
    EXPECT_EQ(o.startProject, r.project) << label;
    EXPECT_EQ(o.openAll, r.openAll) << label;
    EXPECT_EQ(o.exitStatus, r.status) << label;
    if (r.action == A::Error) {
      // This finds the right text as long as an error row has no valid option and no "--" ahead of
      // the bad one. {"a.dpf", "--open-al"} skips "a.dpf" and yields "--open-al"; a row such as
      // {"--open-all", "--bogus"} would wrongly expect '--open-all'.
      std::string bad;  // the first argument that is an unknown option
      for (const auto& a : r.args)
        if (bad.empty() && !a.empty() && a[0] == '-') bad = a;
      EXPECT_EQ(o.error, "unknown option '" + bad + "'");
    }
  }
}

// The usage text is searched for fragments, so its wording may change around them; the version
// text is compared whole, with its line feed.
TEST(Options, HelpAndVersionTexts) {
  const std::string usage = UsageText("zarn");
  EXPECT_NE(usage.find("Usage: zarn"), std::string::npos);
  EXPECT_NE(usage.find("--open-all"), std::string::npos);
  EXPECT_NE(usage.find("-h, --help"), std::string::npos);
  EXPECT_EQ(VersionText("Zarn", "1.2.3"), "Zarn 1.2.3\n");
}

// A run without a window: the project follows --headless whatever it looks
// like; --strict and --print make sense only there; a second project is an
// error rather than a guess.
TEST(Options, Headless) {
  // The table has no column for the exit status, which is derived from the action further down.
  const struct {
    std::vector<std::string> args;
    A action;
    std::string project;
    bool strict, print, openAll;
    std::string error;
  } rows[] = {
      {{"--headless", "a.dpf"}, A::Run, "a.dpf", false, false, false, ""},
      {{"--strict", "--headless", "a.dpf", "--print"}, A::Run, "a.dpf", true, true, false, ""},
      {{"--headless", "-h"}, A::Run, "-h", false, false, false, ""},  // the next argument, whatever it is
      {{"--headless", ""}, A::Run, "", false, false, false, ""},
      {{"--headless", "a.dpf", "--open-all"}, A::Run, "a.dpf", false, false, true, ""},
      {{"--headless", "a.dpf", "--", "-x"}, A::Error, "a.dpf", false, false, false,
       "'--headless' names the project; no other may be given"},
      {{"b.dpf", "--headless", "a.dpf"}, A::Error, "a.dpf", false, false, false,
       "'--headless' names the project; no other may be given"},
      {{"--headless"}, A::Error, "", false, false, false, "option '--headless' needs a project file"},
      {{"--headless", "a", "--headless", "b"}, A::Error, "a", false, false, false,
       "option '--headless' given twice"},
      {{"--strict", "a.dpf"}, A::Error, "a.dpf", true, false, false, "option '--strict' needs '--headless'"},
      {{"--print"}, A::Error, "", false, true, false, "option '--print' needs '--headless'"},
      {{"--headless", "a.dpf", "--help"}, A::Help, "a.dpf", false, false, false, ""},
  };
  for (const auto& r : rows) {
    std::string label;
    for (const auto& a : r.args) label += "[" + a + "]";
    // No path counts as an existing file here, so "-h" after "--headless" is accepted for its
    // position and not because such a file was found.
    const ZarnOptions o = ParseOptions(r.args, [](const std::string&) { return false; });
    EXPECT_EQ(o.action, r.action) << label;
    EXPECT_EQ(o.startProject, r.project) << label;
    EXPECT_EQ(o.error, r.error) << label;
    // The flags are compared for Run rows alone. What the table holds for strict, print and
    // openAll in Error and Help rows is not checked.
    if (r.action == A::Run) {
      EXPECT_TRUE(o.headless) << label;
      EXPECT_TRUE(o.hasStartProject) << label;
      EXPECT_EQ(o.strict, r.strict) << label;
      EXPECT_EQ(o.print, r.print) << label;
      EXPECT_EQ(o.openAll, r.openAll) << label;
    }
    EXPECT_EQ(o.exitStatus, r.action == A::Error ? 2 : 0) << label;
  }
  const std::string usage = UsageText("zarn");
  // The usage text has to name the options of a run without a window with their arguments, and the
  // signal SIGTERM as well.
  for (const char* opt : {"--headless PROJECT.dpf", "--strict", "--print", "--allow-log FILE", "SIGTERM"})
    EXPECT_NE(usage.find(opt), std::string::npos) << opt;
}

// --allow-log takes the next argument as a file, as often as given, and
// only in a run without a window (a window asks the user instead).
TEST(Options, AllowLog) {
  const struct {
    std::vector<std::string> args;
    // Compared where `error` is empty; the list in the last row is therefore not checked. The
    // order is that of the command line, with files given before and after "--headless" in one
    // list.
    std::vector<std::string> allowed;
    std::string error;
  } rows[] = {
      {{"--headless", "a.dpf", "--allow-log", "/l/x.log"}, {"/l/x.log"}, ""},
      {{"--allow-log", "rel.log", "--headless", "a.dpf", "--allow-log", "--print"}, {"rel.log", "--print"}, ""},
      {{"--headless", "a.dpf", "--allow-log", "-x", "--strict"}, {"-x"}, ""},
      {{"--headless", "a.dpf", "--allow-log"}, {}, "option '--allow-log' needs a file"},
      {{"--headless", "a.dpf", "--allow-log", ""}, {}, "option '--allow-log' needs a file"},
      {{"--allow-log", "/l/x.log", "a.dpf"}, {"/l/x.log"}, "option '--allow-log' needs '--headless'"},
  };
  for (const auto& r : rows) {
    std::string label;
    for (const auto& a : r.args) label += "[" + a + "]";
    // "--print" directly after "--allow-log" is a file name: the second row expects {"rel.log",
    // "--print"}. An empty argument is refused with the same message as a missing one.
    const ZarnOptions o = ParseOptions(r.args, [](const std::string&) { return false; });
    EXPECT_EQ(o.error, r.error) << label;
    // An empty error text in the row stands for Run, any other for Error.
    EXPECT_EQ(o.action, r.error.empty() ? A::Run : A::Error) << label;
    if (r.error.empty()) {
      EXPECT_EQ(o.allowLog, r.allowed) << label;
    }
  }
}
