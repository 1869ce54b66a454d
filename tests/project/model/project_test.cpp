// The open project without any window: load, save, add, remove, numbering,
// the change signals and the files written byte for byte.
#include "project/model/project.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <filesystem>
#include <string>

#include "project/model/settingsstore.h"
#include "support/tempdir.h"

namespace {

// Every signal of a project, in order, as short texts.
class SignalLog {
 public:
  explicit SignalLog(const CProject& p) {
    QObject::connect(&p, &CProject::nameChanged, &p, [this](const QString& n) { events << "name " + n; });
    QObject::connect(&p, &CProject::pagesReset, &p, [this] { events << "reset"; });
    QObject::connect(&p, &CProject::pageAdded, &p, [this](int i) { events << QStringLiteral("added %1").arg(i); });
    QObject::connect(&p, &CProject::pageRemoved, &p, [this](int i) { events << QStringLiteral("removed %1").arg(i); });
  }
  QStringList events;
};

class ProjectTest : public ::testing::Test {
 protected:
  ProjectTest() { UseTestProgramFolder(dir); }
  // Names `name` in the temporary folder as the open project.
  void Open(const std::string& name) {
    const QString path = QString::fromStdString(dir.file(name));
    project.SetFile(path, CProject::FileNameOf(path));
  }
  QStringList Names() const {
    QStringList names;
    for (const PageEntry& e : project.Pages()) names << e.name;
    return names;
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const PageEntry& e : project.Pages()) ids.push_back(e.id);
    return ids;
  }

  TempDir dir;
  CSettingsStore settings{dir.file("sys.ini")};
  CProject project{settings};
};

