// The connection overview's rows as a table model, without any widget: what
// each role gives, and which signals a view gets for each change.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "overview/model/overviewmodel.h"

namespace {

using M = COverviewModel;

class OverviewModelTest : public ::testing::Test {
 protected:
  OverviewModelTest() : tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning) {}
  QVariant At(int row, int column, int role = Qt::DisplayRole) const { return model.index(row, column).data(role); }
  // Every (row, column) the model reported as changed since the last call.
  QList<QPair<int, int>> TakeChanged() {
    QList<QPair<int, int>> cells;
    for (const QList<QVariant>& args : changed) {
      const auto from = args[0].value<QModelIndex>();
      const auto to = args[1].value<QModelIndex>();
      for (int r = from.row(); r <= to.row(); ++r)
        for (int c = from.column(); c <= to.column(); ++c) cells.append({r, c});
    }
    changed.clear();
    return cells;
  }

  COverviewModel model;
  QAbstractItemModelTester tester;  // checks every signal against the model's answers
  QSignalSpy changed{&model, &QAbstractItemModel::dataChanged};
};

TEST_F(OverviewModelTest, ARowGivesItsTextsAndRoles) {
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.AddPageRow(7, QStringLiteral("甲"), 5000, 0xC0A80105, 4001, QStringLiteral("已连接"), 12, 4294967296ull);
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 0);
  ASSERT_EQ(model.rowCount(), 1);
  ASSERT_EQ(model.columnCount(), 12);

  const QStringList texts = {"7",     QStringLiteral("甲"), "5000",  "192.168.1.5", "4001", "12", "4294967296",
                             QStringLiteral("已连接"), "0 B/s", "0 B/s", "",            ""};
  for (int c = 0; c < 12; ++c) {
    EXPECT_EQ(At(0, c).toString(), texts[c]) << c;
    EXPECT_EQ(At(0, c, Qt::EditRole).toString(), texts[c]) << c;
    EXPECT_EQ(model.CellText(0, c), texts[c]) << c;
    EXPECT_EQ(At(0, c, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter)) << c;
    EXPECT_EQ(model.flags(model.index(0, c)), Qt::ItemIsSelectable | Qt::ItemIsEnabled) << c;
  }
  EXPECT_EQ(At(0, M::kIdColumn, Qt::UserRole).toInt(), 7);
  EXPECT_EQ(At(0, M::kRecvCountColumn, Qt::UserRole).value<qulonglong>(), 12u);
  EXPECT_EQ(At(0, M::kSendCountColumn, Qt::UserRole).value<qulonglong>(), 4294967296ull);
  EXPECT_FALSE(At(0, M::kNameColumn, Qt::UserRole).isValid());
  const auto rates = At(0, M::kRecvTrendColumn, Qt::UserRole).value<OverviewRowRates>();
  EXPECT_EQ(rates.recvAtSample, 12u);
  EXPECT_EQ(rates.sentAtSample, 4294967296ull);
  EXPECT_EQ(rates.recvHistory.Size(), 0u);
  EXPECT_EQ(At(0, M::kRecvTrendColumn, Qt::AccessibleTextRole).toString(), QStringLiteral("最近60秒接收速率"));
  EXPECT_FALSE(At(0, M::kStateColumn, Qt::AccessibleTextRole).isValid());

  const char* const headers[] = {"序号",       "连接名称", "本地端口", "远端IP",   "远端端口", "接收字节数",
                                 "发送字节数", "连接状态", "接收速率", "发送速率", "接收趋势", "记录"};
  for (int c = 0; c < 12; ++c)
    EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(headers[c])) << c;
  EXPECT_EQ(model.headerData(0, Qt::Vertical).toInt(), 1);
  EXPECT_FALSE(model.headerData(1, Qt::Vertical).isValid());
  EXPECT_FALSE(model.headerData(12, Qt::Horizontal).isValid());
  EXPECT_EQ(model.CellText(1, 0), QString());
  EXPECT_EQ(model.CellText(0, 12), QString());
}

