#include "shell/mainframe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "overview/outputwnd.h"
#include "page/childframe.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "project/fileview.h"
#include "shell/aboutdlg.h"
#include "shell/buildinfo.h"
#include "shell/commands.h"
#include "shell/customize.h"
#include "shell/guide.h"
#include "shell/icons.h"
#include "shell/looks.h"
#include "shell/profile.h"
#include "shell/resource.h"
#include "shell/windowsdlg.h"

CMainFrame* g_pMainFrame = nullptr;

CMainFrame::CMainFrame(CSettingsStore& settings)
    : m_settings(settings),
      m_project(settings),
      m_pages(m_project, *this, *this),
      m_projects(m_project, m_pages, settings, *this, this) {
  setObjectName(QStringLiteral("MainFrame"));
  connect(&m_settings, &CSettingsStore::defaultCodePageChanged, this, &CMainFrame::OnDefaultCodePageChanged);
  CProfile profile;
  bool ok = false;
  const uint look = profile.value(kKeyLook, kDefaultLook).toUInt(&ok);
  m_nLook = ok ? look : kDefaultLook;
}

CMainFrame::~CMainFrame() {
  RunShutdownOnce();
  // Pages go first, while every pane still exists; with their host cleared
  // they no longer report to a frame that is going away.
  if (m_mdiArea)
    for (CChildFrame* frame : m_mdiArea->findChildren<CChildFrame*>()) frame->ClearHost();
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
  delete m_pCustomizeDlg;
  if (m_mdiArea)
    if (auto* tabs = m_mdiArea->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly))
      tabs->removeEventFilter(this);
  delete m_mdiArea;
  m_mdiArea = nullptr;
}

QString CMainFrame::FrameTitle() {
  return QStringLiteral("%1-%2").arg(QString::fromUtf8(buildinfo::kCaption), QString::fromUtf8(buildinfo::kMaker));
}

bool CMainFrame::Create() {
  OnAppLook(m_nLook);
  g_pMainFrame = this;
  StartupSteps();

  setWindowIcon(AppIcon());
  setAccessibleName(FrameTitle());
  createMdiArea();
  createActions();
  createMenus();
  createToolBars();
  createStatusBar();
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
  if (!CreatePanes()) return false;
  m_pUserToolbars->LoadUserImages(QStringLiteral("./UserImages.bmp"));
  m_pUserToolbars->Load();

  LoadStartupProject();
  restoreLayout();
  fillToolbarsMenu(m_menuToolbars);

  setWindowTitle(FrameTitle());
  m_bTitleLocked = true;
  UpdateCommandUI();
  UpdateIndicators();
  return true;
}

void CMainFrame::createMdiArea() {
  m_mdiArea = new QMdiArea(this);
  m_mdiArea->setObjectName(QStringLiteral("MdiArea"));
  m_mdiArea->setAccessibleName(QStringLiteral("调试页面"));
  m_mdiArea->setViewMode(QMdiArea::TabbedView);
  m_mdiArea->setDocumentMode(true);
  m_mdiArea->setTabsClosable(true);
  m_mdiArea->setTabsMovable(true);
  // The strip itself gives no tab a button: making one lays out every tab
  // twice per tab added. refreshTabsNow puts ours on the current tab.
  if (auto* tabs = m_mdiArea->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    tabs->setTabsClosable(false);
    hookTabs(tabs);
  }
  setCentralWidget(m_mdiArea);
  connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
    SyncFrontFrame(w);
    bool fromTemplate = false;
    for (const QPointer<CChildFrame>& f : m_templateFrames)
      if (w && f == w) fromTemplate = true;
    UseTemplateMenu(fromTemplate);
    refreshTabs();
    UpdateCommandUI();
  });
  createDocumentsButton();
}

