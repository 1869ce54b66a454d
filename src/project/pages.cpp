// Single pages of the open project: add, open or activate, forget a closed
// frame, delete one or all, close all. The page list pane holds the entries
// (name, id); m_openPages holds guarded pointers to the open frames.
#include <QMdiArea>
#include <QTabBar>
#include <algorithm>

#include "dialogs/dlgnames.h"
#include "page/childframe.h"
#include "page/zarnview.h"
#include "platform/displaytext.h"
#include "core/fs/appfolder.h"
#include "platform/ui/modal.h"
#include "project/fileview.h"
#include "core/ini/ini.h"
#include "core/ini/values.h"
#include "core/rules/naming.h"
#include "core/settings/settings.h"
#include "shell/mainframe.h"

namespace {

void ShowMaximizedAndActivate(QMdiArea* area, CChildFrame* frame) {
  frame->showMaximized();
  if (area) area->setActiveSubWindow(frame);
}

void PostClose(CChildFrame* frame) {
  if (frame) PostMessage(frame, WM_CLOSE, 0, 0);
}

}  // namespace

CChildFrame* CMainFrame::CreatePageFrame(int id, const QString& name) {
  if (!m_mdiArea) return nullptr;
  auto* frame = new CChildFrame(id, name);
  m_mdiArea->addSubWindow(frame);
  if (!frame->LoadFrame()) {
    m_mdiArea->removeSubWindow(frame);
    delete frame;
    return nullptr;
  }
  return frame;
}

void CMainFrame::OnAddPage() {
  const QString proposal =
      QString::fromStdString(ProposePageName(m_strPagePrefix.toStdString(), m_nLastId, m_nIdWidth));
  CDlgAddDebug dlg(this);
  dlg.m_strName = proposal;
  if (dlg.DoModal() != IDOK) return;
  QString name = dlg.m_strName.isEmpty() ? proposal : dlg.m_strName;

  for (int i = 0; i < m_paneProject->GetCount(); ++i) {
    if (m_paneProject->GetText(i) != name) continue;
    const QString question =
        QStringLiteral("已经有一个 ‘") + DisplayText(name) + QStringLiteral("’  页面存在了，是否真的需要重复？");
    if (::MessageBox(this, question, QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    break;
  }

  const int id = ++m_nPageCounter;

  const NumberingUpdate n = TakeNumbering(name.toStdString());
  if (n.setLastId) m_nLastId = n.lastId;
  if (n.writeLstId) {
    CIniFile project(m_strProjectPath.toStdString());
    settings::WriteLastId(project, n.lstId);
    if (!project.Save()) ShowStatusMessage(QStringLiteral("无法写入工程文件 %1").arg(m_strProjectPath));
  }
  m_strPagePrefix = QString::fromStdString(n.prefix);
  m_nIdWidth = n.width;
  if (n.writeSysIni) {
    CIniFile sys(GetSettingsFile());
    settings::WritePageNaming(sys, n.prefix, n.width);
    if (!sys.Save()) ShowStatusMessage(QStringLiteral("无法写入设置文件 %1").arg(QString::fromStdString(sys.Path())));
  }
  name = QString::fromStdString(n.pageName);

  CChildFrame* frame = CreatePageFrame(id, name);
  if (!frame) return;
  frame->m_bNewest = TRUE;
  // The entry exists before the page initialises, because the new page
  // saves the page list.
  m_paneProject->SetItemData(m_paneProject->AddString(name), id);
  const QPointer<CChildFrame> guard(frame);
  frame->InitialUpdateFrame();
  if (!guard) return;
  ShowMaximizedAndActivate(m_mdiArea, frame);
  frame->setWindowTitle(DisplayText(name));
  for (const QPointer<CChildFrame>& f : m_openPages)
    if (f) f->m_bNewest = FALSE;
  m_openPages.append(frame);
}

LRESULT CMainFrame::OnOpenPage(WPARAM wParam, LPARAM) {
  const int id = static_cast<int>(wParam);
  if (id <= 0) return 0;
  CChildFrame* open = nullptr;
  for (const QPointer<CChildFrame>& f : m_openPages)
    if (f && f->m_nPageId == id) open = f;
  if (open) {
    ShowMaximizedAndActivate(m_mdiArea, open);
    return 0;
  }

  // The name comes from the list entry that carries the id: after deletions
  // the file's key of that number may name another page.
  QString name;
  bool listed = false;
  if (m_paneProject) {
    // A list as loaded holds id n at entry n - 1: found without a walk.
    if (m_paneProject->GetItemData(id - 1) == id) {
      name = m_paneProject->GetText(id - 1);
      listed = true;
    }
    for (int i = 0; i < m_paneProject->GetCount() && !listed; ++i) {
      if (m_paneProject->GetItemData(i) != id) continue;
      name = m_paneProject->GetText(i);
      listed = true;
    }
  }
  if (!listed)
    name = QString::fromStdString(settings::ReadPageById(CIniFile(m_strProjectPath.toStdString()), id));

  CChildFrame* frame = CreatePageFrame(id, name);
  if (!frame) return 0;
  const QPointer<CChildFrame> guard(frame);
  frame->InitialUpdateFrame();
  if (!guard) return 0;
  ShowMaximizedAndActivate(m_mdiArea, frame);
  frame->setWindowTitle(DisplayText(name));
  m_openPages.append(frame);
  return 0;
}

// Activating a page walks every frame of the MDI area (each other frame is
// deactivated, and unless they are off already the whole area's updates are
// switched off and on again), and a tab strip in view lays out every tab for
// each one added or removed: for a run of pages both are done once, at the
// end.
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
  const int id = m_paneProject->DeleteSelectedPage();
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
  for (const QPointer<CChildFrame>& f : m_openPages) PostClose(f);
  m_openPages.clear();
  m_paneProject->ResetContent();
  m_nPageCounter = 0;
}

void CMainFrame::OnCloseAll() {
  StopOpenAll();
  // The closes are posted; the area is released after the last of them.
  const bool hold = std::any_of(m_openPages.cbegin(), m_openPages.cend(),
                                [](const QPointer<CChildFrame>& f) { return !f.isNull(); });
  if (hold) HoldPageArea();
  for (const QPointer<CChildFrame>& f : m_openPages) PostClose(f);
  m_openPages.clear();
  if (hold) QMetaObject::invokeMethod(this, &CMainFrame::ReleasePageArea, Qt::QueuedConnection);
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
  if (m_paneProject && !m_paneProject->SavePageList())
    ShowStatusMessage(QStringLiteral("无法写入工程文件 %1").arg(m_strProjectPath));
}
