// Menus, accelerators, the standard toolbar and the status bar of the main
// frame, found by text and command id.
#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <set>

#include "overview/outputwnd.h"
#include "project/fileview.h"
#include "shell/commands.h"
#include "shell/customize.h"
#include "shell/resource.h"
#include "shell_fixture.h"

namespace {

// One menu entry: text and id; "-" is a separator, a submenu is "text>" and
// carries the id of its menu action.
struct Entry {
  QString text;
  // An action that has no data set reads as 0 here, because toUInt on an empty QVariant gives 0.
  // That is why the two look submenus are expected with id 0, the same id a separator gets.
  UINT id;
};

// Walks one level only, in display order: a submenu yields a single entry and its own items need
// another call on the menu SubMenu returns. The menu is dereferenced at once, so it must not be
// null.
std::vector<Entry> Entries(const QMenu* menu) {
  std::vector<Entry> out;
  for (QAction* a : menu->actions()) {
    // Tested first so that whatever text or data a separator carries is dropped and each one
    // compares equal to {"-", 0}.
    if (a->isSeparator())
      out.push_back({QStringLiteral("-"), 0});
    else if (a->menu())
      out.push_back({a->text() + QLatin1Char('>'), a->data().toUInt()});
    else
      out.push_back({a->text(), a->data().toUInt()});
  }
  return out;
}

// Searches direct children only and compares the raw action text, mnemonic included: "应用程序外观(&A)"
// matches, while the form with ">" that Entries builds does not. Gives nullptr when there is no
// such submenu.
QMenu* SubMenu(const QMenu* menu, const QString& title) {
  for (QAction* a : menu->actions())
    if (a->menu() && a->text() == title) return a->menu();
  return nullptr;
}

// ASSERT_* needs a function returning void and leaves only this helper, so a failed menu does not
// stop the calling test from going on to the next one.
void ExpectEntries(const QMenu* menu, const std::vector<Entry>& expected) {
  ASSERT_NE(menu, nullptr);
  const std::vector<Entry> got = Entries(menu);
  // Must hold before the loop, which indexes both lists with the same i.
  ASSERT_EQ(got.size(), expected.size()) << menu->title().toStdString();
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, expected[i].text) << menu->title().toStdString() << " item " << i;
    EXPECT_EQ(got[i].id, expected[i].id) << got[i].text.toStdString();
  }
}

