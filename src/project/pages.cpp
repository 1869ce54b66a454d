// Single pages of the open project: add, open or activate, forget a closed
// frame, delete one or all, close all. The project holds the entries (id,
// name); m_openPages holds guarded pointers to the open frames.
#include <QMdiArea>
#include <QElapsedTimer>
#include <QSet>
#include <QTabBar>
#include <QThread>
#include <QTimer>

#include "dialogs/dlgnames.h"
#include "page/childframe.h"
#include "page/zarnview.h"
#include "platform/displaytext.h"
#include "core/fs/appfolder.h"
#include "platform/ui/modal.h"
#include "project/fileview.h"
#include "shell/mainframe.h"

namespace {

void ShowMaximizedAndActivate(QMdiArea* area, CChildFrame* frame) {
  frame->SetUnshown(false);
  frame->showMaximized();
  if (area) area->setActiveSubWindow(frame);
}

// Long enough to close several pages, short enough that painting, input
// and signals wait no longer than a frame or two. A page's teardown posts
// a little work of its own, which follows the slice.
constexpr qint64 kCloseAllSliceMs = 25;

void PostClose(CChildFrame* frame) {
  if (frame) PostMessage(frame, WM_CLOSE, 0, 0);
}

// Status-bar texts of writes that failed without asking anything.
QString Unwritten(const QString& what, const QString& path) {
  return QStringLiteral("无法写入%1 %2").arg(what, path);
}

}  // namespace

CChildFrame* CMainFrame::CreatePageFrame(int id, const QString& name) {
  if (!m_mdiArea) return nullptr;
  auto* frame = new CChildFrame(this, id, name);
  // The area raises a new frame above all but the frames kept on top, and
  // finds those by checking every frame against every frame; one that is
  // itself kept on top is simply raised. It is not kept on top after that.
  m_mdiArea->addSubWindow(frame, frame->windowFlags() | Qt::WindowStaysOnTopHint);
  frame->setWindowFlags(frame->windowFlags() & ~Qt::WindowStaysOnTopHint);
  if (!frame->LoadFrame()) {
    m_mdiArea->removeSubWindow(frame);
    delete frame;
    return nullptr;
  }
  return frame;
}

