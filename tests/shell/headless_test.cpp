// The host of a run without a window: its lines, opening the project's pages
// and endpoints, boxes that answer themselves, no file written, --strict.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "core/ini/ini.h"
#include "page/childframe.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "shell/headless.h"
#include "support/tempdir.h"
#include "support/wait.h"

TEST(HeadlessLines, BoxAndBlockLines) {
  const QString stamp = QStringLiteral("[2026-01-02 03:04:05.678]");
  EXPECT_EQ(CHeadlessRun::BoxLine(stamp, QStringLiteral("页1"), QStringLiteral("创建失败")),
            QStringLiteral("[2026-01-02 03:04:05.678] 页1 创建失败"));
  // With an empty page name the text follows the stamp after a single space; no gap is left for
  // the missing name.
  EXPECT_EQ(CHeadlessRun::BoxLine(stamp, {}, QStringLiteral("不是工程文件 /a")),
            QStringLiteral("[2026-01-02 03:04:05.678] 不是工程文件 /a"));
  // One line whatever the text holds.
  EXPECT_EQ(CHeadlessRun::BoxLine(stamp, QStringLiteral("p"), QStringLiteral("a\r\nb\nc\rd") + QChar(0x2028) + u'e'),
            QStringLiteral("[2026-01-02 03:04:05.678] p a b c d e"));
  // The page's name goes after the block's stamp; the marker and data stay.
  EXPECT_EQ(CHeadlessRun::BlockLine(QStringLiteral("应答"), stamp + QStringLiteral("收→◆ping")),
            stamp + QStringLiteral(" 应答 收→◆ping"));
  // The data holds a "]" of its own. The name must go after the bracket that ends the stamp, not
  // after the last one in the line.
  EXPECT_EQ(CHeadlessRun::BlockLine(QStringLiteral("p"), stamp + QStringLiteral("发→◇01 02 ]")),
            stamp + QStringLiteral(" p 发→◇01 02 ]"));
  // A block without a stamp gets the name at its front.
  EXPECT_EQ(CHeadlessRun::BlockLine(QStringLiteral("p"), QStringLiteral("收→◆x")), QStringLiteral("p 收→◆x"));
}

namespace {

// A loopback port held listening, so a page cannot open it.
struct HeldPort {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Stays 0 when any step of the constructor fails, which the fixture checks before it uses the
  // port.
  unsigned port = 0;
  HeldPort() {
    // The port field is left at 0, so the system picks a free port; getsockname then tells which
    // one it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ~HeldPort() {
    // The port is held for as long as the object lives and is released here.
    if (fd >= 0) ::close(fd);
  }
};

// Standard error written into a file while it lives.
class StderrToFile {
 public:
  explicit StderrToFile(const std::string& path) {
    // Flushed first, so that text written before the capture goes to the old target and not into
    // the file.
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    // O_TRUNC empties the file, so a path used again holds the output of its latest capture alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::dup2(fd, STDERR_FILENO);
      ::close(fd);
    }
  }
  ~StderrToFile() {
    // Buffered text must reach the file before the descriptor is switched back.
    std::fflush(stderr);
    if (m_saved >= 0) {
      ::dup2(m_saved, STDERR_FILENO);
      ::close(m_saved);
    }
  }
  // A copy would restore and close the same saved descriptor twice.
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;