// Turns a UTF-8 literal into a QString. An empty literal gives an empty string, which is how the
// tables below state that a command has no prompt.
QString U(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TEST_F(ShellTest, MainMenuHasTheExactItemsInOrder) {
  auto frame = MakeFrame();
  QList<QMenu*> menus;
  QStringList titles;
  for (QAction* a : frame->menuBar()->actions()) {
    // Fatal, since the pointers collected here are dereferenced later: an entry of the menu bar
    // has to be a menu, not a plain command.
    ASSERT_NE(a->menu(), nullptr);
    menus.append(a->menu());
    titles.append(a->text());
  }
  EXPECT_EQ(titles, QStringList({U("工程"), U("操作"), U("视图(&V)"), U("系统"), U("帮助(&H)")}));
  // The checks below index menus 0 to 4, so a wrong count has to end the test here.
  ASSERT_EQ(menus.size(), 5);
  const QString sep = QStringLiteral("-");
  // Nine entries, the last being a separator with nothing after it; the size check in
  // ExpectEntries would report its loss.
  ExpectEntries(menus[0], {{U("打开工程"), 32784}, {U("新建工程"), 32785}, {U("保存工程"), 32787},
                           {U("设置为默认"), 32806}, {sep, 0}, {U("添加调试"), 32771}, {U("删除调试"), 32786},
                           {U("删除所有"), 32804}, {sep, 0}});
  ExpectEntries(menus[1], {{U("打开所有"), 32788}, {U("关闭所有"), 32800}, {sep, 0}, {U("连接所有"), 32796},
                           {U("断开所有"), 32795}, {sep, 0}, {U("所有窗口开始"), 32789},
                           {U("所有窗口停止"), 32790}, {sep, 0}, {U("奇数窗口发送"), 32809},
                           {U("偶数窗口发送"), 32810}, {sep, 0}, {U("当前清零"), 32773}, {U("全部清零"), 32791},
                           {sep, 0}, {U("所有窗口开始记录"), 32811}, {U("所有窗口停止记录"), 32812}});
  // The view menu as listed, then the windows dialog after a separator.
  ExpectEntries(menus[2], {{U("工具栏和停靠窗口(&T)>"), 59392}, {U("状态栏(&S)"), 59393},
                           {U("应用程序外观(&A)>"), 0}, {sep, 0}, {U("窗口(&W)..."), 131}});
  QMenu* looks = SubMenu(menus[2], U("应用程序外观(&A)"));
  // Office 2007 appears here only as one entry with ">"; its four styles, 215 to 218, are compared
  // by the next call.
  ExpectEntries(looks, {{U("Windows 2000(&2)"), 210}, {U("Office XP(&X)"), 211}, {U("Windows XP(&W)"), 212},
                        {U("Office 2003(&3)"), 213}, {U("Visual Studio.NET 2005(&5)"), 214},
                        {U("Office 2007(&7)>"), 0}});
  ExpectEntries(SubMenu(looks, U("Office 2007(&7)")),
                {{U("蓝色样式(&B)"), 215}, {U("黑色样式(&L)"), 216}, {U("银色样式(&S)"), 217},
                 {U("水绿色样式(&A)"), 218}});
  ExpectEntries(menus[3], {{U("设置"), 32802}});
  ExpectEntries(menus[4], {{U("使用说明"), 57667}, {sep, 0}, {U("关于本程序"), 57664}});
}

TEST_F(ShellTest, ToolbarsAndPanesSubmenuListsBarsPanesAndCustomise) {
  auto frame = MakeFrame();
  frame->show();
  // Index 2 is the view menu, in the order MainMenuHasTheExactItemsInOrder checks.
  QMenu* view = frame->menuBar()->actions().at(2)->menu();
  QMenu* bars = SubMenu(view, U("工具栏和停靠窗口(&T)"));
  ASSERT_NE(bars, nullptr);
  // The menu is never popped up here, so the signal that a real opening sends first is emitted by
  // hand, letting a handler connected to it bring the list up to date before it is read.
  emit bars->aboutToShow();
  QStringList texts;
  for (QAction* a : bars->actions())
    if (!a->isSeparator()) texts.append(a->text());
  EXPECT_EQ(texts, QStringList({U("标准"), U("调试工程"), U("概况"), U("自定义...")}));
  // A pane's entry hides and shows it.
  QAction* overview = bars->actions().at(bars->actions().indexOf(frame->m_paneOverview->toggleViewAction()));
  // The entry found is the dock's own toggleViewAction, so each trigger flips the state: the first
  // hides the pane, the second brings it back, leaving it shown for the popup check.
  overview->trigger();
  EXPECT_TRUE(frame->m_paneOverview->isHidden());
  overview->trigger();
  EXPECT_FALSE(frame->m_paneOverview->isHidden());

  // The context menu of the bars and panes lists the same.
  std::unique_ptr<QMenu> popup(frame->createPopupMenu());
  // QMainWindow::createPopupMenu leaves the menu to its caller, hence the unique_ptr; declared
  // after the frame, it is destroyed before it.
  ASSERT_NE(popup, nullptr);
  QStringList popupTexts;
  for (QAction* a : popup->actions())
    if (!a->isSeparator()) popupTexts.append(a->text());
  EXPECT_EQ(popupTexts, texts);
}

TEST_F(ShellTest, CommandsCarryTheirPromptsAndTooltips) {
  auto frame = MakeFrame();
  // The tip is a text of its own and need not equal the menu text: 32773 is "当前清零" in the menu but
  // "计数清零" as a tip.
  const struct {
    UINT id;
    const char* prompt;
    const char* tip;
  } rows[] = {
      {32784, "打开工程现有工程", "打开工程"}, {32785, "新建调试工程", "新建工程"},
      {32771, "新建一个调试窗口", "新建调试"}, {32786, "删除一个调试窗口", "删除调试"},
      {32800, "关闭所有已经打开的调试窗口", "关闭所有"}, {32788, "打开工程中所有页面", "打开所有"},
      {32796, "连接所有测试", "连接所有"}, {32795, "断开所有测试", "断开所有"},
      {32789, "所有测试窗口开始自动发送", "开始所有"}, {32790, "所有测试停止自动发送", "停止所有"},
      {32809, "所有奇数窗口开始自动发送", "奇数窗口发送"}, {32810, "所有偶数窗口开始自动发送", "偶数窗口发送"},
      {32773, "发送、接收字节归零", "计数清零"}, {32791, "所有页面收发都清零", "全部清零"},
      {32787, "", "保存工程"}, {32806, "", "设置为默认"}, {32804, "", "删除所有"}, {32802, "", "设置"},
      {32811, "所有测试窗口开始记录到文件", "开始记录"}, {32812, "所有测试窗口停止记录到文件", "停止记录"},
  };
  for (const auto& r : rows) {
    QAction* a = frame->Action(r.id);
    ASSERT_NE(a, nullptr) << r.id;
    // The id travels in the action's data, which is where Entries and the other tests read it
    // from.
    EXPECT_EQ(a->data().toUInt(), r.id);
    EXPECT_EQ(a->statusTip(), U(r.prompt)) << r.id;
    EXPECT_EQ(a->toolTip(), U(r.tip)) << r.id;
  }
}

TEST_F(ShellTest, StandardToolbarHasTwelveButtonsInOrderWith48PixelIcons) {
  auto frame = MakeFrame();
  QToolBar* bar = frame->m_barStandard;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->windowTitle(), U("标准"));
  EXPECT_EQ(bar->iconSize(), QSize(48, 48));
  // A null tip marks the separator, at index 4; the loop relies on that and not on the id.
  const struct {
    UINT id;
    const char* tip;
  } expected[] = {{32785, "新建工程"}, {32784, "打开工程"}, {32771, "新建调试"}, {32786, "删除调试"},
                  {0, nullptr},        {32788, "打开所有"}, {32796, "连接所有"}, {32795, "断开所有"},
                  {32789, "开始所有"}, {32790, "停止所有"}, {32773, "计数清零"}, {32791, "全部清零"}};
  const QList<QAction*> actions = bar->actions();
  ASSERT_EQ(actions.size(), 12);
  // Holds a hash of each icon's pixels, so commands with the same picture collapse into one
  // element.
  std::set<size_t> images;
  for (int i = 0; i < 12; ++i) {
    if (!expected[i].tip) {
      EXPECT_TRUE(actions[i]->isSeparator());
      continue;
    }
    QAction* a = actions[i];
    EXPECT_EQ(a->data().toUInt(), expected[i].id);
    EXPECT_EQ(a->toolTip(), U(expected[i].tip));
    // The toolbar creates the button for an action itself, so the accessible name has to be
    // checked on the widget it hands back.
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), U(expected[i].tip));
    // Each command has an image of its own that fills the 48-pixel box.
    const QImage img = a->icon().pixmap(QSize(48, 48)).toImage();
    ASSERT_FALSE(img.isNull()) << expected[i].id;
    EXPECT_EQ(img.size(), QSize(48, 48));
    // Hashes the raw bytes of the whole image. The null check above has to come first, as a null
    // image has no bits to read.
    images.insert(qHashBits(img.constBits(), static_cast<size_t>(img.sizeInBytes())));
  }
  // Twelve actions less one separator leave 11 icons; one shared picture would give 10.
  EXPECT_EQ(images.size(), 11u) << "two commands share an image";
}

