// The frame's title, the template commands, the windows dialog, command
// routing and the shutdown steps.
#include <QApplication>
#include <QAbstractButton>
#include <QListWidget>
#include <filesystem>
#include <vector>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "support/viewaccess.h"
#include "page/childframe.h"
#include "page/zarnview.h"
#include "project/fileview.h"
#include "shell/windowsdlg.h"
#include "shell_fixture.h"
#include "support/wait.h"

namespace {
// Compared in full with the window title, so a page name added before or after it fails the test.
const QString kTitle = QStringLiteral("Zarn 网络调试助手-Zarn Project");

// Writes a project with the given UDP page names to proj/demo.dpf and makes
// it the start-up project.
void WriteProject(const TempDir& dir, const std::vector<std::string>& pages) {
  // Pages are numbered from 1, and each wndN entry names the section that holds the page's
  // settings. For {"p1"} the text has count=1, wnd1=p1 and a section [p1]. Local port 0 lets the
  // system choose a free port, so the pages do not collide.
  std::string dpf = "[dpj]\r\nname=demo\r\ncount=" + std::to_string(pages.size()) + "\r\n";
  for (size_t i = 0; i < pages.size(); ++i) dpf += "wnd" + std::to_string(i + 1) + "=" + pages[i] + "\r\n";
  for (const auto& p : pages) dpf += "[" + p + "]\r\nworktype=2\r\nlport=0\r\nrip=127.0.0.1\r\nrport=9\r\n";
  // Call this before the frame is created, since the frame takes its start-up project from these
  // files.
  std::filesystem::create_directories(dir.file("proj"));
  WriteFileBytes(dir.file("proj/demo.dpf"), dpf);
  WriteFileBytes(dir.file("sys.ini"), "[proj]\r\nrIp=127.0.0.1\r\nopen=1\r\ndefault=demo.dpf\r\n");
}
}  // namespace

TEST_F(ShellTest, TitleIsFixedWhicheverPageIsActive) {
  auto frame = MakeFrame();
  frame->show();
  EXPECT_EQ(CMainFrame::FrameTitle(), kTitle);
  EXPECT_EQ(frame->windowTitle(), kTitle);
  CChildFrame* a = frame->OnFileNew();
  CChildFrame* b = frame->OnFileNew();
  ASSERT_TRUE(a && b);
  a->setWindowTitle(QStringLiteral("甲"));
  b->setWindowTitle(QStringLiteral("乙"));
  frame->MdiArea()->setActiveSubWindow(a);
  PumpEvents(20);
  EXPECT_EQ(frame->windowTitle(), kTitle);
  frame->MdiArea()->setActiveSubWindow(b);
  // Qt by default adds the title of a maximised sub-window to that of the main window, so this is
  // the state most likely to change the title.
  b->showMaximized();
  PumpEvents(20);
  EXPECT_EQ(frame->windowTitle(), kTitle);
  // Even a direct call must leave the fixed title in place.
  frame->setWindowTitle(QStringLiteral("别的标题"));
  EXPECT_EQ(frame->windowTitle(), kTitle);
}

