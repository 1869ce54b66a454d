// The page manager and the project controller on their own, with real
// pages and no main frame: a host that hands page-closed messages to the
// manager, as both hosts do, and a window stand-in that records what the
// manager asks of it. Opening by id, the open list after frames go away,
// the slices of 打开所有, 连接所有, 断开所有 and 关闭所有; a run's project
// and the start-up and shutdown steps.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "core/fs/appfolder.h"
#include "page/childframe.h"
#include "page/pagehost.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "platform/winmsg.h"
#include "project/model/project.h"
#include "project/model/settingsstore.h"
#include "project/pagemanager.h"
#include "project/projectcontroller.h"
#include "support/tempdir.h"
#include "support/wait.h"

namespace {

class ManagerHost : public QObject, public CPageHost, public CMessageTarget {
 public:
  explicit ManagerHost(CSettingsStore& settings) : m_settings(settings), project(settings) {}

  COverviewModel* Overview() override { return nullptr; }
  QString ProjectPath() const override { return project.Path(); }
  settings::PageParams PageParams(const QString& pageName) const override { return project.ReadPageParams(pageName); }
  bool SavePageParams(const QString& path, const QString& pageName, const settings::PageParams& p) override {
    return project.WritePageParams(path, pageName, p);
  }
  void ReadSettings(const std::function<void(const CIniFile&)>& read) const override { m_settings.Get(read); }
  bool WriteSettings(const std::function<void(CIniFile&)>& change) override { return m_settings.Set(change); }
  QString SettingsPath() const override { return QString::fromStdString(m_settings.Path()); }
  int PageCounter() const override { return project.PageCounter(); }
  int OpenPageIndex(int pageId) const override { return pages ? pages->OpenPageIndex(pageId) : -1; }
  void SavePageList() override { project.Save(); }
  QObject* HostWindow() override { return this; }
  void ShowStatusMessage(const QString& text) override { statusMessages << text; }
  LRESULT OnMessage(UINT msg, WPARAM, LPARAM, const QByteArray&) override {
    if (msg == WM_PAGE_CLOSED && pages) pages->PageClosed();
    return 0;
  }

  CSettingsStore& m_settings;
  CProject project;
  CPageManager* pages = nullptr;
  QStringList statusMessages;

 protected:
  bool event(QEvent* e) override { return DispatchMessageEvent(e, this) || QObject::event(e); }
};

// The window as the manager sees it: frames that are never shown, and a
// record of every request.
class RecordingFrames : public IPageFrames {
 public:
  explicit RecordingFrames(CPageHost& host) : m_host(host) {}
  CChildFrame* CreatePageFrame(int id, const QString& name) override {
    auto* frame = new CChildFrame(&m_host, id, name);
    if (frame->LoadFrame()) return frame;
    delete frame;
    return nullptr;
  }
  void ShowInFront(CChildFrame* frame) override { inFront << frame->m_strPageName; }
  void WaitUnshown(CChildFrame* frame) override { unshown << frame->m_strPageName; }
  void EndOpeningRun(CChildFrame* last, bool over) override {
    if (over && last) runEnds << last->m_strPageName;
  }
  void HideTabsOf(const QList<QPointer<CChildFrame>>& frames) override { hidden += static_cast<int>(frames.size()); }
  void HoldPageArea() override { ++held; }
  void ReleasePageArea() override { --held; }
  void ShowOpenProgress(int done, int total, bool) override {
    progress << QStringLiteral("%1/%2").arg(done).arg(total);
  }

  CPageHost& m_host;
  QStringList inFront, unshown, runEnds, progress;
  int hidden = 0;
  int held = 0;  // holds not yet released
};

QString PageName(int i) { return QStringLiteral("p%1").arg(i); }

class PageManagerTest : public ::testing::Test {
 protected:
  PageManagerTest() {
    UseTestProgramFolder(m_dir);
    std::filesystem::create_directories(m_dir.file("proj"));
    WriteFileBytes(m_dir.file("sys.ini"), "[proj]\r\nrIp=127.0.0.1\r\n");
    m_settings = std::make_unique<CSettingsStore>(GetSettingsFile());
    m_host = std::make_unique<ManagerHost>(*m_settings);
    m_frames = std::make_unique<RecordingFrames>(*m_host);
    m_pages = std::make_unique<CPageManager>(m_host->project, *m_host, *m_frames);
    m_host->pages = m_pages.get();
    SetMessageBoxHook([this](QWidget*, const QString& text, const QString&, UINT) {
      m_boxes << text;
      return IDOK;
    });
  }
  ~PageManagerTest() override {
    m_pages->FinishCloseAll();
    m_pages->CloseEveryPageNow();
    PumpEvents(20);
    SetMessageBoxHook({});
  }

