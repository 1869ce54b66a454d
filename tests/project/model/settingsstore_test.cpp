// The settings store on a real sys.ini: read once and kept, read again when
// the file changed, written through with the file's own bytes kept, the
// default code page's change signalled, and the read-only store of a run
// that writes nothing.
#include "project/model/settingsstore.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QList>
#include <filesystem>
#include <string>

#include "core/settings/settings.h"
#include "support/tempdir.h"

namespace {

// Sets the file's modification time `secondsAgo` back, as a file edited
// long before the store read it.
void Age(const std::string& path, int secondsAgo) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec = ::time(nullptr) - secondsAgo;
  times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  std::string Sys() const { return dir.file("sys.ini"); }
  TempDir dir;
};

TEST_F(SettingsStoreTest, KeepsTheFileInMemoryAndReadsItAgainOnlyWhenItChanged) {
  WriteFileBytes(Sys(), "[proj]\r\npagePre=AAA\r\n");
  Age(Sys(), 3600);
  CSettingsStore store(Sys());
  EXPECT_EQ(store.Get(settings::ReadPagePrefix), "AAA");

  // Same size, same time, same file: the store does not look at the bytes.
  WriteFileBytes(Sys(), "[proj]\r\npagePre=BBB\r\n");
  Age(Sys(), 3600);
  EXPECT_EQ(store.Get(settings::ReadPagePrefix), "AAA") << "read once";

  // Another instance or a hand edit: a newer time.
  Age(Sys(), 1800);
  EXPECT_EQ(store.Get(settings::ReadPagePrefix), "BBB");

  // A change within the clock's tick of the last one shows as well: the
  // lines are read again while the file is that young.
  WriteFileBytes(Sys(), "[proj]\r\npagePre=CCC\r\n");
  EXPECT_EQ(store.Get(settings::ReadPagePrefix), "CCC");
  WriteFileBytes(Sys(), "[proj]\r\npagePre=DDD\r\n");
  EXPECT_EQ(store.Get(settings::ReadPagePrefix), "DDD");

  // Gone, and back.
  std::filesystem::remove(Sys());
  EXPECT_EQ(store.Get(settings::ReadPagePrefix), "新建页面") << "the schema's default";
  WriteFileBytes(Sys(), "[proj]\r\npagePre=EEE\r\n");
  EXPECT_EQ(store.Get(settings::ReadPagePrefix), "EEE");
}

