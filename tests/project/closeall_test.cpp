// 关闭所有 over many pages closes them from the event loop, a slice per
// turn: input gets through before the last page has closed, every page
// still closes and saves what was set on it, and a command given meanwhile
// finishes the closing first.
#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <algorithm>

#include "core/ini/ini.h"
#include "core/settings/settings.h"
#include "overview/outputwnd.h"
#include "project/app_fixture.h"

namespace {

constexpr int kPages = 300;

QString PageName(int i) { return QStringLiteral("p%1").arg(i); }
std::string SendTextOf(int i) { return "sent by " + PageName(i).toStdString(); }

// Page frames not closed yet (a closed one is hidden at once, deleted
// later).
int Unclosed(const QObject* root) {
  int n = 0;
  for (const CChildFrame* f : root->findChildren<CChildFrame*>())
    if (!IsClosedFrame(f)) ++n;
  return n;
}

// A posted event that posts itself again on arrival, as input keeps
// coming: notes how many page frames were not closed at each arrival.
class ArrivalProbe : public QObject {
 public:
  explicit ArrivalProbe(const QObject* frames) : m_frames(frames) {}
  void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
  QList<int> m_unclosed;
  bool m_stop = false;

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    m_unclosed << Unclosed(m_frames);
    if (!m_stop && m_unclosed.size() < 100000) Post();
    return true;
  }

 private:
  const QObject* m_frames;
};

class CloseAllTest : public AppFixture {
 protected:
  // The last project: kPages TcpServer pages that open no socket by
  // themselves, and a small second project.
  void SetUp() override {
    AppFixture::SetUp();
    WriteServerPagesProject("big.dpf", kPages);
    WriteProject("small.dpf", "[dpj]\r\nname=Small\r\ncount=2\r\nwnd1=s1\r\nwnd2=s2\r\n");
    WriteFileBytes(SysIni(), "[proj]\r\nrIp=127.0.0.1\r\nopen=2\r\nlast=big.dpf\r\n");
  }

  // Opens every page and sets a send text on each, kept only by the
  // page's own save.
  void OpenAndEditEveryPage() {
    StartFrame();
    ASSERT_EQ(pane()->GetCount(), kPages);
    frame()->OnOpenAll();
    ASSERT_EQ(frame()->OpenPages().size(), kPages);
    for (int i = 1; i <= kPages; ++i) {
      CZarnView* v = frame()->OpenPages()[i - 1]->GetActiveView();
      ASSERT_EQ(v->PageName(), PageName(i));
      settings::PageParams p = v->Params();
      p.sendText = SendTextOf(i);
      v->SetParams(p);
    }
  }

  int Frames() { return static_cast<int>(frame()->findChildren<CChildFrame*>().size()); }

  // Runs the event loop a turn at a time until the closing is under way:
  // some pages closed, some not.
  void RunUntilPartlyClosed() {
    ASSERT_TRUE(frame()->IsClosingAll());
    ASSERT_TRUE(WaitUntil(
        [&] {
          QCoreApplication::processEvents();
          return Frames() < kPages || !frame()->IsClosingAll();
        },
        60000));
    ASSERT_TRUE(frame()->IsClosingAll()) << "every page closed in one turn";
    ASSERT_GT(Frames(), 0);
  }

