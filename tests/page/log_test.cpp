// Logging a page to a file: real loopback peers, real files in a temporary
// folder. What the file holds (every block as shown, events as lines, raw
// bytes), when it is written (a timer, the page's close), appending, and
// failures that stop logging while the page goes on receiving.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "net/sockevents.h"
#include "core/codec/codepage.h"
#include "page/page_fixture.h"
#include "platform/ui/modal.h"
#include "platform/winmsg.h"

namespace {

const char kMarkIn[] = "收→◆";
const QRegularExpression kStampAtStart(QStringLiteral(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\])"));

class LogTest : public PageTest {
 protected:
  CZarnView* Page(const std::vector<std::pair<std::string, std::string>>& values, int id = 1) {
    return OpenLoopbackPage(id, QStringLiteral("记%1").arg(id), values);
  }
  // A file in the temporary folder that the user allowed before.
  std::string LogPath(const char* name) { return Allowed(dir.file(name)); }
  std::string Allowed(const std::string& file) {
    host.allowedLogFiles << QString::fromStdString(file);
    return file;
  }

  // Sends all of `data` on a non-blocking socket, running the loop while
  // the page drains it.
  static bool SendAll(int fd, const QByteArray& data, int timeoutMs) {
    qsizetype done = 0;
    return WaitUntil(
        [&] {
          while (done < data.size()) {
            const ssize_t n = ::send(fd, data.constData() + done, static_cast<size_t>(data.size() - done),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) break;
            done += n;
          }
          return done == data.size();
        },
        timeoutMs);
  }
  // The data of the received blocks of a text log, in order, and its other
  // lines (events, echoes).
  struct Parsed {
    QByteArray received;
    QList<QByteArray> others;
    bool allCrLf = true;
  };
  static Parsed Parse(const QByteArray& file) {
    Parsed p;
    const QByteArray mark(kMarkIn);
    for (QByteArray line : file.split('\n')) {
      if (line.isEmpty()) continue;
      if (!line.endsWith('\r')) p.allCrLf = false;
      line.chop(1);
      const qsizetype at = line.indexOf(mark);
      if (at > 0 && kStampAtStart.match(QString::fromUtf8(line.left(at))).hasMatch())
        p.received += line.mid(at + mark.size());
      else
        p.others << line;
    }
    return p;
  }
};

// A flood far past the scrollback, with the automatic clearing on: the area
// keeps little, the file every block, written by the timer without help.
TEST_F(LogTest, AFloodPastTheScrollbackEndsWholeInTheLog) {
  const std::string file = LogPath("flood.log");
  CZarnView* v = Page({{"worktype", "0"}, {"lport", "0"}, {"autoclear", "1"}, {"log", "1"}, {"logfile", file}});
  ASSERT_TRUE(v->IsLogging());
  EXPECT_TRUE(Ctrl<QCheckBox>(v, IDC_LOG)->isChecked());
  EXPECT_EQ(RowText(1, COutputWnd::kLogColumn), QStringLiteral("记录中"));
  v->ToggleConnection();
  Fd client = TcpConnect(v->EndpointPort());
  ASSERT_TRUE(client);
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));

  // Text without line breaks or zeros: each block's data is one line.
  QByteArray sent;
  const int kSize = 5 * 1024 * 1024;
  sent.reserve(kSize);
  for (int i = 0; sent.size() < kSize; ++i) sent += QByteArray::number(i) + ',';
  ASSERT_TRUE(SendAll(client.get(), sent, 120000));
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == static_cast<std::uint64_t>(sent.size()); }, 120000));
  EXPECT_LT(v->RecvLength(), 40000);  // the area was cleared again and again

  // No flush asked for: the log's timer writes it out.
  Parsed p;
  ASSERT_TRUE(WaitUntil([&] { return (p = Parse(ReadAll(file))).received.size() >= sent.size(); }, 5000));
  EXPECT_TRUE(p.received == sent) << p.received.size() << " of " << sent.size();
  EXPECT_TRUE(p.allCrLf);
  // Listening and the client's arrival are lines of their own; the area
  // holds blocks only.
  ASSERT_EQ(p.others.size(), 2);
  EXPECT_TRUE(p.others[1].contains("127.0.0.1")) << p.others[1].toStdString();
  EXPECT_FALSE(v->RecvText().contains(QStringLiteral("127.0.0.1")));
}

