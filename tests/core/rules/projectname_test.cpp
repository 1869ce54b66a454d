#include "core/rules/projectname.h"

#include <gtest/gtest.h>

#include <string>

TEST(ProjectName, RefusesNamesThatLeaveAPlainFileName) {
  const std::string kEmpty = "工程名不能为空";
  const std::string kDots = "工程名不能是“.”或“..”";
  const std::string kSlash = "工程名不能包含“/”或“\\”";
  const std::string kControl = "工程名不能包含控制字符";
  const struct {
    std::string name;
    std::string problem;
  } rows[] = {
      {"", kEmpty},
      {".", kDots},
      {"..", kDots},
      {"a/b", kSlash},
      {"a\\b", kSlash},
      {"/", kSlash},
      {"x\ty", kControl},
      {std::string("a\0b", 3), kControl},
      {"a\x7f", kControl},                // DEL
      {"a\xc2\x85", kControl},            // NEL (C1)
      {"a\xc2\x9f", kControl},            // last of C1
      {"\x01/", kControl},                // the first fault found counts
      {"/\x01", kSlash},
      {" ", ""},
      {"..x", ""},
      {"...", ""},
      {"工程 1", ""},
      {"a\xc2\xa0" "b", ""},              // no-break space: not a control
      {"\xe2\x80\xa8", ""},               // line separator: not a control either
  };
  for (const auto& r : rows) EXPECT_EQ(ProjectNameProblem(r.name), r.problem) << "[" << r.name << "]";
}
