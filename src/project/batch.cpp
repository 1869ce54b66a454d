// Commands over many pages ("操作"), the settings command and the enabling
// of the project-dependent commands. The page commands walk m_openPages in
// opening order and skip frames that have gone away; each walks a copy, so
// a page closing under a message box it raised cannot disturb the walk.
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <utility>

#include "dialogs/dlgsettings.h"
#include "page/childframe.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "shell/mainframe.h"
#include "shell/resource.h"

namespace {

// The open pages' views, in opening order.
QList<QPointer<CZarnView>> OpenViews(const QList<QPointer<CChildFrame>>& pages) {
  QList<QPointer<CZarnView>> views;
  for (const QPointer<CChildFrame>& f : pages)
    if (f && f->GetActiveView()) views.append(f->GetActiveView());
  return views;
}

}  // namespace

namespace {
// Long enough to open several pages, short enough that painting, input and
// signals wait no longer than a frame or two.
constexpr qint64 kOpenAllSliceMs = 25;
// As the closing of 关闭所有: a page's toggle posts a little work of its own.
constexpr qint64 kToggleAllSliceMs = 25;
// How often 打开所有 paints its progress: painting draws the page that has
// just opened too, so often enough to be seen moving and no more.
constexpr qint64 kOpenAllPaintMs = 100;
}  // namespace

// Synchronous, as the batch commands rely on: every page is open when it
// returns, and no input, timer or socket is taken in between. The progress
// is painted directly for that reason.
void CMainFrame::OnOpenAll() {
  StopOpenAll();
  FinishCloseAll();
  if (m_project.PageCount() == 0) return;
  ShowOpenProgress(0, m_project.PageCount(), true);
  QElapsedTimer sincePaint;
  sincePaint.start();
  HoldPageArea();
  for (int i = 0; i < m_project.PageCount(); ++i) {
    OpenInRun(m_project.PageAt(i).id);
    if (sincePaint.elapsed() >= kOpenAllPaintMs) {
      ShowOpenProgress(i + 1, m_project.PageCount(), true);
      sincePaint.restart();
    }
  }
  EndOpeningRun(true);
  ReleasePageArea();
  ShowOpenProgress(0, 0);
}

void CMainFrame::ShowOpenProgress(int done, int total, bool paintNow) {
  QLabel* pane = m_paneOpenProgress;
  if (!pane) return;
  if (total <= 0) {
    pane->hide();
    pane->clear();
    pane->setAccessibleName(QStringLiteral("页面打开进度"));
    return;
  }
  const QString text = QStringLiteral("正在打开页面 %1/%2").arg(qMin(done, total)).arg(total);
  pane->setText(text);
  pane->setAccessibleName(text);
  // Wide enough for the last count, so the pane does not grow as it counts.
  const QString widest = QStringLiteral("正在打开页面 %1/%1").arg(total);
  pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(widest) + 12);
  pane->show();
  if (paintNow && m_barStatus && m_barStatus->isVisible()) {
    if (QLayout* layout = m_barStatus->layout()) layout->activate();
    pane->repaint();
  }
}

void CMainFrame::StartOpenAllInSlices() {
  StopOpenAll();
  FinishCloseAll();
  if (m_project.PageCount() == 0) return;
  if (!m_pOpenAllTimer) {
    m_pOpenAllTimer = new QTimer(this);
    m_pOpenAllTimer->setSingleShot(true);
    m_pOpenAllTimer->setInterval(0);
    connect(m_pOpenAllTimer, &QTimer::timeout, this, &CMainFrame::OpenAllSlice);
  }
  m_nOpenAllNext = 0;
  m_nOpenAllTotal = m_project.PageCount();
  ShowOpenProgress(0, m_nOpenAllTotal);
  m_pOpenAllTimer->start();
}

void CMainFrame::StopOpenAll() {
  if (m_nOpenAllTotal > 0) ShowOpenProgress(0, 0);
  EndOpeningRun(true);
  if (m_bOpenRunHolds) {
    m_bOpenRunHolds = false;
    ReleasePageArea();
  }
  m_nOpenAllNext = 0;
  m_nOpenAllTotal = 0;
  if (m_pOpenAllTimer) m_pOpenAllTimer->stop();
}