// Raw format: the received bytes exactly, nothing else; a page close writes
// out what is still buffered.
TEST_F(LogTest, RawFormatHoldsExactlyTheReceivedBytesAndTheCloseWritesThemOut) {
  const std::string file = LogPath("raw.bin");
  unsigned port = 0;
  Fd listener = TcpListen(&port);
  CZarnView* v = Page({{"worktype", "1"},
                       {"rport", std::to_string(port)},
                       {"log", "1"},
                       {"logfile", file},
                       {"logfmt", "raw"},
                       {"disphex", "1"}});
  ASSERT_TRUE(v->IsLogging());
  v->ToggleConnection();
  Fd peer = TcpAccept(listener.get());
  ASSERT_TRUE(peer);
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
  QByteArray sent;
  for (int i = 0; i < 70000; ++i) sent.append(static_cast<char>((i * 7) & 0xFF));  // zeros, CR, LF, high bytes
  ASSERT_TRUE(SendAll(peer.get(), sent, 30000));
  ASSERT_TRUE(WaitUntil([&] { return v->RecvBytes() == static_cast<std::uint64_t>(sent.size()); }, 30000));
  v->FlushLog();
  EXPECT_TRUE(ReadAll(file) == sent);

  // Blocks handled without the loop running (no timer) are in the file once
  // the page is closed.
  Feed(v, "tail\r\n");
  EXPECT_EQ(ReadAll(file).size(), sent.size());
  ClosePage(v);
  EXPECT_TRUE(ReadAll(file) == sent + "tail\r\n");
}

// An existing file is appended to, also when logging stops and starts again.
TEST_F(LogTest, AnExistingFileIsAppendedToNeverTruncated) {
  const std::string file = LogPath("old.log");
  WriteFileBytes(file, "earlier\r\n");
  CZarnView* v = Page({{"log", "1"}, {"logfile", file}});
  Feed(v, "one");
  Ctrl<QCheckBox>(v, IDC_LOG)->click();  // off: written out
  EXPECT_FALSE(v->IsLogging());
  Feed(v, "unlogged");
  Ctrl<QCheckBox>(v, IDC_LOG)->click();  // on again, same file
  EXPECT_TRUE(v->IsLogging());
  Feed(v, "two");
  ClosePage(v);
  const QByteArray text = ReadAll(file);
  EXPECT_TRUE(text.startsWith("earlier\r\n")) << text.toStdString();
  const Parsed p = Parse(text.mid(9));
  EXPECT_EQ(p.received, "onetwo");
  EXPECT_TRUE(boxes.empty());
  // The project keeps the page's logging as it was.
  const settings::PageParams saved = host.PageParams(QStringLiteral("记1"));
  EXPECT_TRUE(saved.log);
  EXPECT_EQ(saved.logFile, file);
}

// The text form in the page's code page: sent echoes, GB18030 text, hex
// blocks, line breaks inside a block, connection events.
TEST_F(LogTest, TextFormatIsTheAreaInTheCodePageWithEventsAsLines) {
  const std::string file = LogPath("gb.log");
  CZarnView* v = Page({{"codepage", "GB18030"}, {"log", "1"}, {"logfile", file}});
  Feed(v, QByteArray::fromStdString(EncodeText("中文", CodePage::Gb18030)));
  Feed(v, "a\nb");
  Ctrl<QCheckBox>(v, IDC_HEXDISPLAY)->setChecked(true);
  Feed(v, QByteArray("\x01\xFF", 2));
  v->ReportEvent(pageevents::Kind::Closed);
  v->FlushLog();
  const QByteArray text = ReadAll(file);
  const std::string gbIn = EncodeText(kMarkIn, CodePage::Gb18030);
  const QStringList lines = QString::fromStdString(DecodeText(text.toStdString(), CodePage::Gb18030))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 5) << text.toStdString();
  EXPECT_TRUE(text.contains(QByteArray::fromStdString(gbIn + EncodeText("中文", CodePage::Gb18030) + "\r\n")));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("收→◆a")));
  EXPECT_EQ(lines[2], QStringLiteral("b"));
  EXPECT_TRUE(lines[3].endsWith(QStringLiteral("收→◆01 FF ")));
  EXPECT_TRUE(lines[4].contains(QStringLiteral("记1"))) << lines[4].toStdString();
  for (int i : {0, 1, 3}) EXPECT_TRUE(kStampAtStart.match(lines[i]).hasMatch()) << i;
  // Every line exactly as the area shows it.
  EXPECT_EQ(v->RecvText(), lines[0] + QStringLiteral("\r\n") + lines[1] + QStringLiteral("\n") + lines[2] +
                               QStringLiteral("\r\n") + lines[3] + QStringLiteral("\r\n"));
}

