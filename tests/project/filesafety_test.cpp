// Files are never damaged: only projects are opened, read-only files are
// never replaced, temporary files of crashed saves go; names of any length
// never stall the window; opening every page at start-up runs from the
// event loop and stops when the program is told to end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QListWidget>

#include "dialogs/dlgsettings.h"
#include "overview/outputwnd.h"
#include "platform/displaytext.h"
#include "project/app_fixture.h"
#include "core/ini/ini.h"

namespace {

// A page opens within a second whatever its name; the sanitizers make
// every byte touched several times dearer.
#ifdef __SANITIZE_ADDRESS__
constexpr qint64 kOpenBoundMs = 5000;
#else
constexpr qint64 kOpenBoundMs = 1000;
#endif

// Bytes that are no project: a text file with LF ends and a binary file.
const std::string kNotes = "# Notes\n\nkey=value\n[section]\nlast line without an end";
// The length 20 is passed because the literal holds NUL bytes: 8 bytes up to the second line end,
// 4 with the three NULs, 4 letters and 4 more make 20. Built from the bare pointer, the string
// would stop at the first NUL. The 0xff run that follows is not valid UTF-8 either.
const std::string kBinary = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20) + std::string(3000, '\xff') + "\n\r\n";

// A listener that keeps a port of 127.0.0.1 busy.
class BusyPort {
 public:
  // Leaves sin_port at zero, so the kernel picks a free port at bind, and getsockname reads back
  // which one. The calls are chained with ||, so the first failure skips the rest and m_port stays
  // 0; a test must check port() before relying on it.
  BusyPort() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 1) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    m_port = ntohs(a.sin_port);
  }
  // The port stays taken only as long as this object lives, so it has to be in scope while the
  // page tries to listen.
  ~BusyPort() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

// Adds to the application fixture what these tests share: waiting for boxes, building a project of
// many pages, and choosing the project that a start without a path opens.
class FileSafetyTest : public AppFixture {
 protected:
  void TearDown() override {
    // The dismissed state outlives a frame, and one test here sets it. Left set, it would have the
    // boxes of later tests answered without being shown. It is cleared after the base teardown, so
    // that part still runs in the state the test left.
    AppFixture::TearDown();
    ResetModalsDismissed();
  }
  // Waits for the message boxes that show once the event loop runs.
  bool WaitForBoxes(std::size_t n) {
    // Counts everything in m_boxes, not just new arrivals, so a test that reuses the list clears
    // it first. More than n boxes also satisfies the wait; gives up after 5 seconds.
    return WaitUntil([&] { return m_boxes.size() >= n; }, 5000);
  }
  // A project of `count` pages, "p1".."pN", without page sections.
  static std::string ProjectOfPages(int count) {
    // For a count of 2 this gives name=Many, count=2, wnd1=p1 and wnd2=p2. The text ends with a
    // line end, so a caller can append a page section directly.
    std::string bytes = "[dpj]\r\nname=Many\r\ncount=" + std::to_string(count) + "\r\n";
    for (int i = 1; i <= count; ++i) bytes += "wnd" + std::to_string(i) + "=p" + std::to_string(i) + "\r\n";
    return bytes;
  }
  void SetLastProject(const std::string& name) {
    // Replaces the whole settings file, so call it before StartFrame, which reads the last project
    // from it.
    WriteFileBytes(SysIni(), "[proj]\r\nrIp=127.0.0.1\r\nopen=2\r\nlast=" + name + "\r\n");
  }
};

