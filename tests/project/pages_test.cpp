// Page management: names and ids of added pages, duplicates, deleting,
// opening by id, and the new-page defaults a page takes when added.
#include <QCheckBox>
#include <QComboBox>
#include <QMdiArea>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "widgets/ipaddressctrl.h"
#include "project/app_fixture.h"
#include "core/ini/ini.h"

namespace {

// Drives a running frame through its add, delete, open and save commands and compares four views
// of the result: the list pane, the open MDI frames, the project's counters and the bytes in the
// two ini files. Three numbers run side by side: a page's id from the page counter, its position
// in the list, and the last id parsed from a typed name, which feeds the next proposed name. Tests
// call StartFrame before NewProject, and those needing special defaults prepare sys.ini before
// either. Dialog answers are queued or set ahead of the command that asks.
class PagesTest : public AppFixture {
 protected:
  std::string Dpj(const std::string& project, const char* key) {
    return GetPrivateProfileString("dpj", key, "<none>", kReadWhole, ProjFile(project));
  }
  std::string Sys(const char* key) { return GetPrivateProfileString("proj", key, "<none>", kReadWhole, SysIni()); }
  // Waits on both counts because they need not drop together: after a delete-all the page list is
  // empty at once while the MDI windows may still be closing. The ASSERT leaves only this helper
  // on a timeout; the calling test runs on.
  void WaitClosed(int openCount) {
    ASSERT_TRUE(WaitUntil([&] {
      return frame()->MdiArea()->subWindowList().size() == openCount && frame()->OpenPages().size() == openCount;
    }));
  }
};

TEST_F(PagesTest, NamesCarryTheNumberingOn) {
  StartFrame();
  NewProject("num");
  ASSERT_EQ(frame()->Project().FileName(), "num.dpf");

  ASSERT_NE(AddPage(), nullptr);
  EXPECT_EQ(m_lastProposal, QStringLiteral("新建页面1"));
  EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("新建页面1")});
  EXPECT_EQ(ListIds(), std::vector<int>{1});
  EXPECT_EQ(Dpj("num.dpf", "lstId"), "1");
  // Accepting the proposal also stores how to build the next one: the prefix and the number of
  // digits, here one.
  EXPECT_EQ(Sys("pagePre"), "新建页面");
  EXPECT_EQ(Sys("iWidth"), "1");

  struct Step {
    QString typed;
    QString pageName;
    int lastId;
    QString prefix;
    int width;
    // Compared as raw bytes so that a leading zero or surrounding blanks count: typing Tcp07
    // stores 07, although the number is 7.
    std::string lstIdBytes;  // as it stands in the file
    std::string sysPrefix, sysWidth;
    QString nextProposal;
  };
  // The rows build on each other, so their order matters. Trailing digits become the last id and
  // their count the width: Tcp07 gives 7 and 2, hence Tcp08. A name without digits keeps the last
  // id, so abc after 12 proposes abc13. A name with an empty prefix leaves the prefix and width in
  // sys.ini as the row before had them, which is why 12 still shows Tcp and 2.
  const Step steps[] = {
      {"Tcp07", "Tcp07", 7, "Tcp", 2, "lstId=07\r\n", "Tcp", "2", "Tcp08"},
      {"12", "12", 12, "", 2, "lstId=12\r\n", "Tcp", "2", "13"},
      {"abc", "abc", 12, "abc", 0, "lstId=12\r\n", "abc", "0", "abc13"},
      {"0", "0", 0, "", 1, "lstId=0\r\n", "abc", "0", "1"},
      {"-3", "-3", 3, "-", 1, "lstId=3\r\n", "-", "1", "-4"},
      {" 12 ", "12", 12, "", 2, "lstId= 12 \r\n", "-", "1", "13"},
      {"a%d", "a%d", 12, "a%d", 0, "lstId= 12 \r\n", "a%d", "0", "a%d13"},
  };
  // The page added above took id 1, so the first row expects 2. Ids advance by one whatever number
  // the name carries.
  int id = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed.toStdString());
    CChildFrame* f = AddPage(s.typed);
    ASSERT_NE(f, nullptr);
    ++id;
    EXPECT_EQ(f->m_nPageId, id);
    EXPECT_EQ(f->m_strPageName, s.pageName);
    EXPECT_EQ(f->windowTitle(), s.pageName);
    EXPECT_EQ(ListTexts().last(), s.pageName);
    EXPECT_EQ(ListIds().back(), id);
    EXPECT_EQ(frame()->Project().LastId(), s.lastId);
    EXPECT_EQ(frame()->Project().PagePrefix(), s.prefix);
    EXPECT_EQ(frame()->Project().IdWidth(), s.width);
    EXPECT_NE(ReadFileBytes(ProjFile("num.dpf")).find(s.lstIdBytes), std::string::npos);
    EXPECT_EQ(Sys("pagePre"), s.sysPrefix);
    EXPECT_EQ(Sys("iWidth"), s.sysWidth);
    EXPECT_EQ(CurrentProposal(), s.nextProposal);
  }
  EXPECT_TRUE(m_boxes.empty());  // " 12 " is not "12": no duplicate question
  // Only the page added last carries the newest mark.
  for (int i = 0; i < frame()->OpenPages().size(); ++i)
    EXPECT_EQ(frame()->OpenPages()[i]->m_bNewest, i + 1 == frame()->OpenPages().size() ? TRUE : FALSE);
}

