#include "page/childframe.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QScrollArea>

#include "page/zarnview.h"

CChildFrame::CChildFrame(CPageHost* host, int pageId, const QString& pageName, QWidget* parent)
    : QMdiSubWindow(parent), m_nPageId(pageId), m_strPageName(pageName), m_pHost(host) {
  setAttribute(Qt::WA_DeleteOnClose);
  // A tabbed page has no title bar to open it from, and its close action
  // put two shortcuts per page into the application's shortcut map, which
  // every enabling of an action searches through: the main frame's own
  // close action stands for it.
  setSystemMenu(nullptr);
}

// The page goes first, while its frame is still whole: its teardown looks
// the frame up among the open pages.
CChildFrame::~CChildFrame() { delete widget(); }

// The page keeps its control geometry: a frame smaller than the page's
// minimum scrolls it, as a form view does.
bool CChildFrame::LoadFrame() {
  if (m_pView) return true;
  m_pView = new CZarnView(this, m_pHost);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("PageScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(m_pView);
  // Not a focus stop of its own: Tab goes through the page's controls,
  // and the area scrolls to the one focused.
  scroll->setFocusPolicy(Qt::NoFocus);
  setWidget(scroll);
  return true;
}

void CChildFrame::ClearHost() {
  m_pHost = nullptr;
  if (m_pView) m_pView->ClearHost();
}

void CChildFrame::ShowPageFrame(QMdiArea* area, QMdiSubWindow* frame) {
  if (!frame) return;
  auto* page = qobject_cast<CChildFrame*>(frame);
  if (page && page->m_bUnshown) {
    page->m_bUnshown = false;
    page->showMaximized();
  }
  if (area) area->setActiveSubWindow(frame);
}

bool IsClosedFrame(const QMdiSubWindow* frame) {
  auto* page = qobject_cast<const CChildFrame*>(frame);
  return frame->isHidden() && !(page && page->IsUnshown());
}

void CChildFrame::InitialUpdateFrame() {
  if (m_pView && !m_pView->IsInited()) m_pView->OnInitialUpdate();
}

LRESULT CChildFrame::OnMessage(UINT msg, WPARAM, LPARAM, const QByteArray&) {
  if (msg == WM_CLOSE) close();
  return 0;
}

void CChildFrame::closeEvent(QCloseEvent* e) {
  if (m_pView && !m_pView->close()) {
    e->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(e);
  // Closed for good: no longer a page that waits to be shown.
  if (e->isAccepted()) m_bUnshown = false;
}

bool CChildFrame::event(QEvent* e) { return DispatchMessageEvent(e, this) || QMdiSubWindow::event(e); }
