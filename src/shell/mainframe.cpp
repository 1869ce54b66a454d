// Placeholder; the main frame replaces it.
#include "shell/mainframe.h"

#include <QMdiArea>

CMainFrame* g_pMainFrame = nullptr;

CMainFrame::CMainFrame() {}
CMainFrame::~CMainFrame() {}
bool CMainFrame::Create() {
  g_pMainFrame = this;
  m_mdiArea = new QMdiArea(this);
  setCentralWidget(m_mdiArea);
  return true;
}
QAction* CMainFrame::Action(UINT) const { return nullptr; }
void CMainFrame::OnCommand(UINT) {}
void CMainFrame::UpdateCommandUI() {}
void CMainFrame::OnAppLook(UINT) {}
CZarnView* CMainFrame::GetActiveView() const { return nullptr; }
LRESULT CMainFrame::OnMessage(UINT, WPARAM, LPARAM, const QByteArray&) { return 0; }
bool CMainFrame::event(QEvent* e) { return DispatchMessageEvent(e, this) || QMainWindow::event(e); }
void CMainFrame::closeEvent(QCloseEvent* e) { QMainWindow::closeEvent(e); }
void CMainFrame::ShowStatusMessage(const QString&) {}
