#include "project/pagemanager.h"

#include <QThread>
#include <QTimer>
#include <utility>

#include "page/childframe.h"
#include "page/pagehost.h"
#include "page/zarnview.h"
#include "platform/displaytext.h"
#include "platform/ui/modal.h"
#include "platform/winmsg.h"
#include "project/model/project.h"

namespace {

// Long enough to open or close several pages, short enough that painting,
// input and signals wait no longer than a frame or two. A page's teardown
// or toggle posts a little work of its own, which follows the slice.
constexpr qint64 kOpenAllSliceMs = 25;
constexpr qint64 kCloseAllSliceMs = 25;
constexpr qint64 kToggleAllSliceMs = 25;

void PostClose(CChildFrame* frame) {
  if (frame) PostMessage(frame, WM_CLOSE, 0, 0);
}

// Status-bar texts of writes that failed without asking anything.
QString Unwritten(const QString& what, const QString& path) {
  return QStringLiteral("无法写入%1 %2").arg(what, path);
}

}  // namespace

CPageManager::CPageManager(CProject& project, CPageHost& host, IPageFrames& frames, QObject* parent)
    : QObject(parent), m_project(project), m_host(host), m_frames(frames) {}

CPageManager::~CPageManager() = default;

QTimer* CPageManager::SliceTimer(void (CPageManager::*slice)()) {
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setInterval(0);
  connect(timer, &QTimer::timeout, this, slice);
  return timer;
}

int CPageManager::OpenPageCount() const {
  int n = 0;
  for (const QPointer<CChildFrame>& f : m_openPages)
    if (f) ++n;
  return n;
}

int CPageManager::OpenPageIndex(int pageId) const {
  for (int i = 0; i < m_openPages.size(); ++i)
    if (m_openPages[i] && m_openPages[i]->m_nPageId == pageId) return i;
  return -1;
}

bool CPageManager::IsOpenPage(const CChildFrame* frame) const {
  if (!frame) return false;
  for (const QPointer<CChildFrame>& f : m_openPages)
    if (f == frame) return true;
  return false;
}

// ---- single pages

CChildFrame* CPageManager::OpenPage(int id, bool inRun) {
  if (id <= 0) return nullptr;
  // A page still closing goes first: its frame, overview row and saved
  // parameters must not meet the page opening again.
  FinishCloseAll();
  CChildFrame* open = nullptr;
  for (const QPointer<CChildFrame>& f : m_openPages)
    if (f && f->m_nPageId == id) open = f;
  if (open) {
    m_frames.ShowInFront(open);
    return open;
  }

  const QString name = m_project.PageNameForId(id);
  CChildFrame* frame = m_frames.CreatePageFrame(id, name);
  if (!frame) return nullptr;
  const QPointer<CChildFrame> guard(frame);
  frame->InitialUpdateFrame();
  if (!guard) return nullptr;
  if (inRun) {
    // Shown at the end of the run, if it is the last, or when brought to
    // the front: showing and activating each page costs a walk over all.
    m_frames.WaitUnshown(frame);
    m_pRunLast = frame;
  } else {
    m_frames.ShowInFront(frame);
  }
  frame->setWindowTitle(DisplayText(name));
  m_openPages.append(frame);
  return frame;
}

CChildFrame* CPageManager::AddPage(const QString& wanted) {
  FinishCloseAll();  // the new page is painted and activated at once
  const int id = m_project.NewPageId();
  const CProject::NameTaken taken = m_project.TakeName(wanted);
  if (!taken.projectSaved) m_host.ShowStatusMessage(Unwritten(QStringLiteral("工程文件"), m_project.Path()));
  if (!taken.settingsSaved) m_host.ShowStatusMessage(Unwritten(QStringLiteral("设置文件"), m_host.SettingsPath()));
  const QString name = taken.pageName;

  CChildFrame* frame = m_frames.CreatePageFrame(id, name);
  if (!frame) return nullptr;
  frame->m_bNewest = TRUE;
  // The entry exists before the page initialises, because the new page
  // saves the page list.
  m_project.AddPage(id, name);
  const QPointer<CChildFrame> guard(frame);
  frame->InitialUpdateFrame();
  if (!guard) return nullptr;
  m_frames.ShowInFront(frame);
  frame->setWindowTitle(DisplayText(name));
  for (const QPointer<CChildFrame>& f : m_openPages)
    if (f) f->m_bNewest = FALSE;
  m_openPages.append(frame);
  return frame;
}

void CPageManager::PageRemoved(int id) {
  StopOpenAll();  // the indexes it walks have moved
  for (const QPointer<CChildFrame>& f : m_openPages) {
    if (f && f->m_nPageId == id) {
      PostClose(f);
      break;
    }
  }
}

