/*
 * Shows one table row per page id with its addresses, byte counts, state and rates, and lets the
 * table be torn off its tab into a window of its own. Callers name a row by page id, which
 * FindPageRow looks up in m_rowOfId; AddPageRow and DeleteRow keep that index in step with the
 * table. The items also hold data: count cells carry the raw counts, the trend cell its row's last
 * sample and history. A timer calls UpdateRates to derive the rates from these, but only while the
 * rate columns are shown and a row exists.
 */
#include "overview/outputwnd.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QVBoxLayout>
#include <functional>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>

#include "platform/displaytext.h"
#include "overview/ratetrend.h"

namespace {

constexpr int kColumns = COutputWnd::kColumnCount;
// SetRatesShown hides and shows these columns together; the log column is not among them.
constexpr int kRateColumns[] = {COutputWnd::kRecvRateColumn, COutputWnd::kSendRateColumn,
                                COutputWnd::kRecvTrendColumn};

// The first octet is the top byte, so the address must be in host order: 0xC0A80001 gives
// 192.168.0.1.
QString FormatAddress(std::uint32_t addr) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(addr >> 24)
      .arg((addr >> 16) & 0xFF)
      .arg((addr >> 8) & 0xFF)
      .arg(addr & 0xFF);
}

// Writes one cell, creating its item on first use.
void SetCell(QTableWidget* list, int row, int column, const QString& text) {
  QTableWidgetItem* item = list->item(row, column);
  if (!item) {
    item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // The table takes ownership of the item here.
    list->setItem(row, column, item);
  } else if (item->text() != text) {
    // Reached only when the text differs, so rewriting the same value causes no change signal or
    // repaint.
    item->setText(text);
  }
}

const QString kTabLabel = QStringLiteral("汇总");

// The detached tab's window; closing it hands the list back.
class CTabWindow : public QWidget {
 public:
  CTabWindow(QWidget* owner, std::function<void()> onClose)
      : QWidget(owner, Qt::Tool), m_onClose(std::move(onClose)) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The callback must run while the window still exists: it moves the list out, which would
    // otherwise be destroyed as a child when the closed window is deleted.
    if (m_onClose) m_onClose();
    QWidget::closeEvent(e);
  }

 private:
  std::function<void()> m_onClose;
};

// A count column: the text, and the number the rates are derived from.
void SetCount(QTableWidget* list, int row, int column, std::uint64_t count) {
  SetCell(list, row, column, QString::number(count));
  // SetCell has just made sure that the item exists, so it needs no null check.
  list->item(row, column)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(count));
}

// A cell that was never written counts as 0.
std::uint64_t CountOf(const QTableWidget* list, int row, int column) {
  const QTableWidgetItem* item = list->item(row, column);
  return item ? item->data(Qt::UserRole).value<qulonglong>() : 0;
}

QString RateText(double bytesPerSecond) { return QString::fromStdString(FormatRate(bytesPerSecond)); }

}  // namespace

COutputWnd::COutputWnd(QWidget* parent) : QDockWidget(parent) {
  m_wndTabs = new QTabWidget(this);
  m_wndTabs->setObjectName(QStringLiteral("OverviewTabs"));
  m_wndTabs->setTabPosition(QTabWidget::South);
  m_wndTabs->setTabsClosable(false);
  m_wndTabs->setDocumentMode(true);  // the flat look

  m_wndList = new QTableWidget(0, kColumns, m_wndTabs);
  m_wndList->setObjectName(QStringLiteral("OverviewList"));
  m_wndList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_wndList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_wndList->setShowGrid(true);
  m_wndList->setSortingEnabled(false);
  // The pane only displays: no cell accepts an edit.
  m_wndList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_wndList->verticalHeader()->setVisible(false);
  m_wndList->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  m_wndList->horizontalHeader()->setSectionsClickable(false);

  // The order of the entries is the column numbering. Columns 0 to 4 and 7 are written by literal
  // index in AddPageRow and the row setters, so moving an entry here means changing those as well.
  static const struct {
    const char* header;
    int width;
  } kColumnDefs[kColumns] = {{"序号", 50},        {"连接名称", 200},   {"本地端口", 150},   {"远端IP", 200},
                             {"远端端口", 150},   {"接收字节数", 150}, {"发送字节数", 150}, {"连接状态", 150},
                             {"接收速率", 100},   {"发送速率", 100},   {"接收趋势", 130},
                             {"记录", 80}};
  for (int c = 0; c < kColumns; ++c) {
    m_wndList->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf8(kColumnDefs[c].header)));
    m_wndList->setColumnWidth(c, kColumnDefs[c].width);
  }
  // The view does not take ownership of a delegate; the parent passed here deletes it.
  m_wndList->setItemDelegateForColumn(kRecvTrendColumn, new CRateTrendDelegate(m_wndList));

  m_wndTabs->addTab(m_wndList, kTabLabel);
  // The tab bar handles its own mouse events, so eventFilter watches them from here to notice a
  // drag or a double click.
  m_wndTabs->tabBar()->installEventFilter(this);
  m_wndList->setAccessibleName(kTabLabel);
  setWidget(m_wndTabs);

  // Every sampledAtMs is a reading of this one clock, in milliseconds since this start.
  m_rateClock.start();
  m_rateTimer.setInterval(kRateIntervalMs);
  connect(&m_rateTimer, &QTimer::timeout, this, [this] { UpdateRates(m_rateClock.elapsed()); });
}