  // What the big project's file holds: the same page list, and each page's
  // send text as set.
  void ExpectBigProjectSaved() {
    const CIniFile ini(ProjFile("big.dpf"));
    EXPECT_EQ(settings::ReadPageCount(ini), kPages);
    int wrong = 0;
    for (int i = 1; i <= kPages; ++i) {
      if (settings::ReadListedPage(ini, i) != PageName(i).toStdString()) ++wrong;
      if (settings::ReadPageParams(ini, PageName(i).toStdString()).sendText != SendTextOf(i)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(CloseAllTest, InputGetsThroughBeforeTheLastPageClosesAndEveryPageCloses) {
  OpenAndEditEveryPage();
  ArrivalProbe probe(frame());
  ASSERT_EQ(Unclosed(frame()), kPages);
  frame()->OnCloseAll();
  EXPECT_TRUE(frame()->OpenPages().isEmpty());
  probe.Post();
  ASSERT_TRUE(WaitUntil([&] { return Frames() == 0 && !frame()->IsClosingAll(); }, 60000));
  probe.m_stop = true;
  PumpEvents(20);

  // It came through while part of the pages had closed and part not.
  EXPECT_TRUE(std::any_of(probe.m_unclosed.cbegin(), probe.m_unclosed.cend(),
                          [](int n) { return n > 0 && n < kPages; }))
      << "arrivals saw " << probe.m_unclosed.first() << " .. " << probe.m_unclosed.last() << " pages unclosed";
  EXPECT_TRUE(frame()->MdiArea()->subWindowList().isEmpty());
  EXPECT_TRUE(frame()->MdiArea()->updatesEnabled());
  ASSERT_TRUE(WaitUntil([&] { return frame()->m_paneOverview->Model()->RowCount() == 0; }));
  EXPECT_EQ(pane()->GetCount(), kPages);
  ExpectBigProjectSaved();

  // Closed for good: a page opens again once, with what it saved.
  frame()->OnOpenPage(7, 0);
  ASSERT_EQ(frame()->OpenPages().size(), 1);
  EXPECT_EQ(frame()->GetActiveView()->Params().sendText, SendTextOf(7));
  EXPECT_EQ(Frames(), 1);
}

// Commands given while the pages close: each finishes the closing first, so
// nothing the closing pages held is lost or meets what comes after.
TEST_F(CloseAllTest, OpenProjectDuringTheClosingFinishesItFirst) {
  OpenAndEditEveryPage();
  frame()->OnCloseAll();
  RunUntilPartlyClosed();

  m_openFileAnswer = QString::fromStdString(ProjFile("small.dpf"));
  frame()->OnOpenProject();
  EXPECT_FALSE(frame()->IsClosingAll());
  EXPECT_EQ(Frames(), 0);
  EXPECT_TRUE(frame()->MdiArea()->updatesEnabled());
  EXPECT_EQ(ListTexts(), QStringList({QStringLiteral("s1"), QStringLiteral("s2")}));
  ExpectBigProjectSaved();

  // Page 1 of the new project is not mistaken for page 1 of the old.
  frame()->OnOpenPage(1, 0);
  ASSERT_EQ(frame()->OpenPages().size(), 1);
  EXPECT_EQ(frame()->OpenPages()[0]->m_strPageName, QStringLiteral("s1"));
  PumpEvents(50);
  EXPECT_EQ(frame()->m_paneOverview->Model()->RowCount(), 1);
  EXPECT_EQ(Frames(), 1);
}

TEST_F(CloseAllTest, OpenAllDuringTheClosingOpensEveryPageOnceWithWhatItSaved) {
  OpenAndEditEveryPage();
  frame()->OnCloseAll();
  RunUntilPartlyClosed();

  frame()->OnOpenAll();
  EXPECT_FALSE(frame()->IsClosingAll());
  ASSERT_EQ(frame()->OpenPages().size(), kPages);
  PumpEvents(50);
  EXPECT_EQ(Frames(), kPages);
  EXPECT_EQ(frame()->m_paneOverview->Model()->RowCount(), kPages);
  int wrong = 0;
  for (int i = 1; i <= kPages; ++i)
    if (frame()->OpenPages()[i - 1]->GetActiveView()->Params().sendText != SendTextOf(i)) ++wrong;
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(frame()->MdiArea()->updatesEnabled());
}

TEST_F(CloseAllTest, TheProgramsEndDuringTheClosingSavesEveryPage) {
  OpenAndEditEveryPage();
  frame()->OnCloseAll();
  RunUntilPartlyClosed();
  EndFrame();
  ExpectBigProjectSaved();
  EXPECT_EQ(settings::ReadLastProject(CIniFile(SysIni())), "big.dpf");
}

TEST_F(CloseAllTest, DeleteAllDuringTheClosingLeavesNoPage) {
  OpenAndEditEveryPage();
  frame()->OnCloseAll();
  RunUntilPartlyClosed();
  frame()->OnDeleteAll();
  EXPECT_FALSE(frame()->IsClosingAll());
  EXPECT_EQ(pane()->GetCount(), 0);
  ASSERT_TRUE(WaitUntil([&] { return Frames() == 0 && frame()->m_paneOverview->Model()->RowCount() == 0; }));
  EXPECT_TRUE(frame()->MdiArea()->updatesEnabled());
}

}  // namespace

// 连接所有 and 断开所有 walk the pages a slice at a time; any command over
// the pages given meanwhile finishes the walk first, so the last command
// given is what every page ends with.
TEST_F(CloseAllTest, ConnectAndDisconnectAllTakeEffectInTheOrderGiven) {
  OpenAndEditEveryPage();
  const auto count = [&](bool listening) {
    int n = 0;
    for (const QPointer<CChildFrame>& f : frame()->OpenPages())
      if (f && !IsClosedFrame(f) && f->GetActiveView()->HasEndpoint() == listening) ++n;
    return n;
  };
  frame()->OnConnectAll();
  ASSERT_TRUE(WaitUntil([&] { return !frame()->IsTogglingAll(); }, 60000));
  EXPECT_EQ(count(true), kPages);

  // Given one after another, with no turn of the event loop in between.
  frame()->OnDisconnectAll();
  frame()->OnConnectAll();
  frame()->OnDisconnectAll();
  ASSERT_TRUE(WaitUntil([&] { return !frame()->IsTogglingAll(); }, 60000));
  EXPECT_EQ(count(false), kPages);

  // A page closed during the walk is passed over; 关闭所有 drops the walk.
  frame()->OnConnectAll();
  frame()->OpenPages()[kPages - 1]->close();
  ASSERT_TRUE(WaitUntil([&] { return !frame()->IsTogglingAll(); }, 60000));
  EXPECT_EQ(count(true), kPages - 1);
  frame()->OnDisconnectAll();
  frame()->OnCloseAll();
  EXPECT_FALSE(frame()->IsTogglingAll());
  ASSERT_TRUE(WaitUntil([&] { return Frames() == 0 && !frame()->IsClosingAll(); }, 60000));
}