TEST_F(PagesTest, CancelAndEmptyNameAndDuplicates) {
  StartFrame();
  NewProject("dup");
  // Cancel: nothing changes.
  QueueDialog([](QDialog&) { return IDCANCEL; });
  // Called directly, as no page comes out of a cancelled dialog.
  frame()->OnAddPage();
  EXPECT_EQ(pane()->GetCount(), 0);
  EXPECT_EQ(frame()->Project().PageCounter(), 0);
  // An emptied edit: the proposal is used.
  ASSERT_NE(AddPage(""), nullptr);
  QueueName("");
  frame()->OnAddPage();
  EXPECT_EQ(ListTexts(), QStringList({QStringLiteral("新建页面1"), QStringLiteral("新建页面2")}));

  ASSERT_NE(AddPage("X"), nullptr);
  const QString question = QStringLiteral("已经有一个 ‘X’  页面存在了，是否真的需要重复？");
  m_boxAnswer = IDNO;
  QueueName("X");
  frame()->OnAddPage();
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, question);
  EXPECT_EQ(m_boxes[0].caption, QStringLiteral("提示"));
  EXPECT_EQ(m_boxes[0].type & MB_YESNO, MB_YESNO);
  // Three pages existed before the question; a refusal adds no entry and uses up no id.
  EXPECT_EQ(pane()->GetCount(), 3);
  EXPECT_EQ(frame()->Project().PageCounter(), 3);

  // The answer stays in force for the next duplicate as well.
  m_boxAnswer = IDYES;
  ASSERT_NE(AddPage("X"), nullptr);
  EXPECT_EQ(m_boxes.size(), 2u);
  // Two entries named X: the question comes once, Yes adds a third.
  ASSERT_NE(AddPage("X"), nullptr);
  EXPECT_EQ(m_boxes.size(), 3u);
  EXPECT_EQ(ListTexts().count("X"), 3);
  // The ids have no gap, so neither the cancelled dialog nor the refused duplicate consumed one.
  EXPECT_EQ(ListIds(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(PagesTest, DeletingTheLastEntryRestartsIdsAtOne) {
  StartFrame();
  NewProject("del");
  ASSERT_NE(AddPage(), nullptr);
  ASSERT_NE(AddPage(), nullptr);

  // Nothing selected: only the notice.
  pane()->SetCurSel(-1);
  frame()->OnDeletePage();
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, QStringLiteral("请先选中你要删除的页面"));

  // No answer is set in this test: it relies on the fixture's initial m_boxAnswer confirming the
  // delete.
  pane()->SetCurSel(0);
  frame()->OnDeletePage();
  EXPECT_EQ(m_boxes.back().text, QStringLiteral("是否真的要删除 新建页面1"));
  WaitClosed(1);
  EXPECT_EQ(frame()->OpenPages()[0]->m_nPageId, 2);
  // The counter stays at 2 while an entry remains, so a new page could not get the id of the one
  // still listed. It returns to 0 once the list is empty.
  EXPECT_EQ(frame()->Project().PageCounter(), 2);

  pane()->SetCurSel(0);
  frame()->OnDeletePage();
  WaitClosed(0);
  EXPECT_EQ(frame()->Project().PageCounter(), 0);

  CChildFrame* f = AddPage();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->m_nPageId, 1);
  EXPECT_EQ(f->m_strPageName, QStringLiteral("新建页面3"));  // the numbering goes on

  // Delete all: no question, every frame closes, the numbering goes on.
  ASSERT_NE(AddPage(), nullptr);
  const size_t boxes = m_boxes.size();
  frame()->OnDeleteAll();
  EXPECT_EQ(m_boxes.size(), boxes);
  EXPECT_TRUE(frame()->OpenPages().isEmpty());
  EXPECT_EQ(pane()->GetCount(), 0);
  WaitClosed(0);
  f = AddPage();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->m_nPageId, 1);
  // Pages 3 and 4 were added since the list was first emptied, so the name continues with 5 while
  // the id starts again at 1.
  EXPECT_EQ(f->m_strPageName, QStringLiteral("新建页面5"));
}

