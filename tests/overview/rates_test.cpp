// The overview's rate columns and receive trend: derived once a second from
// the counts the pages write into their rows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <cmath>

#include "overview/outputwnd.h"
#include "page/page_fixture.h"

namespace {

constexpr int kRecvRate = COutputWnd::kRecvRateColumn;
constexpr int kSendRate = COutputWnd::kSendRateColumn;
constexpr int kTrend = COutputWnd::kRecvTrendColumn;

class RatesTest : public ::testing::Test {
 protected:
  // A row whose rates were last sampled at a known time.
  qint64 AddRow(int id, std::uint64_t recv = 0, std::uint64_t sent = 0) {
    pane.Model()->AddPageRow(id, QStringLiteral("页%1").arg(id), 1, 0, 1, QString(), recv, sent);
    return pane.Model()->RowRates(pane.Model()->FindPageRow(id)).sampledAtMs;
  }
  COutputWnd pane;
};

TEST_F(RatesTest, NewRowsShowZeroAndTheTimerRunsOnlyWhileThereAreRows) {
  EXPECT_FALSE(pane.Model()->RateTimerActive());
  AddRow(1, 500, 700);
  EXPECT_EQ(pane.Model()->CellText(0, kRecvRate), "0 B/s");
  EXPECT_EQ(pane.Model()->CellText(0, kSendRate), "0 B/s");
  EXPECT_EQ(pane.Model()->CellText(0, kTrend), "");
  EXPECT_EQ(pane.Model()->RowRates(0).recvHistory.Size(), 0u);
  EXPECT_TRUE(pane.Model()->RateTimerActive());
  EXPECT_EQ(pane.Model()->RateTimerInterval(), 1000);
  AddRow(2);
  pane.Model()->DeleteRow(0);
  EXPECT_TRUE(pane.Model()->RateTimerActive());
  pane.Model()->DeleteRow(0);
  EXPECT_FALSE(pane.Model()->RateTimerActive());
}

TEST_F(RatesTest, RatesFollowTheCountsAndAResetShowsZero) {
  const qint64 t = AddRow(1, 100, 0);
  pane.Model()->SetRowRecvCount(1, 100 + 2048);
  pane.Model()->SetRowSendCount(1, 512);
  pane.Model()->UpdateRates(t + 1000);
  EXPECT_EQ(pane.Model()->CellText(0, kRecvRate), "2.0 KB/s");
  EXPECT_EQ(pane.Model()->CellText(0, kSendRate), "512 B/s");
  EXPECT_DOUBLE_EQ(pane.Model()->RowRates(0).recvRate, 2048.0);

  // A late tick divides by the time that really passed.
  pane.Model()->SetRowRecvCount(1, 2148 + 3000);
  pane.Model()->UpdateRates(t + 2500);
  EXPECT_DOUBLE_EQ(pane.Model()->RowRates(0).recvRate, 2000.0);
  EXPECT_EQ(pane.Model()->CellText(0, kSendRate), "0 B/s");

  // Counters reset (清除当前): 0, not a negative or wrapped rate.
  pane.Model()->SetRowRecvCount(1, 0);
  pane.Model()->SetRowSendCount(1, 0);
  pane.Model()->UpdateRates(t + 3500);
  EXPECT_EQ(pane.Model()->CellText(0, kRecvRate), "0 B/s");
  EXPECT_EQ(pane.Model()->CellText(0, kSendRate), "0 B/s");
  EXPECT_EQ(pane.Model()->RowRates(0).recvRate, 0.0);
  // ... and counting starts again from there.
  pane.Model()->SetRowRecvCount(1, 1536);
  pane.Model()->UpdateRates(t + 4500);
  EXPECT_EQ(pane.Model()->CellText(0, kRecvRate), "1.5 KB/s");

  // A tick no later than the last sample changes nothing.
  pane.Model()->UpdateRates(t + 4500);
  pane.Model()->UpdateRates(t);
  EXPECT_EQ(pane.Model()->RowRates(0).recvHistory.Size(), 4u);
  EXPECT_EQ(pane.Model()->CellText(0, kRecvRate), "1.5 KB/s");
}

TEST_F(RatesTest, EachRowHasItsOwnRatesAndTrend) {
  AddRow(1);
  const qint64 t = AddRow(2);
  pane.Model()->UpdateRates(t + 1);  // rows are sampled as they are added; this brings both into step
  pane.Model()->SetRowRecvCount(2, 1000);
  pane.Model()->UpdateRates(t + 1001);
  EXPECT_EQ(pane.Model()->CellText(0, kRecvRate), "0 B/s");
  EXPECT_EQ(pane.Model()->CellText(1, kRecvRate), "1000 B/s");
  EXPECT_EQ(pane.Model()->RowRates(0).recvHistory.At(1), 0.0);
  EXPECT_EQ(pane.Model()->RowRates(1).recvHistory.At(1), 1000.0);
}

TEST_F(RatesTest, TheTrendKeepsTheLastSixtySamples) {
  const qint64 t = AddRow(1);
  std::uint64_t count = 0;
  for (int s = 1; s <= 65; ++s) {
    count += static_cast<std::uint64_t>(s) * 100;  // s * 100 bytes in second s
    pane.Model()->SetRowRecvCount(1, count);
    pane.Model()->UpdateRates(t + s * 1000);
  }
  const RateHistory h = pane.Model()->RowRates(0).recvHistory;
  ASSERT_EQ(h.Size(), 60u);
  EXPECT_DOUBLE_EQ(h.At(0), 600.0);  // seconds 1 to 5 dropped
  EXPECT_DOUBLE_EQ(h.At(59), 6500.0);
  // Announced as text, since the cell shows only a line.
  EXPECT_EQ(pane.Model()->index(0, kTrend).data(Qt::AccessibleTextRole).toString(),
            QStringLiteral("最近60秒接收速率，最高 6.3 KB/s"));
}

TEST_F(RatesTest, ColumnHeadersAreAnnounced) {
  pane.show();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(pane.m_wndList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("汇总"));
  QAccessibleTableInterface* table = list->tableInterface();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->columnDescription(kRecvRate), QStringLiteral("接收速率"));
  EXPECT_EQ(table->columnDescription(kSendRate), QStringLiteral("发送速率"));
  EXPECT_EQ(table->columnDescription(kTrend), QStringLiteral("接收趋势"));
  EXPECT_EQ(table->columnDescription(5), QStringLiteral("接收字节数"));
}

