// Commands over many pages ("操作"), the settings command and the enabling
// of the project-dependent commands. The page manager walks the open pages
// in opening order and skips frames that have gone away; each walk is a
// copy, so a page closing under a message box it raised cannot disturb it.
#include <QLabel>
#include <QLayout>
#include <QStatusBar>

#include "dialogs/dlgsettings.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "shell/mainframe.h"
#include "shell/resource.h"

// Synchronous, as the batch commands rely on: every page is open when it
// returns, and no input, timer or socket is taken in between.
void CMainFrame::OnOpenAll() { m_pages.OpenAll(); }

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

void CMainFrame::OnConnectAll() { m_pages.ConnectAll(); }

void CMainFrame::OnDisconnectAll() { m_pages.DisconnectAll(); }

void CMainFrame::OnStartAll() {
  for (const QPointer<CZarnView>& v : m_pages.PagesToWalk())
    if (v) v->SetAutoSend(true);
}

void CMainFrame::OnStopAll() {
  for (const QPointer<CZarnView>& v : m_pages.PagesToWalk())
    if (v) v->SetAutoSend(false);
}

// Odd and even count the open pages from 1 in opening order.
void CMainFrame::OnOddSend() {
  int i = 0;
  for (const QPointer<CZarnView>& v : m_pages.PagesToWalk())
    if (v) v->SetAutoSend(i++ % 2 == 0);
}

void CMainFrame::OnEvenSend() {
  int i = 0;
  for (const QPointer<CZarnView>& v : m_pages.PagesToWalk())
    if (v) v->SetAutoSend(i++ % 2 == 1);
}

void CMainFrame::OnClearCurrent() {
  if (CZarnView* view = GetActiveView()) view->ResetCounters();
}

void CMainFrame::OnClearAll() {
  for (const QPointer<CZarnView>& v : m_pages.PagesToWalk())
    if (v) v->ResetCounters();
}

void CMainFrame::OnLogAll() {
  int started = 0, failed = 0;
  // No box per page: a page that cannot log says so in the status bar, and
  // the count follows.
  for (const QPointer<CZarnView>& v : m_pages.PagesToWalk()) {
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
  for (const QPointer<CZarnView>& v : m_pages.PagesToWalk()) {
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

void CMainFrame::OnDefaultCodePageChanged() { m_pages.DefaultCodePageChanged(); }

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