  // A project of `pages` TcpServer pages p1, p2... on ephemeral ports that
  // open no socket by themselves.
  void LoadServerPages(int pages) {
    std::string list = "[dpj]\r\nname=M\r\ncount=" + std::to_string(pages) + "\r\n";
    std::string sections;
    for (int i = 1; i <= pages; ++i) {
      const std::string page = PageName(i).toStdString();
      list += "wnd" + std::to_string(i) + "=" + page + "\r\n";
      sections += "[" + page + "]\r\nworktype=0\r\nlport=0\r\nrip=127.0.0.1\r\nautoCon=0\r\n";
    }
    const std::string path = m_dir.file("proj/m.dpf");
    WriteFileBytes(path, list + sections);
    m_host->project.SetFile(QString::fromStdString(path), QStringLiteral("m.dpf"));
    ASSERT_TRUE(m_host->project.Load());
  }

  QStringList OpenNames() const {
    QStringList names;
    for (const QPointer<CChildFrame>& f : m_pages->OpenPages()) names << (f ? f->m_strPageName : QStringLiteral("-"));
    return names;
  }
  int Listening() const {
    int n = 0;
    for (const QPointer<CZarnView>& v : m_pages->OpenViews())
      if (v && v->State() == STATE_LISTENING && v->EndpointPort() > 0) ++n;
    return n;
  }
  int WithEndpoint() const {
    int n = 0;
    for (const QPointer<CZarnView>& v : m_pages->OpenViews())
      if (v && v->HasEndpoint()) ++n;
    return n;
  }

  TempDir m_dir;
  std::unique_ptr<CSettingsStore> m_settings;
  std::unique_ptr<ManagerHost> m_host;
  std::unique_ptr<RecordingFrames> m_frames;
  std::unique_ptr<CPageManager> m_pages;
  QStringList m_boxes;
};

class ProjectControllerTest : public PageManagerTest {
 protected:
  CProjectController Controller() { return CProjectController(m_host->project, *m_pages, *m_settings, *m_host, nullptr); }
};

// A page opens once, named by its list entry; asking again brings it to the
// front. A frame that goes away leaves the list by identity, whatever index
// its message carried, and the indexes of the others follow.
TEST_F(PageManagerTest, OpensByIdOnceAndForgetsFramesThatWentAway) {
  LoadServerPages(3);
  EXPECT_EQ(m_pages->OpenPage(0, false), nullptr);
  CChildFrame* p2 = m_pages->OpenPage(2, false);
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p2->m_strPageName, QStringLiteral("p2"));
  EXPECT_EQ(m_pages->OpenPage(2, false), p2);
  CChildFrame* p3 = m_pages->OpenPage(3, false);
  CChildFrame* p1 = m_pages->OpenPage(1, false);
  ASSERT_TRUE(p1 && p3);
  EXPECT_EQ(OpenNames(), (QStringList{"p2", "p3", "p1"}));
  EXPECT_EQ(m_frames->inFront, (QStringList{"p2", "p2", "p3", "p1"}));
  EXPECT_TRUE(m_frames->unshown.isEmpty());
  EXPECT_EQ(m_pages->OpenPageIndex(1), 2);
  EXPECT_EQ(m_pages->OpenPageIndex(4), -1);

  // The first and the last go at once, before either message is handled.
  delete p2;
  p1->close();
  delete p1;
  EXPECT_EQ(m_pages->OpenPageCount(), 1);
  EXPECT_EQ(m_pages->OpenViews().size(), 1);
  ASSERT_TRUE(WaitUntil([&] { return m_pages->OpenPages().size() == 1; }));
  EXPECT_EQ(OpenNames(), (QStringList{"p3"}));
  EXPECT_EQ(m_pages->OpenPageIndex(3), 0);
  EXPECT_TRUE(m_pages->IsOpenPage(p3));