TEST_F(ShellTest, CtrlNOpensATemplateFrameWithIdZeroOutsideTheProject) {
  WriteProject(m_dir, {"p1"});
  auto frame = MakeFrame();
  frame->show();
  // The key press below reaches the command as a shortcut, which needs the window to be active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  // Taken before the new frame opens, to show afterwards that the project list has not grown.
  const int listed = frame->m_paneProject->GetCount();
  QTest::keyClick(frame.get(), Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(WaitUntil([&] { return frame->MdiArea()->subWindowList().size() == 1; }, 2000));
  auto* child = qobject_cast<CChildFrame*>(frame->MdiArea()->subWindowList().first());
  ASSERT_NE(child, nullptr);
  // Id 0 and an empty name mark a frame that belongs to no project page. Such a frame is in the
  // MDI area but is not counted by OpenPages().
  EXPECT_EQ(child->m_nPageId, 0);
  EXPECT_TRUE(child->m_strPageName.isEmpty());
  EXPECT_FALSE(child->m_bNewest);
  ASSERT_NE(child->GetActiveView(), nullptr);
  EXPECT_TRUE(child->GetActiveView()->IsInited());
  EXPECT_TRUE(frame->OpenPages().isEmpty());
  EXPECT_EQ(frame->m_paneProject->GetCount(), listed);
  EXPECT_EQ(frame->GetActiveView(), child->GetActiveView());
  // Only the active tab has a close button, and it closes that tab.
  auto* tabs = frame->MdiArea()->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  CChildFrame* second = frame->OnFileNew();
  frame->OnFileNew();
  PumpEvents(20);
  ASSERT_EQ(tabs->count(), 3);
  // The style decides which side of a tab carries the close button, so both sides are looked at.
  // Null means the tab has none.
  const auto closeOf = [tabs](int i) {
    return tabs->tabButton(i, QTabBar::RightSide) ? tabs->tabButton(i, QTabBar::RightSide)
                                                  : tabs->tabButton(i, QTabBar::LeftSide);
  };
  // The order ends on tab 1, which is `second`; the click further down relies on that tab being
  // current.
  for (int current : {2, 0, 1}) {
    tabs->setCurrentIndex(current);
    PumpEvents(20);
    for (int i = 0; i < 3; ++i) {
      QWidget* close = closeOf(i);
      EXPECT_EQ(close != nullptr, i == current) << i;
      if (close) {
        EXPECT_TRUE(close->isVisibleTo(tabs)) << i;
        EXPECT_FALSE(close->accessibleName().isEmpty()) << i;
      }
    }
  }
  // The guard turns null when the frame is deleted, where a plain pointer would dangle.
  const QPointer<CChildFrame> closing(second);
  ASSERT_EQ(frame->MdiArea()->currentSubWindow(), second);
  auto* button = qobject_cast<QAbstractButton*>(closeOf(1));
  ASSERT_NE(button, nullptr);
  button->click();
  // Closing may leave the frame hidden until the event loop deletes it, so either state counts as
  // closed. The tab itself must be gone at once, before events are pumped.
  EXPECT_TRUE(closing.isNull() || closing->isHidden()) << "closed (deleted later)";
  EXPECT_EQ(tabs->count(), 2);
  PumpEvents(20);
  ASSERT_GE(tabs->currentIndex(), 0);
  EXPECT_NE(closeOf(tabs->currentIndex()), nullptr) << "the tab in front has a button again";

  // Tab after tab closed from its button, with and without the event loop
  // in between: the button of a closed tab is deleted with it and never
  // handed on to the next.
  for (int i = 0; i < 4; ++i) frame->OnFileNew();
  // Two tabs were left and four are added, which makes six. The five closes in the loop below must
  // leave exactly one.
  PumpEvents(20);
  // The turns that close directly pump no events, so they run straight after a button click whose
  // deferred work is still pending. The next button turn pumps first and then needs a fresh button
  // on the tab in front.
  for (bool fromButton : {true, false, true, false, true}) {
    SCOPED_TRACE(tabs->count());
    if (!fromButton) {  // as 关闭所有 closes them, one after another
      frame->MdiArea()->currentSubWindow()->close();
      continue;
    }
    PumpEvents(20);
    auto* current = qobject_cast<QAbstractButton*>(closeOf(tabs->currentIndex()));
    ASSERT_NE(current, nullptr);
    current->click();
  }
  PumpEvents(20);
  ASSERT_EQ(tabs->count(), 1);
  auto* last = qobject_cast<QAbstractButton*>(closeOf(0));
  ASSERT_NE(last, nullptr);
  // Closing the last tab leaves no other tab to receive a button, which is a case of its own.
  last->click();
  PumpEvents(20);
  EXPECT_EQ(tabs->count(), 0);
}

// A page has no system menu of its own; its shortcuts close the page in
// front from the main frame.
TEST_F(ShellTest, CloseShortcutsCloseThePageInFront) {
  auto frame = MakeFrame();
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  const QPointer<CChildFrame> first = frame->OnFileNew();
  const QPointer<CChildFrame> second = frame->OnFileNew();
  PumpEvents(20);
  ASSERT_TRUE(first && second);
  // Without a system menu the sub-window offers no close action with a shortcut, so the key press
  // below has to be handled by the main frame.
  EXPECT_EQ(second->systemMenu(), nullptr);
  ASSERT_EQ(frame->MdiArea()->activeSubWindow(), second.data());
  // The close keys differ between platforms, so the binding is asked for and its first entry used.
  const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
  ASSERT_FALSE(keys.isEmpty());
  // The keys go where a user's would, to the widget with the focus; the frame stands in when
  // nothing has it.
  QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : frame.get(), keys.first());
  ASSERT_TRUE(WaitUntil([&] { return second.isNull() || second->isHidden(); }, 2000));
  EXPECT_TRUE(first && !first->isHidden());
  EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 1);
}

