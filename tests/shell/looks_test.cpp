// The looks 210 to 218: each applied, marked, stored as "ApplicationLook"
// and applied again at the next start; and the layout kept across starts.
#include <QApplication>
#include <QDockWidget>
#include <QStyle>
#include <QToolBar>
#include <set>
#include <tuple>

#include "overview/outputwnd.h"
#include "project/fileview.h"
#include "shell/looks.h"
#include "shell/profile.h"
#include "shell_fixture.h"

namespace {
// A new CProfile is opened for each call, so the result is what was stored and not what a frame
// remembers. 0 means nothing is stored, as it is none of the looks.
UINT StoredLook() {
  CProfile profile;
  return profile.value(kKeyLook, 0).toUInt();
}
}  // namespace

TEST_F(ShellTest, FirstStartUsesLook214AndStoresIt) {
  CMainFrame frame(m_settings);
  EXPECT_EQ(frame.m_nLook, 214u);
  ASSERT_TRUE(frame.Create());
  EXPECT_EQ(StoredLook(), 214u);
  EXPECT_TRUE(frame.Action(214)->isChecked());
  EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

TEST_F(ShellTest, EachLookIsAppliedMarkedAndStored) {
  auto frame = MakeFrame();
  for (UINT id = 210; id <= 218; ++id) {
    frame->OnCommand(id);
    EXPECT_EQ(frame->m_nLook, id);
    EXPECT_EQ(StoredLook(), id);
    // The looks exclude each other, so after each command all nine actions are checked and just
    // one may be marked.
    for (UINT other = 210; other <= 218; ++other)
      EXPECT_EQ(frame->Action(other)->isChecked(), other == id) << id << " / " << other;
    const LookInfo look = LookFor(id);
    // Style names are compared in lower case, since Qt may report "fusion" for the style asked for
    // as "Fusion".
    EXPECT_EQ(QApplication::style()->name().toLower(), look.style.toLower()) << id;
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), look.palette.color(QPalette::Window)) << id;
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), look.palette.color(QPalette::Highlight)) << id;
  }
  // Triggering the marked look again keeps it marked.
  frame->Action(218)->trigger();
  EXPECT_TRUE(frame->Action(218)->isChecked());
}

TEST_F(ShellTest, LooksAreVisiblyDifferent) {
  std::set<std::tuple<QString, QRgb, QRgb>> seen;
  for (UINT id = 210; id <= 218; ++id) {
    const LookInfo look = LookFor(id);
    seen.insert({look.style.toLower(), look.palette.color(QPalette::Window).rgb(),
                 look.palette.color(QPalette::Highlight).rgb()});
  }
  // The set drops duplicates, so nine entries mean that no two looks share style, window colour
  // and highlight colour.
  EXPECT_EQ(seen.size(), 9u);
  EXPECT_EQ(LookFor(210).style, QStringLiteral("Windows"));
  EXPECT_EQ(LookFor(214).style, QStringLiteral("Fusion"));
  EXPECT_LT(LookFor(216).palette.color(QPalette::Window).lightness(), 100) << "216 is the dark look";
  EXPECT_GT(LookFor(216).palette.color(QPalette::WindowText).lightness(), 180);
}

TEST_F(ShellTest, StoredLookIsAppliedAtTheNextStart) {
  {
    auto first = MakeFrame();
    first->OnCommand(216);
  }
  ApplyLook(214);  // the process's look back to the default, as at a start
  CMainFrame second(m_settings);
  EXPECT_EQ(second.m_nLook, 216u);
  ASSERT_TRUE(second.Create());
  EXPECT_TRUE(second.Action(216)->isChecked());
  EXPECT_FALSE(second.Action(214)->isChecked());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), LookFor(216).palette.color(QPalette::Window));
}

// Changes a pane, a toolbar and the window size, and leaves the project pane alone to show that
// the restore hides only what was hidden.
TEST_F(ShellTest, WindowToolbarAndPaneLayoutIsKeptAcrossStarts) {
  QSize kept;
  {
    auto first = MakeFrame();
    first->show();
    first->m_paneOverview->hide();
    first->removeToolBar(first->m_barStandard);
    first->addToolBar(Qt::LeftToolBarArea, first->m_barStandard);
    // removeToolBar() hides the toolbar, and adding it again does not show it.
    first->m_barStandard->show();
    // Within the (800 x 600) offscreen screen, so the start keeps it as it is.
    first->resize(760, 540);
    // The actual size is kept rather than 760 x 540, because a minimum size could make the window
    // larger than asked.
    kept = first->size();
    first->close();
  }
  auto second = MakeFrame();
  second->show();
  EXPECT_TRUE(second->m_paneOverview->isHidden());
  EXPECT_FALSE(second->m_paneProject->isHidden());
  EXPECT_EQ(second->toolBarArea(second->m_barStandard), Qt::LeftToolBarArea);
  EXPECT_EQ(second->size(), kept);
}
