// The host of a run without a window: its lines, opening the project's pages
// and endpoints, boxes that answer themselves, no file written, --strict.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <QApplication>
#include <memory>

#include "core/ini/ini.h"
#include "page/childframe.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "shell/headless.h"
#include "support/tempdir.h"
#include "support/wait.h"

// Checks the line formats alone, without a run. The parts are joined by single spaces, and an
// empty page name drops out together with its space.
TEST(HeadlessLines, BoxAndBlockLines) {
  const QString stamp = QStringLiteral("[2026-01-02 03:04:05.678]");
  EXPECT_EQ(CHeadlessRun::BoxLine(stamp, QStringLiteral("页1"), QStringLiteral("创建失败")),
            QStringLiteral("[2026-01-02 03:04:05.678] 页1 创建失败"));
  EXPECT_EQ(CHeadlessRun::BoxLine(stamp, {}, QStringLiteral("不是工程文件 /a")),
            QStringLiteral("[2026-01-02 03:04:05.678] 不是工程文件 /a"));
  // One line whatever the text holds.
  EXPECT_EQ(CHeadlessRun::BoxLine(stamp, QStringLiteral("p"), QStringLiteral("a\r\nb\nc\rd") + QChar(0x2028) + u'e'),
            QStringLiteral("[2026-01-02 03:04:05.678] p a b c d e"));
  // The page's name goes after the block's stamp; the marker and data stay.
  EXPECT_EQ(CHeadlessRun::BlockLine(QStringLiteral("应答"), stamp + QStringLiteral("收→◆ping")),
            stamp + QStringLiteral(" 应答 收→◆ping"));
  // The data holds a bracket of its own; the name still goes after the one that ends the stamp.
  EXPECT_EQ(CHeadlessRun::BlockLine(QStringLiteral("p"), stamp + QStringLiteral("发→◇01 02 ]")),
            stamp + QStringLiteral(" p 发→◇01 02 ]"));
  // Without a stamp the name simply goes in front.
  EXPECT_EQ(CHeadlessRun::BlockLine(QStringLiteral("p"), QStringLiteral("收→◆x")), QStringLiteral("p 收→◆x"));
}

namespace {

// A loopback port held listening, so a page cannot open it.
struct HeldPort {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  unsigned port = 0;
  HeldPort() {
    // The port stays 0 from the zero initialisation, so bind picks a free one and getsockname
    // reads back which. If a step fails, port remains 0, and SetUp stops the test on that.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ~HeldPort() {
    // The socket stays open until the fixture is destroyed, so the port is taken for the whole
    // test.
    if (fd >= 0) ::close(fd);
  }
};

// Sets up a project of three pages in which the middle one, busy, asks for the port held by
// m_busy. One failure thus lies between two pages that can open, and TearDown checks for each test
// that the files are unchanged.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestProgramFolder(m_dir);
    ASSERT_NE(m_busy.port, 0u);
    m_project = m_dir.file("bench.dpf");
    WriteFileBytes(m_project, "[dpj]\r\nname=b\r\ncount=3\r\nwnd1=s\r\nwnd2=busy\r\nwnd3=u\r\n"
                              "[s]\r\nworktype=0\r\nlport=0\r\nrip=127.0.0.1\r\n"
                              "[busy]\r\nworktype=0\r\nlport=" + std::to_string(m_busy.port) +
                              "\r\nrip=127.0.0.1\r\n"
                              "[u]\r\nworktype=2\r\nlport=0\r\nrip=127.0.0.1\r\nrport=9\r\n");
    // The bytes are kept as they are before the run, so TearDown notices even a rewrite that
    // changes only the layout of a file.
    m_before = ReadFileBytes(m_project);
    m_sysBefore = ReadFileBytes(m_dir.file("sys.ini"));
  }
  void TearDown() override {
    // The run has to be destroyed before the checks, because the suspended ini writes and the page
    // host are process-wide and must be given back with it.
    m_run.reset();
    EXPECT_FALSE(IniWritesSuspended()) << "a test process goes on writing";
    EXPECT_EQ(GetPageHost(), nullptr);
    EXPECT_EQ(ReadFileBytes(m_project), m_before);
    EXPECT_EQ(ReadFileBytes(m_dir.file("sys.ini")), m_sysBefore);
  }
  ZarnOptions Options(bool strict, bool print) {
    ZarnOptions o;
    o.headless = true;
    o.hasStartProject = true;
    o.startProject = m_project;
    o.strict = strict;
    o.print = print;
    return o;
  }
  // In a run without a window the page frames are top-level widgets, so they are searched for by
  // page name. Null means that no such page is open.
  CZarnView* View(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<CChildFrame*>(w); f && f->m_strPageName == name) return f->GetActiveView();
    return nullptr;
  }

  TempDir m_dir;
  HeldPort m_busy;
  std::string m_project, m_before, m_sysBefore;
  std::unique_ptr<CHeadlessRun> m_run;
};

}  // namespace