void CPageManager::RemoveAllPages() {
  StopOpenAll();
  FinishCloseAll();
  for (const QPointer<CChildFrame>& f : m_openPages) PostClose(f);
  m_openPages.clear();
  m_project.RemoveAllPages();
}

void CPageManager::PageClosed() {
  m_openPages.removeIf([](const QPointer<CChildFrame>& f) { return f.isNull(); });
}

// ---- 关闭所有

void CPageManager::CloseAll() {
  StopOpenAll();
  m_togglePages.clear();  // every page it would reach is closing
  for (const QPointer<CChildFrame>& f : m_openPages)
    if (f) m_closingPages.append(f);
  m_openPages.clear();
  if (m_closingPages.isEmpty()) return;
  m_frames.HideTabsOf(m_closingPages);
  // Held until the last of them has closed.
  if (!m_bCloseAllHolds) {
    m_bCloseAllHolds = true;
    m_frames.HoldPageArea();
  }
  if (!m_pCloseAllTimer) m_pCloseAllTimer = SliceTimer(&CPageManager::CloseAllSlice);
  m_pCloseAllTimer->start();
}

// Closing a page saves its parameters; the frame is then deleted at once
// where nothing of it can be on the stack: the outermost event loop runs no
// page's code (a box or popup menu a page opened runs a loop of its own),
// and no caller of this comes from a page. Elsewhere it is deleted from the
// event loop, as a page closed by hand is.
void CPageManager::CloseQueuedPage(bool destroy) {
  const QPointer<CChildFrame> f = m_closingPages.takeFirst();
  if (!f) return;
  const bool closed = f->close();
  if (destroy && closed && f && QThread::currentThread()->loopLevel() <= 1) delete f.data();
}