TEST_F(ProjectTest, LoadTakesCountKeysWithDefaultsIdsByPositionAndSignals) {
  const std::string longName(150, 'n');
  WriteFileBytes(dir.file("p.dpf"), "[dpj]\r\nname=" + longName + "\r\ncount=3\r\nlstId=07x\r\nwnd1=甲\r\nwnd3=" +
                                        longName + "\r\nwnd4=beyond\r\n");
  Open("p.dpf");
  EXPECT_EQ(project.FileName(), "p.dpf");
  EXPECT_TRUE(project.IsOpen());
  SignalLog log(project);
  EXPECT_TRUE(project.Load());
  EXPECT_EQ(Names(), QStringList({QStringLiteral("甲"), QStringLiteral("新建测试"), QString::fromStdString(longName)}));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(project.Name(), QString::fromStdString(longName));  // read whole
  EXPECT_EQ(project.PageCounter(), 3);
  EXPECT_EQ(project.LastId(), 7);
  EXPECT_EQ(log.events, QStringList({"name " + QString::fromStdString(longName), "reset"}));

  // Loading again raises the counter further; the list is replaced.
  EXPECT_TRUE(project.Load());
  EXPECT_EQ(project.PageCounter(), 6);
  EXPECT_EQ(project.PageCount(), 3);

  // A path that names no project file changes nothing and writes nothing.
  for (const QString& none : {QString(), QStringLiteral("none")}) {
    project.SetFile(none, none);
    log.events.clear();
    EXPECT_TRUE(project.Load());
    EXPECT_TRUE(project.Save());
    EXPECT_EQ(project.PageCount(), 3);
    EXPECT_TRUE(log.events.isEmpty());
  }
  EXPECT_FALSE(std::filesystem::exists("none"));

  // A missing file: the default name, no entries, last id 0.
  Open("missing.dpf");
  EXPECT_TRUE(project.Load());
  EXPECT_EQ(project.PageCount(), 0);
  EXPECT_EQ(project.Name(), QStringLiteral("默认测试工程"));
  EXPECT_EQ(project.LastId(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.dpf")));
}

TEST_F(ProjectTest, AHugeCountLoadsABoundedList) {
  WriteFileBytes(dir.file("p.dpf"), "[dpj]\r\ncount=2000000000\r\nwnd1=a\r\n");
  Open("p.dpf");
  EXPECT_FALSE(project.Load());
  EXPECT_EQ(project.PageCount(), CProject::kMaxPages);
  EXPECT_EQ(project.PageAt(0).name, "a");
  EXPECT_EQ(project.PageCounter(), CProject::kMaxPages);
}

TEST_F(ProjectTest, SaveWritesTheListByteForByteAndKeepsEverythingElse) {
  const std::string path = dir.file("sub/dir/p.dpf");  // folders are created
  project.SetFile(QString::fromStdString(path), "p.dpf");
  SignalLog log(project);
  for (const char* n : {"A", "B", "C"}) project.AddPage(project.NewPageId(), n);
  EXPECT_EQ(log.events, QStringList({"added 0", "added 1", "added 2"}));
  ASSERT_TRUE(project.Save());
  EXPECT_EQ(ReadFileBytes(path), "[dpj]\r\nname=默认测试工程\r\ncount=3\r\nwnd1=A\r\nwnd2=B\r\nwnd3=C\r\n");

  // Removal: the entry goes, the file stays until the next save, whose
  // former last key is left (a load reads only `count` keys).
  log.events.clear();
  EXPECT_EQ(project.RemovePageAt(0), 1);
  EXPECT_EQ(log.events, QStringList{"removed 0"});
  EXPECT_EQ(project.PageCounter(), 3);  // one of several: unchanged
  EXPECT_EQ(ReadFileBytes(path), "[dpj]\r\nname=默认测试工程\r\ncount=3\r\nwnd1=A\r\nwnd2=B\r\nwnd3=C\r\n");
  ASSERT_TRUE(project.Save());
  EXPECT_EQ(ReadFileBytes(path), "[dpj]\r\nname=默认测试工程\r\ncount=2\r\nwnd1=B\r\nwnd2=C\r\nwnd3=C\r\n");
  EXPECT_EQ(Ids(), (std::vector<int>{2, 3}));

  // A hand-written file keeps its other lines, its line ends and its name.
  const std::string own = "; notes\n[dpj]\nname=Mine\nextra=1\ncount=9\n[B]\nrip=127.0.0.1\n";
  WriteFileBytes(path, own);
  ASSERT_TRUE(project.Save());
  EXPECT_EQ(ReadFileBytes(path),
            "; notes\n[dpj]\nname=Mine\nextra=1\ncount=2\nwnd1=B\r\nwnd2=C\r\n[B]\nrip=127.0.0.1\n");

  // A file that cannot be written fails the save, and the list stays.
  std::filesystem::create_directory(dir.file("sub/x.dpf"));
  project.SetFile(QString::fromStdString(dir.file("sub/x.dpf")), "x.dpf");
  EXPECT_FALSE(project.Save());
  EXPECT_EQ(project.PageCount(), 2);
  // A folder (the start-up's empty `last`) is no file: nothing to save.
  project.SetFile(QString::fromStdString(dir.file("sub/")), "");
  EXPECT_TRUE(project.Save());
  EXPECT_FALSE(project.IsOpen());
}

TEST_F(ProjectTest, RemovingTheLastEntryOrAllRestartsTheCounter) {
  Open("p.dpf");
  project.AddPage(project.NewPageId(), "A");
  project.AddPage(project.NewPageId(), "B");
  EXPECT_EQ(project.RemovePageAt(5), -1);
  EXPECT_EQ(project.RemovePageAt(-1), -1);
  EXPECT_EQ(project.RemovePageAt(1), 2);
  EXPECT_EQ(project.PageCounter(), 2);
  EXPECT_EQ(project.RemovePageAt(0), 1);
  EXPECT_EQ(project.PageCounter(), 0);

  project.AddPage(project.NewPageId(), "C");
  SignalLog log(project);
  project.RemoveAllPages();
  EXPECT_EQ(project.PageCount(), 0);
  EXPECT_EQ(project.PageCounter(), 0);
  EXPECT_EQ(log.events, QStringList{"reset"});
  EXPECT_FALSE(std::filesystem::exists(dir.file("p.dpf")));  // nothing written
}

TEST_F(ProjectTest, PageNamesByIdPreferTheEntryOverTheFileKey) {
  WriteFileBytes(dir.file("p.dpf"), "[dpj]\r\ncount=3\r\nwnd1=A\r\nwnd2=B\r\nwnd3=C\r\n");
  Open("p.dpf");
  ASSERT_TRUE(project.Load());
  project.RemovePageAt(0);  // B now first, still id 2
  EXPECT_EQ(project.IndexOfId(2), 0);
  EXPECT_EQ(project.IndexOfId(1), -1);
  EXPECT_EQ(project.PageNameForId(2), "B");
  EXPECT_EQ(project.PageNameForId(1), "A");  // no entry: the file's key
  EXPECT_EQ(project.PageNameForId(7), "");   // neither
  EXPECT_TRUE(project.HasPageNamed("C"));
  EXPECT_FALSE(project.HasPageNamed("A"));
  EXPECT_FALSE(project.HasPageNamed("c"));
}

TEST_F(ProjectTest, NamesCarryTheNumberingIntoBothFiles) {
  WriteFileBytes(dir.file("p.dpf"), "[dpj]\r\nname=N\r\n");
  Open("p.dpf");
  const std::string sysBefore = ReadFileBytes(dir.file("sys.ini"));
  project.SetNaming(QStringLiteral("新建页面"), 1);
  EXPECT_EQ(project.ProposedPageName(), QStringLiteral("新建页面1"));

  // A proposal-like name moves the last id only.
  CProject::NameTaken t = project.TakeName(QStringLiteral("新建页面1"));
  EXPECT_EQ(t.pageName, QStringLiteral("新建页面1"));
  EXPECT_TRUE(t.projectSaved && t.settingsSaved);
  EXPECT_EQ(project.LastId(), 1);
  EXPECT_EQ(project.ProposedPageName(), QStringLiteral("新建页面2"));

  // A name ending in digits takes over prefix and width, and both files get it.
  t = project.TakeName(QStringLiteral("Dev007"));
  EXPECT_EQ(t.pageName, "Dev007");
  EXPECT_EQ(project.PagePrefix(), "Dev");
  EXPECT_EQ(project.IdWidth(), 3);
  EXPECT_EQ(project.LastId(), 7);
  EXPECT_EQ(project.ProposedPageName(), "Dev008");
  EXPECT_EQ(ReadFileBytes(dir.file("p.dpf")), "[dpj]\r\nname=N\r\nlstId=007\r\n");
  EXPECT_EQ(ReadFileBytes(dir.file("sys.ini")), sysBefore + "pagePre=Dev\r\niWidth=3\r\n");  // into [proj]

  // Files that cannot be written are reported, the numbering still moves.
  std::filesystem::remove(dir.file("p.dpf"));
  std::filesystem::create_directory(dir.file("p.dpf"));
  std::filesystem::remove(dir.file("sys.ini"));
  std::filesystem::create_directory(dir.file("sys.ini"));
  t = project.TakeName(QStringLiteral("Box12"));
  EXPECT_FALSE(t.projectSaved);
  EXPECT_FALSE(t.settingsSaved);
  EXPECT_EQ(project.ProposedPageName(), "Box13");
}

TEST_F(ProjectTest, PageParametersComeFromThePagesSection) {
  WriteFileBytes(dir.file("p.dpf"),
                 "[dpj]\r\ncount=1\r\nwnd1=P\r\n[P]\r\nworktype=2\r\nlport=6001\r\nrip=127.0.0.1\r\n"
                 "rport=7001\r\ninterval=250\r\nsendstr=a{\\r\\n}b\r\n");
  Open("p.dpf");
  const settings::PageParams p = project.ReadPageParams("P");
  EXPECT_EQ(p.workType, 2);
  EXPECT_EQ(p.localPort, 6001u);
  EXPECT_EQ(p.remoteIp, 0x7F000001u);
  EXPECT_EQ(p.remotePort, 7001u);
  EXPECT_EQ(p.interval, 250u);
  EXPECT_EQ(p.sendText, "a\r\nb");
  // A page without a section reads the defaults.
  const settings::PageParams d = project.ReadPageParams("other");
  EXPECT_EQ(d.localPort, 5000u);
  EXPECT_EQ(d.remotePort, 9000u);
  EXPECT_EQ(d.interval, 100u);
}

}  // namespace