// The area shows a text block up to its zero byte, as described; the log
// keeps every byte, escaped (a zero, a control, invalid text, a backslash),
// and a send's echo as the bytes that went out. --print gets the same.
TEST_F(LogTest, TextLogKeepsEveryByteTheAreaDoesNotShow) {
  const std::string file = LogPath("bytes.log");
  CZarnView* v = Page({{"codepage", "UTF-8"}, {"log", "1"}, {"logfile", file}});
  host.wantsBlocks = true;
  v->UpdateBlockTap();
  Feed(v, QByteArray("AB\0CD\x01\\\xFF\r\nx", 11));
  v->FlushLog();
  EXPECT_TRUE(v->RecvText().endsWith(QStringLiteral("收→◆AB\r\n")));
  const QByteArray text = ReadAll(file);
  EXPECT_TRUE(text.endsWith("收→◆AB\\x00CD\\x01\\\\\\xFF\r\nx\r\n")) << text.toStdString();
  ASSERT_FALSE(host.blocks.isEmpty());
  EXPECT_TRUE(host.blocks.last().endsWith(QStringLiteral("收→◆AB\\x00CD\\x01\\\\\\xFF\u2028x")))
      << host.blocks.last().toStdString();
}

// A file that cannot be opened stops logging with a status message, and a
// box when the user switched logging on; the page keeps receiving.
TEST_F(LogTest, AFileThatCannotBeOpenedStopsLoggingAndThePageGoesOn) {
  const std::string readOnly = dir.file("ro");
  ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
  const struct {
    std::string file;
    bool needsUnprivileged;
  } cases[] = {{Allowed(dir.file("missing/x.log")), false}, {Allowed(readOnly + "/x.log"), true}};
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.needsUnprivileged && geteuid() == 0) {
      std::printf("skipped as root (root writes into read-only folders): %s\n", c.file.c_str());
      continue;
    }
    // Restored with the project: the status bar only.
    host.statusMessages.clear();
    boxes.clear();
    CZarnView* v = Page({{"log", "1"}, {"logfile", c.file}}, ++id);
    EXPECT_FALSE(v->IsLogging());
    EXPECT_FALSE(Ctrl<QCheckBox>(v, IDC_LOG)->isChecked());
    ASSERT_EQ(host.statusMessages.size(), 1);
    EXPECT_TRUE(host.statusMessages[0].contains(QString::fromStdString(c.file)));
    EXPECT_TRUE(boxes.empty());
    // Switched on by the user: the box too.
    Ctrl<QCheckBox>(v, IDC_LOG)->click();
    EXPECT_FALSE(v->IsLogging());
    EXPECT_FALSE(Ctrl<QCheckBox>(v, IDC_LOG)->isChecked());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("已停止记录")));
    EXPECT_EQ(RowText(id, COutputWnd::kLogColumn), QString());
    // The page goes on.
    Feed(v, "still");
    EXPECT_EQ(v->RecvBytes(), 5u);
    EXPECT_TRUE(v->RecvText().contains(QStringLiteral("still")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(c.file)));
  }
}

// A write that fails midway (here the process's file size limit, as a full
// disk would): logging stops with the message, the file keeps what was
// written, the page goes on receiving.
TEST_F(LogTest, AWriteThatFailsStopsLoggingAndKeepsTheFile) {
  const std::string file = LogPath("full.log");
  WriteFileBytes(file, "kept\r\n");
  CZarnView* v = Page({{"log", "1"}, {"logfile", file}, {"logfmt", "raw"}});
  ASSERT_TRUE(v->IsLogging());
  Ctrl<QCheckBox>(v, IDC_LOG)->click();  // off and on by the user: a box on failure
  Ctrl<QCheckBox>(v, IDC_LOG)->click();
  ASSERT_TRUE(v->IsLogging());

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Feed(v, QByteArray(600, 'a'));
  Feed(v, QByteArray(600, 'b'));
  v->FlushLog();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(v->IsLogging());
  EXPECT_FALSE(Ctrl<QCheckBox>(v, IDC_LOG)->isChecked());
  ASSERT_FALSE(host.statusMessages.isEmpty());
  EXPECT_TRUE(host.statusMessages.last().contains(QStringLiteral("文件过大")))
      << host.statusMessages.last().toStdString();
  ASSERT_EQ(boxes.size(), 1u);
  const QByteArray text = ReadAll(file);
  // Up to the limit: what was there, the first block, part of the second.
  EXPECT_TRUE(text == "kept\r\n" + QByteArray(600, 'a') + QByteArray(394, 'b')) << text.size();
  Feed(v, "more");
  EXPECT_EQ(v->RecvBytes(), 1204u);
  EXPECT_EQ(ReadAll(file).size(), 1000);
}