void CMainFrame::createDocumentsButton() {
  m_btnDocuments = new QToolButton(m_mdiArea);
  m_btnDocuments->setObjectName(QStringLiteral("DocumentsButton"));
  m_btnDocuments->setAccessibleName(QStringLiteral("打开的窗口"));
  m_btnDocuments->setToolTip(QStringLiteral("打开的窗口"));
  m_btnDocuments->setArrowType(Qt::DownArrow);
  m_btnDocuments->setAutoRaise(true);
  m_btnDocuments->setPopupMode(QToolButton::InstantPopup);
  m_menuDocuments = new QMenu(m_btnDocuments);
  m_menuDocuments->setAccessibleName(QStringLiteral("打开的窗口"));
  connect(m_menuDocuments, &QMenu::aboutToShow, this, &CMainFrame::FillDocumentsMenu);
  m_btnDocuments->setMenu(m_menuDocuments);
  m_btnDocuments->hide();
}

void CMainFrame::FillDocumentsMenu() {
  m_menuDocuments->clear();
  QMdiSubWindow* current = m_mdiArea->currentSubWindow();
  for (QMdiSubWindow* w : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
    if (IsClosedFrame(w)) continue;  // deletion still pending
    const QString title = w->windowTitle().isEmpty() ? QStringLiteral("（无标题）") : w->windowTitle();
    QAction* a = m_menuDocuments->addAction(title);
    a->setCheckable(true);
    a->setChecked(w == current);
    const QPointer<QMdiSubWindow> target(w);
    connect(a, &QAction::triggered, this, [this, target] {
      if (target) CChildFrame::ShowPageFrame(m_mdiArea, target);
    });
  }
}

// The MDI area lays its tab bar over its whole width; the documents button
// takes the right end of that strip.
void CMainFrame::placeDocumentsButton() {
  auto* tabs = m_mdiArea ? m_mdiArea->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (!tabs || !m_btnDocuments) return;
  if (tabs->isHidden() || tabs->height() <= 0) {
    m_btnDocuments->hide();
    return;
  }
  const int side = tabs->height();
  int right = m_mdiArea->width();
  if (QWidget* bar = m_mdiArea->verticalScrollBar(); bar && bar->isVisible()) right -= bar->width();
  const int width = std::max(0, right - tabs->x() - side);
  if (tabs->width() != width) tabs->resize(width, tabs->height());
  m_btnDocuments->setGeometry(tabs->x() + width, tabs->y(), side, side);
  m_btnDocuments->show();
  m_btnDocuments->raise();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
  if (m_mdiArea && watched->parent() == m_mdiArea && qobject_cast<QTabBar*>(watched)) {
    switch (e->type()) {
      case QEvent::Resize:
      case QEvent::Move:
      case QEvent::Show:
      case QEvent::Hide:
        placeDocumentsButton();
        break;
      default:
        break;
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

namespace {

// The close button of the current tab, drawn as the tab strip draws its
// own. A click asks the strip to close the tab that holds the button.
class CTabCloseButton : public QAbstractButton {
 public:
  explicit CTabCloseButton(QTabBar* tabs) : QAbstractButton(tabs), m_tabs(tabs) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(QStringLiteral("关闭"));
    setAccessibleName(QStringLiteral("关闭"));
    resize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] {
      for (int i = 0; i < m_tabs->count(); ++i)
        for (auto side : {QTabBar::LeftSide, QTabBar::RightSide})
          if (m_tabs->tabButton(i, side) == this) {
            emit m_tabs->tabCloseRequested(i);
            return;
          }
    });
  }
  QSize sizeHint() const override {
    ensurePolished();
    return {style()->pixelMetric(QStyle::PM_TabCloseIndicatorWidth, nullptr, this),
            style()->pixelMetric(QStyle::PM_TabCloseIndicatorHeight, nullptr, this)};
  }

 protected:
  void enterEvent(QEnterEvent* e) override {
    if (isEnabled()) update();
    QAbstractButton::enterEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    if (isEnabled()) update();
    QAbstractButton::leaveEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    opt.state |= QStyle::State_AutoRaise;
    if (isEnabled() && underMouse() && !isChecked() && !isDown()) opt.state |= QStyle::State_Raised;
    if (isDown()) opt.state |= QStyle::State_Sunken;
    opt.state |= QStyle::State_Selected;  // only ever on the current tab
    style()->drawPrimitive(QStyle::PE_IndicatorTabClose, &opt, &p, this);
  }

 private:
  QTabBar* m_tabs;
};

}  // namespace