TEST_F(ShellTest, OnlyTheFrameInFrontPaints) {
  auto frame = MakeFrame();
  frame->show();
  std::vector<QPointer<CChildFrame>> frames;
  // Guarded pointers, because one of these frames is closed further down and may be deleted while
  // the list is still in use.
  for (int i = 0; i < 4; ++i) frames.emplace_back(frame->OnFileNew());
  PumpEvents(20);
  const auto expectFront = [&](const QMdiSubWindow* front) {
    for (const QPointer<CChildFrame>& f : frames)
      if (f && !f->isHidden()) {
        // A frame with updates disabled is not repainted. The frame in front must have them on and
        // each other open frame off; closed or deleted frames are passed over.
        EXPECT_EQ(f->updatesEnabled(), f.data() == front) << f->windowTitle().toStdString();
      }
  };
  // The frame created last is the one in front.
  expectFront(frames[3]);
  frame->MdiArea()->setActiveSubWindow(frames[1]);
  PumpEvents(20);
  expectFront(frames[1]);
  // Closed in front: whichever frame comes to the front paints again.
  frames[1]->close();
  PumpEvents(20);
  // Which frame comes forward after a close is left open; the test asks the MDI area and checks
  // that this one paints and the rest do not.
  ASSERT_NE(frame->MdiArea()->currentSubWindow(), nullptr);
  expectFront(frame->MdiArea()->currentSubWindow());
}

TEST_F(ShellTest, CtrlOOpensTheChosenFileAsATemplateFrameOrNothing) {
  auto frame = MakeFrame();
  QString asked;
  // An empty path is the answer of a cancelled file dialog. `asked` proves that the dialog was
  // requested, so that the null result does not merely come from a command that did nothing.
  SetOpenFileHook([&](const QString&, const QString&, const QString&, const QString&) {
    asked = QStringLiteral("shown");
    return QString();
  });
  EXPECT_EQ(frame->OnFileOpen(), nullptr);
  EXPECT_EQ(asked, QStringLiteral("shown"));
  EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());

  const std::string path = m_dir.file("data.bin");
  WriteFileBytes(path, "not read");
  SetOpenFileHook([&](const QString&, const QString&, const QString&, const QString&) {
    return QString::fromStdString(path);
  });
  // The second round goes through the command id instead of the method, which covers the routing
  // too.
  frame->OnCommand(57601);
  ASSERT_EQ(frame->MdiArea()->subWindowList().size(), 1);
  auto* child = qobject_cast<CChildFrame*>(frame->MdiArea()->subWindowList().first());
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->m_nPageId, 0);
  // The title is the file name without its folder.
  EXPECT_EQ(child->windowTitle(), QStringLiteral("data.bin"));
  EXPECT_TRUE(frame->OpenPages().isEmpty());
}

TEST_F(ShellTest, ClearCurrentGoesToTheActivePage) {
  auto frame = MakeFrame();
  CChildFrame* child = frame->OnFileNew();
  ASSERT_NE(child, nullptr);
  CZarnView* view = child->GetActiveView();
  // Both counters start from values other than zero (12 and 34), otherwise the zeros below would
  // prove nothing.
  CZarnViewTestAccess::SetCounters(view, 12, 34);
  frame->OnCommand(32773);
  EXPECT_EQ(view->RecvBytes(), 0u);
  EXPECT_EQ(view->SentBytes(), 0u);
}