void CMainFrame::OnAddPage() {
  const QString proposal = m_project.ProposedPageName();
  CDlgAddDebug dlg(this);
  dlg.m_strName = proposal;
  if (dlg.DoModal() != IDOK) return;
  QString name = dlg.m_strName.isEmpty() ? proposal : dlg.m_strName;

  if (m_project.HasPageNamed(name)) {
    const QString question =
        QStringLiteral("已经有一个 ‘") + DisplayText(name) + QStringLiteral("’  页面存在了，是否真的需要重复？");
    if (::MessageBox(this, question, QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }

  FinishCloseAll();  // the new page is painted and activated at once
  const int id = m_project.NewPageId();
  const CProject::NameTaken taken = m_project.TakeName(name);
  if (!taken.projectSaved) ShowStatusMessage(Unwritten(QStringLiteral("工程文件"), m_project.Path()));
  if (!taken.settingsSaved)
    ShowStatusMessage(Unwritten(QStringLiteral("设置文件"), SettingsPath()));
  name = taken.pageName;

  CChildFrame* frame = CreatePageFrame(id, name);
  if (!frame) return;
  frame->m_bNewest = TRUE;
  // The entry exists before the page initialises, because the new page
  // saves the page list.
  m_project.AddPage(id, name);
  const QPointer<CChildFrame> guard(frame);
  frame->InitialUpdateFrame();
  if (!guard) return;
  ShowMaximizedAndActivate(m_mdiArea, frame);
  frame->setWindowTitle(DisplayText(name));
  for (const QPointer<CChildFrame>& f : m_openPages)
    if (f) f->m_bNewest = FALSE;
  m_openPages.append(frame);
}

LRESULT CMainFrame::OnOpenPage(WPARAM wParam, LPARAM lParam) {
  const int id = static_cast<int>(wParam);
  const bool inRun = lParam == kOpenInRun;
  if (id <= 0) return 0;
  // A page still closing goes first: its frame, overview row and saved
  // parameters must not meet the page opening again.
  FinishCloseAll();
  CChildFrame* open = nullptr;
  for (const QPointer<CChildFrame>& f : m_openPages)
    if (f && f->m_nPageId == id) open = f;
  if (open) {
    ShowMaximizedAndActivate(m_mdiArea, open);
    return 0;
  }

  const QString name = m_project.PageNameForId(id);
  CChildFrame* frame = CreatePageFrame(id, name);
  if (!frame) return 0;
  const QPointer<CChildFrame> guard(frame);
  frame->InitialUpdateFrame();
  if (!guard) return 0;
  if (inRun) {
    // Shown at the end of the run, if it is the last, or when brought to
    // the front: showing and activating each page costs a walk over all.
    frame->SetUnshown(true);
    frame->hide();
    // As every frame not in front: switching the area's updates stops here.
    frame->setUpdatesEnabled(false);
    m_pRunLast = frame;
    HideTabsOf({frame});
  } else {
    ShowMaximizedAndActivate(m_mdiArea, frame);
  }
  frame->setWindowTitle(DisplayText(name));
  m_openPages.append(frame);
  return 0;
}

// Activating a page walks every frame of the MDI area (each other frame is
// deactivated, and unless they are off already the whole area's updates are
// switched off and on again), and a tab strip in view lays out every tab for
// each one added or removed: for a run of pages both are done once, at the
// end.
// The strip measures every tab it shows whenever a tab comes or goes: the
// tabs of a run of pages opening or closing wait hidden (all but the
// current one) until the run is over.
void CMainFrame::HideTabsOf(const QList<QPointer<CChildFrame>>& frames) {
  auto* tabs = m_mdiArea ? m_mdiArea->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (!tabs || frames.isEmpty()) return;
  const QList<QMdiSubWindow*> order = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
  const auto hideTab = [&](int i) {
    if (i < 0 || i >= tabs->count() || i == tabs->currentIndex() || !tabs->isTabVisible(i)) return;
    tabs->setTabVisible(i, false);
    m_bTabsHidden = true;
  };
  if (frames.size() == 1) {  // a page just opened: the last tab
    hideTab(static_cast<int>(order.lastIndexOf(frames.first().data())));
    return;
  }
  QSet<const QMdiSubWindow*> hide;
  for (const QPointer<CChildFrame>& f : frames)
    if (f) hide.insert(f.data());
  for (int i = 0; i < order.size(); ++i)
    if (hide.contains(order[i])) hideTab(i);
}

void CMainFrame::ShowHiddenTabs() {
  if (!m_bTabsHidden) return;
  m_bTabsHidden = false;
  auto* tabs = m_mdiArea ? m_mdiArea->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (!tabs) return;
  HoldPageArea();
  for (int i = 0; i < tabs->count(); ++i)
    if (!tabs->isTabVisible(i)) tabs->setTabVisible(i, true);
  ReleasePageArea();
}

void CMainFrame::HoldPageArea() {
  if (m_nPageAreaHeld++ > 0 || !m_mdiArea) return;
  m_mdiArea->setUpdatesEnabled(false);
  m_pHiddenTabs = m_mdiArea->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
  if (m_pHiddenTabs && m_pHiddenTabs->isVisible())
    m_pHiddenTabs->hide();
  else
    m_pHiddenTabs = nullptr;
}

void CMainFrame::ReleasePageArea() {
  if (m_nPageAreaHeld <= 0 || --m_nPageAreaHeld > 0) return;
  if (m_pHiddenTabs) m_pHiddenTabs->show();
  m_pHiddenTabs = nullptr;
  if (m_mdiArea) m_mdiArea->setUpdatesEnabled(true);
}

LRESULT CMainFrame::OnPageClosed(WPARAM, LPARAM) {
  // The index the page computed may be stale by now (another page may have
  // gone first): drop every frame that no longer exists, by identity.
  m_openPages.removeIf([](const QPointer<CChildFrame>& f) { return f.isNull(); });
  return 0;
}

void CMainFrame::OnDeletePage() {
  const int sel = m_paneProject->GetCurSel();
  if (sel < 0) {
    ::MessageBox(m_paneProject, QStringLiteral("请先选中你要删除的页面"), QStringLiteral("提示"), MB_OK);
    return;
  }
  if (::MessageBox(m_paneProject, QStringLiteral("是否真的要删除 %1").arg(DisplayText(m_paneProject->GetText(sel))),
                   QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // The answer may have taken a while; the entry asked about is still the
  // one at `sel`, as only the frame's commands change the list and they
  // wait for the box.
  const int id = m_project.RemovePageAt(sel);
  if (id < 0) return;
  StopOpenAll();  // the indexes it walks have moved
  for (const QPointer<CChildFrame>& f : m_openPages) {
    if (f && f->m_nPageId == id) {
      PostClose(f);
      break;
    }
  }
}

void CMainFrame::OnDeleteAll() {
  StopOpenAll();
  FinishCloseAll();
  for (const QPointer<CChildFrame>& f : m_openPages) PostClose(f);
  m_openPages.clear();
  m_project.RemoveAllPages();
}

void CMainFrame::OnCloseAll() {
  StopOpenAll();
  m_togglePages.clear();  // every page it would reach is closing
  for (const QPointer<CChildFrame>& f : m_openPages)
    if (f) m_closingPages.append(f);
  m_openPages.clear();
  if (m_closingPages.isEmpty()) return;
  HideTabsOf(m_closingPages);
  // Held until the last of them has closed.
  if (!m_bCloseAllHolds) {
    m_bCloseAllHolds = true;
    HoldPageArea();
  }
  if (!m_pCloseAllTimer) {
    m_pCloseAllTimer = new QTimer(this);
    m_pCloseAllTimer->setSingleShot(true);
    m_pCloseAllTimer->setInterval(0);
    connect(m_pCloseAllTimer, &QTimer::timeout, this, &CMainFrame::CloseAllSlice);
  }
  m_pCloseAllTimer->start();
}

// Closing a page saves its parameters; the frame is then deleted at once
// where nothing of it can be on the stack: the outermost event loop runs no
// page's code (a box or popup menu a page opened runs a loop of its own),
// and no caller of this comes from a page. Elsewhere it is deleted from the
// event loop, as a page closed by hand is.
void CMainFrame::CloseQueuedPage(bool destroy) {
  const QPointer<CChildFrame> f = m_closingPages.takeFirst();
  if (!f) return;
  const bool closed = f->close();
  if (destroy && closed && f && QThread::currentThread()->loopLevel() <= 1) delete f.data();
}

// Each page is taken off the queue before it closes: a box its closing
// shows runs a loop that may run the next slice, or FinishCloseAll.
void CMainFrame::CloseAllSlice() {
  QElapsedTimer clock;
  clock.start();
  while (!m_closingPages.isEmpty()) {
    CloseQueuedPage(true);
    if (clock.elapsed() >= kCloseAllSliceMs) break;
  }
  if (m_closingPages.isEmpty())
    EndCloseAll();
  else
    m_pCloseAllTimer->start();
}

void CMainFrame::FinishCloseAll(bool destroy) {
  if (m_pCloseAllTimer) m_pCloseAllTimer->stop();
  while (!m_closingPages.isEmpty()) CloseQueuedPage(destroy);
  EndCloseAll();
}

void CMainFrame::EndCloseAll() {
  if (!m_closingPages.isEmpty()) return;
  if (m_pCloseAllTimer) m_pCloseAllTimer->stop();
  if (!m_bCloseAllHolds) return;
  m_bCloseAllHolds = false;
  ShowHiddenTabs();  // of pages that would not close
  ReleasePageArea();
}

void CMainFrame::SaveOpenPagesParams() {
  for (const QPointer<CChildFrame>& f : m_openPages)
    if (f && f->GetActiveView()) f->GetActiveView()->SavePageParams();
}

int CMainFrame::OpenPageIndex(int pageId) const {
  for (int i = 0; i < m_openPages.size(); ++i)
    if (m_openPages[i] && m_openPages[i]->m_nPageId == pageId) return i;
  return -1;
}

void CMainFrame::SavePageList() {
  if (!m_project.Save()) ShowStatusMessage(Unwritten(QStringLiteral("工程文件"), m_project.Path()));
}

settings::PageParams CMainFrame::PageParams(const QString& pageName) const {
  return m_project.ReadPageParams(pageName);
}

bool CMainFrame::SavePageParams(const QString& projectPath, const QString& pageName, const settings::PageParams& p) {
  return m_project.WritePageParams(projectPath, pageName, p);
}