 private:
  int m_saved = -1;
};

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestProgramFolder(m_dir);
    // With port 0 in the project the "busy" page would get a free port and open, and the tests of
    // a failing page would lose their point.
    ASSERT_NE(m_busy.port, 0u);
    m_project = m_dir.file("bench.dpf");
    // The page that cannot open stands between two that can, so the tests see what happens to
    // pages both before and after a failure.
    WriteFileBytes(m_project, "[dpj]\r\nname=b\r\ncount=3\r\nwnd1=s\r\nwnd2=busy\r\nwnd3=u\r\n"
                              "[s]\r\nworktype=0\r\nlport=0\r\nrip=127.0.0.1\r\n"
                              "[busy]\r\nworktype=0\r\nlport=" + std::to_string(m_busy.port) +
                              "\r\nrip=127.0.0.1\r\n"
                              "[u]\r\nworktype=2\r\nlport=0\r\nrip=127.0.0.1\r\nrport=9\r\n");
    // Both files are remembered as they are before the run; TearDown compares them byte for byte
    // after every test.
    m_before = ReadFileBytes(m_project);
    m_sysBefore = ReadFileBytes(m_dir.file("sys.ini"));
  }
  void TearDown() override {
    // The run is destroyed first, because the write that follows must reach the disk although the
    // run itself wrote nothing.
    m_run.reset();
    const std::string after = m_dir.file("after.ini");
    EXPECT_TRUE(WritePrivateProfileString("s", "k", "v", after));
    EXPECT_EQ(ReadFileBytes(after), "[s]\r\nk=v\r\n") << "a test process goes on writing";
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
  // Pages of a run without a window are top-level widgets, so they can be found by name among
  // those. A null result also serves the tests as proof that a page is closed.
  CZarnView* View(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<CChildFrame*>(w); f && f->m_strPageName == name) return f->GetActiveView();
    return nullptr;
  }

  // The order matters: m_settings needs m_dir for its path, and m_run comes last so that it is
  // destroyed before the settings it was given.
  TempDir m_dir;
  HeldPort m_busy;
  std::string m_project, m_before, m_sysBefore;
  CSettingsStore m_settings{m_dir.file("sys.ini"), CSettingsStore::Mode::ReadOnly};
  std::unique_ptr<CHeadlessRun> m_run;
};

}  // namespace

TEST_F(HeadlessTest, OpensEveryPageAndEndpointAndWritesNothing) {
  m_run = std::make_unique<CHeadlessRun>(Options(false, true), m_settings);
  ASSERT_TRUE(m_run->Start());
  EXPECT_TRUE(m_run->WantsBlocks()) << "answered before any page opens";
  // A page whose endpoint failed still counts as open, so the number reaches 3 although "busy" has
  // no connection.
  ASSERT_TRUE(WaitUntil([&] { return m_run->OpenPageCount() == 3; }));
  CZarnView* s = View(QStringLiteral("s"));
  CZarnView* busy = View(QStringLiteral("busy"));
  CZarnView* u = View(QStringLiteral("u"));
  ASSERT_TRUE(s && busy && u);
  for (CZarnView* page : {s, busy, u}) EXPECT_EQ(page->Host(), m_run.get());
  EXPECT_TRUE(s->HasEndpoint());
  EXPECT_FALSE(busy->HasEndpoint()) << "the port is in use; the others run";
  EXPECT_TRUE(u->HasEndpoint());
  EXPECT_FALSE(s->isVisible());
  // Any later box answers itself with its default button, at once.
  EXPECT_EQ(MessageBox(s, QStringLiteral("是否继续？"), QStringLiteral("提示"), MB_YESNO), IDYES);
  // The answer must not depend on a parent window; the default of an OK/Cancel box is OK.
  EXPECT_EQ(MessageBox(nullptr, QStringLiteral("x"), QStringLiteral("提示"), MB_OKCANCEL), IDOK);
  // A page's own saves write nothing.
  s->SavePageParams();
  EXPECT_EQ(ReadFileBytes(m_project), m_before);
  // End() closes the pages before it returns: the checks below run without waiting.
  m_run->End(0);
  EXPECT_TRUE(m_run->Ended());
  EXPECT_EQ(m_run->ExitStatus(), 0);
  EXPECT_EQ(m_run->OpenPageCount(), 0);
  EXPECT_EQ(View(QStringLiteral("s")), nullptr) << "every page closed";
}

TEST_F(HeadlessTest, StrictEndsWithStatusOneAfterClosingTheOthers) {
  m_run = std::make_unique<CHeadlessRun>(Options(true, false), m_settings);
  ASSERT_TRUE(m_run->Start());
  // The same question as in the test above, with printing off: the answer follows the print
  // option.
  EXPECT_FALSE(m_run->WantsBlocks());
  // Nobody calls End() here. The failure of "busy" alone must end a strict run, closing "s", which
  // had opened before it.
  ASSERT_TRUE(WaitUntil([&] { return m_run->Ended(); }));
  EXPECT_EQ(m_run->ExitStatus(), 1);
  EXPECT_EQ(m_run->OpenPageCount(), 0);
  EXPECT_EQ(View(QStringLiteral("s")), nullptr);
  EXPECT_EQ(View(QStringLiteral("u")), nullptr) << "pages after the failure are not opened";
}