TEST_F(ShellTest, WindowsDialogListsActivatesAndClosesPages) {
  auto frame = MakeFrame();
  CChildFrame* a = frame->OnFileNew();
  CChildFrame* b = frame->OnFileNew();
  CChildFrame* c = frame->OnFileNew();
  ASSERT_TRUE(a && b && c);
  QStringList listed;
  // The hook works on the dialog in place of a user. The reference cast throws if some other
  // dialog turns up.
  SetModalHook([&](QDialog& dlg) {
    auto& w = dynamic_cast<CWindowsDlg&>(dlg);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("窗口"));
    for (int i = 0; i < w.m_wndList->count(); ++i) listed.append(w.m_wndList->item(i)->text());
    // Clearing first leaves row 0 as the only selected row, whatever the dialog had selected when
    // it opened.
    w.m_wndList->clearSelection();
    w.m_wndList->item(0)->setSelected(true);
    w.OnActivate();
    // The answer is taken from the dialog's own result, so OnActivate must really have accepted it
    // for the command to see IDOK.
    return dlg.result() == QDialog::Accepted ? IDOK : IDCANCEL;
  });
  frame->OnCommand(131);
  EXPECT_EQ(listed, QStringList({a->windowTitle(), b->windowTitle(), c->windowTitle()}));
  // `c` was opened last, so finding `a` current shows that the dialog switched the page.
  EXPECT_EQ(frame->MdiArea()->currentSubWindow(), a);

  SetModalHook([&](QDialog& dlg) {
    auto& w = dynamic_cast<CWindowsDlg&>(dlg);
    w.m_wndList->clearSelection();
    w.m_wndList->item(0)->setSelected(true);
    w.m_wndList->item(2)->setSelected(true);
    // Rows 0 and 2 are `a` and `c`. The dialog stays open after closing them and lists its pages
    // anew, leaving `b` alone.
    w.OnCloseWindows();
    EXPECT_EQ(w.m_wndList->count(), 1);  // relisted without the closed ones
    return IDCANCEL;
  });
  frame->OnWindowsDialog();
  const QPointer<CChildFrame> ga(a), gb(b), gc(c);
  // Closed frames are deleted later by the event loop, so the test waits until both guards are
  // null; `b` must survive.
  ASSERT_TRUE(WaitClosed([&] { return !ga && !gc; }));
  EXPECT_TRUE(gb);
}

TEST_F(ShellTest, PageMessagesAreRoutedToThePageCommands) {
  WriteProject(m_dir, {"alpha", "beta"});
  auto frame = MakeFrame();
  ASSERT_EQ(frame->m_paneProject->GetCount(), 2);
  // The message carries the page id, which counts from 1: id 2 is wnd2, the page "beta". A posted
  // message is handled only when events run, hence the wait.
  PostMessage(frame.get(), WM_OPEN_PAGE, 2, 0);
  ASSERT_TRUE(WaitUntil([&] { return frame->OpenPages().size() == 1; }, 2000));
  QPointer<CChildFrame> page = frame->OpenPages().first();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->m_nPageId, 2);
  EXPECT_EQ(page->m_strPageName, QStringLiteral("beta"));
  page->close();  // the page reports WM_PAGE_CLOSED as it goes
  // Waits for both effects of the close: the frame deleted, and the page dropped from the list of
  // open pages.
  ASSERT_TRUE(WaitClosed([&] { return !page && frame->OpenPages().isEmpty(); }));
}

TEST_F(ShellTest, OpenAllAtStartOpensEveryPage) {
  WriteProject(m_dir, {"alpha", "beta"});
  // Built by hand and not with MakeFrame, because the flag must be set after construction but
  // before Create(), which acts on it.
  CMainFrame frame(m_settings);
  frame.m_bOpenAllAtStart = true;
  ASSERT_TRUE(frame.Create());
  ASSERT_TRUE(WaitUntil([&] { return frame.OpenPages().size() == 2; }, 2000));
}

TEST_F(ShellTest, ShutdownRunsOnceOnCloseAndRecordsTheProject) {
  WriteProject(m_dir, {"alpha"});
  auto frame = MakeFrame();
  EXPECT_EQ(frame->Project().FileName(), QStringLiteral("demo.dpf"));
  frame->show();
  // Closing the frame is what writes the project name as last= into sys.ini, so the file can be
  // read straight afterwards.
  frame->close();
  const std::string ini = ReadFileBytes(m_dir.file("sys.ini"));
  EXPECT_NE(ini.find("last=demo.dpf"), std::string::npos) << ini;
  // Destroying the closed frame does not run the steps again.
  WriteFileBytes(m_dir.file("sys.ini"), "[proj]\r\nrIp=127.0.0.1\r\n");
  // The file has just been rewritten without a last= entry. If destruction ran the shutdown steps
  // a second time, the entry would be back.
  frame.reset();
  EXPECT_EQ(ReadFileBytes(m_dir.file("sys.ini")).find("last="), std::string::npos);
  EXPECT_EQ(g_pMainFrame, nullptr);
}

TEST_F(ShellTest, DestroyingAnUnclosedFrameRunsTheShutdownSteps) {
  {
    auto frame = MakeFrame();
    frame->OnFileNew();  // a page still open while the frame goes
  }
  // The frame was never closed, so its destructor has to run the steps itself, even with a page
  // open. Just the key is looked for; its value is not checked.
  EXPECT_NE(ReadFileBytes(m_dir.file("sys.ini")).find("last="), std::string::npos);
}

