// Every tab of a run of pages answers a click as soon as the run is over:
// on a fresh 打开所有 and on one after 关闭所有, the first tab included (its
// page waited unshown while the area had made its tab current).
#include <QMdiArea>
#include <QTabBar>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "project/app_fixture.h"

namespace {

struct RunCase {
  int pages;
  bool closeAllFirst;
};

class RunTabsTest : public AppFixture, public ::testing::WithParamInterface<RunCase> {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    WriteServerPagesProject("run.dpf", GetParam().pages);
    StartFrame();
    m_openFileAnswer = QString::fromStdString(ProjFile("run.dpf"));
    frame()->OnOpenProject();
    // Wide enough that every tab of the strip is in view.
    frame()->resize(1800, 720);
  }

  QTabBar* Tabs() { return frame()->MdiArea()->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly); }

  // A real click on tab i, as the user gives it; true when its page came to
  // the front, shown.
  bool ClickTab(int i) {
    QTabBar* tabs = Tabs();
    if (!tabs || i >= tabs->count()) return false;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    CChildFrame* page = frame()->OpenPages().value(i);
    return WaitUntil([&] {
      return page && frame()->MdiArea()->activeSubWindow() == page && page->isVisible() && !page->IsUnshown() &&
             Tabs()->currentIndex() == i;
    });
  }
};

TEST_P(RunTabsTest, EveryTabOfARunAnswersAClickAtOnce) {
  const int n = GetParam().pages;
  if (GetParam().closeAllFirst) {
    frame()->OnOpenAll();
    ASSERT_EQ(frame()->OpenPages().size(), n);
    frame()->OnCloseAll();
    ASSERT_TRUE(WaitUntil([&] { return frame()->MdiArea()->subWindowList().isEmpty(); }));
  }
  frame()->OnOpenAll();
  ASSERT_EQ(frame()->OpenPages().size(), n);
  QTabBar* tabs = Tabs();
  ASSERT_TRUE(tabs);
  ASSERT_EQ(tabs->count(), n);
  ASSERT_TRUE(tabs->isVisible());
  for (int i = 0; i < n; ++i) {
    EXPECT_TRUE(tabs->isTabEnabled(i)) << "tab " << i << " is grey";
    EXPECT_TRUE(tabs->isTabVisible(i)) << i;
    EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i).center())) << "tab " << i << " out of view";
  }

  // The first tab, then every other one, then back to the first.
  ASSERT_TRUE(ClickTab(0)) << "the first tab does not answer";
  for (int i = 1; i < n; ++i) EXPECT_TRUE(ClickTab(i)) << "tab " << i;
  EXPECT_TRUE(ClickTab(0));
  for (int i = 0; i < n; ++i) EXPECT_TRUE(tabs->isTabEnabled(i)) << i;
}

// Pages that wait unshown still leave their tab live when another page is
// brought to the front by other means (the page list, the documents menu).
TEST_P(RunTabsTest, TabsStayLiveWhilePagesAreBroughtForwardOtherwise) {
  const int n = GetParam().pages;
  if (GetParam().closeAllFirst) {
    frame()->OnOpenAll();
    frame()->OnCloseAll();
    ASSERT_TRUE(WaitUntil([&] { return frame()->MdiArea()->subWindowList().isEmpty(); }));
  }
  frame()->OnOpenAll();
  ASSERT_EQ(frame()->OpenPages().size(), n);
  frame()->OnOpenPage(2, 0);  // the second page, from the page list
  EXPECT_EQ(frame()->MdiArea()->activeSubWindow(), frame()->OpenPages()[1]);
  frame()->FillDocumentsMenu();
  frame()->DocumentsButton()->menu()->actions().value(n - 1)->trigger();
  EXPECT_EQ(frame()->MdiArea()->activeSubWindow(), frame()->OpenPages()[n - 1]);
  for (int i = 0; i < n; ++i) EXPECT_TRUE(Tabs()->isTabEnabled(i)) << i;
  ASSERT_TRUE(ClickTab(0));
  if (n > 3) {
    EXPECT_TRUE(ClickTab(n / 2));
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, RunTabsTest,
                         ::testing::Values(RunCase{3, false}, RunCase{3, true}, RunCase{20, false},
                                           RunCase{20, true}),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                           return std::to_string(info.param.pages) +
                                  (info.param.closeAllFirst ? "PagesAfterCloseAll" : "PagesFresh");
                         });

}  // namespace