// The one place that knows how far the opening has come: page
// m_nOpenAllNext of m_nOpenAllTotal. Opening a page may show a box whose
// loop runs anything, StopOpenAll included: the loop re-reads the state
// after every page.
void CMainFrame::OpenAllSlice() {
  QElapsedTimer clock;
  clock.start();
  // The area stays held from slice to slice and paints about as often as
  // 打开所有 shows its progress: painting it after every slice was a tenth
  // of the opening.
  if (!m_bOpenRunHolds) {
    m_bOpenRunHolds = true;
    m_openRunPainted.start();
    HoldPageArea();
  }
  bool opened = false;
  while (m_nOpenAllNext < m_nOpenAllTotal && !ModalsDismissed()) {
    const int i = m_nOpenAllNext++;
    if (i >= m_project.PageCount()) break;
    OpenInRun(m_project.PageAt(i).id);
    opened = true;
    if (clock.elapsed() >= kOpenAllSliceMs) break;
  }
  EndOpeningRun(false);
  if (m_openRunPainted.elapsed() >= kOpenAllPaintMs && m_bOpenRunHolds) {
    m_bOpenRunHolds = false;
    ReleasePageArea();
  }
  const bool more = m_nOpenAllNext < m_nOpenAllTotal && m_nOpenAllNext < m_project.PageCount();
  if (more && !ModalsDismissed()) ShowOpenProgress(m_nOpenAllNext, m_nOpenAllTotal);
  // The end of the run (the last page shown, every tab laid out) takes a
  // turn of its own, after a full slice.
  if ((more || opened) && !ModalsDismissed())
    m_pOpenAllTimer->start();
  else
    StopOpenAll();
}

// Pages opened in a run wait unshown, and their tabs hidden: the strip
// measures every shown tab for each tab added. The run's last page is
// shown and activated, and the tabs shown, when the run is over, as if each
// page had been opened in turn; until then the first page shows, so the
// window is not empty.
void CMainFrame::OpenInRun(int pageId) { SendMessage(this, WM_OPEN_PAGE, static_cast<WPARAM>(pageId), kOpenInRun); }

void CMainFrame::EndOpeningRun(bool over) {
  if (!m_mdiArea) return;
  QPointer<CChildFrame> last = m_pRunLast;
  if (over) m_pRunLast = nullptr;
  if (last && last->IsUnshown() && (over || !m_mdiArea->currentSubWindow()))
    CChildFrame::ShowPageFrame(m_mdiArea, last);
  if (over) ShowHiddenTabs();
}

QList<QPointer<CZarnView>> CMainFrame::PagesToWalk() {
  if (IsOpeningAll()) OnOpenAll();
  FinishToggleAll();
  return OpenViews(m_openPages);
}

void CMainFrame::OnConnectAll() { StartToggleAll(true); }

void CMainFrame::OnDisconnectAll() { StartToggleAll(false); }

// "连接所有" and "断开所有" open or close a socket per page: for a thousand
// pages that is longer than input may wait. They walk the pages in opening
// order, about 25 ms of pages per turn of the event loop; the first slice
// runs at once, so a few pages are done when the command returns. Every
// other command over the pages finishes the walk first (PagesToWalk), so
// commands take effect in the order given; each page is taken as it is
// when its turn comes.
void CMainFrame::StartToggleAll(bool open) {
  QList<QPointer<CZarnView>> pages = PagesToWalk();
  m_togglePages = std::move(pages);
  m_bToggleConnect = open;
  if (!m_pToggleAllTimer) {
    m_pToggleAllTimer = new QTimer(this);
    m_pToggleAllTimer->setSingleShot(true);
    m_pToggleAllTimer->setInterval(0);
    connect(m_pToggleAllTimer, &QTimer::timeout, this, &CMainFrame::ToggleAllSlice);
  }
  ToggleAllSlice();
}