// Only the current tab carries a close button, and tabs carry no icons.
// The strip, whenever any tab changes, lays out every tab (measuring its
// text), and more so for tabs with buttons: with hundreds of tabs each
// activation cost the square. So the other tabs have none, and one button
// of ours goes to whichever tab becomes current.
// Only the frame in front paints. The others lie under it, and Qt switches
// the whole area's updates off and on for each activation: every widget of
// every frame was marked dirty and then painted over. With nothing active
// (the window lost the focus) the frame in front is still the current one,
// or else the top of the stack.
void CMainFrame::SyncFrontFrame(QMdiSubWindow* activated) {
  if (!m_mdiArea) return;
  QMdiSubWindow* front = activated ? activated : m_mdiArea->currentSubWindow();
  if (!front) {
    const QList<QMdiSubWindow*> stack = m_mdiArea->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stack.crbegin(); it != stack.crend() && !front; ++it)
      if (!(*it)->isHidden()) front = *it;
  }
  if (!front) return;
  if (m_pFrontFrame && m_pFrontFrame != front) m_pFrontFrame->setUpdatesEnabled(false);
  if (!front->updatesEnabled()) front->setUpdatesEnabled(true);
  m_pFrontFrame = front;
}

// Run from the event loop: the strip announces a new current tab from
// within its own insertions and removals, where moving buttons between
// tabs would meet its half-updated state.
void CMainFrame::refreshTabs() {
  if (m_bTabsRefreshQueued) return;
  m_bTabsRefreshQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_bTabsRefreshQueued = false;
        refreshTabsNow();
      },
      Qt::QueuedConnection);
}

void CMainFrame::hookTabs(QTabBar* tabs) {
  if (tabs->property("zarnHooked").toBool()) return;
  tabs->setProperty("zarnHooked", true);
  tabs->setAccessibleName(QStringLiteral("页面标签"));
  connect(tabs, &QTabBar::currentChanged, this, [this] { refreshTabs(); });
  // The area greys the tab it leaves when that tab's frame is hidden (it
  // takes the frame for one hidden on purpose) and gives it back only when
  // the frame is shown: a greyed tab takes no click. A page that waits
  // unshown is no such frame. The first page of a run has the current tab
  // while it waits, so the run's last page coming to the front greyed it.
  // Connected after the area's own handler, so it runs after it.
  connect(tabs, &QTabBar::currentChanged, this, [this, tabs] {
    QList<QMdiSubWindow*> frames;
    for (int i = 0; i < tabs->count(); ++i) {
      if (tabs->isTabEnabled(i)) continue;
      if (frames.isEmpty()) frames = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
      auto* page = qobject_cast<CChildFrame*>(frames.value(i));
      if (page && page->IsUnshown()) tabs->setTabEnabled(i, true);
    }
  });
  // The area activates only shown frames; a page still unshown is shown
  // from the event loop, outside the strip's own insertions and removals.
  connect(
      tabs, &QTabBar::currentChanged, this,
      [this, tabs] {
        const QList<QMdiSubWindow*> frames = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
        const int i = tabs->currentIndex();
        auto* page = qobject_cast<CChildFrame*>(frames.value(i));
        // Not one that is closing.
        if (page && page->IsUnshown() && m_pages.IsOpenPage(page)) CChildFrame::ShowPageFrame(m_mdiArea, page);
      },
      Qt::QueuedConnection);
  tabs->installEventFilter(this);
  placeDocumentsButton();
}