bool COutputWnd::eventFilter(QObject* watched, QEvent* e) {
  QTabBar* bar = m_wndTabs->tabBar();
  if (watched != bar) return QDockWidget::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(e);
      // A null point means that no drag is armed. Only a left press on a tab arms one; a press
      // beside the tabs or with another button disarms it.
      m_pressPos = me->button() == Qt::LeftButton && bar->tabAt(me->position().toPoint()) >= 0
                       ? me->position().toPoint()
                       : QPoint();
      break;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(e);
      const QPoint at = me->position().toPoint();
      // Torn off once the pointer leaves the strip by a drag distance.
      if (!m_pressPos.isNull() && (me->buttons() & Qt::LeftButton) &&
          !bar->rect().adjusted(0, -QApplication::startDragDistance(), 0, QApplication::startDragDistance())
               .contains(at)) {
        // Disarmed before detaching, so that later moves of the same drag do not tear off again.
        m_pressPos = QPoint();
        DetachTab(me->globalPosition().toPoint());
        // The event stops here, since the tab it was meant for has just been removed from the bar.
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      m_pressPos = QPoint();
      break;
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::LeftButton && bar->tabAt(me->position().toPoint()) >= 0) {
        DetachTab(me->globalPosition().toPoint());
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QDockWidget::eventFilter(watched, e);
}

void COutputWnd::DetachTab(const QPoint& globalPos) {
  // Does nothing when the list already has its own window or is not in the tab widget.
  if (m_pDetached || m_wndTabs->indexOf(m_wndList) < 0) return;
  // Measured while the list is still laid out in the pane. Each dimension is raised to its minimum
  // separately: 900 x 120 becomes 900 x 160.
  const QSize size = m_wndList->size().expandedTo(QSize(480, 160));
  auto* win = new CTabWindow(this, [this] { ReturnList(); });
  win->setObjectName(QStringLiteral("OverviewTabWindow"));
  win->setWindowTitle(kTabLabel);
  win->setAccessibleName(kTabLabel);
  win->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(win);
  layout->setContentsMargins(0, 0, 0, 0);
  // removeTab does not delete the page, so the list keeps its rows and selection; addWidget below
  // then makes it a child of the new window.
  m_wndTabs->removeTab(m_wndTabs->indexOf(m_wndList));
  layout->addWidget(m_wndList);
  // Taking a page out of a tab widget leaves it hidden, so it has to be shown explicitly.
  m_wndList->show();
  win->resize(size);
  // Puts the pointer at the middle of the window's width and 10 pixels below its top. A list 900
  // wide dropped at x = 1000 starts at x = 550.
  win->move(globalPos - QPoint(size.width() / 2, 10));
  m_pDetached = win;
  win->show();
}

// Both branches end in ReturnList, so a call while the list is already in its tab changes nothing
// visible.
void COutputWnd::AttachTab() {
  if (m_pDetached)
    m_pDetached->close();  // its close hands the list back
  else
    ReturnList();
}

void COutputWnd::ReturnList() {
  // Cleared even when the list is already back, so that DetachTab can work again.
  m_pDetached = nullptr;
  if (m_wndTabs->indexOf(m_wndList) >= 0) return;
  // addTab reparents the list, which takes it out of the closing window before that is deleted.
  m_wndTabs->addTab(m_wndList, kTabLabel);
  m_wndTabs->setCurrentWidget(m_wndList);
}

int COutputWnd::FindPageRow(int id) const {
  const auto it = m_rowOfId.constFind(id);
  if (it == m_rowOfId.constEnd()) return -1;
  // The index follows every row this pane adds or deletes.
  const QTableWidgetItem* item = m_wndList->item(*it, 0);
  // The row is accepted only if its first cell carries the same id, so a stale index entry gives
  // -1 and not another page's row.
  return item && item->data(Qt::UserRole).toInt() == id ? *it : -1;
}

// Adds the page's row, or rewrites it in place when the id already has one, so an id never gets
// two rows.
void COutputWnd::AddPageRow(int id, const QString& name, std::uint16_t localPort, std::uint32_t remoteIp,
                            std::uint16_t remotePort, const QString& state, std::uint64_t recv, std::uint64_t sent) {
  int row = FindPageRow(id);
  if (row < 0) {
    row = m_wndList->rowCount();
    m_wndList->insertRow(row);
    SetCell(m_wndList, row, 0, QString::number(id));
    m_wndList->item(row, 0)->setData(Qt::UserRole, id);
    // Both the id in the first cell and this entry must be in place before SetRowRemote below,
    // which looks the row up again by id.
    m_rowOfId.insert(id, row);
  }
  SetCell(m_wndList, row, 1, DisplayText(name));
  SetCell(m_wndList, row, 2, QString::number(localPort));
  // The port comes before the address here, the reverse of this method's own parameters.
  SetRowRemote(id, remotePort, remoteIp);
  SetCount(m_wndList, row, kRecvCountColumn, recv);
  SetCount(m_wndList, row, kSendCountColumn, sent);
  SetCell(m_wndList, row, 7, state);

  // The rates start from the counts given now: a rewritten row starts over.
  OverviewRowRates rates;
  // Without these two, a page added with 5000 bytes already counted would show them all as
  // received within its first interval.
  rates.recvAtSample = recv;
  rates.sentAtSample = sent;
  rates.sampledAtMs = m_rateClock.elapsed();
  SetCell(m_wndList, row, kRecvRateColumn, RateText(0));
  SetCell(m_wndList, row, kSendRateColumn, RateText(0));
  SetCell(m_wndList, row, kRecvTrendColumn, QString());
  m_wndList->item(row, kRecvTrendColumn)->setData(Qt::UserRole, QVariant::fromValue(rates));
  m_wndList->item(row, kRecvTrendColumn)->setData(Qt::AccessibleTextRole, QStringLiteral("最近60秒接收速率"));
  // Created only when missing, so rewriting a row keeps its logging mark.
  if (!m_wndList->item(row, kLogColumn)) SetCell(m_wndList, row, kLogColumn, QString());
  SyncRateTimer();
}

void COutputWnd::DeleteRow(int row) {
  if (row >= 0 && row < m_wndList->rowCount()) {
    m_wndList->removeRow(row);
    // Drops the deleted row's id and moves the rows below it up by one. With ids 5, 6 and 7 in
    // rows 0, 1 and 2, deleting row 1 removes 6 and puts 7 in row 1. A skipped shift would make
    // FindPageRow miss those pages.
    for (auto it = m_rowOfId.begin(); it != m_rowOfId.end();) {
      if (*it == row) {
        // erase already returns the next entry, so the loop must not advance again.
        it = m_rowOfId.erase(it);
        continue;
      }
      if (*it > row) --*it;
      ++it;
    }
  }
  // Deleting the last row stops the timer.
  SyncRateTimer();
}

void COutputWnd::SetRowLocalPort(int id, std::uint16_t port) {
  const int row = FindPageRow(id);
  if (row >= 0) SetCell(m_wndList, row, 2, QString::number(port));
}

void COutputWnd::SetRowRemote(int id, std::uint16_t port, std::uint32_t addr) {
  const int row = FindPageRow(id);
  if (row < 0) return;
  // Address 0 stands for no known remote, and then the port is shown as dashes too, whatever its
  // value.
  SetCell(m_wndList, row, 3, addr == 0 ? QStringLiteral("----") : FormatAddress(addr));
  SetCell(m_wndList, row, 4, addr == 0 ? QStringLiteral("--") : QString::number(port));
}

// Takes both texts as given, for remotes that are not a single numeric address and port.
void COutputWnd::SetRowRemoteText(int id, const QString& address, const QString& port) {
  const int row = FindPageRow(id);
  if (row < 0) return;
  SetCell(m_wndList, row, 3, address);
  SetCell(m_wndList, row, 4, port);
}

void COutputWnd::SetRowState(int id, const QString& text) {
  const int row = FindPageRow(id);
  if (row >= 0) SetCell(m_wndList, row, 7, text);
}

// Stores the count only; the rate columns follow at the next UpdateRates.
void COutputWnd::SetRowRecvCount(int id, std::uint64_t count) {
  const int row = FindPageRow(id);
  if (row >= 0) SetCount(m_wndList, row, kRecvCountColumn, count);
}

void COutputWnd::SetRowSendCount(int id, std::uint64_t count) {
  const int row = FindPageRow(id);
  if (row >= 0) SetCount(m_wndList, row, kSendCountColumn, count);
}

void COutputWnd::SetRowLogging(int id, bool on) {
  const int row = FindPageRow(id);
  if (row >= 0) SetCell(m_wndList, row, kLogColumn, on ? QStringLiteral("记录中") : QString());
}

int COutputWnd::RowCount() const { return m_wndList->rowCount(); }

QString COutputWnd::CellText(int row, int column) const {
  const QTableWidgetItem* item = m_wndList->item(row, column);
  return item ? item->text() : QString();
}

OverviewRowRates COutputWnd::RowRates(int row) const {
  const QTableWidgetItem* item = m_wndList->item(row, kRecvTrendColumn);
  return item ? item->data(Qt::UserRole).value<OverviewRowRates>() : OverviewRowRates{};
}

// Takes one sample per row: the growth of each count since the row's last sample, over the time
// between. A row sampled at 3000 ms and visited at 4000 ms is measured over 1000 ms, so a late
// timer tick does not inflate the rate.
void COutputWnd::UpdateRates(qint64 nowMs) {
  const int rows = m_wndList->rowCount();
  for (int r = 0; r < rows; ++r) {
    QTableWidgetItem* trend = m_wndList->item(r, kRecvTrendColumn);
    if (!trend) continue;
    OverviewRowRates rates = trend->data(Qt::UserRole).value<OverviewRowRates>();
    // A row written in this same millisecond has no interval to measure yet and waits for the next
    // tick.
    if (nowMs <= rates.sampledAtMs) continue;
    const std::uint64_t recv = CountOf(m_wndList, r, kRecvCountColumn);
    const std::uint64_t sent = CountOf(m_wndList, r, kSendCountColumn);
    const qint64 elapsed = nowMs - rates.sampledAtMs;
    rates.recvRate = RateBetween(rates.recvAtSample, recv, elapsed);
    rates.sendRate = RateBetween(rates.sentAtSample, sent, elapsed);
    rates.recvAtSample = recv;
    rates.sentAtSample = sent;
    rates.sampledAtMs = nowMs;
    rates.recvHistory.Push(rates.recvRate);
    SetCell(m_wndList, r, kRecvRateColumn, RateText(rates.recvRate));
    SetCell(m_wndList, r, kSendRateColumn, RateText(rates.sendRate));
    // rates is a copy of what the item holds, so without this write the new sample and history
    // would be lost.
    trend->setData(Qt::UserRole, QVariant::fromValue(rates));
    trend->setData(Qt::AccessibleTextRole,
                   QStringLiteral("最近60秒接收速率，最高 %1").arg(RateText(rates.recvHistory.Max())));
  }
}

void COutputWnd::SetRatesShown(bool on) {
  if (on && !m_bRatesShown) {
    // The first rate after a pause covers one interval, not the whole pause.
    const qint64 now = m_rateClock.elapsed();
    for (int r = 0; r < m_wndList->rowCount(); ++r) {
      QTableWidgetItem* trend = m_wndList->item(r, kRecvTrendColumn);
      if (!trend) continue;
      OverviewRowRates rates = trend->data(Qt::UserRole).value<OverviewRowRates>();
      // Only the starting point of the next sample moves; the history keeps its samples from
      // before the pause.
      rates.recvAtSample = CountOf(m_wndList, r, kRecvCountColumn);
      rates.sentAtSample = CountOf(m_wndList, r, kSendCountColumn);
      rates.sampledAtMs = now;
      trend->setData(Qt::UserRole, QVariant::fromValue(rates));
    }
  }
  m_bRatesShown = on;
  for (int c : kRateColumns) m_wndList->setColumnHidden(c, !on);
  SyncRateTimer();
}

void COutputWnd::SyncRateTimer() {
  const bool run = m_bRatesShown && m_wndList->rowCount() > 0;
  // Starting an active timer would restart its interval, so rows added in quick succession could
  // keep putting off the next sample.
  if (run && !m_rateTimer.isActive()) {
    m_rateTimer.start();
  } else if (!run) {
    m_rateTimer.stop();
  }
}