TEST_F(PagesTest, OpenPageActivatesOrCreatesAndIgnoresBadIds) {
  StartFrame();
  NewProject("open");
  ASSERT_NE(AddPage("P1"), nullptr);
  ASSERT_NE(AddPage("P2"), nullptr);
  frame()->OnCloseAll();
  EXPECT_TRUE(frame()->OpenPages().isEmpty());
  WaitClosed(0);

  frame()->OnOpenPage(0, 0);
  // The cast turns -1 into the largest WPARAM value, which matches no entry, just as 0 does not,
  // since ids start at 1.
  frame()->OnOpenPage(static_cast<WPARAM>(-1), 0);
  EXPECT_TRUE(frame()->OpenPages().isEmpty());

  // Opened in reverse so that id and open position differ: id 2 sits at index 0 and id 1 at index
  // 1. A mix-up of the two would show in the checks below.
  frame()->OnOpenPage(2, 0);
  frame()->OnOpenPage(1, 0);
  ASSERT_EQ(frame()->OpenPages().size(), 2);
  EXPECT_EQ(frame()->OpenPages()[0]->m_strPageName, "P2");
  // The mark belongs to pages that were added; one reopened by id does not get it.
  EXPECT_EQ(frame()->OpenPages()[0]->m_bNewest, FALSE);
  EXPECT_EQ(frame()->GetActiveView(), View(1));

  frame()->OnOpenPage(2, 0);
  EXPECT_EQ(frame()->OpenPages().size(), 2);
  EXPECT_EQ(frame()->MdiArea()->subWindowList().size(), 2);
  EXPECT_EQ(frame()->GetActiveView(), View(0));

  // A page closed by the user leaves the list once it is gone, whatever
  // the index its message carries.
  QPointer<CChildFrame> first = frame()->OpenPages()[0];
  // As the user closes it: from within the event loop.
  QMetaObject::invokeMethod(first.data(), &QWidget::close, Qt::QueuedConnection);
  ASSERT_TRUE(WaitUntil([&] { return frame()->OpenPages().size() == 1; }));
  // The guarded pointer shows that the frame object itself is destroyed by the time its entry has
  // left the list.
  EXPECT_TRUE(first.isNull());
  // Takes an id and returns a position: P1 has moved up to index 0, and the closed page's id gives
  // -1.
  EXPECT_EQ(frame()->OpenPageIndex(1), 0);
  EXPECT_EQ(frame()->OpenPageIndex(2), -1);
  // Index 0 now holds P1, which is still alive, so the list must keep it.
  frame()->OnPageClosed(0, 0);  // a stale index removes nothing that exists
  EXPECT_EQ(frame()->OpenPages().size(), 1);
}