// ---- menu 130, the documents menu, keys inside the MDI area, screen fit

namespace {
// Reads the titles from the menu bar on each call, so each comparison sees the menu shown at that
// moment.
QStringList MenuTitles(CMainFrame* frame) {
  QStringList titles;
  for (QAction* a : frame->menuBar()->actions()) titles << a->text();
  return titles;
}
const QStringList kMainMenu{"工程", "操作", "视图(&V)", "系统", "帮助(&H)"};
const QStringList kTemplateMenu{"文件(&F)", "视图(&V)", "帮助(&H)"};
}  // namespace

TEST_F(ShellTest, TemplateFramesShowMenu130AndProjectPagesTheMainMenu) {
  WriteProject(m_dir, {"alpha"});
  auto frame = MakeFrame();
  frame->show();
  EXPECT_EQ(MenuTitles(frame.get()), kMainMenu);

  CChildFrame* doc = frame->OnFileNew();
  ASSERT_NE(doc, nullptr);
  // No events are pumped before this check: the menu has to change within OnFileNew itself.
  EXPECT_EQ(MenuTitles(frame.get()), kTemplateMenu);
  QMenu* file = frame->menuBar()->actions().at(0)->menu();
  ASSERT_NE(file, nullptr);
  QStringList items;
  // Text and shortcut are joined with a bar, so an item without a shortcut ends in "|", as the
  // exit item does.
  for (QAction* a : file->actions()) items << a->text() + u'|' + a->shortcut().toString();
  EXPECT_EQ(items, QStringList({"新建(&N)|Ctrl+N", "退出(&X)|"}));
  // Each action carries its command id as data; comparing ids shows that the items lead to the
  // right commands and not just that their texts match.
  EXPECT_EQ(file->actions().at(0)->data().toUInt(), 57600u);
  EXPECT_EQ(file->actions().at(1)->data().toUInt(), 57665u);
  // The view and help menus are the main menu's own.
  EXPECT_EQ(frame->menuBar()->actions().at(1)->menu()->actions().size(), 5);
  EXPECT_EQ(frame->menuBar()->actions().at(2)->menu()->actions().at(0)->data().toUInt(), 57667u);
  EXPECT_EQ(frame->menuBar()->actions().at(2)->menu()->actions().last()->data().toUInt(), 57664u);

  // A project page brings the main menu back; the template frame menu 130.
  PostMessage(frame.get(), WM_OPEN_PAGE, 1, 0);
  ASSERT_TRUE(WaitUntil([&] { return frame->OpenPages().size() == 1; }, 2000));
  // The menu follows the active view, and a page can be listed as open before it is the active
  // one. The second wait keeps the menu check from running too early.
  ASSERT_TRUE(WaitUntil([&] { return frame->GetActiveView() == frame->OpenPages()[0]->GetActiveView(); }, 2000));
  EXPECT_EQ(MenuTitles(frame.get()), kMainMenu);
  frame->MdiArea()->setActiveSubWindow(doc);
  EXPECT_EQ(MenuTitles(frame.get()), kTemplateMenu);

  // With no frame left, the main menu.
  frame->MdiArea()->closeAllSubWindows();
  // The sub-windows go away through the event loop, so the main menu is checked only once the list
  // is empty.
  ASSERT_TRUE(WaitClosed([&] { return frame->MdiArea()->subWindowList().isEmpty(); }));
  EXPECT_EQ(MenuTitles(frame.get()), kMainMenu);
}

TEST_F(ShellTest, ExitClosesTheProgramAsTheCloseButtonDoes) {
  WriteProject(m_dir, {"alpha"});
  auto frame = MakeFrame();
  frame->show();
  frame->OnFileNew();
  QAction* exit = frame->Action(57665);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->text(), QStringLiteral("退出(&X)"));
  EXPECT_TRUE(exit->isEnabled());
  // Triggering the action must hide the frame and also run the shutdown steps, which is why last=
  // is looked for in the file below.
  exit->trigger();
  EXPECT_FALSE(frame->isVisible());
  const std::string ini = ReadFileBytes(m_dir.file("sys.ini"));
  EXPECT_NE(ini.find("last=demo.dpf"), std::string::npos) << ini;
}

