// The connection overview: one row per page, keyed by page id.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "overview/outputwnd.h"
#include "support/wait.h"

namespace {

// Drives one pane per test through its row model, then checks the cell texts, the lookup of rows
// by page id, and the table and tab widgets that show them. AddPageRow and the SetRow calls take a
// page id, while CellText, Cell and DeleteRow take a row index; FindPageRow turns the first into
// the second. gtest builds a new fixture for each test, so no rows carry over. Tests that send
// mouse or key events show the pane first.
class OutputWndTest : public ::testing::Test {
 protected:
  // Stops after the first eight columns, so the rate, trend and log cells need checks of their
  // own.
  QStringList Row(int row) const {
    QStringList cells;
    for (int c = 0; c < 8; ++c) cells << pane.Model()->CellText(row, c);
    return cells;
  }
  QModelIndex Cell(int row, int column) const { return pane.Model()->index(row, column); }
  COutputWnd pane;
};

TEST_F(OutputWndTest, ListHasItsColumnsAndOneTab) {
  ASSERT_EQ(pane.m_wndTabs->count(), 1);
  EXPECT_EQ(pane.m_wndTabs->tabText(0), QStringLiteral("汇总"));
  EXPECT_EQ(pane.m_wndTabs->tabPosition(), QTabWidget::South);
  EXPECT_EQ(pane.m_wndTabs->widget(0), pane.m_wndList);
  // The first eight in their order, then the rates and the trend line;
  // each column as wide as its caption at least.
  const char* const headers[] = {"序号",       "连接名称", "本地端口", "远端IP",   "远端端口", "接收字节数",
                                 "发送字节数", "连接状态", "接收速率", "发送速率", "接收趋势", "记录"};
  // Asserted, because the loop pairs headers with columns by index and needs exactly twelve of
  // each.
  ASSERT_EQ(pane.Model()->columnCount(), 12);
  for (int c = 0; c < 12; ++c) {
    EXPECT_EQ(pane.Model()->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(headers[c]));
    EXPECT_GE(pane.m_wndList->columnWidth(c), pane.m_wndList->horizontalHeader()->sectionSizeHint(c)) << c;
  }
  EXPECT_EQ(pane.m_wndList->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(pane.m_wndList->showGrid());
  EXPECT_FALSE(pane.m_wndList->isSortingEnabled());
}

// The widths follow the contents: a column grows to show a wider text
// whole, never shrinks, and a long name stops growing its column.
TEST_F(OutputWndTest, ColumnsGrowWithTheirTexts) {
  QTableView* list = pane.m_wndList;
  // Strictly wider than the bare text, because the text's advance leaves out the cell's margins.
  auto fits = [&](int row, int column) {
    return list->columnWidth(column) > list->fontMetrics().horizontalAdvance(pane.Model()->CellText(row, column));
  };
  // Taken while the table is still empty, so these are the widths the captions alone ask for.
  std::vector<int> before;
  for (int c = 0; c < 12; ++c) before.push_back(list->columnWidth(c));
  pane.Model()->AddPageRow(1, QStringLiteral("温度采集与控制终端"), 65535, 0xFFFFFFFF, 65535, QStringLiteral("等待连接"),
                  123456789012345ULL, 0);
  pane.Model()->SetRowRemoteText(1, QStringLiteral("12 个客户端"), QStringLiteral("--"));
  pane.Model()->SetRowState(1, QStringLiteral("连接失败，正在重连"));
  pane.Model()->SetRowLogging(1, true);
  // The text is read at the time of the call, so a cell written twice above is measured with its
  // latest text.
  for (int c : {1, 3, 5, 7, 11}) EXPECT_TRUE(fits(0, c)) << c;
  for (int c = 0; c < 12; ++c) EXPECT_GE(list->columnWidth(c), before[static_cast<std::size_t>(c)]) << c;
  const int grown = list->columnWidth(7);
  pane.Model()->SetRowState(1, QStringLiteral("就绪"));
  EXPECT_EQ(list->columnWidth(7), grown) << "a narrower text keeps the width";
  // 400 wide characters need far more than 240 pixels, so this row puts the upper limit to the
  // test.
  pane.Model()->AddPageRow(2, QString(400, QChar(u'名')), 1, 0, 0, QString(), 0, 0);
  EXPECT_LE(list->columnWidth(1), 240);
}

TEST_F(OutputWndTest, RowsAreAppendedInOrderWithTheirValues) {
  // The address is read from its high byte down: C0 A8 01 05 gives 192.168.1.5. The state is
  // passed before the two counts but is shown after them, in column 7.
  pane.Model()->AddPageRow(4, QStringLiteral("甲"), 5001, 0xC0A80105, 4001, QStringLiteral("已连接"), 12, 34);
  pane.Model()->AddPageRow(2, QStringLiteral("乙"), 0, 0, 9000, QString(), 0, 0);
  ASSERT_EQ(pane.Model()->RowCount(), 2);
  EXPECT_EQ(Row(0), QStringList({"4", QStringLiteral("甲"), "5001", "192.168.1.5", "4001", "12", "34",
                                 QStringLiteral("已连接")}));
  // Address 0: "----" and "--" whatever the port; local port 0 shows "0".
  EXPECT_EQ(Row(1), QStringList({"2", QStringLiteral("乙"), "0", "----", "--", "0", "0", ""}));
  // The id is also kept as a number under Qt::UserRole, apart from the text the cell displays.
  EXPECT_EQ(Cell(0, 0).data(Qt::UserRole).toInt(), 4);
  EXPECT_EQ(pane.Model()->FindPageRow(2), 1);
  EXPECT_EQ(pane.Model()->FindPageRow(3), -1);
  for (int c = 0; c < 11; ++c) {
    EXPECT_EQ(Cell(0, c).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_FALSE(pane.Model()->flags(Cell(0, c)) & Qt::ItemIsEditable);
  }
}

TEST_F(OutputWndTest, UpdatesFindTheFirstRowWithTheId) {
  pane.Model()->AddPageRow(1, "a", 1, 0, 1, "", 0, 0);
  pane.Model()->AddPageRow(2, "b", 2, 0, 2, "", 0, 0);
  // A second row carrying id 1 (the pane never makes one itself).
  pane.Model()->setData(Cell(1, 0), 1, Qt::UserRole);
  pane.Model()->SetRowLocalPort(1, 65535);
  // The port comes before the address here, the reverse of their order in AddPageRow.
  pane.Model()->SetRowRemote(1, 8080, 0x7F000001);
  pane.Model()->SetRowState(1, QStringLiteral("断开"));
  // 4294967296 is 2^32 and the next value is 2^64 - 1, so a 32-bit or signed count would show a
  // wrong number.
  pane.Model()->SetRowRecvCount(1, 4294967296ull);
  pane.Model()->SetRowSendCount(1, 18446744073709551615ull);
  EXPECT_EQ(Row(0), QStringList({"1", "a", "65535", "127.0.0.1", "8080", "4294967296", "18446744073709551615",
                                 QStringLiteral("断开")}));
  EXPECT_EQ(Row(1), QStringList({"2", "b", "2", "----", "--", "0", "0", ""}));
  EXPECT_EQ(pane.Model()->FindPageRow(1), 0);

  pane.Model()->SetRowRemote(1, 8080, 0);
  EXPECT_EQ(pane.Model()->CellText(0, 3), "----");
  EXPECT_EQ(pane.Model()->CellText(0, 4), "--");
}

TEST_F(OutputWndTest, UpdatesForAnUnknownIdChangeNothing) {
  pane.Model()->AddPageRow(1, "a", 1, 0, 1, "", 0, 0);
  const QStringList before = Row(0);
  pane.Model()->SetRowLocalPort(9, 5);
  pane.Model()->SetRowRemote(9, 5, 0x01020304);
  pane.Model()->SetRowState(9, "x");
  pane.Model()->SetRowRecvCount(9, 5);
  pane.Model()->SetRowSendCount(9, 5);
  EXPECT_EQ(pane.Model()->RowCount(), 1);
  EXPECT_EQ(Row(0), before);
}

TEST_F(OutputWndTest, AddingAnExistingIdRewritesTheRowInPlace) {
  pane.Model()->AddPageRow(1, "a", 1, 0, 1, "", 0, 0);
  pane.Model()->AddPageRow(2, "b", 2, 0, 2, "", 0, 0);
  pane.Model()->setData(Cell(1, 0), QStringLiteral("kept"));  // column 0 is written only when the row is made
  // The setData above used the default edit role, so the id under Qt::UserRole is still 2 and this
  // call finds row 1 instead of appending a third.
  pane.Model()->AddPageRow(2, "B", 7, 0x0A000001, 70, QStringLiteral("就绪"), 5, 6);
  ASSERT_EQ(pane.Model()->RowCount(), 2);
  EXPECT_EQ(Row(1), QStringList({"kept", "B", "7", "10.0.0.1", "70", "5", "6", QStringLiteral("就绪")}));
  EXPECT_EQ(Row(0)[1], "a");
}

TEST_F(OutputWndTest, DeletingARowKeepsTheOthersInOrder) {
  for (int id = 1; id <= 3; ++id) pane.Model()->AddPageRow(id, QString::number(id), 0, 0, 0, "", 0, 0);
  pane.Model()->DeleteRow(pane.Model()->FindPageRow(2));
  // -1 is what FindPageRow returns for an unknown id, so its result can be passed on unchecked; 7
  // is past the end.
  pane.Model()->DeleteRow(-1);
  pane.Model()->DeleteRow(7);
  ASSERT_EQ(pane.Model()->RowCount(), 2);
  EXPECT_EQ(pane.Model()->FindPageRow(3), 1);
  EXPECT_EQ(pane.Model()->CellText(1, 1), "3");
}

TEST_F(OutputWndTest, RowsAreFoundByIdAfterDeletions) {
  // Ids run from 10 to 60 and rows from 0 to 5, so an id taken for a row index cannot pass.
  for (int id = 1; id <= 6; ++id) pane.Model()->AddPageRow(id * 10, QString::number(id), 0, 0, 0, "", 0, 0);
  // Each id is looked up just before its deletion because earlier deletions shift the rows: 30 is
  // at row 2, 10 at row 0, then 60 at row 3. That leaves 20, 40, 50.
  for (int gone : {30, 10, 60}) pane.Model()->DeleteRow(pane.Model()->FindPageRow(gone));  // middle, first, last
  // A deleted id that returns is appended, here at row 3, and does not get its old place back.
  pane.Model()->AddPageRow(10, "again", 0, 0, 0, "", 0, 0);
  const struct {
    int id;
    int row;
  } cases[] = {{20, 0}, {40, 1}, {50, 2}, {10, 3}, {30, -1}, {60, -1}, {70, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(pane.Model()->FindPageRow(c.id), c.row) << c.id;
    if (c.row >= 0) {
      EXPECT_EQ(pane.Model()->CellText(c.row, 0), QString::number(c.id));
    }
  }
  // Id 50 began at row 4 and is now at row 2, so the update must use the shifted position.
  pane.Model()->SetRowState(50, QStringLiteral("已连接"));
  EXPECT_EQ(pane.Model()->CellText(2, 7), QStringLiteral("已连接"));
}

TEST_F(OutputWndTest, TheUserCannotEditACell) {
  pane.Model()->AddPageRow(1, "a", 1, 0, 1, "", 0, 0);
  pane.show();
  QTableView* list = pane.m_wndList;
  // F2 acts on the current cell, so one has to be set for the key press to mean anything.
  list->setCurrentIndex(Cell(0, 1));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(Cell(0, 1)).center());
  QTest::keyClick(list, Qt::Key_F2);
  // Item views create their editors as children of the viewport. The loop also passes when there
  // are none.
  for (QLineEdit* editor : list->viewport()->findChildren<QLineEdit*>()) EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(pane.Model()->CellText(0, 1), "a");
}

TEST_F(OutputWndTest, TheTabCanBeDraggedOffIntoAWindowOfItsOwnAndComesBackWhenClosed) {
  pane.resize(700, 200);
  pane.show();
  pane.Model()->AddPageRow(3, QStringLiteral("甲"), 5000, 0x7F000001, 4000, QStringLiteral("已连接"), 0, 0);
  QTabBar* bar = pane.m_wndTabs->tabBar();
  const QPoint tab = bar->tabRect(0).center();

  // A drag along the strip keeps the tab.
  QTest::mousePress(bar, Qt::LeftButton, {}, tab);
  QTest::mouseMove(bar, tab + QPoint(30, 0));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, tab + QPoint(30, 0));
  EXPECT_EQ(pane.DetachedWindow(), nullptr);
  EXPECT_EQ(pane.m_wndTabs->count(), 1);

  // Dragged off the strip it floats.
  QTest::mousePress(bar, Qt::LeftButton, {}, tab);
  // The tabs are at the bottom, so 60 pixels up leaves the strip across the list.
  QTest::mouseMove(bar, tab - QPoint(0, 60));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, tab - QPoint(0, 60));
  QWidget* win = pane.DetachedWindow();
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(win->isWindow());
  EXPECT_TRUE(win->isVisible());
  EXPECT_EQ(win->windowTitle(), QStringLiteral("汇总"));
  EXPECT_EQ(pane.m_wndTabs->count(), 0);
  EXPECT_EQ(pane.m_wndList->window(), win);

  // The rows stay current while detached.
  pane.Model()->SetRowState(3, QStringLiteral("断开"));
  EXPECT_EQ(pane.Model()->CellText(0, 7), QStringLiteral("断开"));
  EXPECT_EQ(pane.m_wndList->model()->index(0, 7).data().toString(), QStringLiteral("断开"));

  // Closing the window gives the list back to its tab.
  const QPointer<QWidget> guard(win);
  win->close();
  EXPECT_EQ(pane.DetachedWindow(), nullptr);
  ASSERT_EQ(pane.m_wndTabs->count(), 1);
  EXPECT_EQ(pane.m_wndTabs->tabText(0), QStringLiteral("汇总"));
  EXPECT_EQ(pane.m_wndTabs->widget(0), pane.m_wndList);
  ASSERT_TRUE(WaitUntil([&] {
    // Delivers the pending deleteLater events explicitly, since processing events in a nested wait
    // may leave them queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return guard.isNull();
  }, 2000));

  // A double click on the tab detaches it too; AttachTab brings it back.
  QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
  ASSERT_NE(pane.DetachedWindow(), nullptr);
  pane.AttachTab();
  EXPECT_EQ(pane.DetachedWindow(), nullptr);
  EXPECT_EQ(pane.m_wndTabs->widget(0), pane.m_wndList);
}

// Which pages log to a file: one cell per row, empty until a page logs.
TEST_F(OutputWndTest, LogColumnShowsWhichPagesLog) {
  pane.Model()->AddPageRow(1, QStringLiteral("甲"), 1, 0, 2, QString(), 0, 0);
  pane.Model()->AddPageRow(2, QStringLiteral("乙"), 1, 0, 2, QString(), 0, 0);
  pane.Model()->SetRowLogging(2, true);
  pane.Model()->SetRowLogging(9, true);  // no row: nothing
  EXPECT_EQ(pane.Model()->CellText(0, COutputWnd::kLogColumn), QString());
  EXPECT_EQ(pane.Model()->CellText(1, COutputWnd::kLogColumn), QStringLiteral("记录中"));
  // A rewritten row keeps the page's logging.
  pane.Model()->AddPageRow(2, QStringLiteral("乙"), 3, 0, 4, QString(), 0, 0);
  // AddPageRow has no argument for logging, so the mark stays only if the rewrite leaves this
  // column alone.
  EXPECT_EQ(pane.Model()->CellText(1, COutputWnd::kLogColumn), QStringLiteral("记录中"));
  pane.Model()->SetRowLogging(2, false);
  EXPECT_EQ(pane.Model()->CellText(1, COutputWnd::kLogColumn), QString());
}

}  // namespace