// Decision: a page opened by id takes its name from the list entry with that
// id, so deleting entries never opens the wrong page.
TEST_F(PagesTest, AfterDeletingAMiddlePageEveryPageOpensAsItself) {
  StartFrame();
  NewProject("mid");
  const QStringList names = {"A", "B", "C"};
  for (int i = 0; i < names.size(); ++i) {
    CChildFrame* f = AddPage(names[i]);
    ASSERT_NE(f, nullptr);
    CZarnView* v = f->GetActiveView();
    settings::PageParams p = v->Params();
    // A distinct port and text per page reveal which stored parameters a page really loaded.
    p.localPort = 7001 + i;
    p.sendText = (names[i] + QStringLiteral("\r\nsecond line")).toStdString();
    v->SetParams(p);
    v->SavePageParams();
  }
  pane()->SetCurSel(1);
  frame()->OnDeletePage();
  WaitClosed(2);
  // The save renumbers the keys by position, so C, whose id is 3, is now in wnd2. From here on an
  // id no longer matches its key number.
  frame()->OnSaveProject();
  ASSERT_NE(AddPage("D"), nullptr);  // id 4; the save puts D into wnd3
  ASSERT_EQ(Dpj("mid.dpf", "wnd3"), "D");
  frame()->OnCloseAll();
  WaitClosed(0);

  frame()->OnOpenAll();
  ASSERT_EQ(frame()->OpenPages().size(), 3);
  const QStringList expected = {"A", "C", "D"};
  // Only A and C were given parameters above, so D is checked by name alone. C must come back with
  // 7003, the port set under its own name, not B's 7002.
  const unsigned ports[] = {7001, 7003};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].toStdString());
    EXPECT_EQ(frame()->OpenPages()[i]->m_strPageName, expected[i]);
    EXPECT_EQ(frame()->OpenPages()[i]->windowTitle(), expected[i]);
    if (i < 2) {
      EXPECT_EQ(View(i)->Params().localPort, ports[i]);
      EXPECT_EQ(View(i)->SendText(), expected[i] + QStringLiteral("\r\nsecond line"));
    }
  }
}

TEST_F(PagesTest, FreshInstallationDefaults) {
  // Removed before the frame starts, so the values below are built-in defaults and not the
  // fixture's settings.
  std::filesystem::remove(SysIni());  // values are only inspected; nothing connects
  StartFrame();
  NewProject("fresh");
  CChildFrame* f1 = AddPage();
  CChildFrame* f2 = AddPage();
  ASSERT_TRUE(f1 && f2);
  CZarnView* v1 = f1->GetActiveView();
  CZarnView* v2 = f2->GetActiveView();
  EXPECT_EQ(v1->Params().workType, 0);
  EXPECT_EQ(v1->Params().localPort, 5001u);
  EXPECT_EQ(v1->Params().remotePort, 4001u);
  // This is 192.168.1.5. Both pages get the same address, while the two ports go up by one from
  // the first page to the second.
  EXPECT_EQ(v1->Params().remoteIp, 0xC0A80105u);
  EXPECT_EQ(v2->Params().localPort, 5002u);
  EXPECT_EQ(v2->Params().remotePort, 4002u);
  EXPECT_EQ(v2->Params().remoteIp, 0xC0A80105u);
  EXPECT_FALSE(v2->HasEndpoint());
}

