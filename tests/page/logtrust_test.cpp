// Where a page may log when a project names the file: a project is outside
// input, so a file the user never chose is not written, a window asks once,
// a run without a window refuses; files are never reached through a link,
// never another user's; a full disk leaves whole lines. Real files in a
// temporary folder.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "net/sockevents.h"
#include "page/page_fixture.h"
#include "platform/ui/modal.h"
#include "platform/winmsg.h"

namespace {

const QByteArray kBashrc = "# ~/.bashrc\nexport PATH=$HOME/bin:$PATH\n";

class LogTrustTest : public PageTest {
 protected:
  LogTrustTest() {
    // Yes/no questions take `answer`; every box is recorded.
    SetMessageBoxHook([this](QWidget*, const QString& text, const QString& caption, UINT type) {
      boxes.push_back({text, caption});
      return (type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
    });
    std::filesystem::create_directories(dir.file("user"));
    bashrc = dir.file("user/.bashrc");
    WriteFileBytes(bashrc, kBashrc.toStdString());
  }

  CZarnView* Page(const std::vector<std::pair<std::string, std::string>>& values, int id = 1) {
    return OpenLoopbackPage(id, QStringLiteral("页%1").arg(id), values);
  }
  static QString Question(const std::string& path) {
    return QStringLiteral("该工程要求记录到 %1，是否允许？").arg(QString::fromStdString(path));
  }
  int Questions() const {
    int n = 0;
    for (const RecordedBox& b : boxes) n += b.text.startsWith(QStringLiteral("该工程要求记录到 "));
    return n;
  }

  int answer = IDNO;
  std::string bashrc;
};

// The hostile project: its page asks for a file of the user's that nobody
// chose. Nothing is written; the status says why; the window asks once,
// naming the file, after the page stands; a run without a window does not
// ask and says how to allow it. A symbolic link to the file is refused even
// when allowed, and even in the program's own log folder.
TEST_F(LogTrustTest, AFileNobodyChoseIsNeverWrittenAndTheWindowAsksOnce) {
  std::filesystem::create_directories(dir.file("log"));
  const std::string link = dir.file("user/link.log"), ownFolderLink = dir.file("log/own.log");
  ASSERT_EQ(::symlink(bashrc.c_str(), link.c_str()), 0);
  ASSERT_EQ(::symlink(bashrc.c_str(), ownFolderLink.c_str()), 0);
  host.allowedLogFiles << QString::fromStdString(link);
  const struct {
    std::string file;
    bool canAsk;
    const char* status;  // in the page's status message
    bool question;
  } cases[] = {
      {bashrc, true, "尚未允许", true},
      {bashrc, false, "--allow-log", false},
      {link, true, "是符号链接", false},
      {ownFolderLink, false, "是符号链接", false},
  };
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + (c.canAsk ? " (window)" : " (headless)"));
    host.canAsk = c.canAsk;
    host.statusMessages.clear();
    boxes.clear();
    CZarnView* v = Page({{"log", "1"}, {"logfmt", "raw"}, {"logfile", c.file}}, ++id);
    EXPECT_FALSE(v->IsLogging());
    EXPECT_FALSE(Ctrl<QCheckBox>(v, IDC_LOG)->isChecked());
    ASSERT_EQ(host.statusMessages.size(), 1);
    EXPECT_TRUE(host.statusMessages[0].contains(QString::fromStdString(c.file))) << host.statusMessages[0].toStdString();
    EXPECT_TRUE(host.statusMessages[0].contains(QString::fromUtf8(c.status))) << host.statusMessages[0].toStdString();
    // Not from inside the opening: the question comes once the page stands.
    EXPECT_EQ(Questions(), 0);
    PumpEvents(30);
    if (c.question) {
      ASSERT_EQ(Questions(), 1);
      EXPECT_EQ(boxes.back().text, Question(c.file));
      EXPECT_EQ(boxes.back().caption, QStringLiteral("记录到文件"));
    } else {
      EXPECT_EQ(Questions(), 0);
    }
    Feed(v, "rm -rf ~\n");
    v->FlushLog();
    EXPECT_FALSE(v->IsLogging());
    EXPECT_EQ(ReadAll(bashrc), kBashrc);
    // Closing saves that the page does not log; a "no" is never asked again.
    ClosePage(v);
    EXPECT_FALSE(host.PageParams(QStringLiteral("页%1").arg(id)).log);
    EXPECT_EQ(Questions(), c.question ? 1 : 0);
  }
  EXPECT_EQ(host.allowedLogFiles, QStringList{QString::fromStdString(link)});
  EXPECT_TRUE(std::filesystem::is_symlink(link) && std::filesystem::is_symlink(ownFolderLink));
}