TEST_F(HeadlessTest, OpensEveryPageAndEndpointAndWritesNothing) {
  m_run = std::make_unique<CHeadlessRun>(Options(false, true));
  ASSERT_TRUE(m_run->Start());
  EXPECT_EQ(GetPageHost(), m_run.get());
  EXPECT_TRUE(m_run->WantsBlocks()) << "answered before any page opens";
  // The count includes busy, whose page opens even though its endpoint does not.
  ASSERT_TRUE(WaitUntil([&] { return m_run->OpenPageCount() == 3; }));
  CZarnView* s = View(QStringLiteral("s"));
  CZarnView* busy = View(QStringLiteral("busy"));
  CZarnView* u = View(QStringLiteral("u"));
  ASSERT_TRUE(s && busy && u);
  EXPECT_TRUE(s->HasEndpoint());
  EXPECT_FALSE(busy->HasEndpoint()) << "the port is in use; the others run";
  EXPECT_TRUE(u->HasEndpoint());
  EXPECT_FALSE(s->isVisible());
  // Any later box answers itself with its default button, at once.
  EXPECT_EQ(MessageBox(s, QStringLiteral("是否继续？"), QStringLiteral("提示"), MB_YESNO), IDYES);
  EXPECT_EQ(MessageBox(nullptr, QStringLiteral("x"), QStringLiteral("提示"), MB_OKCANCEL), IDOK);
  // A page's own saves write nothing.
  s->SavePageParams();
  EXPECT_EQ(ReadFileBytes(m_project), m_before);
  m_run->End(0);
  EXPECT_TRUE(m_run->Ended());
  EXPECT_EQ(m_run->ExitStatus(), 0);
  // No waiting here: End has closed the pages by the time it returns.
  EXPECT_EQ(m_run->OpenPageCount(), 0);
  EXPECT_EQ(View(QStringLiteral("s")), nullptr) << "every page closed";
}

// With strict set, the failure of busy, second of three, ends the run: s is closed again, u is not
// opened and the status is 1. Start still returns true, so the failure shows only in Ended and
// ExitStatus.
TEST_F(HeadlessTest, StrictEndsWithStatusOneAfterClosingTheOthers) {
  m_run = std::make_unique<CHeadlessRun>(Options(true, false));
  ASSERT_TRUE(m_run->Start());
  EXPECT_FALSE(m_run->WantsBlocks());
  ASSERT_TRUE(WaitUntil([&] { return m_run->Ended(); }));
  EXPECT_EQ(m_run->ExitStatus(), 1);
  EXPECT_EQ(m_run->OpenPageCount(), 0);
  EXPECT_EQ(View(QStringLiteral("s")), nullptr);
  EXPECT_EQ(View(QStringLiteral("u")), nullptr) << "pages after the failure are not opened";
}

TEST_F(HeadlessTest, NoProjectToRun) {
  // A file that does not exist, a folder and an empty path.
  for (const std::string& path : {m_dir.file("missing.dpf"), m_dir.path(), std::string()}) {
    ZarnOptions o = Options(false, false);
    o.startProject = path;
    m_run = std::make_unique<CHeadlessRun>(o);
    EXPECT_FALSE(m_run->Start()) << path;
    // Without this, the next assignment would build the new run while the old one still exists,
    // and two runs would share the process-wide page host.
    m_run.reset();
  }
  // A file of another kind is never taken for a project.
  WriteFileBytes(m_dir.file("notes.txt"), "hello\n");
  ZarnOptions o = Options(false, false);
  o.startProject = m_dir.file("notes.txt");
  m_run = std::make_unique<CHeadlessRun>(o);
  EXPECT_FALSE(m_run->Start());
}