TEST_F(FileSafetyTest, FilesThatAreNoProjectAreRefusedAtStartAndNeverWritten) {
  struct Case {
    std::string name, bytes;
  };
  // Each case fails differently: sections but no [dpj], binary data, and project-like keys that
  // stand under no section header.
  const Case cases[] = {{"notes.txt", kNotes}, {"picture.png", kBinary}, {"plain.dpf", "name=x\r\ncount=2\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_dir.file(c.name);
    WriteFileBytes(path, c.bytes);
    m_boxes.clear();
    StartFrame(QString::fromStdString(path));
    EXPECT_TRUE(frame()->Project().FileName().isEmpty());
    EXPECT_TRUE(frame()->Project().Path().isEmpty());
    EXPECT_EQ(pane()->GetCount(), 0);
    ASSERT_TRUE(WaitForBoxes(1));
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("不是工程文件 ") + QString::fromStdString(path));
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("提示"));
    frame()->OnSaveProject();  // disabled in the menu; harmless all the same
    EndFrame();
    // Read only after EndFrame, so the saving done at the program's end is covered as well as the
    // explicit save above.
    EXPECT_EQ(ReadFileBytes(path), c.bytes);
    EXPECT_EQ(GetPrivateProfileString("proj", "last", "<none>", 100, SysIni()), "");
  }
}

// A path with no file and a file of zero bytes both count as a new project, unlike a file with
// foreign content. Both get the same default content on saving, while an existing project keeps
// its own line ends, mark and comment.
TEST_F(FileSafetyTest, MissingEmptyAndProjectFilesOpen) {
  const std::string missing = m_dir.file("new.dpf");
  const std::string empty = m_dir.file("empty.dpf");
  const std::string lf = m_dir.file("lf.dpf");
  WriteFileBytes(empty, "");
  // A hand-made project with LF ends, a BOM and a comment keeps them.
  const std::string lfBytes = "\xEF\xBB\xBF; mine\n[dpj]\nname=LF\ncount=1\nwnd1=a\n[a]\nlport=7\n";
  WriteFileBytes(lf, lfBytes);
  for (const std::string& path : {missing, empty, lf}) {
    SCOPED_TRACE(path);
    StartFrame(QString::fromStdString(path));
    EXPECT_EQ(frame()->Project().Path().toStdString(), path);
    EndFrame();
    PumpEvents(20);
  }
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_EQ(ReadFileBytes(missing), "[dpj]\r\nname=默认测试工程\r\ncount=0\r\n");
  EXPECT_EQ(ReadFileBytes(empty), "[dpj]\r\nname=默认测试工程\r\ncount=0\r\n");
  EXPECT_EQ(ReadFileBytes(lf), lfBytes) << "the save changed nothing";
}

TEST_F(FileSafetyTest, OpenAndNewProjectRefuseFilesThatAreNoProject) {
  StartFrame();
  NewProject("keep");
  // One open page makes a wrongly closed project visible: the page count below would drop from 1.
  ASSERT_NE(AddPage("page"), nullptr);

  const std::string notes = m_dir.file("notes.txt");
  WriteFileBytes(notes, kNotes);
  // Stands in for the user's choice in the file dialog, so it must be set before the command runs.
  m_openFileAnswer = QString::fromStdString(notes);
  m_boxes.clear();
  frame()->OnOpenProject();
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, QStringLiteral("不是工程文件 ") + QString::fromStdString(notes));
  EXPECT_EQ(frame()->Project().FileName(), "keep.dpf");
  EXPECT_EQ(frame()->OpenPages().size(), 1) << "the open project was left alone";

  // 新建工程 with the name of a file in the project folder that is none.
  WriteProject("readme.dpf", kNotes);
  m_boxes.clear();
  NewProject("readme");
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, QStringLiteral("不是工程文件 ") + QString::fromStdString(ProjFile("readme.dpf")));
  EXPECT_EQ(frame()->Project().FileName(), "keep.dpf");
  EndFrame();
  EXPECT_EQ(ReadFileBytes(notes), kNotes);
  EXPECT_EQ(ReadFileBytes(ProjFile("readme.dpf")), kNotes);
}