TEST_F(ShellTest, AcceleratorTable) {
  auto frame = MakeFrame();
  // Thirteen keys lead to nine commands, as the editing ones have two each: Ctrl+Z and
  // Alt+Backspace both give 57643.
  const struct {
    QKeySequence key;
    UINT id;
  } rows[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_N), 57600},      {QKeySequence(Qt::CTRL | Qt::Key_O), 57601},
      {QKeySequence(Qt::CTRL | Qt::Key_S), 57603},      {QKeySequence(Qt::CTRL | Qt::Key_Z), 57643},
      {QKeySequence(Qt::CTRL | Qt::Key_X), 57635},      {QKeySequence(Qt::CTRL | Qt::Key_C), 57634},
      {QKeySequence(Qt::CTRL | Qt::Key_V), 57637},      {QKeySequence(Qt::ALT | Qt::Key_Backspace), 57643},
      {QKeySequence(Qt::SHIFT | Qt::Key_Delete), 57635}, {QKeySequence(Qt::CTRL | Qt::Key_Insert), 57634},
      {QKeySequence(Qt::SHIFT | Qt::Key_Insert), 57637}, {QKeySequence(Qt::Key_F6), 57680},
      {QKeySequence(Qt::SHIFT | Qt::Key_F6), 57681},
  };
  for (const auto& r : rows) {
    QList<QAction*> owners;
    for (QAction* a : frame->findChildren<QAction*>())
      if (a->shortcuts().contains(r.key)) owners.append(a);
    // Exactly one owner among all the frame's actions: when two enabled actions hold the same key,
    // Qt reports it as ambiguous and triggers neither.
    ASSERT_EQ(owners.size(), 1) << r.key.toString().toStdString();
    EXPECT_EQ(owners[0]->data().toUInt(), r.id) << r.key.toString().toStdString();
  }
  // Only the two template commands have a handler; the others stay off so
  // that their keys reach the focused control (a page's own copy and paste).
  frame->UpdateCommandUI();
  EXPECT_TRUE(frame->Action(57600)->isEnabled());
  EXPECT_TRUE(frame->Action(57601)->isEnabled());
  // These seven and the two above make up all nine ids of the table.
  for (UINT id : {57603u, 57643u, 57635u, 57634u, 57637u, 57680u, 57681u})
    EXPECT_FALSE(frame->Action(id)->isEnabled()) << id;
}