void CMainFrame::refreshTabsNow() {
  if (!m_mdiArea) return;
  // A frame closed in front, with nothing activated after it.
  if (!m_pFrontFrame || m_pFrontFrame->isHidden()) SyncFrontFrame(nullptr);
  auto* tabs = m_mdiArea->findChild<QTabBar*>();
  if (!tabs) return;
  hookTabs(tabs);
  const int current = tabs->currentIndex();
  bool currentHasButton = false;
  // A shown strip lays out every tab for each tab changed; hidden, once.
  int changes = 0;
  for (int i = 0; i < tabs->count() && changes < 2; ++i)
    if (!tabs->tabIcon(i).isNull() || (i != current && (tabs->tabButton(i, QTabBar::LeftSide) ||
                                                        tabs->tabButton(i, QTabBar::RightSide))))
      ++changes;
  const bool hold = changes > 1;
  if (hold) HoldPageArea();
  bool oursOnATab = false, oursTakenOff = false;
  for (int i = 0; i < tabs->count(); ++i) {
    if (!tabs->tabIcon(i).isNull()) tabs->setTabIcon(i, QIcon());
    for (auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
      QWidget* b = tabs->tabButton(i, side);
      if (!b) continue;
      if (b == m_btnTabClose) oursOnATab = true;
      if (i == current) {
        if (b->accessibleName().isEmpty()) b->setAccessibleName(QStringLiteral("关闭"));
        b->setVisible(true);
        currentHasButton = true;
        continue;
      }
      tabs->setTabButton(i, side, nullptr);
      if (b == m_btnTabClose)
        oursTakenOff = true;
      else
        b->deleteLater();
    }
  }
  if (hold) ReleasePageArea();
  // Ours on no tab left with a closed tab, which deletes its buttons later:
  // it must not be handed to another tab.
  if (!oursOnATab) m_btnTabClose = nullptr;
  const bool wanted = current >= 0 && !currentHasButton && m_mdiArea->tabsClosable();
  if (!wanted) {
    if (m_btnTabClose && oursTakenOff) {
      m_btnTabClose->deleteLater();
      m_btnTabClose = nullptr;
    }
    return;
  }
  if (!m_btnTabClose) m_btnTabClose = new CTabCloseButton(tabs);
  const auto side = static_cast<QTabBar::ButtonPosition>(
      tabs->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, tabs));
  tabs->setTabButton(current, side, m_btnTabClose);
}

bool CMainFrame::CreatePanes() {
  m_paneProject = new CFileView(this);
  m_paneProject->setObjectName(QStringLiteral("ProjectPane"));
  m_paneProject->setWindowTitle(QStringLiteral("调试工程"));
  m_paneProject->setAccessibleName(QStringLiteral("调试工程"));
  m_paneProject->setWindowIcon(ProjectPaneIcon());
  m_paneProject->setAllowedAreas(Qt::AllDockWidgetAreas);
  m_paneProject->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                             QDockWidget::DockWidgetFloatable);
  addDockWidget(Qt::LeftDockWidgetArea, m_paneProject);
  m_paneProject->SetProject(&m_project);
  // Posted: the page opens once the press on the list has been handled.
  connect(m_paneProject, &CFileView::openPageRequested, this,
          [this](int id) { PostMessage(this, WM_OPEN_PAGE, static_cast<WPARAM>(id), 0); });

  m_paneOverview = new COutputWnd(this);
  m_paneOverview->setObjectName(QStringLiteral("OverviewPane"));
  m_paneOverview->setWindowTitle(QStringLiteral("概况"));
  m_paneOverview->setAccessibleName(QStringLiteral("概况"));
  m_paneOverview->setWindowIcon(OverviewPaneIcon());
  m_paneOverview->setAllowedAreas(Qt::AllDockWidgetAreas);
  m_paneOverview->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                              QDockWidget::DockWidgetFloatable);
  addDockWidget(Qt::BottomDockWidgetArea, m_paneOverview);

  // The page list takes the full height on the left, as docked first.
  setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
  resizeDocks({m_paneProject}, {200}, Qt::Horizontal);
  // Low enough that a page fits above it in the first window.
  resizeDocks({m_paneOverview}, {140}, Qt::Vertical);
  return true;
}