// Each write reports exactly the cells whose text changed, so a view
// repaints only those; writing what a cell already shows reports nothing
// (a page writes its counts far more often than they change).
TEST_F(OverviewModelTest, AWriteReportsOnlyTheCellsItChanged) {
  model.AddPageRow(1, "a", 1, 0, 1, "", 0, 0);
  model.AddPageRow(2, "b", 2, 0, 2, "", 0, 0);
  TakeChanged();
  struct Case {
    const char* what;
    std::function<void()> write;
    QList<QPair<int, int>> cells;
  };
  const std::vector<Case> cases = {
      {"local port", [&] { model.SetRowLocalPort(2, 80); }, {{1, M::kLocalPortColumn}}},
      {"same local port", [&] { model.SetRowLocalPort(2, 80); }, {}},
      {"remote", [&] { model.SetRowRemote(2, 9, 0x7F000001); }, {{1, M::kRemoteIpColumn}, {1, M::kRemotePortColumn}}},
      {"remote port only", [&] { model.SetRowRemote(2, 10, 0x7F000001); }, {{1, M::kRemotePortColumn}}},
      {"clients", [&] { model.SetRowRemoteText(2, QStringLiteral("3 个客户端"), "--"); },
       {{1, M::kRemoteIpColumn}, {1, M::kRemotePortColumn}}},
      {"state", [&] { model.SetRowState(1, QStringLiteral("等待连接")); }, {{0, M::kStateColumn}}},
      {"same state", [&] { model.SetRowState(1, QStringLiteral("等待连接")); }, {}},
      {"recv count", [&] { model.SetRowRecvCount(1, 5); }, {{0, M::kRecvCountColumn}}},
      {"same recv count", [&] { model.SetRowRecvCount(1, 5); }, {}},
      {"send count", [&] { model.SetRowSendCount(2, 6); }, {{1, M::kSendCountColumn}}},
      {"logging", [&] { model.SetRowLogging(1, true); }, {{0, M::kLogColumn}}},
      {"logging again", [&] { model.SetRowLogging(1, true); }, {}},
      {"unknown id", [&] { model.SetRowState(9, "x"); }, {}},
  };
  for (const Case& c : cases) {
    c.write();
    EXPECT_EQ(TakeChanged(), c.cells) << c.what;
  }
  EXPECT_EQ(model.CellText(1, M::kRemoteIpColumn), QStringLiteral("3 个客户端"));
  EXPECT_EQ(At(0, M::kRecvCountColumn, Qt::UserRole).value<qulonglong>(), 5u);
  EXPECT_EQ(model.CellText(0, M::kLogColumn), QStringLiteral("记录中"));
}

TEST_F(OverviewModelTest, RemovingARowKeepsEveryIdOnItsRow) {
  for (int id = 1; id <= 4; ++id) model.AddPageRow(id * 10, QString::number(id), 0, 0, 0, "", 0, 0);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  model.DeleteRow(model.FindPageRow(20));
  model.DeleteRow(-1);
  model.DeleteRow(3);
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 1);
  EXPECT_EQ(removed[0][2].toInt(), 1);
  ASSERT_EQ(model.RowCount(), 3);
  EXPECT_EQ(model.FindPageRow(20), -1);
  for (auto [id, row] : {std::pair{10, 0}, {30, 1}, {40, 2}}) {
    EXPECT_EQ(model.FindPageRow(id), row) << id;
    EXPECT_EQ(At(row, 0, Qt::UserRole).toInt(), id);
  }
  TakeChanged();
  model.SetRowState(40, QStringLiteral("断开"));
  EXPECT_EQ(TakeChanged(), (QList<QPair<int, int>>{{2, M::kStateColumn}}));
}