TEST_F(ShellTest, StatusBarShowsReadyPromptsAndLockIndicators) {
  auto frame = MakeFrame();
  QStatusBar* bar = frame->statusBar();
  ASSERT_NE(frame->m_paneMessage, nullptr);
  EXPECT_EQ(frame->m_paneMessage->text(), U("就绪"));
  const struct {
    UINT id;
    const char* text;
  } indicators[] = {{59137, "大写"}, {59138, "数字"}, {59139, "滚动"}};
  // Starts below 0 so that a first label at x = 0 still passes the strictly greater comparison.
  int lastX = -1;
  // The frame is sized and shown first because the x positions compared below come from the
  // laid-out status bar.
  frame->resize(1000, 700);
  frame->show();
  for (const auto& ind : indicators) {
    QLabel* label = frame->Indicator(ind.id);
    ASSERT_NE(label, nullptr) << ind.id;
    EXPECT_EQ(label->text(), U(ind.text));
    EXPECT_EQ(label->property("commandId").toUInt(), ind.id);
    EXPECT_EQ(label->parentWidget(), bar);
    EXPECT_GT(label->x(), lastX) << "indicators out of order";
    lastX = label->x();
    // The offscreen platform cannot tell the lock state: shown as off.
    EXPECT_FALSE(label->isEnabled());
  }
  // The pointer on a command shows its prompt in place of "就绪".
  frame->Action(32796)->showStatusText(frame.get());
  // showStatusText sends the action's status tip to the frame, and QMainWindow shows it as a
  // temporary message. While such a message is up, QStatusBar hides its normal widgets, so the
  // ready pane disappears.
  EXPECT_EQ(bar->currentMessage(), U("连接所有测试"));
  EXPECT_TRUE(frame->m_paneMessage->isHidden());
  frame->Action(32787)->showStatusText(frame.get());  // no prompt
  // An empty tip clears the message left by 32796, and with it gone the ready pane comes back.
  EXPECT_TRUE(bar->currentMessage().isEmpty());
  EXPECT_FALSE(frame->m_paneMessage->isHidden());

  // 59393 toggles the status bar and its mark.
  frame->OnCommand(59393);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_FALSE(frame->Action(59393)->isChecked());
  frame->OnCommand(59393);
  EXPECT_FALSE(bar->isHidden());
  EXPECT_TRUE(frame->Action(59393)->isChecked());
}

TEST_F(ShellTest, PanesAreDockedLeftAndBottomWithTheirTitles) {
  auto frame = MakeFrame();
  ASSERT_NE(frame->m_paneProject, nullptr);
  ASSERT_NE(frame->m_paneOverview, nullptr);
  EXPECT_EQ(frame->m_paneProject->windowTitle(), U("调试工程"));
  EXPECT_EQ(frame->m_paneOverview->windowTitle(), U("概况"));
  EXPECT_EQ(frame->dockWidgetArea(frame->m_paneProject), Qt::LeftDockWidgetArea);
  EXPECT_EQ(frame->dockWidgetArea(frame->m_paneOverview), Qt::BottomDockWidgetArea);
  // Closable and movable tabs have an effect only in the tabbed view, so the three are checked
  // together.
  EXPECT_EQ(frame->MdiArea()->viewMode(), QMdiArea::TabbedView);
  EXPECT_TRUE(frame->MdiArea()->tabsClosable());
  EXPECT_TRUE(frame->MdiArea()->tabsMovable());
  EXPECT_EQ(g_pMainFrame, frame.get());
}

