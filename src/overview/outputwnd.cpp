#include "overview/outputwnd.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QVBoxLayout>
#include <functional>
#include <QHeaderView>
#include <QStyle>
#include <algorithm>
#include <QTabWidget>
#include <QTableWidget>

#include "platform/displaytext.h"
#include "overview/ratetrend.h"

namespace {

constexpr int kColumns = COutputWnd::kColumnCount;
constexpr int kRateColumns[] = {COutputWnd::kRecvRateColumn, COutputWnd::kSendRateColumn,
                                COutputWnd::kRecvTrendColumn};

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
    list->setItem(row, column, item);
  } else if (item->text() != text) {
    item->setText(text);
  }
}

const QString kTabLabel = QStringLiteral("汇总");

// The trend's line needs room of its own; a name column grows no wider.
constexpr int kTrendWidth = 80;
constexpr int kMaxNameWidth = 240;

// A cheap measure of a text's width: CJK and other wide characters count
// two. A column is measured again only when a text is longer by it.
int TextUnits(const QString& text) {
  int units = 0;
  for (QChar ch : text) units += ch.unicode() < 0x1100 ? 1 : 2;
  return units;
}

// The detached tab's window; closing it hands the list back.
class CTabWindow : public QWidget {
 public:
  CTabWindow(QWidget* owner, std::function<void()> onClose)
      : QWidget(owner, Qt::Tool), m_onClose(std::move(onClose)) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (m_onClose) m_onClose();
    QWidget::closeEvent(e);
  }

 private:
  std::function<void()> m_onClose;
};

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

  static const char* const kHeaders[kColumns] = {"序号",     "连接名称", "本地端口", "远端IP",   "远端端口", "接收字节数",
                                                 "发送字节数", "连接状态", "接收速率", "发送速率", "接收趋势", "记录"};
  for (int c = 0; c < kColumns; ++c)
    m_wndList->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf8(kHeaders[c])));
  // Each column starts as wide as its caption or a usual value of it and
  // grows with wider texts written into it (FitColumn), so every column
  // shows in the default window.
  static const char* const kUsualTexts[kColumns] = {"9999",     "",         "65535",      "255.255.255.255",
                                                    "65535",    "99999999", "99999999",   "连接失败",
                                                    "999.9 KB/s", "999.9 KB/s", "",       "记录中"};
  QHeaderView* header = m_wndList->horizontalHeader();
  for (int c = 0; c < kColumns; ++c) {
    int width = std::max(header->sectionSizeHint(c), TextWidth(QString::fromUtf8(kUsualTexts[c])));
    if (c == kRecvTrendColumn) width = std::max(width, kTrendWidth);
    m_wndList->setColumnWidth(c, width);
    m_fitUnits[static_cast<std::size_t>(c)] = TextUnits(QString::fromUtf8(kUsualTexts[c]));
  }
  m_wndList->setItemDelegateForColumn(kRecvTrendColumn, new CRateTrendDelegate(m_wndList));

  m_wndTabs->addTab(m_wndList, kTabLabel);
  m_wndTabs->tabBar()->installEventFilter(this);
  m_wndList->setAccessibleName(kTabLabel);
  setWidget(m_wndTabs);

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
        m_pressPos = QPoint();
        DetachTab(me->globalPosition().toPoint());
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
  if (m_pDetached || m_wndTabs->indexOf(m_wndList) < 0) return;
  const QSize size = m_wndList->size().expandedTo(QSize(480, 160));
  auto* win = new CTabWindow(this, [this] { ReturnList(); });
  win->setObjectName(QStringLiteral("OverviewTabWindow"));
  win->setWindowTitle(kTabLabel);
  win->setAccessibleName(kTabLabel);
  win->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(win);
  layout->setContentsMargins(0, 0, 0, 0);
  m_wndTabs->removeTab(m_wndTabs->indexOf(m_wndList));
  layout->addWidget(m_wndList);
  m_wndList->show();
  win->resize(size);
  win->move(globalPos - QPoint(size.width() / 2, 10));
  m_pDetached = win;
  win->show();
}

void COutputWnd::AttachTab() {
  if (m_pDetached)
    m_pDetached->close();  // its close hands the list back
  else
    ReturnList();
}

void COutputWnd::ReturnList() {
  m_pDetached = nullptr;
  if (m_wndTabs->indexOf(m_wndList) >= 0) return;
  m_wndTabs->addTab(m_wndList, kTabLabel);
  m_wndTabs->setCurrentWidget(m_wndList);
}

int COutputWnd::FindPageRow(int id) const {
  const auto it = m_rowOfId.constFind(id);
  if (it == m_rowOfId.constEnd()) return -1;
  // The index follows every row this pane adds or deletes.
  const QTableWidgetItem* item = m_wndList->item(*it, 0);
  return item && item->data(Qt::UserRole).toInt() == id ? *it : -1;
}

