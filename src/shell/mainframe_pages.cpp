// The frame's side of its pages and project: the page commands' boxes, the
// MDI area the page manager shows its frames in (IPageFrames), and the
// project commands, start-up and shutdown, which the project controller
// carries out.
#include <QMdiArea>
#include <QSet>
#include <QTabBar>

#include "dialogs/dlgnames.h"
#include "page/childframe.h"
#include "page/zarnview.h"
#include "platform/displaytext.h"
#include "platform/ui/modal.h"
#include "project/fileview.h"
#include "shell/mainframe.h"

namespace {

// Status-bar texts of writes that failed without asking anything.
QString Unwritten(const QString& what, const QString& path) {
  return QStringLiteral("无法写入%1 %2").arg(what, path);
}

}  // namespace

// ---- IPageFrames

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

void CMainFrame::ShowInFront(CChildFrame* frame) {
  frame->SetUnshown(false);
  frame->showMaximized();
  if (m_mdiArea) m_mdiArea->setActiveSubWindow(frame);
}

void CMainFrame::WaitUnshown(CChildFrame* frame) {
  frame->SetUnshown(true);
  frame->hide();
  // As every frame not in front: switching the area's updates stops here.
  frame->setUpdatesEnabled(false);
  HideTabsOf({frame});
}

void CMainFrame::EndOpeningRun(CChildFrame* last, bool over) {
  if (!m_mdiArea) return;
  if (last && last->IsUnshown() && (over || !m_mdiArea->currentSubWindow()))
    CChildFrame::ShowPageFrame(m_mdiArea, last);
  if (over) ShowHiddenTabs();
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

// ---- page commands

void CMainFrame::OnAddPage() {
  const QString proposal = m_project.ProposedPageName();
  CDlgAddDebug dlg(this);
  dlg.m_strName = proposal;
  if (dlg.DoModal() != IDOK) return;
  const QString name = dlg.m_strName.isEmpty() ? proposal : dlg.m_strName;

  if (m_project.HasPageNamed(name)) {
    const QString question =
        QStringLiteral("已经有一个 ‘") + DisplayText(name) + QStringLiteral("’  页面存在了，是否真的需要重复？");
    if (::MessageBox(this, question, QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
  m_pages.AddPage(name);
}

LRESULT CMainFrame::OnOpenPage(WPARAM wParam, LPARAM lParam) {
  m_pages.OpenPage(static_cast<int>(wParam), lParam == kOpenInRun);
  return 0;
}

LRESULT CMainFrame::OnPageClosed(WPARAM, LPARAM) {
  // The index the page computed may be stale by now (another page may have
  // gone first): the manager drops every frame that no longer exists.
  m_pages.PageClosed();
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
  if (id >= 0) m_pages.PageRemoved(id);
}

void CMainFrame::OnDeleteAll() { m_pages.RemoveAllPages(); }

void CMainFrame::OnCloseAll() { m_pages.CloseAll(); }

void CMainFrame::FinishCloseAll(bool destroy) { m_pages.FinishCloseAll(destroy); }

void CMainFrame::SaveOpenPagesParams() { m_pages.SaveOpenPagesParams(); }

// ---- CPageHost

int CMainFrame::OpenPageIndex(int pageId) const { return m_pages.OpenPageIndex(pageId); }

void CMainFrame::SavePageList() {
  if (!m_project.Save()) ShowStatusMessage(Unwritten(QStringLiteral("工程文件"), m_project.Path()));
}

settings::PageParams CMainFrame::PageParams(const QString& pageName) const {
  return m_project.ReadPageParams(pageName);
}

bool CMainFrame::SavePageParams(const QString& projectPath, const QString& pageName, const settings::PageParams& p) {
  return m_project.WritePageParams(projectPath, pageName, p);
}

// ---- project commands, start-up and shutdown

void CMainFrame::OnOpenProject() { m_projects.OpenProject(); }
void CMainFrame::OnNewProject() { m_projects.NewProject(); }
void CMainFrame::OnSaveProject() { m_projects.SaveProject(); }
void CMainFrame::OnSetDefault() { m_projects.SetDefault(); }
void CMainFrame::LoadProjectPages() { m_projects.LoadProjectPages(); }
bool CMainFrame::MayOpenProject(const QString& path) { return m_projects.MayOpenProject(path); }
void CMainFrame::StartupSteps() { m_projects.StartupSteps(m_strStartProject); }
void CMainFrame::LoadStartupProject() { m_projects.LoadStartupProject(m_bOpenAllAtStart); }
void CMainFrame::ShutdownSteps() { m_projects.ShutdownSteps(); }