TEST_F(HeadlessTest, NoProjectToRun) {
  // Three paths that cannot be read as a project: a file that does not exist, a folder, and an
  // empty path.
  for (const std::string& path : {m_dir.file("missing.dpf"), m_dir.path(), std::string()}) {
    ZarnOptions o = Options(false, false);
    o.startProject = path;
    m_run = std::make_unique<CHeadlessRun>(o, m_settings);
    EXPECT_FALSE(m_run->Start()) << path;
    // Reset before the next turn, because the assignment would otherwise construct the new run
    // while the old one still exists.
    m_run.reset();
  }
  // A file of another kind is never taken for a project.
  WriteFileBytes(m_dir.file("notes.txt"), "hello\n");
  ZarnOptions o = Options(false, false);
  o.startProject = m_dir.file("notes.txt");
  m_run = std::make_unique<CHeadlessRun>(o, m_settings);
  EXPECT_FALSE(m_run->Start());
}

// Nothing to serve: without --strict too, the run ends by itself with status
// 1, and standard error says which port failed, why, and that it ends.
TEST_F(HeadlessTest, ARunInWhichNoPageCouldOpenEndsWithStatusOne) {
  const std::string busyOnly = m_dir.file("busy.dpf");
  const std::string empty = m_dir.file("empty.dpf");
  // A datagram port held as well.
  const int udpFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Checked before use, since the descriptor goes straight into bind below.
  ASSERT_GE(udpFd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(udpFd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(udpFd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const unsigned udpPort = ntohs(a.sin_port);
  // Both pages name a port that is already held, one for streams and one for datagrams, so not a
  // single page can open.
  WriteFileBytes(busyOnly, "[dpj]\r\nname=b\r\ncount=2\r\nwnd1=busy\r\nwnd2=udp\r\n"
                           "[busy]\r\nworktype=0\r\nlport=" + std::to_string(m_busy.port) +
                           "\r\nrip=127.0.0.1\r\n"
                           "[udp]\r\nworktype=2\r\nlport=" + std::to_string(udpPort) +
                           "\r\nrip=127.0.0.1\r\nrport=9\r\n");
  WriteFileBytes(empty, "[dpj]\r\nname=e\r\ncount=0\r\n");
  const QString port = QString::number(m_busy.port);
  // Each line begins with a stamp that changes from run to run, so the table holds just the line
  // endings.
  const struct {
    std::string project;
    QStringList lines;  // each the end of a line of standard error, in order
  } cases[] = {
      {busyOnly,
       {QStringLiteral(" busy 创建失败，请检查端口是否冲突"), QStringLiteral(" busy 端口 %1 已被占用").arg(port),
        QStringLiteral(" udp 连接创建失败，请检查端口是否冲突"), QStringLiteral(" udp 端口 %1 已被占用").arg(udpPort),
        QStringLiteral(" 没有能打开的页面，结束运行")}},
      {empty, {QStringLiteral(" 工程中没有页面，结束运行")}},
  };
  for (const auto& c : cases) {
    const std::string errFile = m_dir.file("stderr.txt");
    {
      // The inner block ends the capture before the file is read, so that failure messages from
      // the checks below go to the real standard error.
      const StderrToFile capture(errFile);
      ZarnOptions o = Options(false, false);
      o.startProject = c.project;
      m_run = std::make_unique<CHeadlessRun>(o, m_settings);
      ASSERT_TRUE(m_run->Start()) << c.project;
      ASSERT_TRUE(WaitUntil([&] { return m_run->Ended(); })) << c.project;
      EXPECT_EQ(m_run->ExitStatus(), 1) << c.project;
      EXPECT_EQ(m_run->OpenPageCount(), 0);
      // Destroyed while the capture is still active, so anything the run writes on its way out is
      // counted too.
      m_run.reset();
    }
    QStringList lines = QString::fromUtf8(ReadFileBytes(errFile)).split(u'\n', Qt::SkipEmptyParts);
    // The counts must agree exactly: one line too many fails as well, and equal sizes keep the
    // index below within both lists.
    ASSERT_EQ(lines.size(), c.lines.size()) << ReadFileBytes(errFile);
    for (qsizetype i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(lines[i].startsWith(u'[') && lines[i].endsWith(c.lines[i])) << lines[i].toStdString();
  }
  ::close(udpFd);
}
