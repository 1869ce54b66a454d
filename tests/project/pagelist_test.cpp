// The page list pane showing the frame's project: load, save, delete, and a
// click asking the frame to open the entry's page.
#include <QAction>
#include <QListWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QTest>

#include "project/app_fixture.h"
#include "core/ini/ini.h"

namespace {

class PageListTest : public AppFixture {
 protected:
  // Points the running frame at `path` the way open project does, and loads.
  void Load(const std::string& path) {
    frame()->Project().SetFile(QString::fromStdString(path), "p.dpf");
    frame()->Project().RestartPageCounter();
    frame()->LoadProjectPages();
  }
};

TEST_F(PageListTest, LoadTakesCountKeysWithDefaultsAndIdsByPosition) {
  StartFrame();
  const std::string long_name(150, 'n');
  WriteFileBytes(m_dir.file("p.dpf"), "[dpj]\r\nname=" + long_name +
                                          "\r\ncount=3\r\nlstId=07x\r\nwnd1=甲\r\nwnd3=" + long_name +
                                          "\r\nwnd4=beyond\r\n");
  Load(m_dir.file("p.dpf"));
  EXPECT_EQ(ListTexts(), QStringList({QStringLiteral("甲"), QStringLiteral("新建测试"),
                                      QString::fromStdString(long_name)}));
  EXPECT_EQ(ListIds(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(frame()->Project().PageCounter(), 3);
  EXPECT_EQ(frame()->Project().LastId(), 7);
  EXPECT_EQ(pane()->windowTitle(), QString::fromStdString(long_name));  // read whole

  // Loading without a reset raises the counter further.
  frame()->LoadProjectPages();
  EXPECT_EQ(frame()->Project().PageCounter(), 6);
  EXPECT_EQ(pane()->GetCount(), 3);

  // No project named: nothing changes, nothing is written.
  frame()->Project().SetFile("none", "p.dpf");
  frame()->LoadProjectPages();
  EXPECT_EQ(pane()->GetCount(), 3);
  EXPECT_TRUE(frame()->Project().Save());
  EXPECT_FALSE(std::filesystem::exists("none"));

  // A missing file: default caption, empty list, last id 0.
  Load(m_dir.file("missing.dpf"));
  EXPECT_EQ(pane()->GetCount(), 0);
  EXPECT_EQ(pane()->windowTitle(), QStringLiteral("默认测试工程"));
  EXPECT_EQ(frame()->Project().LastId(), 0);
}

// A hand-edited count in the billions loads a bounded list instead of
// hanging the program.
TEST_F(PageListTest, AHugeCountLoadsABoundedList) {
  StartFrame();
  WriteFileBytes(m_dir.file("p.dpf"), "[dpj]\r\ncount=2000000000\r\nwnd1=a\r\n");
  Load(m_dir.file("p.dpf"));
  EXPECT_EQ(pane()->GetCount(), 10000);
  EXPECT_EQ(pane()->GetText(0), QStringLiteral("a"));
  EXPECT_EQ(frame()->Project().PageCounter(), 10000);
  EXPECT_EQ(frame()->statusBar()->currentMessage(), QStringLiteral("工程页面数过大，只载入前 10000 个页面"));
}

TEST_F(PageListTest, SaveRewritesCountAndKeysInListOrderAndKeepsTheName) {
  StartFrame();
  const std::string path = m_dir.file("sub/dir/p.dpf");  // folders are created
  Load(path);
  int id = 0;
  for (const char* n : {"A", "B", "C"}) frame()->Project().AddPage(++id, n);
  EXPECT_EQ(ListTexts(), QStringList({"A", "B", "C"}));
  ASSERT_TRUE(frame()->Project().Save());
  EXPECT_EQ(ReadFileBytes(path), "[dpj]\r\nname=默认测试工程\r\ncount=3\r\nwnd1=A\r\nwnd2=B\r\nwnd3=C\r\n");

  pane()->SetCurSel(0);
  m_boxAnswer = IDYES;
  frame()->OnDeletePage();
  ASSERT_TRUE(frame()->Project().Save());
  // The former last key stays; the next load reads only count keys.
  EXPECT_EQ(ReadFileBytes(path), "[dpj]\r\nname=默认测试工程\r\ncount=2\r\nwnd1=B\r\nwnd2=C\r\nwnd3=C\r\n");
  EXPECT_EQ(ListIds(), (std::vector<int>{2, 3}));

  // A file that cannot be written makes the save fail, and the list stays.
  std::filesystem::create_directory(m_dir.file("sub/x.dpf"));
  frame()->Project().SetFile(QString::fromStdString(m_dir.file("sub/x.dpf")), "x.dpf");
  EXPECT_FALSE(frame()->Project().Save());
  EXPECT_EQ(pane()->GetCount(), 2);
}

TEST_F(PageListTest, DeleteAsksAndResetsTheCounterWhenEmptied) {
  StartFrame();
  WriteFileBytes(m_dir.file("p.dpf"), "[dpj]\r\ncount=2\r\nwnd1=A\r\nwnd2=B\r\n");
  Load(m_dir.file("p.dpf"));

  pane()->SetCurSel(-1);
  frame()->OnDeletePage();
  EXPECT_EQ(ListIds(), (std::vector<int>{1, 2}));
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, QStringLiteral("请先选中你要删除的页面"));
  EXPECT_EQ(m_boxes[0].caption, QStringLiteral("提示"));
  EXPECT_EQ(m_boxes[0].type & MB_YESNO, 0u);

  pane()->SetCurSel(1);
  m_boxAnswer = IDNO;
  frame()->OnDeletePage();
  ASSERT_EQ(m_boxes.size(), 2u);
  EXPECT_EQ(m_boxes[1].text, QStringLiteral("是否真的要删除 B"));
  EXPECT_EQ(m_boxes[1].type & MB_YESNO, MB_YESNO);
  EXPECT_EQ(pane()->GetCount(), 2);

  m_boxAnswer = IDYES;
  frame()->OnDeletePage();
  EXPECT_EQ(ListIds(), (std::vector<int>{1}));
  EXPECT_EQ(frame()->Project().PageCounter(), 2);  // one of several: unchanged
  pane()->SetCurSel(0);
  frame()->OnDeletePage();
  EXPECT_EQ(ListIds(), (std::vector<int>{}));
  EXPECT_EQ(frame()->Project().PageCounter(), 0);
  // The file is not touched by a delete.
  EXPECT_EQ(ReadFileBytes(m_dir.file("p.dpf")), "[dpj]\r\ncount=2\r\nwnd1=A\r\nwnd2=B\r\n");
}

TEST_F(PageListTest, LeftPressOpensTheEntryUnderThePointerByItsOwnId) {
  StartFrame();
  WriteFileBytes(m_dir.file("p.dpf"),
                 "[dpj]\r\ncount=3\r\nwnd1=Same\r\nwnd2=Same\r\nwnd3=Other\r\n"
                 "[Same]\r\nrip=127.0.0.1\r\n[Other]\r\nrip=127.0.0.1\r\n");
  Load(m_dir.file("p.dpf"));
  QListWidget* list = pane()->m_wndPageList;
  auto press = [list](int row, Qt::MouseButton button = Qt::LeftButton) {
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mousePress(list->viewport(), button, Qt::NoModifier, r.center());
    QTest::mouseRelease(list->viewport(), button, Qt::NoModifier, r.center());
  };

  // A press on empty space below the entries opens nothing.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, list->viewport()->height() - 3));
  PumpEvents(30);
  EXPECT_TRUE(frame()->OpenPages().isEmpty());

  // A right press opens nothing either.
  press(2, Qt::RightButton);
  PumpEvents(30);
  EXPECT_TRUE(frame()->OpenPages().isEmpty());

  press(1);
  // Posted: the frame opens the page after the press has been handled.
  EXPECT_TRUE(frame()->OpenPages().isEmpty());
  ASSERT_TRUE(WaitUntil([&] { return frame()->OpenPages().size() == 1; }));
  EXPECT_EQ(frame()->OpenPages()[0]->m_nPageId, 2);
  EXPECT_EQ(frame()->OpenPages()[0]->m_strPageName, "Same");
  EXPECT_EQ(frame()->OpenPages()[0]->windowTitle(), "Same");

  press(0);
  ASSERT_TRUE(WaitUntil([&] { return frame()->OpenPages().size() == 2; }));
  EXPECT_EQ(frame()->OpenPages()[1]->m_nPageId, 1);

  // Pressing an open page's entry again activates its frame; nothing new.
  press(1);
  ASSERT_TRUE(WaitUntil([&] { return frame()->GetActiveView() == View(0); }));
  PumpEvents(30);
  EXPECT_EQ(frame()->OpenPages().size(), 2);
}

TEST_F(PageListTest, BlankAreaAndRightPressesKeepTheSelectionAndOpenNothing) {
  StartFrame();
  WriteFileBytes(m_dir.file("p.dpf"),
                 "[dpj]\r\ncount=3\r\nwnd1=A\r\nwnd2=B\r\nwnd3=C\r\n"
                 "[A]\r\nrip=127.0.0.1\r\n[B]\r\nrip=127.0.0.1\r\n[C]\r\nrip=127.0.0.1\r\n");
  Load(m_dir.file("p.dpf"));
  QListWidget* list = pane()->m_wndPageList;
  const QPoint entry1 = list->visualItemRect(list->item(1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, entry1);
  ASSERT_TRUE(WaitUntil([&] { return frame()->OpenPages().size() == 1; }));
  // Closed again, so an open that should not happen would show.
  QPointer<CChildFrame> page = frame()->OpenPages()[0];
  page->close();
  ASSERT_TRUE(WaitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !page && frame()->OpenPages().isEmpty();
  }));
  ASSERT_EQ(pane()->GetCurSel(), 1);

  const QPoint blank(5, list->viewport()->height() - 3);
  ASSERT_EQ(list->itemAt(blank), nullptr);
  const struct {
    QPoint at;
    Qt::MouseButton button;
  } presses[] = {{blank, Qt::LeftButton},
                 {blank, Qt::RightButton},
                 {list->visualItemRect(list->item(2)).center(), Qt::RightButton},
                 {list->visualItemRect(list->item(0)).center(), Qt::MiddleButton}};
  for (const auto& p : presses) {
    SCOPED_TRACE(p.button);
    QTest::mouseClick(list->viewport(), p.button, Qt::NoModifier, p.at);
    QTest::mouseDClick(list->viewport(), p.button, Qt::NoModifier, p.at);
    PumpEvents(30);
    EXPECT_EQ(pane()->GetCurSel(), 1);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(frame()->OpenPages().isEmpty());
  }
}

}  // namespace

namespace {

TEST_F(PageListTest, PaneToolbarButtonDoesNothingAndIsNotOfferedToTheUser) {
  StartFrame();
  WriteFileBytes(m_dir.file("p.dpf"), "[dpj]\r\ncount=1\r\nwnd1=A\r\n");
  Load(m_dir.file("p.dpf"));
  QToolBar* bar = pane()->m_wndPaneToolBar;
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->toggleViewAction()->isVisible());
  ASSERT_EQ(bar->actions().size(), 1);
  QAction* button = bar->actions().first();
  EXPECT_EQ(button->data().toUInt(), ID_PANE_TOOLBAR_BUTTON);
  pane()->SetCurSel(0);
  button->trigger();
  PumpEvents(30);
  EXPECT_TRUE(frame()->OpenPages().isEmpty());
  EXPECT_EQ(ListTexts(), QStringList{"A"});
  EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