TEST_F(RatesTest, RatesCanBeHiddenAndStartAfreshWhenShownAgain) {
  const qint64 t = AddRow(1);
  pane.SetRatesShown(false);
  EXPECT_FALSE(pane.Model()->RateTimerActive());
  for (int c : {kRecvRate, kSendRate, kTrend}) EXPECT_TRUE(pane.m_wndList->isColumnHidden(c));
  EXPECT_FALSE(pane.m_wndList->isColumnHidden(7));
  AddRow(2);
  EXPECT_FALSE(pane.Model()->RateTimerActive());

  pane.Model()->SetRowRecvCount(1, 1'000'000);  // while hidden: not counted as one interval's bytes
  pane.SetRatesShown(true);
  EXPECT_TRUE(pane.Model()->RateTimerActive());
  for (int c : {kRecvRate, kSendRate, kTrend}) EXPECT_FALSE(pane.m_wndList->isColumnHidden(c));
  const qint64 shown = pane.Model()->RowRates(0).sampledAtMs;
  EXPECT_GE(shown, t);
  EXPECT_EQ(pane.Model()->RowRates(0).recvAtSample, 1'000'000u);
  pane.Model()->SetRowRecvCount(1, 1'000'100);
  pane.Model()->UpdateRates(shown + 1000);
  EXPECT_EQ(pane.Model()->CellText(0, kRecvRate), "100 B/s");
}