TEST_F(PagesTest, IncrementsWrapTheLastOctetAndStepsMayBeNegative) {
  // The first page is already one step past the configured values: 250 + 10 = 260, which wraps to
  // 4 in the last octet without a carry into the third. The local port runs 4999, 4998, 4997, and
  // the remote port stays at 4100 because autoRport is 0.
  WriteFileBytes(SysIni(),
                 "[proj]\r\nrIp=192.168.1.250\r\nautoRIp=1\r\nripStep=10\r\nlPort=5000\r\nlportSetp=-1\r\n"
                 "autoRport=0\r\nrPort=4100\r\n");
  StartFrame();
  NewProject("inc");
  const std::uint32_t ips[] = {0xC0A80104u, 0xC0A8010Eu, 0xC0A80118u};  // .4, .14, .24
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    CChildFrame* f = AddPage();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetActiveView()->Params().remoteIp, ips[n - 1]);
    EXPECT_EQ(f->GetActiveView()->Params().localPort, static_cast<unsigned>(5000 - n));
    EXPECT_EQ(f->GetActiveView()->Params().remotePort, 4100u);
  }
}

TEST_F(PagesTest, TheNewestPagePassesItsSendSettingsButNotItsEndpoint) {
  StartFrame();
  NewProject("pp");
  CChildFrame* f1 = AddPage();
  ASSERT_NE(f1, nullptr);
  CZarnView* v1 = f1->GetActiveView();
  auto* mode = qobject_cast<QComboBox*>(v1->GetDlgItem(1003));
  ASSERT_NE(mode, nullptr);
  mode->setCurrentIndex(2);  // UDP, as the user picks it
  auto* lport = qobject_cast<QLineEdit*>(v1->GetDlgItem(1004));
  auto* rport = qobject_cast<QLineEdit*>(v1->GetDlgItem(1005));
  lport->clear();
  // Typed key by key, so the change reaches the view through the edit's own input handling.
  QTest::keyClicks(lport, "6000");
  rport->clear();
  QTest::keyClicks(rport, "7000");
  // A click toggles, so the flags expected to be true on the second page depend on these boxes
  // starting unchecked.
  for (int id : {1008, 1009, 1014, 1017}) qobject_cast<QCheckBox*>(v1->GetDlgItem(id))->click();
  qobject_cast<QPlainTextEdit*>(v1->GetDlgItem(1001))->setPlainText("first\nsecond");
  auto* interval = qobject_cast<QLineEdit*>(v1->GetDlgItem(1015));
  interval->clear();
  QTest::keyClicks(interval, "250");

  // No save command is given before these reads: the edits on the newest page write this section
  // by themselves.
  auto pp = [this](const char* key) {
    return GetPrivateProfileString("pageparm", key, "<none>", kReadWhole, SysIni());
  };
  EXPECT_EQ(pp("worktype"), "2");
  // The ports are stored one higher than typed, 6000 as 6001 and 7000 as 7001.
  EXPECT_EQ(pp("lport"), "6001");
  EXPECT_EQ(pp("rport"), "7001");
  EXPECT_EQ(pp("interval"), "250");
  // An ini value has to fit on one line, so the line break is stored as the visible characters
  // {\r\n}. The second page turns them back into a real CR LF.
  EXPECT_EQ(pp("sendstr"), "first{\\r\\n}second");

  CChildFrame* f2 = AddPage();
  ASSERT_NE(f2, nullptr);
  CZarnView* v2 = f2->GetActiveView();
  EXPECT_EQ(v2->Params().interval, 250u);
  EXPECT_EQ(v2->SendText(), "first\r\nsecond");
  EXPECT_TRUE(v2->Params().hexDisplay);
  EXPECT_TRUE(v2->Params().autoClear);
  EXPECT_TRUE(v2->Params().autoCrc);
  EXPECT_TRUE(v2->Params().curLineOnly);
  // This box was not clicked, so the flags are copied one by one and not all switched on.
  EXPECT_FALSE(v2->Params().hexSend);
  // Although the section holds worktype 2 and ports 6001 and 7001, the new page starts with type 0
  // and the second page's regular ports, 5002 and 4002.
  EXPECT_EQ(v2->Params().workType, 0);
  EXPECT_EQ(v2->Params().localPort, 5002u);
  EXPECT_EQ(v2->Params().remotePort, 4002u);
  EXPECT_EQ(v2->Params().remoteIp, 0x7F000001u);
  EXPECT_EQ(f1->m_bNewest, FALSE);
  EXPECT_EQ(f2->m_bNewest, TRUE);
}

}  // namespace
