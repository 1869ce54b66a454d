/*
 * Checks how the application folder is chosen from the environment and how missing folders are
 * created. Environment variables belong to the whole process, so the fixture saves the two it
 * changes and puts them back after each test. Folders are made inside a temporary directory whose
 * path ends in a slash, which is why names are appended to it directly.
 */
#include "core/fs/appfolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/tempdir.h"

namespace {

// Restores the variables it touches as they were.
class AppFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string, because the pointer from getenv may not outlive a later setenv.
    if (const char* v = std::getenv("ZARN_HOME")) savedHome = v;
    if (const char* v = std::getenv("XDG_DATA_HOME")) savedXdg = v;
  }
  void TearDown() override {
    Restore("ZARN_HOME", savedHome);
    Restore("XDG_DATA_HOME", savedXdg);
  }
  static void Restore(const char* name, const std::optional<std::string>& v) {
    // An unset variable is removed again rather than set to an empty string, which getenv would
    // report as present.
    if (v)
      setenv(name, v->c_str(), 1);
    else
      unsetenv(name);
  }
  std::optional<std::string> savedHome, savedXdg;
  TempDir dir;
};

TEST_F(AppFolder, ZarnHomeWinsAndAlwaysEndsInSlash) {
  std::string noSlash = dir.path();
  noSlash.pop_back();
  setenv("ZARN_HOME", noSlash.c_str(), 1);
  EXPECT_EQ(GetAppFolder(), dir.path());
  setenv("ZARN_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(GetAppFolder(), dir.path());
  EXPECT_EQ(GetSettingsFile(), dir.path() + "sys.ini");
  EXPECT_EQ(GetProjectFolder(), dir.path() + "proj/");
}

// Which branch runs depends on whether the test program's folder is
// writable for the user running it.
TEST_F(AppFolder, WithoutZarnHomeExecutableFolderOrPerUserFolder) {
  unsetenv("ZARN_HOME");
  setenv("XDG_DATA_HOME", (dir.path() + "data").c_str(), 1);
  // The link names the running test program, whose folder is the first choice once ZARN_HOME is
  // unset.
  const std::string exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
  if (access(exeDir.c_str(), W_OK) == 0) {
    EXPECT_EQ(GetAppFolder(), exeDir);
  } else {
    EXPECT_EQ(GetAppFolder(), dir.path() + "data/zarn/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "data/zarn"));
  }
}

TEST_F(AppFolder, EnsureFolderCreatesEveryMissingLevel) {
  const std::string nested = dir.path() + "a/b/c";
  EXPECT_TRUE(EnsureFolder(nested));
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_TRUE(EnsureFolder(nested + "/")) << "already there";
  EXPECT_TRUE(EnsureFolder(nested));
  EXPECT_TRUE(EnsureFolder("/"));
  EXPECT_TRUE(EnsureFolder(dir.path() + "a/d/"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "a/d"));
}

TEST_F(AppFolder, EnsureFolderFailsWhereNoFolderCanBe) {
  WriteFileBytes(dir.file("file"), "x");
  EXPECT_FALSE(EnsureFolder(dir.file("file")));      // a file of that name
  // A trailing slash must not make a plain file pass for a folder.
  EXPECT_FALSE(EnsureFolder(dir.file("file/")));
  EXPECT_FALSE(EnsureFolder(dir.file("file/sub")));  // under a file
  EXPECT_FALSE(std::filesystem::exists(dir.file("file/sub")));
  EXPECT_EQ(ReadFileBytes(dir.file("file")), "x");
  EXPECT_FALSE(EnsureFolder(""));
}

}  // namespace