// Each page is taken off the walk before it is toggled: a box it shows runs
// a loop that may run the next slice, or FinishToggleAll.
void CMainFrame::ToggleNextPage() {
  const QPointer<CZarnView> v = m_togglePages.takeFirst();
  if (!v || v->HasEndpoint() == m_bToggleConnect) return;
  v->ToggleConnection();
  // A server serving a client drops the client first, then stops.
  if (!m_bToggleConnect && v && v->HasEndpoint()) v->ToggleConnection();
}

void CMainFrame::ToggleAllSlice() {
  QElapsedTimer clock;
  clock.start();
  while (!m_togglePages.isEmpty()) {
    ToggleNextPage();
    if (clock.elapsed() >= kToggleAllSliceMs) break;
  }
  if (!m_togglePages.isEmpty()) m_pToggleAllTimer->start();
}

void CMainFrame::FinishToggleAll() {
  if (m_pToggleAllTimer) m_pToggleAllTimer->stop();
  while (!m_togglePages.isEmpty()) ToggleNextPage();
}

void CMainFrame::OnStartAll() {
  for (const QPointer<CZarnView>& v : PagesToWalk())
    if (v) v->SetAutoSend(true);
}

void CMainFrame::OnStopAll() {
  for (const QPointer<CZarnView>& v : PagesToWalk())
    if (v) v->SetAutoSend(false);
}

// Odd and even count the open pages from 1 in opening order.
void CMainFrame::OnOddSend() {
  int i = 0;
  for (const QPointer<CZarnView>& v : PagesToWalk())
    if (v) v->SetAutoSend(i++ % 2 == 0);
}

void CMainFrame::OnEvenSend() {
  int i = 0;
  for (const QPointer<CZarnView>& v : PagesToWalk())
    if (v) v->SetAutoSend(i++ % 2 == 1);
}

void CMainFrame::OnClearCurrent() {
  if (CZarnView* view = GetActiveView()) view->ResetCounters();
}

void CMainFrame::OnClearAll() {
  for (const QPointer<CZarnView>& v : PagesToWalk())
    if (v) v->ResetCounters();
}

void CMainFrame::OnLogAll() {
  int started = 0, failed = 0;
  // No box per page: a page that cannot log says so in the status bar, and
  // the count follows.
  for (const QPointer<CZarnView>& v : PagesToWalk()) {
    if (!v) continue;
    if (v->SetLogging(true))
      ++started;
    else
      ++failed;
  }
  ShowStatusMessage(failed ? QStringLiteral("%1 个窗口开始记录，%2 个窗口无法记录").arg(started).arg(failed)
                           : QStringLiteral("%1 个窗口开始记录").arg(started));
}

void CMainFrame::OnUnlogAll() {
  int stopped = 0;
  for (const QPointer<CZarnView>& v : PagesToWalk()) {
    if (!v || !v->IsLogging()) continue;
    v->SetLogging(false);
    ++stopped;
  }
  ShowStatusMessage(QStringLiteral("%1 个窗口停止记录").arg(stopped));
}

void CMainFrame::OnSettings() {
  CDlgSettings dlg(m_settings, this);
  if (dlg.DoModal() != IDOK) return;
  m_project.SetPagePrefix(dlg.m_strPagePrefix);
}

void CMainFrame::OnDefaultCodePageChanged() {
  // Pages opened later read the default as they take their parameters.
  for (const QPointer<CZarnView>& v : OpenViews(m_openPages))
    if (v) v->OnDefaultCodePageChanged();
}

bool CMainFrame::IsCommandEnabled(UINT id) const {
  switch (id) {
    case ID_ADD_PAGE:
    case ID_CLEAR_CURRENT_CMD:
    case ID_DELETE_PAGE:
    case ID_SAVE_PROJECT:
    case ID_OPEN_ALL:
    case ID_START_ALL:
    case ID_STOP_ALL:
    case ID_CLEAR_ALL:
    case ID_DISCONNECT_ALL:
    case ID_CONNECT_ALL:
    case ID_CLOSE_ALL:
    case ID_DELETE_ALL:
    case ID_SET_DEFAULT:
    case ID_ODD_SEND:
    case ID_EVEN_SEND:
    case ID_LOG_ALL:
    case ID_UNLOG_ALL:
      return m_project.IsOpen();
    default:
      return true;
  }
}