void CMainFrame::restoreLayout() {
  CProfile profile;
  const QByteArray geometry = profile.value(kKeyGeometry).toByteArray();
  const bool restored = !geometry.isEmpty() && restoreGeometry(geometry);
  if (!restored) resize(kDefaultSize);
  fitToScreen();
  if (!restored) {
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  }
  const QByteArray state = profile.value(kKeyState).toByteArray();
  if (!state.isEmpty()) restoreState(state);
}

// Before the window is shown its frame is unknown; a usual title bar and
// border are allowed for.
void CMainFrame::fitToScreen() {
  const QScreen* s = screen();
  if (!s || isMaximized() || isFullScreen()) return;
  const QRect avail = s->availableGeometry();
  const QMargins frame = isVisible() ? QMargins(geometry().left() - frameGeometry().left(),
                                                geometry().top() - frameGeometry().top(),
                                                frameGeometry().right() - geometry().right(),
                                                frameGeometry().bottom() - geometry().bottom())
                                     : QMargins(4, 30, 4, 4);
  const QRect room = avail.marginsRemoved(frame);
  const QSize fitted = size().boundedTo(room.size()).expandedTo(minimumSize());
  if (fitted != size()) resize(fitted);
  QPoint at = pos();
  at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - frame.left() - frame.right() - width())));
  at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - frame.top() - frame.bottom() - height())));
  if (at != pos()) move(at);
}

void CMainFrame::saveLayout() {
  CProfile profile;
  profile.setValue(kKeyGeometry, saveGeometry());
  profile.setValue(kKeyState, saveState());
}

void CMainFrame::RunShutdownOnce() {
  if (m_bShutdownDone) return;
  m_bShutdownDone = true;
  if (m_mdiArea) {  // Create() ran
    saveLayout();
    if (m_pUserToolbars) m_pUserToolbars->Save();
  }
  ShutdownSteps();
}

void CMainFrame::closeEvent(QCloseEvent* e) {
  RunShutdownOnce();
  e->accept();
}

void CMainFrame::changeEvent(QEvent* e) {
  // The title is fixed; a maximised page must not append its own.
  if (e->type() == QEvent::WindowTitleChange && m_bTitleLocked && windowTitle() != FrameTitle())
    setWindowTitle(FrameTitle());
  QMainWindow::changeEvent(e);
}

bool CMainFrame::event(QEvent* e) { return DispatchMessageEvent(e, this) || QMainWindow::event(e); }

LRESULT CMainFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray&) {
  LRESULT r = 0;
  switch (msg) {
    case WM_OPEN_PAGE:
      r = OnOpenPage(wParam, lParam);
      break;
    case WM_PAGE_CLOSED:
      r = OnPageClosed(wParam, lParam);
      break;
    default:
      return 0;
  }
  UpdateCommandUI();
  return r;
}

void CMainFrame::OnCommand(UINT id) {
  switch (id) {
    case ID_OPEN_PROJECT: OnOpenProject(); break;
    case ID_NEW_PROJECT: OnNewProject(); break;
    case ID_SAVE_PROJECT: OnSaveProject(); break;
    case ID_SET_DEFAULT: OnSetDefault(); break;
    case ID_ADD_PAGE: OnAddPage(); break;
    case ID_DELETE_PAGE: OnDeletePage(); break;
    case ID_DELETE_ALL: OnDeleteAll(); break;
    case ID_OPEN_ALL: OnOpenAll(); break;
    case ID_CLOSE_ALL: OnCloseAll(); break;
    case ID_CONNECT_ALL: OnConnectAll(); break;
    case ID_DISCONNECT_ALL: OnDisconnectAll(); break;
    case ID_START_ALL: OnStartAll(); break;
    case ID_STOP_ALL: OnStopAll(); break;
    case ID_ODD_SEND: OnOddSend(); break;
    case ID_EVEN_SEND: OnEvenSend(); break;
    case ID_CLEAR_CURRENT_CMD:
      // The active page handles it first, as the view precedes the frame.
      if (CZarnView* view = GetActiveView())
        view->OnClearCurrent();
      else
        OnClearCurrent();
      break;
    case ID_CLEAR_ALL: OnClearAll(); break;
    case ID_LOG_ALL: OnLogAll(); break;
    case ID_UNLOG_ALL: OnUnlogAll(); break;
    case ID_SETTINGS: OnSettings(); break;
    case ID_FILE_NEW: OnFileNew(); break;
    case ID_FILE_OPEN: OnFileOpen(); break;
    case ID_HELP_FINDER: OnHelpFinder(); break;
    case ID_APP_ABOUT: OnAbout(); break;
    case ID_APP_EXIT: OnAppExit(); break;
    case ID_WINDOW_MANAGER: OnWindowsDialog(); break;
    case ID_VIEW_CUSTOMIZE: OnCustomize(); break;
    case ID_VIEW_STATUS_BAR: statusBar()->setVisible(statusBar()->isHidden()); break;
    default:
      if (id >= ID_VIEW_APPLOOK_FIRST && id <= ID_VIEW_APPLOOK_LAST) OnAppLook(id);
      break;
  }
  UpdateCommandUI();
}