  // Opened again, a page that went away is a new frame at the end.
  CChildFrame* again = m_pages->OpenPage(1, false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(OpenNames(), (QStringList{"p3", "p1"}));
}

// 打开所有 in slices: nothing opens before the event loop runs, every page
// opens in list order and waits unshown, the area is held and released in
// pairs, and the run's last page is shown at its end.
TEST_F(PageManagerTest, OpenAllInSlicesOpensEveryPageFromTheEventLoop) {
  constexpr int kPages = 120;
  LoadServerPages(kPages);
  m_pages->StartOpenAllInSlices();
  EXPECT_TRUE(m_pages->IsOpeningAll());
  EXPECT_TRUE(m_pages->OpenPages().isEmpty());
  ASSERT_TRUE(WaitUntil([&] { return !m_pages->IsOpeningAll(); }, 60000));
  ASSERT_EQ(m_pages->OpenPages().size(), kPages);
  for (int i = 0; i < kPages; ++i) EXPECT_EQ(m_pages->OpenPages()[i]->m_strPageName, PageName(i + 1));
  EXPECT_EQ(m_frames->unshown.size(), kPages);
  EXPECT_TRUE(m_frames->inFront.isEmpty());
  EXPECT_EQ(m_frames->runEnds.last(), PageName(kPages));
  EXPECT_EQ(m_frames->held, 0);
  EXPECT_EQ(m_frames->progress.first(), QStringLiteral("0/%1").arg(kPages));
  EXPECT_EQ(m_frames->progress.last(), QStringLiteral("0/0"));
  EXPECT_EQ(WithEndpoint(), 0);  // opening is not connecting
}

// A command over all pages given while the slices run finishes the opening
// first, so it reaches every listed page; and 打开所有 itself opens the rest
// at once, leaving the pages already open as they are.
TEST_F(PageManagerTest, CommandsOverAllPagesFinishAnOpeningUnderWay) {
  constexpr int kPages = 40;
  LoadServerPages(kPages);
  m_pages->OpenPage(5, false);
  QPointer<CChildFrame> first = m_pages->OpenPages().first();
  m_pages->StartOpenAllInSlices();
  const QList<QPointer<CZarnView>> views = m_pages->PagesToWalk();
  EXPECT_FALSE(m_pages->IsOpeningAll());
  ASSERT_EQ(views.size(), kPages);
  EXPECT_EQ(m_pages->OpenPages().first(), first);
  EXPECT_EQ(m_frames->held, 0);

  m_pages->StopOpenAll();
  m_pages->OpenAll();  // every page open already: nothing new
  EXPECT_EQ(m_pages->OpenPages().size(), kPages);
  EXPECT_EQ(m_frames->held, 0);
  EXPECT_EQ(m_frames->progress.last(), QStringLiteral("0/0"));
}

// 连接所有 and 断开所有 walk the pages in slices of the event loop: every
// server listens on a port of its own, then every endpoint closes. A walk
// still under way is finished by the next command over the pages.
TEST_F(PageManagerTest, ConnectAllAndDisconnectAllReachEveryPage) {
  constexpr int kPages = 60;
  LoadServerPages(kPages);
  m_pages->OpenAll();
  ASSERT_EQ(m_pages->OpenPages().size(), kPages);

  m_pages->ConnectAll();
  ASSERT_TRUE(WaitUntil([&] { return !m_pages->IsTogglingAll(); }, 60000));
  EXPECT_EQ(Listening(), kPages);

  m_pages->DisconnectAll();
  m_pages->FinishToggleAll();
  EXPECT_FALSE(m_pages->IsTogglingAll());
  EXPECT_EQ(WithEndpoint(), 0);

  // Connect, then at once disconnect: the second waits for the first.
  m_pages->ConnectAll();
  m_pages->DisconnectAll();
  ASSERT_TRUE(WaitUntil([&] { return !m_pages->IsTogglingAll(); }, 60000));
  EXPECT_EQ(WithEndpoint(), 0);
  EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(u'\n').toStdString();
}

// 关闭所有 takes every page off the list at once and closes them from the
// event loop; FinishCloseAll closes what is left at once. The page area is
// held until the last has closed, and a walk under way stops reaching them.
TEST_F(PageManagerTest, CloseAllEmptiesTheListAndClosesInSlices) {
  constexpr int kPages = 50;
  LoadServerPages(kPages);
  m_pages->OpenAll();
  QList<QPointer<CChildFrame>> frames = m_pages->OpenPages();
  m_pages->ConnectAll();

  m_pages->CloseAll();
  EXPECT_TRUE(m_pages->OpenPages().isEmpty());
  EXPECT_TRUE(m_pages->IsClosingAll());
  EXPECT_FALSE(m_pages->IsTogglingAll());
  EXPECT_EQ(m_frames->hidden, kPages);
  EXPECT_EQ(m_frames->held, 1);
  m_pages->FinishCloseAll();
  EXPECT_FALSE(m_pages->IsClosingAll());
  EXPECT_EQ(m_frames->held, 0);
  for (const QPointer<CChildFrame>& f : frames) EXPECT_TRUE(f.isNull());

  // From the event loop alone, every page goes too.
  m_pages->OpenAll();
  frames = m_pages->OpenPages();
  m_pages->CloseAll();
  ASSERT_TRUE(WaitUntil([&] { return !m_pages->IsClosingAll(); }, 60000));
  ASSERT_TRUE(WaitUntil([&] {
    for (const QPointer<CChildFrame>& f : frames)
      if (f) return false;
    return true;
  }));
  EXPECT_EQ(m_frames->held, 0);
  EXPECT_TRUE(m_pages->OpenPages().isEmpty());
}

// A page added gets a new id and its entry before it initialises, is shown
// in front and is the newest; deleting every page empties the list.
TEST_F(PageManagerTest, AddsPagesAndRemovesThemAll) {
  LoadServerPages(2);
  m_pages->OpenPage(1, false);
  CChildFrame* added = m_pages->AddPage(QStringLiteral("extra"));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->m_nPageId, 3);
  EXPECT_EQ(m_host->project.PageCount(), 3);
  EXPECT_EQ(m_host->project.PageNameForId(3), QStringLiteral("extra"));
  EXPECT_TRUE(added->m_bNewest);
  EXPECT_FALSE(m_pages->OpenPages().first()->m_bNewest);
  EXPECT_EQ(m_frames->inFront.last(), QStringLiteral("extra"));

