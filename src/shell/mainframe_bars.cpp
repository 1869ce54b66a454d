// The frame's actions, menus, toolbar and status bar, and the refresh of
// command states.
#include <QActionGroup>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "platform/ui/accessible.h"
#include "shell/commands.h"
#include "shell/customize.h"
#include "shell/icons.h"
#include "shell/lockkeys.h"
#include "shell/mainframe.h"
#include "shell/resource.h"

namespace {

// Commands that exist only as accelerators: the frame and the pages have
// no handler for them, so (as a command without a handler) they stay
// disabled and their keys reach the focused widget.
bool IsAcceleratorOnly(UINT id) {
  // Must list the same ids as the accel table in createActions. IsCommandEnabled answers true for
  // ids it does not name, so UpdateCommandUI would enable an id missing here, and its key would
  // trigger an action that does nothing instead of reaching the focused widget.
  switch (id) {
    case ID_FILE_SAVE:
    case ID_EDIT_UNDO:
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE:
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
      return true;
    default:
      return false;
  }
}

QString Utf8(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// Gives null for an id that addCommand has not registered. createActions and createMenus use the
// result unchecked, so an id has to be registered before it is looked up there.
QAction* CMainFrame::Action(UINT id) const {
  const auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

QLabel* CMainFrame::Indicator(UINT id) const {
  const auto it = m_indicators.find(id);
  return it == m_indicators.end() ? nullptr : it->second;
}

// Creates the action owned by the frame and files it under its id, which is how menus, toolbar and
// state refresh find it later. An id without a text entry shows its number as its caption.
// Registering an id twice would leave the map pointing at the second action only.
QAction* CMainFrame::addCommand(UINT id, bool handled) {
  const CommandText* t = FindCommandText(id);
  auto* a = new QAction(t ? Utf8(t->text) : QString::number(id), this);
  a->setData(id);
  if (t) {
    a->setStatusTip(Utf8(t->prompt));
    // An empty tip falls back to the menu text, so the tooltip still names the command.
    a->setToolTip(StripMnemonic(Utf8(t->tip[0] ? t->tip : t->text)));
    a->setWhatsThis(Utf8(t->prompt));
  }
  a->setIcon(CommandIcon(id));
  a->setIconVisibleInMenu(false);
  // A disabled action does not take its shortcut, which is what lets the keys of unhandled
  // commands pass through.
  a->setEnabled(handled);
  if (handled) connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  m_actions[id] = a;
  return a;
}

void CMainFrame::createActions() {
  for (UINT id : {ID_OPEN_PROJECT, ID_NEW_PROJECT, ID_SAVE_PROJECT, ID_SET_DEFAULT, ID_ADD_PAGE, ID_DELETE_PAGE,
                  ID_DELETE_ALL, ID_OPEN_ALL, ID_CLOSE_ALL, ID_CONNECT_ALL, ID_DISCONNECT_ALL, ID_START_ALL,
                  ID_STOP_ALL, ID_ODD_SEND, ID_EVEN_SEND, ID_CLEAR_CURRENT_CMD, ID_CLEAR_ALL, ID_SETTINGS,
                  ID_HELP_FINDER, ID_APP_ABOUT, ID_WINDOW_MANAGER, ID_VIEW_CUSTOMIZE, ID_FILE_NEW, ID_FILE_OPEN, ID_APP_EXIT,
                  ID_LOG_ALL, ID_UNLOG_ALL})
    addCommand(id, true);

  QAction* status = addCommand(ID_VIEW_STATUS_BAR, true);
  status->setCheckable(true);
  status->setChecked(true);

  auto* looks = new QActionGroup(this);
  // At most one look is checked, but none may be as well. The group does not decide which:
  // UpdateCommandUI sets the marks from m_nLook.
  looks->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (UINT id = ID_VIEW_APPLOOK_FIRST; id <= ID_VIEW_APPLOOK_LAST; ++id) {
    QAction* a = addCommand(id, true);
    a->setCheckable(true);
    looks->addAction(a);
  }

  // The accelerator table.
  Action(ID_FILE_NEW)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  Action(ID_FILE_OPEN)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  // A shortcut works only while its action belongs to a widget. createMenus puts ID_FILE_OPEN in
  // no menu, and the file menu is off the bar while the main menus show, so the frame itself
  // carries both actions.
  addAction(Action(ID_FILE_NEW));
  addAction(Action(ID_FILE_OPEN));
  const struct {
    UINT id;
    QList<QKeySequence> keys;
  } accel[] = {
      {ID_FILE_SAVE, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
      {ID_EDIT_UNDO, {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
      {ID_EDIT_CUT, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
      {ID_EDIT_COPY, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
      {ID_EDIT_PASTE, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
      {ID_NEXT_PANE, {QKeySequence(Qt::Key_F6)}},
      {ID_PREV_PANE, {QKeySequence(Qt::SHIFT | Qt::Key_F6)}},
  };
  for (const auto& a : accel) {
    QAction* action = addCommand(a.id, false);
    action->setShortcuts(a.keys);
    addAction(action);
  }

  // The page frames have no system menu (see CChildFrame): its "close"
  // shortcut (Ctrl+F4, Ctrl+W) closes the page in front from here.
  auto* closeFront = new QAction(QStringLiteral("关闭"), this);
  closeFront->setObjectName(QStringLiteral("ClosePageAction"));
  closeFront->setShortcuts(QKeySequence::Close);
  connect(closeFront, &QAction::triggered, this, [this] {
    if (m_mdiArea) m_mdiArea->closeActiveSubWindow();
  });
  // This action is not in m_actions, so UpdateCommandUI never changes its state.
  addAction(closeFront);
}

// Needs createActions to have run, since every entry is looked up by id.
void CMainFrame::createMenus() {
  m_barMenu = menuBar();
  m_barMenu->setObjectName(QStringLiteral("MenuBar"));
  m_barMenu->setAccessibleName(QStringLiteral("菜单栏"));

  // The parent is generic because both the menu bar and a menu can take a submenu. Data 0 marks
  // the title as no command, and the aboutToShow connection refreshes the command states each time
  // the menu opens.
  auto addMenu = [this](auto* parent, const char* title) {
    QMenu* m = parent->addMenu(Utf8(title));
    m->setAccessibleName(StripMnemonic(m->title()));
    m->menuAction()->setData(0u);
    connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    return m;
  };
  auto add = [this](QMenu* m, std::initializer_list<UINT> ids) {
    for (UINT id : ids) {
      // Id 0 stands for a separator, so it cannot be used for a command.
      if (id == 0)
        m->addSeparator();
      else
        m->addAction(Action(id));
    }
  };

  QMenu* project = addMenu(m_barMenu, "工程");
  add(project, {ID_OPEN_PROJECT, ID_NEW_PROJECT, ID_SAVE_PROJECT, ID_SET_DEFAULT, 0, ID_ADD_PAGE, ID_DELETE_PAGE,
                ID_DELETE_ALL, 0});

  QMenu* operate = addMenu(m_barMenu, "操作");
  add(operate, {ID_OPEN_ALL, ID_CLOSE_ALL, 0, ID_CONNECT_ALL, ID_DISCONNECT_ALL, 0, ID_START_ALL, ID_STOP_ALL, 0,
                ID_ODD_SEND, ID_EVEN_SEND, 0, ID_CLEAR_CURRENT_CMD, ID_CLEAR_ALL, 0, ID_LOG_ALL, ID_UNLOG_ALL});

  QMenu* view = addMenu(m_barMenu, "视图(&V)");
  m_menuToolbars = addMenu(view, "工具栏和停靠窗口(&T)");
  // Replaces the 0 set by addMenu, giving this submenu title an id of its own.
  m_menuToolbars->menuAction()->setData(ID_VIEW_TOOLBARS_PLACEHOLDER);
  m_menuToolbars->menuAction()->setStatusTip(Utf8(FindCommandText(ID_VIEW_TOOLBARS_PLACEHOLDER)->prompt));
  // Refilled at each opening, because toolbars and docks can come and go after the menus are
  // built.
  connect(m_menuToolbars, &QMenu::aboutToShow, this, [this] { fillToolbarsMenu(m_menuToolbars); });
  add(view, {ID_VIEW_STATUS_BAR});
  QMenu* looks = addMenu(view, "应用程序外观(&A)");
  add(looks, {210, 211, 212, 213, 214});
  QMenu* office = addMenu(looks, "Office 2007(&7)");
  add(office, {215, 216, 217, 218});
  // The windows dialog has no menu of its own in the main menu; it is
  // offered at the end of the view menu.
  add(view, {0, ID_WINDOW_MANAGER});

  QMenu* system = addMenu(m_barMenu, "系统");
  add(system, {ID_SETTINGS});

  QMenu* help = addMenu(m_barMenu, "帮助(&H)");
  add(help, {ID_HELP_FINDER, 0, ID_APP_ABOUT});
  // Taken before the file menu is added, so the main set holds exactly the five menus built so
  // far.
  m_menusMain = m_barMenu->actions();

  // Menu 130, shown while a frame of the document template is active: its
  // own file menu, the same view and help menus.
  QMenu* file = addMenu(m_barMenu, "文件(&F)");
  add(file, {ID_FILE_NEW, ID_APP_EXIT});
  m_menusTemplate = {file->menuAction(), view->menuAction(), help->menuAction()};
  // Only the title leaves the bar; the menu itself lives on and UseTemplateMenu puts it back. The
  // view and help menus belong to both sets, so a change to either shows in both.
  m_barMenu->removeAction(file->menuAction());
}

void CMainFrame::UseTemplateMenu(bool templateMenu) {
  if (!m_barMenu) return;
  const QList<QAction*>& wanted = templateMenu ? m_menusTemplate : m_menusMain;
  // Nothing is touched when the wanted set is already in place, which spares the bar a new layout
  // on repeated calls.
  if (m_barMenu->actions() == wanted) return;
  for (QAction* a : m_barMenu->actions()) m_barMenu->removeAction(a);
  m_barMenu->addActions(wanted);
}

void CMainFrame::createToolBars() {
  m_barStandard = new QToolBar(QStringLiteral("标准"), this);
  m_barStandard->setObjectName(QStringLiteral("StandardToolBar"));
  m_barStandard->setAccessibleName(QStringLiteral("标准"));
  m_barStandard->setIconSize(QSize(48, 48));
  m_barStandard->setAllowedAreas(Qt::AllToolBarAreas);
  addToolBar(Qt::TopToolBarArea, m_barStandard);
  // The separator is written 0u because the list's element type is deduced, and a plain 0 would be
  // an int among UINTs.
  for (UINT id : {ID_NEW_PROJECT, ID_OPEN_PROJECT, ID_ADD_PAGE, ID_DELETE_PAGE, 0u, ID_OPEN_ALL, ID_CONNECT_ALL,
                  ID_DISCONNECT_ALL, ID_START_ALL, ID_STOP_ALL, ID_CLEAR_CURRENT_CMD, ID_CLEAR_ALL}) {
    if (id == 0) {
      m_barStandard->addSeparator();
      continue;
    }
    QAction* a = Action(id);
    m_barStandard->addAction(a);
    // The button is created by the toolbar, so it can be named only after the action has been
    // added.
    if (QWidget* w = m_barStandard->widgetForAction(a)) w->setAccessibleName(a->toolTip());
  }
  m_pUserToolbars = new CUserToolbars(this);
}

void CMainFrame::createStatusBar() {
  m_barStatus = statusBar();
  m_barStatus->setObjectName(QStringLiteral("StatusBar"));
  m_barStatus->setAccessibleName(QStringLiteral("状态栏"));
  m_paneMessage = new QLabel(QStringLiteral("就绪"), m_barStatus);
  m_paneMessage->setObjectName(QStringLiteral("MessagePane"));
  m_paneMessage->setAccessibleName(QStringLiteral("就绪"));
  // Stretch 1 gives this pane the free width, keeping the permanent panes at the far end.
  m_barStatus->addWidget(m_paneMessage, 1);
  // A pane of its own rather than a message: prompts and notices keep their
  // place while pages open, and none of them hides the progress.
  m_paneOpenProgress = new QLabel(m_barStatus);
  m_paneOpenProgress->setObjectName(QStringLiteral("OpenProgressPane"));
  m_paneOpenProgress->setAccessibleName(QStringLiteral("页面打开进度"));
  m_paneOpenProgress->setAlignment(Qt::AlignCenter);
  // Stays hidden until ShowOpenProgress is called with a total above zero.
  m_paneOpenProgress->hide();
  m_barStatus->addPermanentWidget(m_paneOpenProgress);
  const struct {
    UINT id;
    const char* text;
  } indicators[] = {{ID_INDICATOR_CAPS, "大写"}, {ID_INDICATOR_NUM, "数字"}, {ID_INDICATOR_SCRL, "滚动"}};
  for (const auto& ind : indicators) {
    auto* label = new QLabel(Utf8(ind.text), m_barStatus);
    label->setObjectName(QStringLiteral("Indicator%1").arg(ind.id));
    label->setAccessibleName(label->text());
    label->setProperty("commandId", ind.id);
    label->setAlignment(Qt::AlignCenter);
    // The text width plus 12 pixels leaves some room on both sides of the centred text.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 12);
    // A greyed label means the key is off; UpdateIndicators enables it when the key is on.
    label->setEnabled(false);
    m_barStatus->addPermanentWidget(label);
    m_indicators[ind.id] = label;
  }
  new CLockKeyWatcher(this, [this] { UpdateIndicators(); });
}

void CMainFrame::UpdateIndicators() {
  LockKeyState s;
  const bool known = QueryLockKeys(&s);
  // If the state cannot be queried, all three read as off and the tooltip says why. The order must
  // match ids, as both arrays share one index.
  const bool on[] = {known && s.caps, known && s.num, known && s.scroll};
  const UINT ids[] = {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
  for (int i = 0; i < 3; ++i)
    if (QLabel* l = Indicator(ids[i])) {
      l->setEnabled(on[i]);
      l->setToolTip(known ? QString() : QStringLiteral("显示服务器未提供此键的状态"));
    }
}

void CMainFrame::UpdateCommandUI() {
  for (const auto& [id, a] : m_actions) {
    if (IsAcceleratorOnly(id)) continue;
    a->setEnabled(IsCommandEnabled(id));
    // With m_nLook at 214, only action 214 of 210 to 218 ends up checked, whatever was checked
    // before.
    if (id >= ID_VIEW_APPLOOK_FIRST && id <= ID_VIEW_APPLOOK_LAST) a->setChecked(id == m_nLook);
  }
  // Asks isHidden rather than isVisible: a bar inside a frame not yet shown is not visible, yet it
  // has not been hidden and should keep its tick.
  if (QAction* status = Action(ID_VIEW_STATUS_BAR)) status->setChecked(m_barStatus && !m_barStatus->isHidden());
}

void CMainFrame::fillToolbarsMenu(QMenu* menu) {
  if (!menu) return;
  // Clearing deletes only the actions the menu owns, here the separators. The toggle actions
  // belong to their bars and docks and the customize action to the frame, so they survive to be
  // added again.
  menu->clear();
  // Direct children only, so a toolbar inside a page or a dock is not offered as one of the
  // frame's.
  for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
    menu->addAction(bar->toggleViewAction());
  menu->addSeparator();
  for (QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
    menu->addAction(dock->toggleViewAction());
  menu->addSeparator();
  menu->addAction(Action(ID_VIEW_CUSTOMIZE));
}

// Overrides the QMainWindow hook for the context menu of toolbars and docks. The caller takes over
// the new menu, so each call must build a fresh one and not hand out m_menuToolbars.
QMenu* CMainFrame::createPopupMenu() {
  auto* menu = new QMenu(this);
  fillToolbarsMenu(menu);
  return menu;
}