TEST_F(ShellTest, EveryControlAndMenuHasAnAccessibleName) {
  auto frame = MakeFrame();
  // A new frame is given one user toolbar with one button, so that the loop below also covers bars
  // made at run time.
  frame->UserToolbars()->AddButton(frame->UserToolbars()->Create(QStringLiteral("用户")), 32788);
  frame->show();
  QList<QToolBar*> bars = frame->UserToolbars()->Toolbars();
  bars.prepend(frame->m_barStandard);
  for (QToolBar* bar : bars) {
    EXPECT_FALSE(bar->accessibleName().isEmpty());
    for (QAction* a : bar->actions()) {
      // A separator has nothing to announce and is left out of the name check.
      if (a->isSeparator()) continue;
      QWidget* button = bar->widgetForAction(a);
      ASSERT_NE(button, nullptr);
      EXPECT_FALSE(button->accessibleName().isEmpty()) << a->data().toUInt();
    }
  }
  // A std::function, because the lambda has to call itself for submenus. A menu needs an
  // accessible name of its own, while for a plain command its text is enough.
  std::function<void(QMenu*)> walk = [&](QMenu* m) {
    EXPECT_FALSE(m->accessibleName().isEmpty()) << m->title().toStdString();
    for (QAction* a : m->actions()) {
      if (a->menu()) {
        walk(a->menu());
      } else if (!a->isSeparator()) {
        EXPECT_FALSE(a->text().isEmpty());
      }
    }
  };
  for (QAction* a : frame->menuBar()->actions()) walk(a->menu());
  // findChildren searches all levels, so this takes in the ready pane and the three lock
  // indicators.
  for (QLabel* l : frame->statusBar()->findChildren<QLabel*>()) EXPECT_FALSE(l->accessibleName().isEmpty());
  const QList<QWidget*> named{frame->m_paneProject, frame->m_paneOverview, frame->statusBar(), frame->menuBar(),
                              frame->MdiArea()};
  for (QWidget* w : named) EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
}

TEST_F(ShellTest, LookCommandsTipsAndPromptsAreThePlainNames) {
  auto frame = MakeFrame();
  // In id order from 210: id 214 takes names[4], "Visual Studio.NET 2005". The menu shows the same
  // names with a mnemonic added, such as "Windows 2000(&2)", which must not get into tips or
  // prompts.
  const char* names[] = {"Windows 2000", "Office XP", "Windows XP", "Office 2003", "Visual Studio.NET 2005",
                         "蓝色样式",     "黑色样式",  "银色样式",   "水绿色样式"};
  QToolBar* user = frame->UserToolbars()->Create(QStringLiteral("用户"));
  for (UINT id = 210; id <= 218; ++id) {
    // Adds the id to any failure message in this pass, as the checks below do not print it.
    SCOPED_TRACE(id);
    const QString plain = U(names[id - 210]);
    QAction* a = frame->Action(id);
    EXPECT_EQ(a->toolTip(), plain);
    EXPECT_EQ(a->statusTip(), plain);
    // A user toolbar's button takes the same tip and is announced by it.
    QAction* button = frame->UserToolbars()->AddButton(user, id);
    // AddButton returns the action placed on the user bar; it is checked separately from the
    // frame's own action, and its widget is looked up through it.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), plain);
    EXPECT_EQ(button->statusTip(), plain);
    EXPECT_EQ(user->widgetForAction(button)->accessibleName(), plain);
  }
  // Menus are announced by their plain titles.
  QStringList names2;
  for (QAction* a : frame->menuBar()->actions()) names2 << a->menu()->accessibleName();
  // The mnemonic goes together with its brackets: "视图(&V)" is announced as "视图" and "帮助(&H)" as
  // "帮助".
  EXPECT_EQ(names2, QStringList({U("工程"), U("操作"), U("视图"), U("系统"), U("帮助")}));
}