// The view sizes its columns by what the model reports: only a text wider
// than any before it in its column, measured with wide characters as two.
TEST_F(OverviewModelTest, OnlyAWiderTextWidensItsColumn) {
  QSignalSpy widened(&model, &COverviewModel::ColumnWidened);
  model.AddPageRow(1, "a", 80, 0x01020304, 1, QStringLiteral("就绪"), 0, 0);
  // The name column has no usual text; every other text is narrower than its column's.
  ASSERT_EQ(widened.count(), 1);
  EXPECT_EQ(widened[0][0].toInt(), int(M::kNameColumn));
  widened.clear();
  model.SetRowState(1, QStringLiteral("连接失败，正在重连"));  // 9 wide characters, the usual "连接失败" 4
  model.SetRowState(1, QStringLiteral("连接失败"));
  model.SetRowState(1, QStringLiteral("连接失败，正在重连"));
  model.SetRowRecvCount(1, 123456789012ull);  // 12 digits, the usual 8
  model.SetRowRecvCount(1, 123456789013ull);  // as wide: nothing
  ASSERT_EQ(widened.count(), 2);
  EXPECT_EQ(widened[0][0].toInt(), int(M::kStateColumn));
  EXPECT_EQ(widened[0][1].toString(), QStringLiteral("连接失败，正在重连"));
  EXPECT_EQ(widened[1][0].toInt(), int(M::kRecvCountColumn));
  EXPECT_EQ(M::TextUnits(QStringLiteral("ab甲")), 4);
}

TEST_F(OverviewModelTest, RatesAreSampledWhileThereAreRowsAndSamplingIsOn) {
  EXPECT_FALSE(model.RateTimerActive());
  model.AddPageRow(1, "a", 1, 0, 1, "", 100, 0);
  EXPECT_TRUE(model.RateTimerActive());
  EXPECT_EQ(model.RateTimerInterval(), 1000);
  const qint64 t = model.RowRates(0).sampledAtMs;
  model.SetRowRecvCount(1, 100 + 2048);
  TakeChanged();
  model.UpdateRates(t + 1000);
  EXPECT_EQ(model.CellText(0, M::kRecvRateColumn), "2.0 KB/s");
  EXPECT_EQ(TakeChanged(), (QList<QPair<int, int>>{{0, M::kRecvRateColumn}, {0, M::kRecvTrendColumn}}));
  EXPECT_EQ(At(0, M::kRecvTrendColumn, Qt::AccessibleTextRole).toString(),
            QStringLiteral("最近60秒接收速率，最高 2.0 KB/s"));
  EXPECT_EQ(At(0, M::kRecvTrendColumn, Qt::UserRole).value<OverviewRowRates>().recvHistory.Size(), 1u);

  model.SetSampling(false);
  EXPECT_FALSE(model.RateTimerActive());
  model.SetRowRecvCount(1, 1'000'000);
  model.SetSampling(true);
  EXPECT_TRUE(model.RateTimerActive());
  EXPECT_EQ(model.RowRates(0).recvAtSample, 1'000'000u) << "a pause is not one interval";
  model.DeleteRow(0);
  EXPECT_FALSE(model.RateTimerActive());
  EXPECT_EQ(model.RowRates(0).sampledAtMs, 0);
}

// A rewritten row keeps its id text and log state and starts its rates
// over; a second row carrying an id (as setData can make) never answers for it.
TEST_F(OverviewModelTest, ReAddingAnIdRewritesItsRowInPlace) {
  model.AddPageRow(1, "a", 1, 0, 1, "", 0, 0);
  model.AddPageRow(2, "b", 2, 0, 2, "", 0, 0);
  model.SetRowLogging(2, true);
  model.UpdateRates(model.RowRates(1).sampledAtMs + 1000);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.AddPageRow(2, "B", 7, 0x0A000001, 70, QStringLiteral("就绪"), 5, 6);
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_EQ(model.CellText(1, M::kNameColumn), "B");
  EXPECT_EQ(model.CellText(1, M::kLogColumn), QStringLiteral("记录中"));
  EXPECT_EQ(model.RowRates(1).recvHistory.Size(), 0u);
  EXPECT_EQ(At(1, M::kRecvTrendColumn, Qt::AccessibleTextRole).toString(), QStringLiteral("最近60秒接收速率"));

  EXPECT_TRUE(model.setData(model.index(1, 0), 1, Qt::UserRole));
  EXPECT_EQ(model.FindPageRow(2), -1);
  EXPECT_EQ(model.FindPageRow(1), 0);
  EXPECT_FALSE(model.setData(model.index(1, 3), 1, Qt::UserRole));
}

}  // namespace