// No file chosen: a default name with project, page and start time in the
// program's "log/" folder, kept in the project so the page logs there again.
TEST_F(LogTest, DefaultFileIsInTheLogFolderAndKept) {
  CZarnView* v = Page({});
  Ctrl<QCheckBox>(v, IDC_LOG)->click();
  ASSERT_TRUE(v->IsLogging());
  const QString path = v->LogFile();
  EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(QString::fromStdString(dir.file("log"))).absolutePath());
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral(R"(^test_记1_\d{8}-\d{6}\.log$)")).match(QFileInfo(path).fileName()).hasMatch())
      << path.toStdString();
  EXPECT_EQ(host.PageParams(QStringLiteral("记1")).logFile, path.toStdString());
  ASSERT_FALSE(host.statusMessages.isEmpty());
  EXPECT_EQ(host.statusMessages.last().toStdString(), (QStringLiteral("记1：记录到 ") + path).toStdString());
  EXPECT_TRUE(QFile::exists(path));
}

// "…" chooses another file; logging moves there at once.
TEST_F(LogTest, ChoosingAFileMovesTheLog) {
  const std::string first = LogPath("a.log"), second = LogPath("b.log");
  CZarnView* v = Page({{"log", "1"}, {"logfile", first}});
  Feed(v, "1");
  SetSaveFileHook([&](const QString&, const QString& start, const QString&) {
    EXPECT_EQ(start.toStdString(), first);
    return QString::fromStdString(second);
  });
  Ctrl<QPushButton>(v, IDC_LOGFILE)->click();
  SetSaveFileHook({});
  Feed(v, "2");
  v->FlushLog();
  EXPECT_EQ(Parse(ReadAll(first)).received, "1");
  EXPECT_EQ(Parse(ReadAll(second)).received, "2");
  EXPECT_TRUE(v->IsLogging());

  // A .bin file takes the raw bytes, kept in the page's section.
  const std::string raw = LogPath("c.bin");
  SetSaveFileHook([&](const QString&, const QString&, const QString&) { return QString::fromStdString(raw); });
  Ctrl<QPushButton>(v, IDC_LOGFILE)->click();
  SetSaveFileHook({});
  Feed(v, "3\r\n4");
  v->FlushLog();
  EXPECT_EQ(ReadAll(raw), "3\r\n4");
  EXPECT_EQ(v->LogFormat(), logtext::Format::Raw);
  EXPECT_EQ(host.PageParams(QStringLiteral("记1")).logFormat, logtext::Format::Raw);
}

TEST_F(LogTest, ControlsAreAnnouncedAndSitAboveTheReceiveArea) {
  CZarnView* v = Page({});
  QWidget* check = v->GetDlgItem(IDC_LOG);
  QWidget* button = v->GetDlgItem(IDC_LOGFILE);
  ASSERT_TRUE(check && button);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(check)->text(QAccessible::Name), QStringLiteral("记录到文件"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), QStringLiteral("选择记录文件"));
  // Above the receive area, right of its label, meeting no other control.
  v->LayoutControls(v->minimumSizeHint().width(), v->minimumSizeHint().height());
  const QRect recv = v->GetDlgItem(IDC_RECV)->geometry();
  for (QWidget* w : {check, button}) {
    EXPECT_LE(w->geometry().bottom(), recv.top());
    EXPECT_GT(w->geometry().left(), v->GetDlgItem(1022)->geometry().right());
    EXPECT_LE(w->geometry().right(), v->minimumSizeHint().width());
  }
  EXPECT_GE(check->width(), check->sizeHint().width());
  for (int other : {int(IDC_CODEPAGE), int(IDC_CLEARRECV), int(IDC_HEXSEND), int(IDC_INTERVAL), int(IDC_RECV), 1022})
    for (QWidget* w : {check, button})
      EXPECT_FALSE(w->geometry().intersects(v->GetDlgItem(other)->geometry())) << other;
}

}  // namespace
