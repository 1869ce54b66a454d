// Churn benchmark: a real TcpServer page serving up to four clients while
// clients come and go: 10000 connections in batches of five (one in five
// refused), each sending a line and leaving (every other one with a reset).
// Reports the time per connection and the open descriptors and resident
// memory before and after: both must come back flat. Then 333 clients leave
// a page holding 10000 delayed replies for them (30 each, 60 s away): the
// time until the page has let them all go, and how long a posted event
// waited meanwhile.
//
//   ./build/bench/bench_churn            10000 connections
//   ./build/bench/bench_churn --quick    1000
//
// The page is a CZarnView in its CChildFrame on the offscreen platform with
// a small CPageHost and a real COutputWnd, as the program runs it; the
// clients are plain sockets of the same process. Targets are reported as
// PASS/FAIL; nothing asserts.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "net/velksocket.h"
#include "overview/outputwnd.h"
#include "page/childframe.h"
#include "page/pagehost.h"
#include "page/zarnview.h"
#include "bench_host.h"
#include "loopback.h"
#include "run_until.h"
#include "proc_self.h"
#include "latency_probe.h"

namespace {

using bench::BenchHost;
using bench::RunUntilEvent;
using bench::StatusKb;
using bench::OpenDescriptors;


void CloseWithReset(int fd) {
  const linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd);
}

struct Figures {
  int connections = 0;
  long accepted = 0;
  double usPerConnection = 0;
  int fdsBefore = 0, fdsAfter = 0;
  long rssBeforeKb = 0, rssAfterKb = 0;
  bool ok = true;
};

// `total` connections in batches of five against a page serving four.
void Churn(CZarnView* v, int total, Figures* f) {
  constexpr int kBatch = 5;
  const unsigned port = v->EndpointPort();
  QElapsedTimer t;
  t.start();
  for (int done = 0; done < total && f->ok; done += kBatch) {
    std::vector<int> fds;
    for (int i = 0; i < kBatch; ++i) {
      const int fd = bench::ConnectLoopback(port);
      if (fd < 0) {
        f->ok = false;
        break;
      }
      fds.push_back(fd);
      ::send(fd, "hello\r\n", 7, MSG_NOSIGNAL);
    }
    // Four served, the fifth refused.
    if (!RunUntilEvent([&] { return v->Clients().size() == fds.size() - 1; }, 10000)) f->ok = false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (i % 2)
        CloseWithReset(fds[i]);
      else
        ::close(fds[i]);
    }
    if (!RunUntilEvent([&] { return v->Clients().empty(); }, 10000)) f->ok = false;
    f->connections += static_cast<int>(fds.size());
  }
  f->usPerConnection = f->connections ? t.nsecsElapsed() / 1000.0 / f->connections : 0;
}

// 333 clients, 30 delayed replies pending for each, leave at once.
bool PendingRepliesLeave(CZarnView* v) {
  constexpr int kClients = 333, kEach = 30;
  settings::PageParams p = v->Params();
  p.maxClients = 1000;
  v->SetParams(p);
  reply::Rule later;
  later.kind = reply::MatchKind::Contains;
  later.pattern = "q";
  later.reply = "r";
  later.delayMs = 60000;
  v->SetReplyRules({later});
  const unsigned port = v->EndpointPort();
  std::vector<int> fds;
  for (int i = 0; i < kClients; ++i) {
    const int fd = bench::ConnectLoopback(port);
    if (fd < 0) break;
    fds.push_back(fd);
  }
  if (!RunUntilEvent([&] { return v->Clients().size() == fds.size(); }, 20000)) return false;
  // One request a read: each block is answered once.
  for (int k = 0; k < kEach; ++k) {
    for (int fd : fds) ::send(fd, "q", 1, MSG_NOSIGNAL);
    const int want = (k + 1) * static_cast<int>(fds.size());
    if (!RunUntilEvent([&] { return v->PendingReplies() >= want; }, 20000)) break;
  }
  const int pending = v->PendingReplies();
  bench::LatencyProbe probe;
  QElapsedTimer t;
  t.start();
  for (int fd : fds) ::close(fd);
  const bool gone = RunUntilEvent([&] { return v->Clients().empty(); }, 60000);
  const double ms = t.nsecsElapsed() / 1e6;
  probe.Stop();
  const bool ok = gone && v->PendingReplies() == 0 && probe.Max() < 100;
  std::printf("pending replies: %zu clients with %d delayed replies leave: %.1f ms until all are let go\n",
              fds.size(), pending, ms);
  std::printf("  event wait max %.1f ms (target below 100), none left pending   %s\n", probe.Max(),
              ok ? "PASS" : "FAIL");
  v->SetReplyRules({});
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  char home[] = "/tmp/zarn-bench-XXXXXX";
  if (mkdtemp(home)) qputenv("ZARN_HOME", home);
  QApplication app(argc, argv);

  auto* overview = new COutputWnd;
  overview->SetRatesShown(false);
  BenchHost host(overview);
  auto* frame = new CChildFrame(&host, 1, QStringLiteral("churn"));
  frame->LoadFrame();
  frame->InitialUpdateFrame();
  frame->resize(800, 600);
  frame->show();
  CZarnView* v = frame->GetActiveView();
  v->UpdateData(TRUE);
  settings::PageParams p = v->Params();
  p.workType = 0;
  p.localPort = 0;
  p.autoClear = true;  // the area stays bounded; what is measured is the connections
  p.maxClients = 4;
  p.codePage = CodePage::Utf8;
  v->SetParams(p);
  v->ToggleConnection();
  if (v->State() != STATE_LISTENING) {
    std::fprintf(stderr, "the page does not listen\n");
    return 1;
  }

  // A first round brings the allocator and the area to their working size.
  Figures warm, f;
  Churn(v, quick ? 200 : 1000, &warm);
  QCoreApplication::processEvents();
  f.fdsBefore = OpenDescriptors();
  f.rssBeforeKb = StatusKb("VmRSS:");
  Churn(v, quick ? 1000 : 10000, &f);
  RunUntilEvent([] { return false; }, 200);  // late messages handled
  f.fdsAfter = OpenDescriptors();
  f.rssAfterKb = StatusKb("VmRSS:");

  const long grewKb = f.rssAfterKb - f.rssBeforeKb;
  const bool fdsFlat = f.fdsAfter == f.fdsBefore;
  const bool rssFlat = grewKb < 2048;  // less than 2 MB over all the connections
  std::printf("churn: %d connections (%d served at most at once, one in five refused), %.1f us each\n",
              f.connections, 4, f.usPerConnection);
  std::printf("  descriptors  %d -> %d   %s\n", f.fdsBefore, f.fdsAfter, fdsFlat ? "PASS" : "FAIL");
  std::printf("  resident     %ld kB -> %ld kB (%+ld kB; target below +2048)   %s\n", f.rssBeforeKb, f.rssAfterKb,
              grewKb, rssFlat ? "PASS" : "FAIL");
  std::printf("  every batch served and released   %s\n", f.ok && warm.ok ? "PASS" : "FAIL");
  const bool leaveOk = PendingRepliesLeave(v);
  delete frame;
  delete overview;
  std::filesystem::remove_all(home);
  return f.ok && fdsFlat && rssFlat && leaveOk ? 0 : 1;
}
