// The command line: argv -> options.
#include <gtest/gtest.h>

#include "core/options.h"

namespace {
using A = ZarnOptions::Action;
}

TEST(Options, Table) {
  const struct {
    std::vector<std::string> args;
    A action;
    bool hasProject;
    std::string project;
    bool openAll;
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
    for (const auto& a : r.args) label += "[" + a + "]";
    const ZarnOptions o = ParseOptions(r.args, [](const std::string& path) { return path == "-x.dpf"; });
    EXPECT_EQ(o.action, r.action) << label;
    EXPECT_EQ(o.hasStartProject, r.hasProject) << label;
    EXPECT_EQ(o.startProject, r.project) << label;
    EXPECT_EQ(o.openAll, r.openAll) << label;
    EXPECT_EQ(o.exitStatus, r.status) << label;
    if (r.action == A::Error) {
      std::string bad;  // the first argument that is an unknown option
      for (const auto& a : r.args)
        if (bad.empty() && !a.empty() && a[0] == '-') bad = a;
      EXPECT_EQ(o.error, "unknown option '" + bad + "'");
    }
  }
}

TEST(Options, HelpAndVersionTexts) {
  const std::string usage = UsageText("zarn");
  EXPECT_NE(usage.find("Usage: zarn"), std::string::npos);
  EXPECT_NE(usage.find("--open-all"), std::string::npos);
  EXPECT_NE(usage.find("-h, --help"), std::string::npos);
  EXPECT_EQ(VersionText("Zarn", "1.2.3"), "Zarn 1.2.3\n");
}