void CMainFrame::OnAppLook(UINT id) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_nLook = id;
  ApplyLook(id);
  update();
  CProfile profile;
  profile.setValue(kKeyLook, m_nLook);
  QApplication::restoreOverrideCursor();
}

CZarnView* CMainFrame::GetActiveView() const {
  if (!m_mdiArea) return nullptr;
  auto* frame = qobject_cast<CChildFrame*>(m_mdiArea->currentSubWindow());
  return frame ? frame->GetActiveView() : nullptr;
}

COverviewModel* CMainFrame::Overview() { return m_paneOverview ? m_paneOverview->Model() : nullptr; }

void CMainFrame::ShowStatusMessage(const QString& text) { statusBar()->showMessage(text, 6000); }

bool CMainFrame::LogFileAllowed(const QString& path) const { return IsAllowedLogFile(path); }

void CMainFrame::AllowLogFile(const QString& path) { AddAllowedLogFile(path); }

CChildFrame* CMainFrame::OnFileNew() {
  if (!m_mdiArea) return nullptr;
  auto* frame = new CChildFrame(this, 0, QString());
  if (!frame->LoadFrame()) {
    delete frame;
    return nullptr;
  }
  m_templateFrames.removeAll(nullptr);
  m_templateFrames.append(frame);
  m_mdiArea->addSubWindow(frame);
  const QPointer<CChildFrame> guard(frame);
  frame->InitialUpdateFrame();
  if (!guard) return nullptr;
  if (frame->windowTitle().isEmpty()) frame->setWindowTitle(QStringLiteral("Zarn%1").arg(++m_nTemplateDocs));
  frame->showMaximized();
  m_mdiArea->setActiveSubWindow(frame);
  return frame;
}

CChildFrame* CMainFrame::OnFileOpen() {
  const QString path = BrowseOpenFile(QString(), QString(), QString(), QString());
  if (path.isEmpty()) return nullptr;
  CChildFrame* frame = OnFileNew();
  // The document reads nothing from the file; only its name shows.
  if (frame) frame->setWindowTitle(path.section(QLatin1Char('/'), -1));
  return frame;
}

void CMainFrame::OnAbout() {
  CAboutDlg dlg(this);
  DoModal(&dlg);
}

void CMainFrame::OnHelpFinder() { OpenGuide(this); }

void CMainFrame::OnAppExit() { close(); }

void CMainFrame::OnWindowsDialog() {
  CWindowsDlg dlg(m_mdiArea, this);
  DoModal(&dlg);
}

CCustomizeDlg* CMainFrame::CustomizeDialog() const { return static_cast<CCustomizeDlg*>(m_pCustomizeDlg.data()); }

void CMainFrame::OnCustomize() {
  if (!m_pCustomizeDlg) {
    auto* dlg = new CCustomizeDlg(this, m_pUserToolbars);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    m_pCustomizeDlg = dlg;
  }
  m_pCustomizeDlg->show();
  m_pCustomizeDlg->raise();
  m_pCustomizeDlg->activateWindow();
}