TEST_F(FileSafetyTest, UnreadableProjectIsReportedAtStart) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file; this case runs as an unprivileged user";
  const std::string path = m_dir.file("secret.dpf");
  const std::string bytes = "[dpj]\r\nname=S\r\ncount=1\r\nwnd1=a\r\n";
  WriteFileBytes(path, bytes);
  // Write permission without read permission: a save could still overwrite this file, so the byte
  // comparison at the end has something to catch.
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);
  StartFrame(QString::fromStdString(path));
  EXPECT_TRUE(frame()->Project().FileName().isEmpty());
  ASSERT_TRUE(WaitForBoxes(1));
  EXPECT_EQ(m_boxes[0].text, QStringLiteral("无法读取工程文件 ") + QString::fromStdString(path));
  EndFrame();
  // Reading is allowed again only so that the test itself can compare the content.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(ReadFileBytes(path), bytes);
}

TEST_F(FileSafetyTest, ReadOnlyProjectAndSettingsStayAsTheyWere) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file; this case runs as an unprivileged user";
  // The page list differs from what a save writes, so every save would
  // change the files.
  const std::string project = "[dpj]\nname=RO\nwnd1=a\ncount=2\nwnd2=b\n[a]\nlport=7\n";
  const std::string settings = "[proj]\r\nrIp=127.0.0.1\r\nopen=2\r\nlast=ro.dpf\r\nlPort=1\r\n";
  WriteProject("ro.dpf", project);
  WriteFileBytes(SysIni(), settings);
  ASSERT_EQ(chmod(ProjFile("ro.dpf").c_str(), 0444), 0);
  ASSERT_EQ(chmod(SysIni().c_str(), 0444), 0);
  StartFrame();
  ASSERT_EQ(frame()->Project().FileName(), "ro.dpf");
  EXPECT_EQ(ListTexts(), QStringList({"a", "b"}));

  frame()->OnSaveProject();
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, QStringLiteral("无法保存工程文件 ") + QString::fromStdString(ProjFile("ro.dpf")));

  // Queued before OnSettings because that call is modal: the callback runs while the dialog is
  // open and presses its OK button.
  QueueDialog([](QDialog& dlg) {
    FindCtrl<QAbstractButton>(&dlg, IDOK)->click();
    return dlg.result() == QDialog::Accepted ? IDOK : IDCANCEL;
  });
  frame()->OnSettings();
  ASSERT_EQ(m_boxes.size(), 2u);
  EXPECT_EQ(m_boxes[1].text, QStringLiteral("无法保存设置文件 ") + QString::fromStdString(SysIni()));

  // At the program's end the failures are reported on stderr rather than in boxes, so capturing
  // has to begin before EndFrame.
  testing::internal::CaptureStderr();
  EndFrame();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("无法保存工程文件 " + ProjFile("ro.dpf")), std::string::npos) << err;
  EXPECT_NE(err.find("无法保存设置文件 " + SysIni()), std::string::npos) << err;

  EXPECT_EQ(ReadFileBytes(ProjFile("ro.dpf")), project);
  EXPECT_EQ(ReadFileBytes(SysIni()), settings);
  for (const std::string& f : {ProjFile("ro.dpf"), SysIni()}) {
    struct stat st {};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    // Renaming a temporary file over a read-only one needs write permission on the folder only, so
    // mode 0444 alone would not prevent a replacement. The unchanged mode, together with the
    // unchanged bytes, shows that none took place.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
  }
}

TEST_F(FileSafetyTest, StaleTemporaryFilesGoAtStartLiveOnesStay) {
  const std::string gone = "999999999";  // above any pid
  // The parent process is sure to be running and is not this process, so its temporary file looks
  // like another program's save in progress.
  const std::string live = std::to_string(static_cast<long>(getppid()));
  std::filesystem::create_directories(m_dir.file("proj"));
  std::filesystem::create_directories(m_dir.file("away"));
  const std::vector<std::string> stale = {"sys.ini.tmp" + gone + "-1", "proj/t.dpf.tmp" + gone + "-1",
                                          "away/a.dpf.tmp" + gone + "-3"};
  // Kept in turn: one of a live process, one beside the opened file but of another name, one that
  // belongs to neither settings nor project, and a real project file.
  const std::vector<std::string> kept = {"proj/t.dpf.tmp" + live + "-2", "away/other.dpf.tmp" + gone + "-1",
                                         "notes.tmp" + gone + "-1", "proj/t.dpf"};
  for (const std::string& f : stale) WriteFileBytes(m_dir.file(f), std::string(1000, 'x'));
  for (const std::string& f : kept) WriteFileBytes(m_dir.file(f), "x");
  StartFrame(QString::fromStdString(m_dir.file("away/a.dpf")));
  for (const std::string& f : stale) EXPECT_FALSE(std::filesystem::exists(m_dir.file(f))) << f;
  for (const std::string& f : kept) EXPECT_TRUE(std::filesystem::exists(m_dir.file(f))) << f;
}