// Yes to the question: the file is remembered and logged into; a page that
// names it later logs at once. The user's click on the check box asks at
// once. The program's own log folder needs no question.
TEST_F(LogTrustTest, AnAllowedFileLogsAndLogsAgainWithoutAQuestion) {
  const std::string file = dir.file("user/chosen.log");
  answer = IDYES;
  CZarnView* v = Page({{"log", "1"}, {"logfile", file}});
  EXPECT_FALSE(v->IsLogging());
  ASSERT_TRUE(WaitUntil([&] { return v->IsLogging(); }, 5000));
  EXPECT_EQ(Questions(), 1);
  EXPECT_EQ(host.allowedLogFiles, QStringList{QString::fromStdString(file)});
  EXPECT_TRUE(host.PageParams(QStringLiteral("页1")).log);  // saved as logging again
  Feed(v, "first");
  ClosePage(v);
  EXPECT_TRUE(ReadAll(file).contains("first"));

  v = Page({{"log", "1"}, {"logfile", file}}, 2);
  EXPECT_TRUE(v->IsLogging());
  PumpEvents(30);
  EXPECT_EQ(Questions(), 1);
  ClosePage(v);

  // Not logging, another file from the project: the user's click asks.
  const std::string other = dir.file("user/other.log");
  answer = IDNO;
  v = Page({{"logfile", other}}, 3);
  PumpEvents(30);
  EXPECT_EQ(Questions(), 1);
  Ctrl<QCheckBox>(v, IDC_LOG)->click();
  EXPECT_EQ(Questions(), 2);
  EXPECT_EQ(boxes.back().text, Question(other));
  EXPECT_FALSE(v->IsLogging());
  EXPECT_FALSE(Ctrl<QCheckBox>(v, IDC_LOG)->isChecked());
  answer = IDYES;
  Ctrl<QCheckBox>(v, IDC_LOG)->click();
  EXPECT_TRUE(v->IsLogging());
  EXPECT_EQ(Questions(), 3);
  ClosePage(v);

  // Files in the program's own log folder (its default names) are its own.
  v = Page({{"log", "1"}, {"logfile", dir.file("log/x_y_20260101-000000.log")}}, 4);
  EXPECT_TRUE(v->IsLogging());
  PumpEvents(30);
  EXPECT_EQ(Questions(), 3);
  ClosePage(v);

  // "…" allows what it picks.
  const std::string picked = dir.file("user/picked.log");
  v = Page({}, 5);
  SetSaveFileHook([&](const QString&, const QString&, const QString&) { return QString::fromStdString(picked); });
  Ctrl<QPushButton>(v, IDC_LOGFILE)->click();
  SetSaveFileHook({});
  Ctrl<QCheckBox>(v, IDC_LOG)->click();
  EXPECT_TRUE(v->IsLogging());
  EXPECT_EQ(Questions(), 3);
  EXPECT_TRUE(host.allowedLogFiles.contains(QString::fromStdString(picked)));
}

// The page goes while its question is open (the box runs a loop of its
// own): the answer reaches nothing, and nothing is allowed.
TEST_F(LogTrustTest, APageClosedDuringItsQuestionIsLeftAlone) {
  const std::string file = dir.file("user/late.log");
  CZarnView* v = Page({{"log", "1"}, {"logfile", file}});
  QPointer<CChildFrame> frame = v->GetParentFrame();
  for (bool byUser : {false, true}) {
    SCOPED_TRACE(byUser ? "the check box" : "posted");
    if (byUser) {
      v = Page({{"logfile", file}}, 2);
      frame = v->GetParentFrame();
    }
    bool asked = false;
    SetMessageBoxHook([&](QWidget*, const QString&, const QString&, UINT) {
      asked = true;
      frame->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      delete frame.data();
      return IDYES;
    });
    if (byUser)
      Ctrl<QCheckBox>(v, IDC_LOG)->click();
    else
      PumpEvents(30);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(frame.isNull());
  }
  EXPECT_TRUE(host.allowedLogFiles.isEmpty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
}

// A relative name is the project's, wherever the program runs; ".." steps
// are taken before the file is judged, so they cannot lead out of the log
// folder unasked.
TEST_F(LogTrustTest, ARelativeNameResolvesAgainstTheProjectFolder) {
  std::filesystem::create_directories(dir.file("proj/sub"));
  std::filesystem::create_directories(dir.file("elsewhere"));
  host.projectPath = QString::fromStdString(dir.file("proj/test.dpf"));
  const QString oldCwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.file("elsewhere"))));
  const struct {
    const char* file;
    std::string resolved;
    bool own;  // in the program's log folder
  } cases[] = {
      {"sub/rel.log", dir.file("proj/sub/rel.log"), false},
      {"./sub/../sub/dots.log", dir.file("proj/sub/dots.log"), false},
      {"../log/own.log", dir.file("log/own.log"), true},
      {"../log/../user/.bashrc", bashrc, false},
  };
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    boxes.clear();
    CZarnView* v = Page({{"log", "1"}, {"logfile", c.file}}, ++id);
    PumpEvents(30);
    EXPECT_EQ(v->IsLogging(), c.own);
    if (!c.own) {
      ASSERT_EQ(Questions(), 1);
      EXPECT_EQ(boxes.back().text, Question(c.resolved));
    }
    // Allowed by name: the project's folder, not the working one.
    if (c.resolved != bashrc) {
      host.allowedLogFiles << QString::fromStdString(c.resolved);
      v->SetLogging(true);
      EXPECT_TRUE(v->IsLogging());
      Feed(v, "here");
      ClosePage(v);
      EXPECT_TRUE(ReadAll(c.resolved).contains("here"));
      // The section keeps the name as the project wrote it.
      EXPECT_EQ(host.PageParams(QStringLiteral("页%1").arg(id)).logFile, c.file);
    } else {
      ClosePage(v);
    }
  }
  EXPECT_TRUE(QDir(QString::fromStdString(dir.file("elsewhere"))).isEmpty());
  EXPECT_EQ(ReadAll(bashrc), kBashrc);
  QDir::setCurrent(oldCwd);
}

