// Standard output that never blocks the loop: a stalled pipe keeps the lines
// (up to the bound), gives them in order when read, drops whole lines past
// the bound and says how many, and notices a reader that left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <string>

#include "shell/outputlines.h"
#include "support/tempdir.h"
#include "support/wait.h"

namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  // What the pipe holds now, read without blocking.
  QByteArray Drain() {
    QByteArray got;
    const int flags = ::fcntl(fd[0], F_GETFL);
    ::fcntl(fd[0], F_SETFL, flags | O_NONBLOCK);
    char buf[65536];
    for (ssize_t n; (n = ::read(fd[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    ::fcntl(fd[0], F_SETFL, flags);
    return got;
  }
};

QByteArray Line(int i) { return QByteArray("[stamp] page 收→◆line ") + QByteArray::number(i) + '\n'; }

}  // namespace

TEST(OutputLines, AStalledPipeNeverBlocksAndGetsEveryLineInOrder) {
  Pipe p;
  QByteArray expected;
  {
    COutputLines out(p.fd[1]);
    ASSERT_TRUE(out.Buffered());
    EXPECT_TRUE(::fcntl(p.fd[1], F_GETFL) & O_NONBLOCK);
    // Far more than the pipe holds, nobody reading: returns at once.
    for (int i = 0; i < 20000; ++i) {
      out.Write(Line(i));
      expected += Line(i);
    }
    EXPECT_GT(out.Pending(), 0);
    QByteArray got;
    ASSERT_TRUE(WaitUntil([&] {
      got += p.Drain();
      return got.size() >= expected.size();
    }));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(out.Pending(), 0);
  }
  EXPECT_FALSE(::fcntl(p.fd[1], F_GETFL) & O_NONBLOCK) << "the shared descriptor gets its mode back";
}

TEST(OutputLines, PastTheBoundWholeLinesAreDroppedAndCounted) {
  Pipe p;
  COutputLines out(p.fd[1], 4096);
  std::uint64_t lost = 0;
  out.dropped = [&](std::uint64_t n) { lost += n; };
  int written = 0;
  for (int i = 0; i < 10000; ++i, ++written) out.Write(Line(i));
  EXPECT_EQ(lost, 0u) << "told once the reader caught up";
  QByteArray got;
  ASSERT_TRUE(WaitUntil([&] {
    got += p.Drain();
    return lost > 0;
  }));
  got += p.Drain();
  // Only whole lines, in order, and every line either shown or counted.
  ASSERT_TRUE(got.endsWith('\n'));
  const QList<QByteArray> lines = got.chopped(1).split('\n');
  for (int i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i] + '\n', Line(i)) << i;
  EXPECT_EQ(static_cast<std::uint64_t>(lines.size()) + lost, static_cast<std::uint64_t>(written));
  // Once caught up, lines flow again.
  out.Write(Line(-1));
  ASSERT_TRUE(WaitUntil([&] { return p.Drain() == Line(-1); }));
}

TEST(OutputLines, AReaderThatLeftEndsTheWritingNotTheProgram) {
  ::signal(SIGPIPE, SIG_IGN);
  Pipe p;
  COutputLines out(p.fd[1]);
  ::close(p.fd[0]);
  p.fd[0] = -1;
  out.Write(Line(1));
  EXPECT_TRUE(out.Gone());
  out.Write(Line(2));
  out.Finish(100);
}

TEST(OutputLines, AFileIsWrittenAtOnce) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  {
    COutputLines out(fd);
    EXPECT_FALSE(out.Buffered());
    out.Write(Line(1));
    out.Write(Line(2));
    EXPECT_EQ(ReadFileBytes(path), (Line(1) + Line(2)).toStdString());
  }
  ::close(fd);
}

TEST(OutputLines, FinishWaitsABoundedTimeForAStalledReader) {
  Pipe p;
  COutputLines out(p.fd[1]);
  for (int i = 0; i < 20000; ++i) out.Write(Line(i));
  ASSERT_GT(out.Pending(), 0);
  out.Finish(50);  // nobody reads: it gives up
  EXPECT_EQ(out.Pending(), 0);
}