TEST_F(SettingsStoreTest, WritesThroughKeepingOtherLinesAndWhatAnotherWriterPutThere) {
  // GB18030 (GBK bytes of 调试), a line without an end, an unknown key.
  const std::string gbk = "[proj]\r\npagePre=\xb5\xf7\xca\xd4\r\nother=1\n[x]\r\ny=2";
  WriteFileBytes(Sys(), gbk);
  Age(Sys(), 3600);
  CSettingsStore store(Sys());
  EXPECT_EQ(store.Get(settings::ReadPagePrefix), "调试");
  EXPECT_TRUE(store.Set([](CIniFile& sys) { settings::WriteLastProject(sys, "项目.dpf"); }));
  EXPECT_EQ(ReadFileBytes(Sys()), "[proj]\r\npagePre=\xb5\xf7\xca\xd4\r\nother=1\nlast=\xcf\xee\xc4\xbf.dpf\r\n[x]\r\ny=2");
  EXPECT_EQ(store.Get(settings::ReadLastProject), "项目.dpf");

  // Another instance adds a key; the next write starts from its file.
  WriteFileBytes(Sys(), ReadFileBytes(Sys()) + "\r\n[z]\r\nw=3\r\n");
  EXPECT_TRUE(store.Set([](CIniFile& sys) { settings::WriteDefaultProject(sys, "d.dpf"); }));
  const std::string now = ReadFileBytes(Sys());
  EXPECT_NE(now.find("default=d.dpf\r\n"), std::string::npos) << now;
  EXPECT_NE(now.find("[z]\r\nw=3\r\n"), std::string::npos) << now;

  // A write that changes nothing leaves the file alone.
  Age(Sys(), 3600);
  struct stat before {};
  ASSERT_EQ(::stat(Sys().c_str(), &before), 0);
  EXPECT_TRUE(store.Set([](CIniFile& sys) { settings::WriteDefaultProject(sys, "d.dpf"); }));
  struct stat after {};
  ASSERT_EQ(::stat(Sys().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(SettingsStoreTest, AFailedWriteReportsFalseAndKeepsWhatTheFileHolds) {
  WriteFileBytes(Sys(), "[proj]\r\nlast=a.dpf\r\n");
  CSettingsStore store(Sys());
  // A key that cannot be stored fails the save, as a file that cannot be
  // written does.
  EXPECT_FALSE(store.Set([](CIniFile& sys) {
    settings::WriteLastProject(sys, "b.dpf");
    sys.Set("proj", "=", "x");
  }));
  EXPECT_EQ(store.Get(settings::ReadLastProject), "a.dpf") << "not what was refused";
  EXPECT_EQ(ReadFileBytes(Sys()), "[proj]\r\nlast=a.dpf\r\n");

  // A folder where the file should be.
  std::filesystem::remove(Sys());
  std::filesystem::create_directory(Sys());
  EXPECT_FALSE(store.Set([](CIniFile& sys) { settings::WriteLastProject(sys, "c.dpf"); }));
  EXPECT_EQ(store.Get(settings::ReadLastProject), "default.dpf") << "the schema's default";
  EXPECT_EQ(store.Path(), Sys());
}

TEST_F(SettingsStoreTest, SignalsAChangedDefaultCodePageOnly) {
  WriteFileBytes(Sys(), "[proj]\r\nrIp=127.0.0.1\r\n");
  CSettingsStore store(Sys());
  QList<CodePage> seen;
  QObject::connect(&store, &CSettingsStore::defaultCodePageChanged, [&seen](CodePage cp) { seen << cp; });
  EXPECT_EQ(store.Get(settings::ReadDefaultCodePage), CodePage::Gb18030);

  EXPECT_TRUE(store.Set([](CIniFile& sys) { settings::WriteDefaultCodePage(sys, CodePage::Gb18030); }));
  EXPECT_TRUE(seen.isEmpty()) << "the same code page, now written";
  EXPECT_TRUE(store.Set([](CIniFile& sys) { settings::WriteLastProject(sys, "x.dpf"); }));
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_TRUE(store.Set([](CIniFile& sys) { settings::WriteDefaultCodePage(sys, CodePage::Utf8); }));
  EXPECT_EQ(seen, QList<CodePage>({CodePage::Utf8}));
  EXPECT_EQ(store.Get(settings::ReadDefaultCodePage), CodePage::Utf8);

  // A write that fails changes no code page.
  ::chmod(Sys().c_str(), 0444);
  if (::access(Sys().c_str(), W_OK) != 0) {  // root may write anyway
    EXPECT_FALSE(store.Set([](CIniFile& sys) { settings::WriteDefaultCodePage(sys, CodePage::Gb18030); }));
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(store.Get(settings::ReadDefaultCodePage), CodePage::Utf8);
  }
  ::chmod(Sys().c_str(), 0644);
}

// A run that writes no file: writes change nothing, a new file included,
// report success, and the store reads what the file holds, not what it
// "saved".
TEST_F(SettingsStoreTest, ReadOnlyWritesNothingAndReportsSuccess) {
  WriteFileBytes(Sys(), "[proj]\r\nlast=a.dpf\r\n");
  CSettingsStore store(Sys(), CSettingsStore::Mode::ReadOnly);
  EXPECT_TRUE(store.IsReadOnly());
  QList<CodePage> seen;
  QObject::connect(&store, &CSettingsStore::defaultCodePageChanged, [&seen](CodePage cp) { seen << cp; });
  EXPECT_TRUE(store.Set([](CIniFile& sys) {
    settings::WriteLastProject(sys, "b.dpf");
    settings::WriteDefaultCodePage(sys, CodePage::Utf8);
  }));
  EXPECT_EQ(store.Get(settings::ReadLastProject), "a.dpf");
  EXPECT_EQ(store.Get(settings::ReadDefaultCodePage), CodePage::Gb18030);
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_EQ(ReadFileBytes(Sys()), "[proj]\r\nlast=a.dpf\r\n");

  const std::string fresh = dir.file("new.ini");
  CSettingsStore none(fresh, CSettingsStore::Mode::ReadOnly);
  EXPECT_TRUE(none.Set([](CIniFile& sys) { settings::WriteLastProject(sys, "x.dpf"); }));
  EXPECT_FALSE(std::filesystem::exists(fresh));

  // Still reads what others write.
  WriteFileBytes(Sys(), "[proj]\r\nlast=c.dpf\r\n");
  EXPECT_EQ(store.Get(settings::ReadLastProject), "c.dpf");
}

}  // namespace
