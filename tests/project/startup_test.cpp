// The start-up project and what the end of the program records.
#include "project/app_fixture.h"
#include "core/ini/ini.h"

namespace {

// Runs the frame through whole start and end cycles and checks which project comes up and what
// sys.ini records afterwards. Settings and project files are written before StartFrame, so that
// the starting frame finds them, and the recorded `last` is read back only after EndFrame. The
// files on disk are the state that passes from one cycle to the next, so a test with several
// cycles must rewrite whatever an earlier end changed and a later start depends on.
class StartupTest : public AppFixture {};

TEST_F(StartupTest, FirstStartCreatesTheProjectFolderAndRecordsAnEmptyLast) {
  const std::string home = m_dir.file("fresh/");
  // The final 1 lets setenv replace a value that is already set. This has to happen before
  // StartFrame, so that the start meets the missing folder.
  setenv("ZARN_HOME", home.c_str(), 1);  // no folder, no sys.ini
  StartFrame();
  EXPECT_TRUE(std::filesystem::is_directory(home + "proj"));
  EXPECT_TRUE(frame()->Project().FileName().isEmpty());
  EXPECT_TRUE(frame()->Project().Path().isEmpty());
  EXPECT_EQ(frame()->Project().PagePrefix(), QStringLiteral("新建页面"));
  EXPECT_EQ(frame()->Project().IdWidth(), 1);
  EXPECT_EQ(pane()->GetCount(), 0);
  EndFrame();
  // The whole file is compared, so any other key written at the end would fail here too.
  EXPECT_EQ(ReadFileBytes(home + "sys.ini"), "[proj]\r\nlast=\r\n");
}

TEST_F(StartupTest, TheOpenSettingChoosesTheProject) {
  WriteProject("d.dpf", "[dpj]\r\nname=Dee\r\ncount=1\r\nwnd1=dp\r\n");
  WriteProject("l.dpf", "[dpj]\r\nname=Ell\r\ncount=2\r\nwnd1=l1\r\nwnd2=l2\r\n");
  struct Case {
    std::string sys;  // added to section proj
    std::string file;  // expected m_strProjectFile; "" = no project
    QStringList list;
  };
  // Unknown values such as 3 open nothing, as 0 does. With no `default` key the name falls back to
  // default.dpf, and the list is empty because no such file was written. " 1x" still counts as 1.
  const Case cases[] = {
      {"open=0\r\ndefault=d.dpf\r\nlast=l.dpf\r\n", "", {}},
      {"open=1\r\ndefault=d.dpf\r\nlast=l.dpf\r\n", "d.dpf", {"dp"}},
      {"open=2\r\ndefault=d.dpf\r\nlast=l.dpf\r\n", "l.dpf", {"l1", "l2"}},
      {"open=3\r\ndefault=d.dpf\r\nlast=l.dpf\r\n", "", {}},
      {"open=1\r\n", "default.dpf", {}},
      {"open=2\r\nlast=../d.dpf\r\n", "", {}},  // would leave the project folder
      {"open= 1x\r\ndefault=d.dpf\r\n", "d.dpf", {"dp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sys);
    // Written anew each round, because the previous EndFrame replaced `last`.
    WriteFileBytes(SysIni(), "[proj]\r\nrIp=127.0.0.1\r\n" + c.sys);
    StartFrame();
    EXPECT_EQ(frame()->Project().FileName().toStdString(), c.file);
    const std::string expectedPath = c.file.empty() ? "" : AppFolder() + "proj/" + c.file;
    EXPECT_EQ(frame()->Project().Path().toStdString(), expectedPath);
    EXPECT_EQ(ListTexts(), c.list);
    EXPECT_EQ(frame()->Project().PageCounter(), c.list.size());
    EXPECT_TRUE(frame()->OpenPages().isEmpty());
    EndFrame();
    EXPECT_EQ(GetPrivateProfileString("proj", "last", "<none>", 100, SysIni()), c.file);
  }
}

TEST_F(StartupTest, AnEmptyLastOpensNoProject) {
  // The program ended without a project: `last` exists and is empty.
  WriteFileBytes(SysIni(), "[proj]\r\nrIp=127.0.0.1\r\nopen=2\r\nlast=\r\n");
  StartFrame();
  EXPECT_TRUE(frame()->Project().FileName().isEmpty());
  // With an empty name the path is the bare project folder, unlike a start without any settings,
  // where it is empty.
  EXPECT_EQ(frame()->Project().Path().toStdString(), AppFolder() + "proj/");
  EXPECT_EQ(pane()->GetCount(), 0);
  EXPECT_EQ(pane()->windowTitle(), QStringLiteral("默认测试工程"));
  EXPECT_FALSE(frame()->IsCommandEnabled(32787));
  EndFrame();
  EXPECT_EQ(GetPrivateProfileString("proj", "last", "<none>", 100, SysIni()), "");
  // Nothing was written into the project folder.
  EXPECT_TRUE(std::filesystem::is_empty(AppFolder() + "proj"));
}

TEST_F(StartupTest, TheCommandLineProjectWinsUnlessItIsNone) {
  WriteFileBytes(SysIni(), "[proj]\r\nrIp=127.0.0.1\r\nopen=1\r\ndefault=d.dpf\r\n");
  WriteProject("d.dpf", "[dpj]\r\ncount=1\r\nwnd1=dp\r\n");
  const std::string arg = m_dir.file("cmd.dpf");
  WriteFileBytes(arg, "[dpj]\r\nname=Cmd\r\ncount=1\r\nwnd1=c1\r\n");

  StartFrame(QString::fromStdString(arg));
  EXPECT_EQ(frame()->Project().Path().toStdString(), arg);
  EXPECT_EQ(frame()->Project().FileName(), "cmd.dpf");
  EXPECT_EQ(ListTexts(), QStringList({"c1"}));
  EndFrame();

  // The word "none" counts as no argument, so open=1 and `default` decide again.
  StartFrame("none");
  EXPECT_EQ(frame()->Project().FileName(), "d.dpf");
  EXPECT_EQ(ListTexts(), QStringList({"dp"}));
  EndFrame();

  StartFrame("bare.dpf");  // no folder: the whole text for both
  EXPECT_EQ(frame()->Project().Path(), "bare.dpf");
  EXPECT_EQ(frame()->Project().FileName(), "bare.dpf");
  // Keeps the save in the temp folder.
  frame()->Project().SetFile(QString::fromStdString(m_dir.file("bare.dpf")), "bare.dpf");
}

TEST_F(StartupTest, NamePatternFromSettings) {
  WriteFileBytes(SysIni(), "[proj]\r\nrIp=127.0.0.1\r\niWidth=abc\r\npagePre=0123456789abcdefghijXYZ\r\n");
  StartFrame();
  // Text that is no number gives 0, not the 1 used when the key is absent.
  EXPECT_EQ(frame()->Project().IdWidth(), 0);
  // Twenty bytes include the terminator, so 19 of the 23 characters remain.
  EXPECT_EQ(frame()->Project().PagePrefix(), "0123456789abcdefghi");  // 20-byte read
}

TEST_F(StartupTest, OpenAllAtStartOpensEveryListedPage) {
  WriteFileBytes(SysIni(), "[proj]\r\nrIp=127.0.0.1\r\nopen=2\r\nlast=l.dpf\r\n");
  WriteProject("l.dpf", "[dpj]\r\ncount=2\r\nwnd1=l1\r\nwnd2=l2\r\n");
  StartFrame({}, true);
  // The pages open from the event loop, once the window is up.
  EXPECT_TRUE(frame()->OpenPages().isEmpty());
  EXPECT_TRUE(frame()->IsOpeningAll());
  ASSERT_TRUE(WaitUntil([&] { return !frame()->IsOpeningAll(); }));
  ASSERT_EQ(frame()->OpenPages().size(), 2);
  EXPECT_EQ(frame()->OpenPages()[1]->m_strPageName, "l2");
  // The page opened last is the active one.
  EXPECT_EQ(frame()->GetActiveView(), View(1));
  EndFrame();

  WriteFileBytes(SysIni(), "[proj]\r\nrIp=127.0.0.1\r\nopen=0\r\n");
  StartFrame({}, true);
  EXPECT_FALSE(frame()->IsOpeningAll());
  // Gives an opening that was wrongly posted the time to run before the list is checked.
  PumpEvents(50);
  EXPECT_TRUE(frame()->OpenPages().isEmpty());
}

}  // namespace
