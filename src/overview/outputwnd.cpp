/*
 * Shows a table model in a one-tab pane whose tab can be torn off into a floating window and put
 * back. One table view is moved between the two parents, so its model, column widths and selection
 * go with it. The tab bar's mouse events pass through eventFilter, which calls DetachTab; closing
 * the window, by the user or through AttachTab, ends in ReturnList. Column widths start from
 * captions and usual texts, and the pane then only widens them, driven by the model's
 * ColumnWidened signal.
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
#include <QStyle>
#include <algorithm>
#include <QTabWidget>
#include <QTableView>

#include "overview/ratetrend.h"

namespace {

constexpr int kColumns = COutputWnd::kColumnCount;
constexpr int kRateColumns[] = {COutputWnd::kRecvRateColumn, COutputWnd::kSendRateColumn,
                                COutputWnd::kRecvTrendColumn};

const QString kTabLabel = QStringLiteral("汇总");

// The trend's line needs room of its own; a name column grows no wider.
constexpr int kTrendWidth = 80;
constexpr int kMaxNameWidth = 240;

// The detached tab's window; closing it hands the list back.
class CTabWindow : public QWidget {
 public:
  CTabWindow(QWidget* owner, std::function<void()> onClose)
      : QWidget(owner, Qt::Tool), m_onClose(std::move(onClose)) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The list must leave before the window goes: as a child it would be deleted along with it,
    // since DetachTab sets WA_DeleteOnClose.
    if (m_onClose) m_onClose();
    QWidget::closeEvent(e);
  }

 private:
  std::function<void()> m_onClose;
};

}  // namespace

COutputWnd::COutputWnd(QWidget* parent, COverviewModel* model)
    : QDockWidget(parent), m_pModel(model ? model : new COverviewModel(this)) {
  m_wndTabs = new QTabWidget(this);
  m_wndTabs->setObjectName(QStringLiteral("OverviewTabs"));
  m_wndTabs->setTabPosition(QTabWidget::South);
  m_wndTabs->setTabsClosable(false);
  m_wndTabs->setDocumentMode(true);  // the flat look

  m_wndList = new QTableView(m_wndTabs);
  m_wndList->setObjectName(QStringLiteral("OverviewList"));
  m_wndList->setModel(m_pModel);
  m_wndList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_wndList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_wndList->setShowGrid(true);
  m_wndList->setSortingEnabled(false);
  // The pane only displays: no cell accepts an edit.
  m_wndList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_wndList->verticalHeader()->setVisible(false);
  m_wndList->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  m_wndList->horizontalHeader()->setSectionsClickable(false);

  // Each column starts as wide as its caption or a usual value of it and
  // grows with wider texts written into it (FitColumn), so every column
  // shows in the default window.
  QHeaderView* header = m_wndList->horizontalHeader();
  for (int c = 0; c < kColumns; ++c) {
    int width = std::max(header->sectionSizeHint(c), TextWidth(COverviewModel::UsualText(c)));
    if (c == kRecvTrendColumn) width = std::max(width, kTrendWidth);
    m_wndList->setColumnWidth(c, width);
  }
  // The view does not take ownership of a delegate, so the list is made its parent to have it
  // deleted.
  m_wndList->setItemDelegateForColumn(kRecvTrendColumn, new CRateTrendDelegate(m_wndList));
  connect(m_pModel, &COverviewModel::ColumnWidened, this, &COutputWnd::FitColumn);
  // A model that already has rows was measured before this view existed.
  for (int r = 0; r < m_pModel->RowCount(); ++r)
    for (int c = 0; c < kColumns; ++c) FitColumn(c, m_pModel->CellText(r, c));

  m_wndTabs->addTab(m_wndList, kTabLabel);
  m_wndTabs->tabBar()->installEventFilter(this);
  m_wndList->setAccessibleName(kTabLabel);
  setWidget(m_wndTabs);
  // Taken from the model, so a model passed in with sampling off stays off and its rate columns
  // start hidden.
  SetRatesShown(m_pModel->Sampling());
}

bool COutputWnd::eventFilter(QObject* watched, QEvent* e) {
  QTabBar* bar = m_wndTabs->tabBar();
  if (watched != bar) return QDockWidget::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(e);
      // A press with another button or beside the tab leaves the position null, so the moves after
      // it cannot start a tear-off.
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
        // Cleared first, so further moves of the same drag do not ask for a second detach.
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
  // removeTab neither deletes the page nor leaves it visible: the layout then makes the window its
  // parent, and show() is needed to bring it back.
  m_wndTabs->removeTab(m_wndTabs->indexOf(m_wndList));
  layout->addWidget(m_wndList);
  m_wndList->show();
  win->resize(size);
  // Centred under the pointer, the top edge 10 pixels above it: at width 480 the left edge is 240
  // pixels to the left.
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
  // Cleared at once because the closing window still exists here; DetachTab would otherwise refuse
  // until it is deleted.
  m_pDetached = nullptr;
  if (m_wndTabs->indexOf(m_wndList) >= 0) return;
  m_wndTabs->addTab(m_wndList, kTabLabel);
  m_wndTabs->setCurrentWidget(m_wndList);
}

int COutputWnd::TextWidth(const QString& text) const {
  if (text.isEmpty()) return 0;
  // The item's margins on both sides and the grid line.
  const int margin = m_wndList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_wndList) + 1;
  // With a focus margin of 2, margin is 3 and a text 50 pixels wide needs 50 + 6 + 6 = 62.
  return m_wndList->fontMetrics().horizontalAdvance(text) + 2 * margin + 6;
}

void COutputWnd::FitColumn(int column, const QString& text) {
  if (column < 0 || column >= kColumns) return;
  int width = TextWidth(text);
  if (column == COverviewModel::kNameColumn) width = std::min(width, kMaxNameWidth);
  // A narrower text changes nothing, and an empty one measures 0. A name needing 300 pixels is cut
  // to 240, so it widens only a column below that.
  if (width > m_wndList->columnWidth(column)) m_wndList->setColumnWidth(column, width);
}

void COutputWnd::SetRatesShown(bool on) {
  m_bRatesShown = on;
  m_pModel->SetSampling(on);
  for (int c : kRateColumns) m_wndList->setColumnHidden(c, !on);
}