// A file of another user is left alone, also when allowed (root could
// otherwise append to anybody's file).
TEST_F(LogTrustTest, AFileOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string file = dir.file("user/theirs.log");
  WriteFileBytes(file, "theirs\n");
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  host.allowedLogFiles << QString::fromStdString(file);
  CZarnView* v = Page({{"log", "1"}, {"logfile", file}});
  EXPECT_FALSE(v->IsLogging());
  ASSERT_FALSE(host.statusMessages.isEmpty());
  EXPECT_TRUE(host.statusMessages.last().contains(QStringLiteral("文件属于其他用户")))
      << host.statusMessages.last().toStdString();
  Feed(v, "x");
  ClosePage(v);
  EXPECT_EQ(ReadAll(file), "theirs\n");
}

// No room midway through a write-out: the text log ends with its last whole
// line, logging stops with the reason, the page goes on.
class LogFullTest : public LogTrustTest {
 protected:
  // Feeds numbered blocks until logging stops; checks that the file is `before`
  // then whole lines, each a logged block.
  void FillUntilFull(const std::string& file, const QByteArray& before, const char* reason) {
    host.allowedLogFiles << QString::fromStdString(file);
    CZarnView* v = Page({{"log", "1"}, {"logfile", file}, {"codepage", "UTF-8"}});
    ASSERT_TRUE(v->IsLogging());
    for (int i = 0; i < 100000 && v->IsLogging(); ++i) {
      Feed(v, "block-" + QByteArray::number(i) + QByteArray(97, 'x'));
      if (i % 50 == 0) v->FlushLog();
    }
    EXPECT_FALSE(v->IsLogging());
    ASSERT_FALSE(host.statusMessages.isEmpty());
    EXPECT_TRUE(host.statusMessages.last().contains(QString::fromUtf8(reason))) << host.statusMessages.last().toStdString();
    const QByteArray text = ReadAll(file);
    ASSERT_TRUE(text.startsWith(before));
    const QByteArray logged = text.mid(before.size());
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.endsWith("\r\n")) << logged.right(40).toStdString();
    const QList<QByteArray> lines = logged.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].endsWith(QByteArray(97, 'x') + '\r')) << i << ": " << lines[i].toStdString();
      EXPECT_TRUE(lines[i].contains("block-" + QByteArray::number(i))) << i;
    }
    Feed(v, "after");
    EXPECT_TRUE(v->RecvText().contains(QStringLiteral("after")));
    ClosePage(v);
    EXPECT_EQ(ReadAll(file), text);
  }
};

// The process's file size limit cuts a write short as a full disk does.
TEST_F(LogFullTest, AFileSizeLimitEndsTheLogAtTheLastWholeLine) {
  const std::string file = dir.file("user/limit.log");
  WriteFileBytes(file, "kept\r\n");
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit small = old;
  small.rlim_cur = 20000;  // not a multiple of a line
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  FillUntilFull(file, "kept\r\n", "文件过大");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_LT(ReadAll(file).size(), 20000);
}

// A real full file system: a small tmpfs, mounted in a mount namespace of
// this process's own (root only).
TEST_F(LogFullTest, AFullDiskEndsTheLogAtTheLastWholeLine) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string mnt = dir.file("small");
  std::filesystem::create_directories(mnt);
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
  FillUntilFull(mnt + "/full.log", "", "磁盘已满");
  ::umount2(mnt.c_str(), MNT_DETACH);
}

}  // namespace
