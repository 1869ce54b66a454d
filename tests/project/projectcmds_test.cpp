// Project commands: open, new, save, set as default, and the enabling of
// the commands that need an open project.
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "project/app_fixture.h"
#include "core/ini/ini.h"
#include "shell/resource.h"

namespace {

class ProjectCommandsTest : public AppFixture {
 protected:
  static constexpr UINT kProjectCommands[] = {32771, 32773, 32786, 32787, 32788, 32789, 32790, 32791,
                                              32795, 32796, 32800, 32804, 32806, 32809, 32810, 32811, 32812};
  void ExpectProjectCommandsEnabled(bool enabled) {
    frame()->UpdateCommandUI();
    for (UINT id : kProjectCommands) {
      SCOPED_TRACE(id);
      EXPECT_EQ(frame()->IsCommandEnabled(id), enabled);
      if (QAction* a = frame()->Action(id)) {
        EXPECT_EQ(a->isEnabled(), enabled);
      }
    }
    for (UINT id : {32784u, 32785u, 32802u}) {
      EXPECT_TRUE(frame()->IsCommandEnabled(id));
      if (QAction* a = frame()->Action(id)) {
        EXPECT_TRUE(a->isEnabled());
      }
    }
  }
  std::vector<std::string> FilesUnder(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path().lexically_relative(dir).string());
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(ProjectCommandsTest, CommandsNeedAnOpenProject) {
  StartFrame();
  EXPECT_TRUE(frame()->Project().FileName().isEmpty());
  ExpectProjectCommandsEnabled(false);
  NewProject("p");
  ExpectProjectCommandsEnabled(true);
}

TEST_F(ProjectCommandsTest, NewProjectReusesAnExistingFileAndReadsThePrefix) {
  StartFrame();
  WriteProject("old.dpf", "[dpj]\r\nname=Former\r\ncount=2\r\nlstId=9\r\nwnd1=a\r\nwnd2=b\r\n[a]\r\nlport=1\r\n");
  WritePrivateProfileString("proj", "pagePre", "Pre", SysIni());
  frame()->Project().SetNaming("stale", 4);
  NewProject("old");
  EXPECT_EQ(frame()->Project().FileName(), "old.dpf");
  EXPECT_EQ(frame()->Project().Path(), QString::fromStdString(ProjFile("old.dpf")));
  EXPECT_EQ(frame()->Project().PagePrefix(), "Pre");
  EXPECT_EQ(frame()->Project().IdWidth(), 4);  // not re-read here
  EXPECT_EQ(pane()->windowTitle(), "old");
  EXPECT_EQ(ListTexts(), QStringList({"a", "b"}));
  EXPECT_EQ(frame()->Project().PageCounter(), 2);
  EXPECT_EQ(frame()->Project().LastId(), 9);  // from lstId by the load
  EXPECT_EQ(ReadFileBytes(ProjFile("old.dpf")),
            "[dpj]\r\nname=old\r\ncount=2\r\nlstId=9\r\nwnd1=a\r\nwnd2=b\r\n[a]\r\nlport=1\r\n");

  // Cancel changes nothing.
  ASSERT_NE(AddPage("c"), nullptr);
  QueueDialog([](QDialog&) { return IDCANCEL; });
  frame()->OnNewProject();
  EXPECT_EQ(frame()->OpenPages().size(), 1);
  EXPECT_EQ(frame()->Project().FileName(), "old.dpf");
}

TEST_F(ProjectCommandsTest, UnsafeNamesNeverCreateAFileOutsideTheProjectFolder) {
  StartFrame();
  NewProject("keep");
  ASSERT_NE(AddPage("page"), nullptr);
  const std::vector<std::string> before = FilesUnder(AppFolder());

  // Through the dialog: refused there, the dialog stays open until cancelled.
  for (const QString& name : {QStringLiteral("../evil"), QStringLiteral(".."), QStringLiteral("a/b"),
                              QStringLiteral("..\\x")}) {
    SCOPED_TRACE(name.toStdString());
    m_boxes.clear();
    QueueDialog([name](QDialog& dlg) {
      EXPECT_EQ(TypeAndOk(dlg, name), IDCANCEL);
      return IDCANCEL;
    });
    frame()->OnNewProject();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("提示"));
  }
  // A name that reaches the command anyway is refused there as well.
  m_boxes.clear();
  QueueDialog([](QDialog& dlg) {
    FindCtrl<QLineEdit>(&dlg, 1025)->setText("../evil");
    return IDOK;
  });
  frame()->OnNewProject();
  EXPECT_EQ(m_boxes.size(), 1u);

