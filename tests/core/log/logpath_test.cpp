#include "core/log/logpath.h"

#include <gtest/gtest.h>

namespace {

TEST(LogPath, ResolveMakesRelativeNamesAbsoluteAgainstTheProjectFolderAndCleansThem) {
  const struct {
    const char* file;
    const char* base;
    const char* expected;
  } cases[] = {
      {"", "/p/proj", ""},
      {"x.log", "/p/proj", "/p/proj/x.log"},
      {"./logs/x.log", "/p/proj/", "/p/proj/logs/x.log"},
      {"../log/x.log", "/p/proj", "/p/log/x.log"},
      {"../../../../../home/u/.bashrc", "/p/proj", "/home/u/.bashrc"},  // ".." stops at the root
      {"/home/u/.bashrc", "/p/proj", "/home/u/.bashrc"},                // absolute stays
      {"/a//b/./c/../d.log", "/p", "/a/b/d.log"},
      {"日志/记录 1.log", "/工程", "/工程/日志/记录 1.log"},
      {"///", "/p", "/"},
      {"sub/", "/p", "/p/sub/"},  // still a folder's name
      {"sub/.", "/p", "/p/sub/"},
      {"..", "/p/proj", "/p/"},
      {"../x", "rel", "x"},       // a relative base stays relative
      {"../../x", "rel", "../x"},
  };
  for (const auto& c : cases) EXPECT_EQ(logpath::Resolve(c.file, c.base), c.expected) << c.file << " in " << c.base;
}

TEST(LogPath, DirectlyInTakesOnlyEntriesOfTheFolderItself) {
  const struct {
    const char* path;
    const char* folder;
    bool in;
  } cases[] = {
      {"/z/log/a.log", "/z/log/", true},
      {"/z/log/a.log", "/z/log", true},
      {"/z/log/.a", "/z/log/", true},
      {"/z/log/sub/a.log", "/z/log/", false},  // deeper
      {"/z/log", "/z/log/", false},            // the folder itself
      {"/z/log/", "/z/log/", false},
      {"/z/logs/a.log", "/z/log/", false},     // a sibling with a longer name
      {"/z/a.log", "/z/log/", false},
      {"/z/log/../a.log", "/z/log/", false},   // cleaned first
      {"", "/z/log/", false},
      {"/z/log/a.log", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(logpath::DirectlyIn(c.path, c.folder), c.in) << c.path << " in " << c.folder;
}

}  // namespace