TEST_F(ShellTest, DocumentsMenuOnTheTabsListsAndActivatesTheFrames) {
  auto frame = MakeFrame();
  frame->show();
  CChildFrame* a = frame->OnFileNew();
  CChildFrame* b = frame->OnFileNew();
  ASSERT_TRUE(a && b);
  // The frames are renamed after they were created, so the menu entries must show the present
  // titles and not those from the start.
  a->setWindowTitle(QStringLiteral("甲"));
  b->setWindowTitle(QStringLiteral("乙"));
  PumpEvents(20);
  QToolButton* button = frame->DocumentsButton();
  ASSERT_NE(button, nullptr);
  auto* tabs = frame->MdiArea()->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return button->isVisible(); }, 2000));
  EXPECT_FALSE(button->accessibleName().isEmpty());
  // At the right end of the tab strip, beside the tabs, not over them.
  EXPECT_EQ(button->geometry().top(), tabs->geometry().top());
  // QRect::right() is left + width - 1, so a widget directly beside the tabs starts at right() +
  // 1. With tabs at 0 and 100 wide, right() is 99 and the button starts at 100.
  EXPECT_FALSE(button->geometry().intersects(tabs->geometry()));
  EXPECT_EQ(button->geometry().left(), tabs->geometry().right() + 1);

  ASSERT_NE(button->menu(), nullptr);
  // The signal is sent by hand to have the menu filled without popping it up, which would wait for
  // input. The entries must be read after it.
  emit button->menu()->aboutToShow();
  QList<QAction*> entries = button->menu()->actions();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0]->text(), QStringLiteral("甲"));
  EXPECT_EQ(entries[1]->text(), QStringLiteral("乙"));
  // The check mark shows the current frame, here `b`, which was opened last.
  EXPECT_FALSE(entries[0]->isChecked());
  EXPECT_TRUE(entries[1]->isChecked());
  entries[0]->trigger();
  EXPECT_EQ(frame->MdiArea()->currentSubWindow(), a);

  // A resized frame keeps the button at the end of the strip.
  frame->resize(frame->width() - 60, frame->height());
  // The layout after a resize needs the event loop before the positions can be compared.
  PumpEvents(20);
  EXPECT_EQ(button->geometry().left(), tabs->geometry().right() + 1);
  EXPECT_LE(button->geometry().right(), frame->MdiArea()->width() - 1);
}

TEST_F(ShellTest, CtrlTabInASendAreaTypesATabInsteadOfSwitchingPages) {
  auto frame = MakeFrame();
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  CChildFrame* a = frame->OnFileNew();
  CChildFrame* b = frame->OnFileNew();
  ASSERT_TRUE(a && b);
  auto* send = qobject_cast<QPlainTextEdit*>(b->GetActiveView()->GetDlgItem(IDC_SEND));
  send->setFocus();
  // A widget gets the focus only in an active window, which is why the test first waited for the
  // frame to become active.
  ASSERT_TRUE(WaitUntil([&] { return send->hasFocus(); }, 2000));
  // QMdiArea normally takes Ctrl+Tab to switch sub-windows. With two pages open a switch would
  // show as a changed current frame, and the send area would stay empty.
  QTest::keyClick(send, Qt::Key_Tab, Qt::ControlModifier);
  PumpEvents(20);
  EXPECT_EQ(send->toPlainText(), QStringLiteral("\t"));
  EXPECT_EQ(frame->MdiArea()->currentSubWindow(), b);
}

TEST_F(ShellTest, FirstAndRestoredWindowsFitTheScreen) {
  auto frame = MakeFrame();
  frame->show();
  // frameGeometry() includes the window decoration, so the title bar and borders have to fit into
  // the available area as well.
  const QRect avail = frame->screen()->availableGeometry();
  EXPECT_TRUE(avail.contains(frame->frameGeometry())) << frame->frameGeometry().width() << "x"
                                                       << frame->frameGeometry().height();
  // A layout saved on a larger screen is fitted when restored.
  frame->resize(avail.width() + 300, avail.height() + 200);
  // The frame now reaches 400 pixels past the right edge, 100 from the offset and 300 from the
  // extra width, so both size and position need fitting.
  frame->move(avail.topLeft() + QPoint(100, 100));
  // The frame is closed before it is destroyed so that this oversized layout is the one stored for
  // the next start.
  frame->close();
  frame.reset();
  auto second = MakeFrame();
  second->show();
  EXPECT_LE(second->width(), avail.width());
  EXPECT_GE(second->x(), avail.left());
  EXPECT_LE(second->frameGeometry().right(), avail.right());
}
