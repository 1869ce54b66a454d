#pragma once
// The program's single top-level window: tabbed MDI area, page list pane on
// the left, connection overview at the bottom, menu bar, toolbar, status
// bar. It holds the open project (a CProject), whose pages a CPageManager
// opens into the frame's MDI area (IPageFrames) and whose files a
// CProjectController opens and saves.

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>
#include <map>

#include "page/pagehost.h"
#include "platform/winmsg.h"
#include "project/model/project.h"
#include "project/model/settingsstore.h"
#include "project/pagemanager.h"
#include "project/projectcontroller.h"

class CChildFrame;
class CCustomizeDlg;
class CFileView;
class CUserToolbars;
class COutputWnd;
class CZarnView;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTabBar;
class QTimer;
class QToolBar;
class QToolButton;

class CMainFrame : public QMainWindow, public CPageHost, public CMessageTarget, private IPageFrames {
  Q_OBJECT
 public:
  // `settings` is the program's settings file; it outlives the frame.
  explicit CMainFrame(CSettingsStore& settings);
  ~CMainFrame() override;

  // Builds bars, panes and the MDI area and runs the start-up steps
  // (the frame's OnCreate). false when a bar or pane cannot be created.
  bool Create();

  // ---- shell (src/shell)
  QAction* Action(UINT id) const;       // the command's action, or null
  void OnCommand(UINT id);              // dispatches a command id
  void UpdateCommandUI();               // refreshes enabling and marks
  void OnAppLook(UINT id);
  CZarnView* GetActiveView() const;     // view of the active MDI child, or null
  QMdiArea* MdiArea() const { return m_mdiArea; }
  // The fixed window title, "%s-%s" from the program caption and the maker.
  static QString FrameTitle();
  // Template frames (57600 / 57601): id 0, empty name, not open pages.
  // Null when the frame could not be made (or 57601 was cancelled).
  CChildFrame* OnFileNew();
  CChildFrame* OnFileOpen();
  void OnAbout();           // 57664
  void OnHelpFinder();      // 57667: the installed guide (shell/guide.h)
  void OnAppExit();         // 57665: closes the main window as its close button does
  // Menu 130 (文件, 视图, 帮助) while a template frame is active, else the
  // main menu 128.
  void UseTemplateMenu(bool templateMenu);
  // The documents menu at the right end of the page tabs: one entry per
  // open frame, the active one checked; choosing one activates it.
  QToolButton* DocumentsButton() const { return m_btnDocuments; }
  void FillDocumentsMenu();
  void OnWindowsDialog();   // 131
  void OnCustomize();       // 126 (modeless; a second call raises it)
  // Lock-key indicators: refreshes "大写", "数字", "滚动" from the display
  // server; all shown disabled where it cannot tell.
  void UpdateIndicators();
  QLabel* Indicator(UINT id) const;  // 59137..59139, or null
  QLabel* m_paneMessage = nullptr;   // status pane 0 ("就绪")
  // "正在打开页面 n/N" while the pages of the project open; hidden otherwise.
  QLabel* m_paneOpenProgress = nullptr;
  CUserToolbars* UserToolbars() const { return m_pUserToolbars; }
  CCustomizeDlg* CustomizeDialog() const;  // null until 126 ran, or after it closed
  // The context menu of the bars and panes: toolbars, panes, "自定义...".
  QMenu* createPopupMenu() override;

  QString m_strStartProject;
  QMenuBar* m_barMenu = nullptr;
  QToolBar* m_barStandard = nullptr;
  QStatusBar* m_barStatus = nullptr;
  CFileView* m_paneProject = nullptr;
  COutputWnd* m_paneOverview = nullptr;
  UINT m_nLook = 214;

  // ---- project state: the project (file, page list, numbering), the
  // open frames of its pages (in opening order) and the project commands.
  CProject& Project() { return m_project; }
  const CProject& Project() const { return m_project; }
  CPageManager& Pages() { return m_pages; }
  const QList<QPointer<CChildFrame>>& OpenPages() const { return m_pages.OpenPages(); }