  EXPECT_EQ(FilesUnder(AppFolder()), before);
  EXPECT_EQ(frame()->Project().FileName(), "keep.dpf");
  EXPECT_EQ(frame()->OpenPages().size(), 1);  // the open project was left alone
}

TEST_F(ProjectCommandsTest, OpenProjectReplacesTheOpenOneFromAnyFolder) {
  StartFrame();
  NewProject("first");
  ASSERT_NE(AddPage("one"), nullptr);
  ASSERT_NE(AddPage("two"), nullptr);

  // Cancelled: nothing changes.
  m_openFileAnswer.clear();
  frame()->OnOpenProject();
  EXPECT_EQ(m_openFileArgs, QStringList({QStringLiteral("打开调试工程"), "default.dpf",
                                         QStringLiteral("工程文件 (*.dpf);;所有文件 (*)"),
                                         QString::fromStdString(AppFolder() + "proj/")}));
  EXPECT_EQ(frame()->OpenPages().size(), 2);

  std::filesystem::create_directories(m_dir.file("elsewhere"));
  const std::string other = m_dir.file("elsewhere/x.dpf");
  WriteFileBytes(other, "[dpj]\r\nname=X\r\ncount=1\r\nlstId=4\r\nwnd1=only\r\n");
  m_openFileAnswer = QString::fromStdString(other);
  frame()->OnOpenProject();
  EXPECT_TRUE(frame()->OpenPages().isEmpty());
  EXPECT_EQ(frame()->Project().Path(), QString::fromStdString(other));
  EXPECT_EQ(frame()->Project().FileName(), "x.dpf");
  EXPECT_EQ(ListTexts(), QStringList({"only"}));
  EXPECT_EQ(frame()->Project().PageCounter(), 1);
  EXPECT_EQ(frame()->Project().LastId(), 4);
  EXPECT_EQ(pane()->windowTitle(), "X");
  ASSERT_TRUE(WaitUntil([&] { return frame()->MdiArea() && frame()->findChildren<CChildFrame*>().isEmpty(); }));

  // Set as default saves the list first and stores only the file name.
  ASSERT_NE(AddPage("added"), nullptr);
  frame()->OnSetDefault();
  EXPECT_EQ(GetPrivateProfileString("proj", "default", "", 100, SysIni()), "x.dpf");
  EXPECT_EQ(GetPrivateProfileString("dpj", "wnd2", "", 100, other), "added");
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ProjectCommandsTest, ExplicitSavesThatCannotWriteTellTheUser) {
  StartFrame();
  NewProject("ro");
  ASSERT_NE(AddPage("page"), nullptr);
  // The project file's place is taken by a folder: nothing can be written.
  const std::string path = ProjFile("ro.dpf");
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  m_boxes.clear();
  frame()->OnSaveProject();
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].caption, QStringLiteral("提示"));
  EXPECT_TRUE(m_boxes[0].text.contains(QString::fromStdString(path)));

  m_boxes.clear();
  frame()->OnSetDefault();
  EXPECT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(GetPrivateProfileString("proj", "default", "", 100, SysIni()), "ro.dpf");

  // A new project whose file cannot be written (its place is taken by a
  // folder, which stops root too) is not switched to, and the open pages
  // stay open.
  std::filesystem::create_directory(ProjFile("blocked.dpf"));
  m_boxes.clear();
  NewProject("blocked");
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_TRUE(m_boxes[0].text.contains(QString::fromStdString(ProjFile("blocked.dpf"))));
  EXPECT_EQ(frame()->Project().FileName(), "ro.dpf");
  EXPECT_EQ(ListTexts(), QStringList({"page"}));
  PumpEvents(50);  // a close posted to the page would have run by now
  EXPECT_EQ(frame()->OpenPages().size(), 1);
  EXPECT_EQ(frame()->findChildren<CChildFrame*>().size(), 1);
  std::filesystem::remove(path);
}