void COutputWnd::AddPageRow(int id, const QString& name, std::uint16_t localPort, std::uint32_t remoteIp,
                            std::uint16_t remotePort, const QString& state, std::uint64_t recv, std::uint64_t sent) {
  int row = FindPageRow(id);
  if (row < 0) {
    row = m_wndList->rowCount();
    m_wndList->insertRow(row);
    Cell(row, 0, QString::number(id));
    m_wndList->item(row, 0)->setData(Qt::UserRole, id);
    m_rowOfId.insert(id, row);
  }
  Cell(row, 1, DisplayText(name));
  Cell(row, 2, QString::number(localPort));
  SetRowRemote(id, remotePort, remoteIp);
  Count(row, kRecvCountColumn, recv);
  Count(row, kSendCountColumn, sent);
  Cell(row, 7, state);

  // The rates start from the counts given now: a rewritten row starts over.
  OverviewRowRates rates;
  rates.recvAtSample = recv;
  rates.sentAtSample = sent;
  rates.sampledAtMs = m_rateClock.elapsed();
  Cell(row, kRecvRateColumn, RateText(0));
  Cell(row, kSendRateColumn, RateText(0));
  Cell(row, kRecvTrendColumn, QString());
  m_wndList->item(row, kRecvTrendColumn)->setData(Qt::UserRole, QVariant::fromValue(rates));
  m_wndList->item(row, kRecvTrendColumn)->setData(Qt::AccessibleTextRole, QStringLiteral("最近60秒接收速率"));
  if (!m_wndList->item(row, kLogColumn)) Cell(row, kLogColumn, QString());
  SyncRateTimer();
}

void COutputWnd::DeleteRow(int row) {
  if (row >= 0 && row < m_wndList->rowCount()) {
    m_wndList->removeRow(row);
    for (auto it = m_rowOfId.begin(); it != m_rowOfId.end();) {
      if (*it == row) {
        it = m_rowOfId.erase(it);
        continue;
      }
      if (*it > row) --*it;
      ++it;
    }
  }
  SyncRateTimer();
}

void COutputWnd::SetRowLocalPort(int id, std::uint16_t port) {
  const int row = FindPageRow(id);
  if (row >= 0) Cell(row, 2, QString::number(port));
}

void COutputWnd::SetRowRemote(int id, std::uint16_t port, std::uint32_t addr) {
  const int row = FindPageRow(id);
  if (row < 0) return;
  Cell(row, 3, addr == 0 ? QStringLiteral("----") : FormatAddress(addr));
  Cell(row, 4, addr == 0 ? QStringLiteral("--") : QString::number(port));
}

void COutputWnd::SetRowRemoteText(int id, const QString& address, const QString& port) {
  const int row = FindPageRow(id);
  if (row < 0) return;
  Cell(row, 3, address);
  Cell(row, 4, port);
}

void COutputWnd::SetRowState(int id, const QString& text) {
  const int row = FindPageRow(id);
  if (row >= 0) Cell(row, 7, text);
}

void COutputWnd::SetRowRecvCount(int id, std::uint64_t count) {
  const int row = FindPageRow(id);
  if (row >= 0) Count(row, kRecvCountColumn, count);
}

void COutputWnd::SetRowSendCount(int id, std::uint64_t count) {
  const int row = FindPageRow(id);
  if (row >= 0) Count(row, kSendCountColumn, count);
}

void COutputWnd::SetRowLogging(int id, bool on) {
  const int row = FindPageRow(id);
  if (row >= 0) Cell(row, kLogColumn, on ? QStringLiteral("记录中") : QString());
}

void COutputWnd::Cell(int row, int column, const QString& text) {
  SetCell(m_wndList, row, column, text);
  FitColumn(column, text);
}

void COutputWnd::Count(int row, int column, std::uint64_t count) {
  const QString text = QString::number(count);
  SetCell(m_wndList, row, column, text);
  m_wndList->item(row, column)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(count));
  FitColumn(column, text);
}

int COutputWnd::TextWidth(const QString& text) const {
  if (text.isEmpty()) return 0;
  // The item's margins on both sides and the grid line.
  const int margin = m_wndList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_wndList) + 1;
  return m_wndList->fontMetrics().horizontalAdvance(text) + 2 * margin + 6;
}

void COutputWnd::FitColumn(int column, const QString& text) {
  if (column < 0 || column >= kColumns) return;
  int& widest = m_fitUnits[static_cast<std::size_t>(column)];
  const int units = TextUnits(text);
  if (units <= widest) return;
  widest = units;
  int width = TextWidth(text);
  if (column == 1) width = std::min(width, kMaxNameWidth);
  if (width > m_wndList->columnWidth(column)) m_wndList->setColumnWidth(column, width);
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

void COutputWnd::UpdateRates(qint64 nowMs) {
  const int rows = m_wndList->rowCount();
  for (int r = 0; r < rows; ++r) {
    QTableWidgetItem* trend = m_wndList->item(r, kRecvTrendColumn);
    if (!trend) continue;
    OverviewRowRates rates = trend->data(Qt::UserRole).value<OverviewRowRates>();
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
    Cell(r, kRecvRateColumn, RateText(rates.recvRate));
    Cell(r, kSendRateColumn, RateText(rates.sendRate));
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
  if (run && !m_rateTimer.isActive()) {
    m_rateTimer.start();
  } else if (!run) {
    m_rateTimer.stop();
  }
}