  // ---- page and project commands (see CPageManager, CProjectController)
  void OnAddPage();
  void OnDeletePage();
  void OnDeleteAll();
  void OnCloseAll();
  void FinishCloseAll(bool destroy = true);
  bool IsClosingAll() const { return m_pages.IsClosingAll(); }
  // Writes the parameters of every open page into its section.
  void SaveOpenPagesParams();
  // lParam kOpenInRun: the page is one of a run (waits unshown).
  LRESULT OnOpenPage(WPARAM wParam, LPARAM lParam);
  static constexpr LPARAM kOpenInRun = 1;
  // The first window's size: on a 1366×768 screen it leaves room for a
  // desktop panel and a title bar, and every page control and overview
  // column shows in it unclipped.
  static constexpr QSize kDefaultSize{1280, 690};
  LRESULT OnPageClosed(WPARAM wParam, LPARAM lParam);
  // Loads the project's page list; a list cut to its bound is told in the
  // status bar.
  void LoadProjectPages();
  void OnOpenProject();
  void OnNewProject();
  void OnSaveProject();
  void OnSetDefault();
  // ---- batch commands
  void OnOpenAll();
  void OnConnectAll();
  void OnDisconnectAll();
  bool IsTogglingAll() const { return m_pages.IsTogglingAll(); }
  void OnStartAll();
  void OnStopAll();
  // Every open page logs to its file / stops logging; the status bar says
  // how many.
  void OnLogAll();
  void OnUnlogAll();
  void OnOddSend();
  void OnEvenSend();
  void OnClearCurrent();
  void OnClearAll();
  void OnSettings();
  // Enabling of the project-dependent commands; true for any other id.
  bool IsCommandEnabled(UINT id) const;
  // ---- start-up and shutdown
  void StartupSteps();      // folder, name pattern, start-up project
  // After the panes exist: refuses a start-up project that is not one (the
  // message shows once the event loop runs), loads the page list, and
  // starts --open-all.
  void LoadStartupProject();
  void ShutdownSteps();     // save the page list, record `last`
  bool m_bOpenAllAtStart = false;  // --open-all
  // Whether `path` may be opened as a project; when not, the user is told
  // in a message box and false returned.
  bool MayOpenProject(const QString& path);
  bool IsOpeningAll() const { return m_pages.IsOpeningAll(); }

  // ---- CPageHost
  COverviewModel* Overview() override;
  QString ProjectPath() const override { return m_project.Path(); }
  int PageCounter() const override { return m_project.PageCounter(); }
  settings::PageParams PageParams(const QString& pageName) const override;
  bool SavePageParams(const QString& projectPath, const QString& pageName, const settings::PageParams& p) override;
  void ReadSettings(const std::function<void(const CIniFile&)>& read) const override { m_settings.Get(read); }
  bool WriteSettings(const std::function<void(CIniFile&)>& change) override { return m_settings.Set(change); }
  QString SettingsPath() const override { return QString::fromStdString(m_settings.Path()); }
  int OpenPageIndex(int pageId) const override;
  void SavePageList() override;
  QObject* HostWindow() override { return this; }
  void ShowStatusMessage(const QString& text) override;
  bool LogFileAllowed(const QString& path) const override;
  void AllowLogFile(const QString& path) override;

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray& payload) override;

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // create...() helpers, in the order Create() runs them.
  void createMdiArea();
  void createActions();
  void createMenus();
  void createToolBars();
  void createStatusBar();
  bool CreatePanes();
  void restoreLayout();
  void saveLayout();
  void fillToolbarsMenu(QMenu* menu);
  void refreshTabs();  // queued; refreshTabsNow does the work
  void SyncFrontFrame(QMdiSubWindow* activated);
  void refreshTabsNow();
  void hookTabs(QTabBar* tabs);
  void createDocumentsButton();
  void placeDocumentsButton();
  // A first window (or one restored from another screen) fits the screen.
  void fitToScreen();
  void RunShutdownOnce();
  QAction* addCommand(UINT id, bool handled);
  // ---- IPageFrames: the MDI area the page manager opens pages into.
  CChildFrame* CreatePageFrame(int id, const QString& name) override;
  void ShowInFront(CChildFrame* frame) override;
  void WaitUnshown(CChildFrame* frame) override;
  void EndOpeningRun(CChildFrame* last, bool over) override;
  void HideTabsOf(const QList<QPointer<CChildFrame>>& frames) override;
  void ShowHiddenTabs() override;
  void HoldPageArea() override;
  void ReleasePageArea() override;
  // Shows `done` of `total` in the progress pane, or hides it when total
  // is 0.
  void ShowOpenProgress(int done, int total, bool paintNow) override;
  void OnDefaultCodePageChanged();  // the open pages follow it

  CSettingsStore& m_settings;
  CProject m_project;
  CPageManager m_pages;
  CProjectController m_projects;
  QMdiArea* m_mdiArea = nullptr;
  std::map<UINT, QAction*> m_actions;
  std::map<UINT, QLabel*> m_indicators;
  QMenu* m_menuToolbars = nullptr;
  QList<QAction*> m_menusMain;      // menu 128's top-level entries
  QList<QAction*> m_menusTemplate;  // menu 130's
  QList<QPointer<CChildFrame>> m_templateFrames;  // frames made by 57600 / 57601
  QToolButton* m_btnDocuments = nullptr;
  QMenu* m_menuDocuments = nullptr;
  CUserToolbars* m_pUserToolbars = nullptr;
  QPointer<QWidget> m_pCustomizeDlg;  // a CCustomizeDlg
  int m_nTemplateDocs = 0;  // numbers the template frames' titles
  bool m_bTitleLocked = false;  // set once Create() has set the title
  bool m_bShutdownDone = false;
  int m_nPageAreaHeld = 0;            // HoldPageArea calls not yet released
  bool m_bTabsHidden = false;         // HideTabsOf hid some
  QPointer<QTabBar> m_pHiddenTabs;    // hidden by HoldPageArea
  QPointer<QMdiSubWindow> m_pFrontFrame;  // the one frame that paints
  QPointer<QWidget> m_btnTabClose;        // the current tab's close button
  bool m_bTabsRefreshQueued = false;
};

// The process-wide main frame; null until Create() sets it.
extern CMainFrame* g_pMainFrame;