  m_pages->PageRemoved(1);
  ASSERT_TRUE(WaitUntil([&] { return m_pages->OpenPages().size() == 1; }));
  EXPECT_EQ(OpenNames(), (QStringList{"extra"}));

  QPointer<CChildFrame> guard(added);
  m_pages->RemoveAllPages();
  EXPECT_TRUE(m_pages->OpenPages().isEmpty());
  EXPECT_EQ(m_host->project.PageCount(), 0);
  ASSERT_TRUE(WaitUntil([&] { return guard.isNull(); }));
  EXPECT_TRUE(m_host->statusMessages.isEmpty()) << m_host->statusMessages.join(u'\n').toStdString();
}

// A run ends with every page closed and its frame gone at once.
TEST_F(PageManagerTest, CloseEveryPageNowLeavesNothing) {
  LoadServerPages(5);
  m_pages->OpenAll();
  m_pages->ConnectAll();
  m_pages->FinishToggleAll();
  ASSERT_EQ(Listening(), 5);
  const QList<QPointer<CChildFrame>> frames = m_pages->OpenPages();
  m_pages->CloseEveryPageNow();
  EXPECT_TRUE(m_pages->OpenPages().isEmpty());
  for (const QPointer<CChildFrame>& f : frames) EXPECT_TRUE(f.isNull());
}

// A run needs a project file with pages: a missing file or one of another
// kind is refused with its message, and nothing is loaded.
TEST_F(ProjectControllerTest, ARunProjectMustBeAProjectFile) {
  CProjectController projects = Controller();
  const std::string other = m_dir.file("proj/other.dpf");
  WriteFileBytes(other, "[x]\r\na=1\r\n");
  const std::string missing = m_dir.file("proj/missing.dpf");
  const struct {
    std::string path;
    QString message;
  } refused[] = {
      {"", QStringLiteral("找不到工程文件 ")},
      {missing, QStringLiteral("找不到工程文件 ") + QString::fromStdString(missing)},
      {other, QStringLiteral("不是工程文件 ") + QString::fromStdString(other)},
  };
  for (const auto& c : refused) {
    m_host->statusMessages.clear();
    const QString path = QString::fromStdString(c.path);
    m_host->project.SetFile(path, CProject::FileNameOf(path));
    EXPECT_FALSE(projects.LoadRunProject()) << c.path;
    EXPECT_EQ(m_host->statusMessages, QStringList{c.message}) << c.path;
    EXPECT_EQ(m_host->project.PageCount(), 0);
  }
  LoadServerPages(3);
  m_host->statusMessages.clear();
  EXPECT_TRUE(projects.LoadRunProject());
  EXPECT_EQ(m_host->project.PageCount(), 3);
  EXPECT_TRUE(m_host->statusMessages.isEmpty());
}

// The start-up project named on the command line loads and, with
// --open-all, its pages open from the event loop; the shutdown stops the
// opening, saves the list and records the project as the last one.
TEST_F(ProjectControllerTest, StartupOpensTheNamedProjectAndShutdownRecordsIt) {
  LoadServerPages(30);
  const QString path = m_host->project.Path();
  m_host->project.SetFile({}, {});
  CProjectController projects = Controller();
  projects.StartupSteps(path);
  EXPECT_EQ(m_host->project.Path(), path);
  projects.LoadStartupProject(true);
  EXPECT_EQ(m_host->project.PageCount(), 30);
  EXPECT_TRUE(m_pages->IsOpeningAll());
  ASSERT_TRUE(WaitUntil([&] { return m_pages->OpenPages().size() >= 1; }));
  projects.ShutdownSteps();
  EXPECT_FALSE(m_pages->IsOpeningAll());
  EXPECT_EQ(m_frames->held, 0);
  EXPECT_EQ(m_settings->Get(settings::ReadLastProject), "m.dpf");
  EXPECT_TRUE(m_boxes.isEmpty());
}

}  // namespace