// Each page is taken off the queue before it closes: a box its closing
// shows runs a loop that may run the next slice, or FinishCloseAll.
void CPageManager::CloseAllSlice() {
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

void CPageManager::FinishCloseAll(bool destroy) {
  if (m_pCloseAllTimer) m_pCloseAllTimer->stop();
  while (!m_closingPages.isEmpty()) CloseQueuedPage(destroy);
  EndCloseAll();
}

void CPageManager::EndCloseAll() {
  if (!m_closingPages.isEmpty()) return;
  if (m_pCloseAllTimer) m_pCloseAllTimer->stop();
  if (!m_bCloseAllHolds) return;
  m_bCloseAllHolds = false;
  m_frames.ShowHiddenTabs();  // of pages that would not close
  m_frames.ReleasePageArea();
}

// Each page closes as in a window: its endpoint, its timers, its log.
void CPageManager::CloseEveryPageNow() {
  const QList<QPointer<CChildFrame>> pages = m_openPages;
  for (const QPointer<CChildFrame>& f : pages) {
    if (f) f->close();
    delete f.data();
  }
  m_openPages.clear();
}

// ---- 打开所有

// Synchronous: no input, timer or socket is taken in between, so the
// progress is painted directly.
void CPageManager::OpenAll() {
  StopOpenAll();
  FinishCloseAll();
  if (m_project.PageCount() == 0) return;
  m_frames.ShowOpenProgress(0, m_project.PageCount(), true);
  QElapsedTimer sincePaint;
  sincePaint.start();
  m_frames.HoldPageArea();
  for (int i = 0; i < m_project.PageCount(); ++i) {
    OpenPage(m_project.PageAt(i).id, true);
    if (sincePaint.elapsed() >= m_nOpenAllPaintMs) {
      m_frames.ShowOpenProgress(i + 1, m_project.PageCount(), true);
      sincePaint.restart();
    }
  }
  EndOpeningRun(true);
  m_frames.ReleasePageArea();
  m_frames.ShowOpenProgress(0, 0, false);
}

void CPageManager::StartOpenAllInSlices() {
  StopOpenAll();
  FinishCloseAll();
  if (m_project.PageCount() == 0) return;
  if (!m_pOpenAllTimer) m_pOpenAllTimer = SliceTimer(&CPageManager::OpenAllSlice);
  m_nOpenAllNext = 0;
  m_nOpenAllTotal = m_project.PageCount();
  m_frames.ShowOpenProgress(0, m_nOpenAllTotal, false);
  m_pOpenAllTimer->start();
}

void CPageManager::StopOpenAll() {
  if (m_nOpenAllTotal > 0) m_frames.ShowOpenProgress(0, 0, false);
  EndOpeningRun(true);
  if (m_bOpenRunHolds) {
    m_bOpenRunHolds = false;
    m_frames.ReleasePageArea();
  }
  m_nOpenAllNext = 0;
  m_nOpenAllTotal = 0;
  if (m_pOpenAllTimer) m_pOpenAllTimer->stop();
}

// The one place that knows how far the opening has come: page
// m_nOpenAllNext of m_nOpenAllTotal. Opening a page may show a box whose
// loop runs anything, StopOpenAll included: the loop re-reads the state
// after every page.
void CPageManager::OpenAllSlice() {
  QElapsedTimer clock;
  clock.start();
  // The area stays held from slice to slice and paints about as often as
  // 打开所有 shows its progress: painting it after every slice was a tenth
  // of the opening.
  if (!m_bOpenRunHolds) {
    m_bOpenRunHolds = true;
    m_openRunPainted.start();
    m_frames.HoldPageArea();
  }
  bool opened = false;
  while (m_nOpenAllNext < m_nOpenAllTotal && !ModalsDismissed()) {
    const int i = m_nOpenAllNext++;
    if (i >= m_project.PageCount()) break;
    OpenPage(m_project.PageAt(i).id, true);
    opened = true;
    if (clock.elapsed() >= kOpenAllSliceMs) break;
  }
  EndOpeningRun(false);
  if (m_openRunPainted.elapsed() >= kOpenAllPaintMs && m_bOpenRunHolds) {
    m_bOpenRunHolds = false;
    m_frames.ReleasePageArea();
  }
  const bool more = m_nOpenAllNext < m_nOpenAllTotal && m_nOpenAllNext < m_project.PageCount();
  if (more && !ModalsDismissed()) m_frames.ShowOpenProgress(m_nOpenAllNext, m_nOpenAllTotal, false);
  // The end of the run (the last page shown, every tab laid out) takes a
  // turn of its own, after a full slice.
  if ((more || opened) && !ModalsDismissed())
    m_pOpenAllTimer->start();
  else
    StopOpenAll();
}

// Pages opened in a run wait unshown: the run's last page is shown and
// activated when the run is over, as if each page had been opened in turn;
// until then the first page shows, so the window is not empty.
void CPageManager::EndOpeningRun(bool over) {
  const QPointer<CChildFrame> last = m_pRunLast;
  if (over) m_pRunLast = nullptr;
  m_frames.EndOpeningRun(last, over);
}

// ---- 连接所有 / 断开所有

QList<QPointer<CZarnView>> CPageManager::OpenViews() const {
  QList<QPointer<CZarnView>> views;
  for (const QPointer<CChildFrame>& f : m_openPages)
    if (f && f->GetActiveView()) views.append(f->GetActiveView());
  return views;
}

QList<QPointer<CZarnView>> CPageManager::PagesToWalk() {
  if (IsOpeningAll()) OpenAll();
  FinishToggleAll();
  return OpenViews();
}

// 连接所有 and 断开所有 open or close a socket per page: for a thousand
// pages that is longer than input may wait. They walk the pages in opening
// order, a slice of pages per turn of the event loop; the first slice runs
// at once, so a few pages are done when the command returns. Each page is
// taken as it is when its turn comes.
void CPageManager::StartToggleAll(bool open) {
  QList<QPointer<CZarnView>> pages = PagesToWalk();
  m_togglePages = std::move(pages);
  m_bToggleConnect = open;
  if (!m_pToggleAllTimer) m_pToggleAllTimer = SliceTimer(&CPageManager::ToggleAllSlice);
  ToggleAllSlice();
}

// Each page is taken off the walk before it is toggled: a box it shows runs
// a loop that may run the next slice, or FinishToggleAll.
void CPageManager::ToggleNextPage() {
  const QPointer<CZarnView> v = m_togglePages.takeFirst();
  if (!v || v->HasEndpoint() == m_bToggleConnect) return;
  v->ToggleConnection();
  // A server serving a client drops the client first, then stops.
  if (!m_bToggleConnect && v && v->HasEndpoint()) v->ToggleConnection();
}

void CPageManager::ToggleAllSlice() {
  QElapsedTimer clock;
  clock.start();
  while (!m_togglePages.isEmpty()) {
    ToggleNextPage();
    if (clock.elapsed() >= kToggleAllSliceMs) break;
  }
  if (!m_togglePages.isEmpty()) m_pToggleAllTimer->start();
}

void CPageManager::FinishToggleAll() {
  if (m_pToggleAllTimer) m_pToggleAllTimer->stop();
  while (!m_togglePages.isEmpty()) ToggleNextPage();
}

void CPageManager::SaveOpenPagesParams() {
  for (const QPointer<CChildFrame>& f : m_openPages)
    if (f && f->GetActiveView()) f->GetActiveView()->SavePageParams();
}

void CPageManager::DefaultCodePageChanged() {
  // Pages opened later read the default as they take their parameters.
  for (const QPointer<CZarnView>& v : OpenViews())
    if (v) v->OnDefaultCodePageChanged();
}
