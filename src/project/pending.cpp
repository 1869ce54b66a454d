// Temporary empty definitions so that the shell links while the project
// commands are built; each moves to its own file as it is written.
#include "project/fileview.h"
#include "shell/mainframe.h"

// The parent given here is the first owner of the widget, so Qt deletes the list together with it.
CListBoxEx::CListBoxEx(QWidget* parent) : QListWidget(parent) {}
void CListBoxEx::mousePressEvent(QMouseEvent* e) { QListWidget::mousePressEvent(e); }
CFileView::CFileView(QWidget* parent) : QDockWidget(parent) {
  // The setWidget call below makes this list the dock's content. Qt's parent chain owns it, so
  // there is no delete here.
  m_wndPageList = new CListBoxEx(this);
  setWidget(m_wndPageList);
}
void CFileView::LoadPageList() {}
void CFileView::SavePageList() {}
int CFileView::DeleteSelectedPage() { return -1; }
int CFileView::GetCount() const { return m_wndPageList->count(); }
// The row must lie in 0..GetCount()-1, because QListWidget::item gives null for any other row and
// the result is used at once.
QString CFileView::GetText(int i) const { return m_wndPageList->item(i)->text(); }
// The item goes to the end, so its row is the new count less one: added to a list of three, it
// returns 3.
int CFileView::AddString(const QString& text) {
  m_wndPageList->addItem(text);
  return m_wndPageList->count() - 1;
}
// The id is stored in the item itself, so it moves with the row and goes when the row is deleted.
// The row must exist, as in GetText.
void CFileView::SetItemData(int i, int id) { m_wndPageList->item(i)->setData(Qt::UserRole, id); }
// A row that was never given an id reads as 0, the result of toInt on an empty QVariant.
int CFileView::GetItemData(int i) const { return m_wndPageList->item(i)->data(Qt::UserRole).toInt(); }
// Gives -1 when the list has no current row.
int CFileView::GetCurSel() const { return m_wndPageList->currentRow(); }
void CFileView::SetCurSel(int i) { m_wndPageList->setCurrentRow(i); }
// takeItem only detaches the item and hands it to the caller, so without the delete it would leak.
// For a row that does not exist it gives null, and deleting null does nothing.
void CFileView::DeleteString(int i) { delete m_wndPageList->takeItem(i); }
void CFileView::ResetContent() { m_wndPageList->clear(); }
LRESULT CFileView::OnMessage(UINT, WPARAM, LPARAM, const QByteArray&) { return 0; }
// The message dispatcher sees each event first. When it returns true the event ends here,
// otherwise the dock handles it as usual.
bool CFileView::event(QEvent* e) { return DispatchMessageEvent(e, this) || QDockWidget::event(e); }

CChildFrame* CMainFrame::CreatePageFrame(int, const QString&) { return nullptr; }
void CMainFrame::OnAddPage() {}
void CMainFrame::OnDeletePage() {}
void CMainFrame::OnDeleteAll() {}
void CMainFrame::OnCloseAll() {}
LRESULT CMainFrame::OnOpenPage(WPARAM, LPARAM) { return 0; }
LRESULT CMainFrame::OnPageClosed(WPARAM, LPARAM) { return 0; }
void CMainFrame::OnOpenProject() {}
void CMainFrame::OnNewProject() {}
void CMainFrame::OnSaveProject() {}
void CMainFrame::OnSetDefault() {}
void CMainFrame::OnOpenAll() {}
void CMainFrame::OnConnectAll() {}
void CMainFrame::OnDisconnectAll() {}
void CMainFrame::OnStartAll() {}
void CMainFrame::OnStopAll() {}
void CMainFrame::OnOddSend() {}
void CMainFrame::OnEvenSend() {}
void CMainFrame::OnClearCurrent() {}
void CMainFrame::OnClearAll() {}
void CMainFrame::OnSettings() {}
bool CMainFrame::IsCommandEnabled(UINT) const { return true; }
void CMainFrame::StartupSteps() {}
void CMainFrame::LoadStartupProject() {}
void CMainFrame::ShutdownSteps() {}
int CMainFrame::OpenPageIndex(int) const { return -1; }
void CMainFrame::SavePageList() {}
