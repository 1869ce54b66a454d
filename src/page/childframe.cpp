#include "page/childframe.h"

#include "page/zarnview.h"

CChildFrame::CChildFrame(int pageId, const QString& pageName, QWidget* parent)
    : QMdiSubWindow(parent), m_nPageId(pageId), m_strPageName(pageName) {
  setAttribute(Qt::WA_DeleteOnClose);
}

// The page goes first, while its frame is still whole: its teardown looks
// the frame up among the open pages.
CChildFrame::~CChildFrame() { delete widget(); }

bool CChildFrame::LoadFrame() {
  if (m_pView) return true;
  m_pView = new CZarnView(this);
  setWidget(m_pView);
  return true;
}

void CChildFrame::InitialUpdateFrame() {
  if (m_pView && !m_pView->m_bInited) m_pView->OnInitialUpdate();
}

LRESULT CChildFrame::OnMessage(UINT msg, WPARAM, LPARAM, const QByteArray&) {
  if (msg == WM_CLOSE) close();
  return 0;
}

bool CChildFrame::event(QEvent* e) { return DispatchMessageEvent(e, this) || QMdiSubWindow::event(e); }