TEST_F(FileSafetyTest, APageNameOfTenMegabytesOpensAtOnceAndShowsCut) {
  QString name;
  const QString unit = QStringLiteral("页name");
  while (name.size() * 2 < 10'000'000) name += unit;
  // The unit is 5 UTF-16 units, so the loop stops at 5,000,000 units, which is 10,000,000 bytes in
  // memory. In UTF-8 each repeat takes 7 bytes, so the file holds the name as 7,000,000 bytes,
  // twice.
  const std::string n = name.toStdString();
  WriteProject("long.dpf", "[dpj]\r\nname=L\r\ncount=2\r\nwnd1=" + n + "\r\nwnd2=short\r\n[" + n +
                               "]\r\nlport=5123\r\nrip=127.0.0.1\r\n");
  SetLastProject("long.dpf");
  StartFrame();
  ASSERT_EQ(pane()->GetCount(), 2);
  // The pane keeps the whole name and only the list item's text is cut, since the name is also the
  // key to the page's section.
  EXPECT_EQ(pane()->GetText(0), name);
  EXPECT_EQ(pane()->m_wndPageList->item(0)->text().size(), kDisplayChars);
  EXPECT_TRUE(pane()->m_wndPageList->item(0)->text().endsWith(QChar(0x2026)));

  QElapsedTimer clock;
  clock.start();
  // The page number counts from 1, so this opens the long-named page.
  SendMessage(frame(), WM_OPEN_PAGE, 1, 0);
  ASSERT_EQ(frame()->OpenPages().size(), 1);
  CChildFrame* page = frame()->OpenPages()[0];
  PumpEvents(20);  // lays out and paints the tab
  EXPECT_LT(clock.elapsed(), kOpenBoundMs);
  EXPECT_EQ(page->m_strPageName, name);
  EXPECT_LE(page->windowTitle().size(), kDisplayChars);
  // Chopping one character drops the ellipsis; what remains must be a true beginning of the name.
  EXPECT_TRUE(name.startsWith(page->windowTitle().chopped(1)));
  EXPECT_EQ(page->GetActiveView()->Params().localPort, 5123u) << "the page found its whole-named section";
  ASSERT_GE(frame()->m_paneOverview->Model()->RowCount(), 1);
  EXPECT_LE(frame()->m_paneOverview->Model()->CellText(0, 1).size(), kDisplayChars);

  EndFrame();
  // The cut text must never reach the file: both the list entry and the section are looked up by
  // the full name.
  EXPECT_EQ(GetPrivateProfileString("dpj", "wnd1", "", kReadWhole, ProjFile("long.dpf")), n);
  EXPECT_EQ(GetPrivateProfileString(n, "lport", "", 20, ProjFile("long.dpf")), "5123");
}

