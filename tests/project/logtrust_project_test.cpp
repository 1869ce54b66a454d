// The window and a project that names a log file: the question names the
// file, a "no" leaves it untouched, a "yes" is kept in the user's own
// profile so the next run logs without a question; sys.ini and the project
// carry no such list.
#include <QCoreApplication>
#include <QFile>
#include <QStatusBar>
#include <filesystem>

#include "net/sockevents.h"
#include "platform/winmsg.h"
#include "project/app_fixture.h"
#include "shell/profile.h"

namespace {

class LogTrustProjectTest : public AppFixture {
 protected:
  // A project of one TcpServer page that logs into `file`.
  void WriteLoggingProject(const std::string& name, const std::string& file) {
    WriteProject(name, "[dpj]\r\nname=L\r\ncount=1\r\nwnd1=p\r\n[p]\r\nworktype=0\r\nlport=0\r\nrip=127.0.0.1\r\n"
                       "autoCon=0\r\nlog=1\r\nlogfmt=raw\r\nlogfile=" + file + "\r\n");
  }
  // Starts the window with the project and its page open; the page.
  CZarnView* StartWith(const std::string& name) {
    StartFrame(QString::fromStdString(ProjFile(name)), true);
    EXPECT_TRUE(WaitUntil([&] { return !frame()->IsOpeningAll() && frame()->OpenPages().size() == 1; }));
    return View(0);
  }
  static void Feed(CZarnView* v, const QByteArray& data) {
    CSockBatch(v->Page()).AddBlock(data, 0);
    QCoreApplication::sendPostedEvents(v->Page(), CSockEvent::EventType());
  }
  int Questions(const std::string& file) const {
    const QString text = QStringLiteral("该工程要求记录到 %1，是否允许？").arg(QString::fromStdString(file));
    int n = 0;
    for (const RecordedBox& b : m_boxes) n += b.text == text;
    return n;
  }
};

TEST_F(LogTrustProjectTest, TheQuestionNamesTheFileAndAYesHoldsForTheNextRun) {
  std::filesystem::create_directories(m_dir.file("user"));
  const std::string bashrc = m_dir.file("user/.bashrc");
  WriteFileBytes(bashrc, "export A=1\n");
  WriteLoggingProject("hostile.dpf", bashrc);

  m_boxAnswer = IDNO;
  CZarnView* v = StartWith("hostile.dpf");
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Questions(bashrc) == 1; }));
  EXPECT_FALSE(v->IsLogging());
  Feed(v, "echo owned\n");
  v->FlushLog();
  EndFrame();
  EXPECT_EQ(ReadFileBytes(bashrc), "export A=1\n");
  EXPECT_EQ(Questions(bashrc), 1);

  const std::string chosen = m_dir.file("user/chosen.bin");
  WriteLoggingProject("chosen.dpf", chosen);
  m_boxAnswer = IDYES;
  v = StartWith("chosen.dpf");
  ASSERT_TRUE(WaitUntil([&] { return v->IsLogging(); }));
  EXPECT_EQ(Questions(chosen), 1);
  Feed(v, "one");
  EndFrame();

  // The next run: no question, logging at once.
  v = StartWith("chosen.dpf");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->IsLogging());
  Feed(v, "two");
  PumpEvents(50);
  EndFrame();
  EXPECT_EQ(Questions(chosen), 1);
  EXPECT_EQ(ReadFileBytes(chosen), "onetwo");
  // Kept in the user's profile, neither in the program's folder nor in the project.
  EXPECT_TRUE(IsAllowedLogFile(QString::fromStdString(chosen)));
  EXPECT_FALSE(IsAllowedLogFile(QString::fromStdString(bashrc)));
  EXPECT_EQ(ReadFileBytes(SysIni()).find("chosen.bin"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(ProjFile("chosen.dpf")).find("Allowed"), std::string::npos);
}

// The list keeps the newest entries, each once.
TEST_F(LogTrustProjectTest, TheAllowedListIsBounded) {
  QStringList full;
  for (int i = 0; i < kAllowedLogFilesMax + 4; ++i) full << QStringLiteral("/l/%1.log").arg(i);
  CProfile().setValue(kKeyAllowedLogFiles, full);
  AddAllowedLogFile(QStringLiteral("/l/7.log"));
  const QStringList list = CProfile().value(kKeyAllowedLogFiles).toStringList();
  EXPECT_EQ(list.size(), kAllowedLogFilesMax);
  EXPECT_EQ(list.last(), QStringLiteral("/l/7.log"));
  EXPECT_EQ(list.count(QStringLiteral("/l/7.log")), 1);
  EXPECT_FALSE(IsAllowedLogFile(QStringLiteral("/l/3.log")));
  EXPECT_TRUE(IsAllowedLogFile(QStringLiteral("/l/4.log")));
  EXPECT_TRUE(IsAllowedLogFile(QStringLiteral("/l/1003.log")));
  EXPECT_FALSE(IsAllowedLogFile(QString()));
}

}  // namespace