// Settings made and left without a connect or send reach the project file
// on "保存工程" for every open page, when a page closes, and at the end of
// the program; a page closing after another project was opened writes its
// own project.
TEST_F(ProjectCommandsTest, PageSettingsReachTheFileOnSaveCloseAndShutdown) {
  StartFrame();
  NewProject("kept");
  CChildFrame* one = AddPage("one");
  CChildFrame* two = AddPage("two");
  ASSERT_TRUE(one && two);
  const std::string file = ProjFile("kept.dpf");
  auto setInterval = [](CChildFrame* f, const QString& ms) {
    FindCtrl<QLineEdit>(f, IDC_INTERVALVALUE)->setText(ms);
  };
  auto setSend = [](CChildFrame* f, const QString& text) {
    FindCtrl<QPlainTextEdit>(f, IDC_SEND)->setPlainText(text);
  };
  auto value = [&](const char* section, const char* key) {
    return GetPrivateProfileString(section, key, "<none>", kReadWhole, file);
  };

  setInterval(one, "111");
  setSend(one, "first");
  setInterval(two, "222");
  setSend(two, "second");
  EXPECT_EQ(value("one", "interval"), "100");  // written when the page was added, not since
  frame()->OnSaveProject();
  EXPECT_EQ(value("one", "interval"), "111");
  EXPECT_EQ(value("one", "sendstr"), "first");
  EXPECT_EQ(value("two", "interval"), "222");
  EXPECT_EQ(value("two", "sendstr"), "second");

  setInterval(two, "333");
  PostMessage(two, WM_CLOSE, 0, 0);  // as the tab's close button or 关闭所有
  ASSERT_TRUE(WaitUntil([&] { return frame()->OpenPages().size() == 1; }));
  EXPECT_EQ(value("two", "interval"), "333");

  setInterval(one, "444");
  std::filesystem::create_directories(m_dir.file("elsewhere"));
  const std::string other = m_dir.file("elsewhere/other.dpf");
  WriteFileBytes(other, "[dpj]\r\nname=O\r\ncount=0\r\n");
  m_openFileAnswer = QString::fromStdString(other);
  frame()->OnOpenProject();
  ASSERT_TRUE(WaitUntil([&] { return frame()->findChildren<CChildFrame*>().isEmpty(); }));
  EXPECT_EQ(value("one", "interval"), "444");
  EXPECT_EQ(ReadFileBytes(other), "[dpj]\r\nname=O\r\ncount=0\r\n");

  // At the end of the program.
  CChildFrame* three = AddPage("three");
  ASSERT_NE(three, nullptr);
  setInterval(three, "555");
  setSend(three, "last\nwords");
  EndFrame();
  EXPECT_EQ(GetPrivateProfileString("three", "interval", "", kReadWhole, other), "555");
  EXPECT_EQ(GetPrivateProfileString("three", "sendstr", "", kReadWhole, other), "last{\\r\\n}words");
  EXPECT_TRUE(m_boxes.empty());
}

// A listed page reads its section from the project when it opens, and
// keeps writing to that file after another project replaced it.
TEST_F(ProjectCommandsTest, AnOpenedPageReadsItsSectionAndWritesBackToItsOwnFile) {
  WriteProject("a.dpf", "[dpj]\r\nname=A\r\ncount=1\r\nwnd1=P\r\n[P]\r\nrip=127.0.0.1\r\ninterval=250\r\n");
  StartFrame(QString::fromStdString(ProjFile("a.dpf")));
  PostMessage(frame(), WM_OPEN_PAGE, 1, 0);
  ASSERT_TRUE(WaitUntil([&] { return frame()->OpenPages().size() == 1; }));
  auto* interval = FindCtrl<QLineEdit>(frame()->OpenPages()[0], IDC_INTERVALVALUE);
  ASSERT_NE(interval, nullptr);
  EXPECT_EQ(interval->text(), "250");

  interval->setText("260");
  const std::string other = ProjFile("b.dpf");
  WriteFileBytes(other, "[dpj]\r\nname=B\r\ncount=1\r\nwnd1=P\r\n");
  m_openFileAnswer = QString::fromStdString(other);
  frame()->OnOpenProject();
  ASSERT_TRUE(WaitUntil([&] { return frame()->findChildren<CChildFrame*>().isEmpty(); }));
  EXPECT_EQ(GetPrivateProfileString("P", "interval", "", kReadWhole, ProjFile("a.dpf")), "260");
  EXPECT_EQ(ReadFileBytes(other), "[dpj]\r\nname=B\r\ncount=1\r\nwnd1=P\r\n");
  EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