// The line is drawn in the row, scaled to the row's own peak: a row that
// received nothing shows only a flat line at the bottom.
TEST_F(RatesTest, TheTrendCellDrawsTheLine) {
  const qint64 t = AddRow(1);
  AddRow(2);
  std::uint64_t count = 0;
  for (int s = 1; s <= 20; ++s) {
    count += static_cast<std::uint64_t>(s % 5) * 1000;
    pane.Model()->SetRowRecvCount(1, count);
    pane.Model()->UpdateRates(t + s * 1000);
  }
  pane.resize(1600, 300);
  pane.show();
  QTableView* list = pane.m_wndList;
  list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
  ASSERT_TRUE(WaitUntil([&] { return list->viewport()->isVisible(); }, 2000));
  const QImage image = list->viewport()->grab().toImage();
  const QColor base = list->palette().color(QPalette::Base);
  auto inked = [&](int row) {
    const QRect cell = list->visualRect(list->model()->index(row, kTrend)).adjusted(4, 4, -4, 0);
    int n = 0;
    for (int y = cell.top(); y < cell.center().y(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - base.red()) + std::abs(c.green() - base.green()) + std::abs(c.blue() - base.blue()) > 60)
          ++n;
      }
    return n;
  };
  EXPECT_GT(inked(0), 10);
  EXPECT_EQ(inked(1), 0);
}

// A real page on a real loopback peer: a stream paced at 10000 bytes per
// second shows about that rate, and 0 once it stops.
class PageRatesTest : public PageTest {};

TEST_F(PageRatesTest, APacedStreamShowsItsRateAndZeroAfterItStops) {
  constexpr double kPace = 10000.0;  // bytes per second
  unsigned port = 0;
  Fd listener = TcpListen(&port);
  WriteSection(QStringLiteral("速率"), {{"rip", "127.0.0.1"}, {"worktype", "1"}, {"rport", std::to_string(port)}});
  CZarnView* v = OpenPage(1, QStringLiteral("速率"));
  ASSERT_NE(v, nullptr);
  Ctrl<QAbstractButton>(v, IDC_CONNECT)->click();
  Fd peer = TcpAccept(listener.get());
  ASSERT_TRUE(peer);
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
  COutputWnd* ov = host.overview.get();
  auto rates = [&] { return ov->Model()->RowRates(ov->Model()->FindPageRow(1)); };

  // Paced by the clock, not by timer ticks, so late ticks catch up.
  QElapsedTimer clock;
  clock.start();
  qint64 sent = 0;
  QTimer pacer;
  pacer.setInterval(20);
  QObject::connect(&pacer, &QTimer::timeout, [&] {
    const qint64 due = static_cast<qint64>(kPace * static_cast<double>(clock.elapsed()) / 1000.0);
    if (due > sent && SendBytes(peer.get(), QByteArray(static_cast<qsizetype>(due - sent), 'r'))) sent = due;
  });
  pacer.start();

  // Two whole seconds of the stream first; the first sample saw only part.
  const std::size_t before = rates().recvHistory.Size();
  ASSERT_TRUE(WaitUntil([&] { return rates().recvHistory.Size() >= before + 3; }, 8000));
  EXPECT_TRUE(WaitUntil([&] { return std::abs(rates().recvRate - kPace) <= 0.2 * kPace; }, 5000))
      << rates().recvRate;
  EXPECT_EQ(RowText(1, kRecvRate).toStdString(), FormatRate(rates().recvRate));
  EXPECT_TRUE(RowText(1, kRecvRate).endsWith(QStringLiteral("KB/s")));
  EXPECT_EQ(RowText(1, kSendRate), "0 B/s");

  pacer.stop();
  EXPECT_TRUE(WaitUntil([&] { return RowText(1, kRecvRate) == "0 B/s"; }, 4000)) << RowText(1, kRecvRate).toStdString();
  EXPECT_EQ(rates().recvRate, 0.0);
  EXPECT_EQ(v->RecvBytes(), static_cast<std::uint64_t>(sent));
}

}  // namespace