TEST_F(FileSafetyTest, DisplayTextCutsCheaplyWithoutSplittingCharacters) {
  EXPECT_EQ(DisplayText(QStringLiteral("页面1")), QStringLiteral("页面1"));
  const QString exact(kDisplayChars, u'a');
  EXPECT_EQ(DisplayText(exact), exact);
  const QString cut = DisplayText(exact + u'b');
  EXPECT_EQ(cut.size(), kDisplayChars);
  // One character over the limit costs two: the ellipsis takes a place of its own, so
  // kDisplayChars - 1 letters remain.
  EXPECT_EQ(cut, QString(kDisplayChars - 1, u'a') + QChar(0x2026));
  // A character outside the BMP across the cut stays whole or goes whole.
  const QString emoji = QString(kDisplayChars - 3, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + QString(9, u'z');
  const QString shown = DisplayText(emoji);
  // A high surrogate right before the ellipsis would be half a character whose other half was cut
  // off.
  EXPECT_FALSE(shown.at(shown.size() - 2).isHighSurrogate());
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
}

TEST_F(FileSafetyTest, OpenAllAtStartRunsFromTheLoopAndStopsWhenTheListChanges) {
  WriteProject("many.dpf", ProjectOfPages(60));
  SetLastProject("many.dpf");
  StartFrame({}, true);
  EXPECT_TRUE(frame()->OpenPages().isEmpty()) << "nothing opens before the event loop runs";
  ASSERT_TRUE(WaitUntil([&] { return !frame()->OpenPages().isEmpty(); }));
  // Still opening although a page is there: the 60 pages do not all open in one turn.
  EXPECT_TRUE(frame()->IsOpeningAll());
  frame()->OnCloseAll();
  EXPECT_FALSE(frame()->IsOpeningAll());
  ASSERT_TRUE(WaitUntil([&] { return frame()->findChildren<CChildFrame*>().isEmpty(); }));
  // Gives any opening step still queued time to run, so that a late page would show up in the next
  // check.
  PumpEvents(100);
  EXPECT_TRUE(frame()->findChildren<CChildFrame*>().isEmpty()) << "no page opened after close all";

  // 打开所有 takes over a running start-up opening and finishes at once.
  StartFrame({}, true);
  ASSERT_TRUE(WaitUntil([&] { return !frame()->OpenPages().isEmpty(); }));
  frame()->OnOpenAll();
  EXPECT_FALSE(frame()->IsOpeningAll());
  ASSERT_EQ(frame()->OpenPages().size(), 60);
  // Views count from 0, so 59 is the last of the 60 pages, the one opened last.
  EXPECT_EQ(frame()->GetActiveView(), View(59));
  for (int i = 0; i < 60; i += 7) EXPECT_EQ(frame()->OpenPages()[i]->m_strPageName, QStringLiteral("p%1").arg(i + 1));
}

TEST_F(FileSafetyTest, EndingWhileAStartUpBoxIsOpenStopsTheOpening) {
  // The first page is a server with automatic connection on a busy port:
  // opening it shows a box. The program is told to end while it is open.
  BusyPort busy;
  ASSERT_GT(busy.port(), 0);
  std::string bytes = ProjectOfPages(50);
  bytes += "[p1]\r\nworktype=0\r\nautoCon=1\r\nlport=" + std::to_string(busy.port()) + "\r\n";
  WriteProject("busy.dpf", bytes);
  SetLastProject("busy.dpf");
  int shown = 0;
  // Runs inside the opening of the first page, so the end begins while that opening is still on
  // the stack.
  SetMessageBoxHook([&](QWidget*, const QString& text, const QString&, UINT) {
    ++shown;
    EXPECT_EQ(text, QStringLiteral("创建失败，请检查端口是否冲突"));
    DismissAllModals();  // what the signal handler does
    return IDOK;
  });
  StartFrame({}, true);
  ASSERT_TRUE(WaitUntil([&] { return shown > 0; }));
  PumpEvents(100);
  // One box and one page out of 50: the opening did not go on to p2 once the hook returned.
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(frame()->IsOpeningAll());
  EXPECT_EQ(frame()->OpenPages().size(), 1) << "no page opened after the end began";
  EXPECT_TRUE(ModalsDismissed());
  // The hook above would have returned IDOK, so IDNO shows that the dismissed state gave the
  // answer.
  EXPECT_EQ(MessageBox(frame(), "x", "y", MB_YESNO), IDNO) << "later boxes are answered at once";
}

}  // namespace
