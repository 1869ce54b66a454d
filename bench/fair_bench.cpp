// Fairness benchmark: how long a quiet page takes to answer while another
// page of the same program is flooded, and how long the window's thread
// leaves input waiting meanwhile.
//
//   ./build/bench/bench_fair            every scenario, 5 s each
//   ./build/bench/bench_fair --quick    2 s each (for profilers)
//
//   flood     a TcpServer page serving 50 clients that send as fast as they
//             can, answering each block with an echo rule, logging to a
//             file in the text format and giving every block to its host
//             (as a headless run's --print does); the clients read the
//             echoes back.
//   sequence  a TcpServer page with one client that reads everything,
//             running a send-list sequence of 20 messages of 60 KB of text
//             with 0 ms delays, repeated; with the automatic clearing and
//             without it.
//
// Meanwhile a client of a second TcpServer page sends "ping" every 20 ms
// and times the page's "pong" (a rule); a probe thread posts a no-op event
// every 10 ms and the page's thread records how long each waited. Traffic
// runs on threads of this process over 127.0.0.1. The pages are CZarnViews
// in their CChildFrames on the offscreen platform with a small CPageHost and
// a real COutputWnd, as the program runs them. Targets are reported as
// PASS/FAIL; nothing asserts.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "overview/outputwnd.h"
#include "page/childframe.h"
#include "page/zarnview.h"
#include "bench_host.h"
#include "loopback.h"
#include "latency_probe.h"
#include "run_until.h"

namespace {

using Clock = std::chrono::steady_clock;

// As a headless run with --print: every block is formatted into a line and
// written out (here to /dev/null).
class PrintingHost : public bench::BenchHost {
 public:
  explicit PrintingHost(COutputWnd* ov) : BenchHost(ov), m_fd(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~PrintingHost() override { ::close(m_fd); }
  bool WantsBlocks() const override { return true; }
  void PageBlock(const QString& page, const QString& block) override {
    const QByteArray line = (page + u' ' + block).toUtf8() + '\n';
    [[maybe_unused]] const ssize_t n = ::write(m_fd, line.constData(), static_cast<size_t>(line.size()));
  }

 private:
  int m_fd;
};

CZarnView* OpenServer(CPageHost* host, int id, const QString& name, int maxClients) {
  auto* frame = new CChildFrame(host, id, name);
  frame->LoadFrame();
  frame->InitialUpdateFrame();
  frame->resize(800, 600);
  frame->show();
  CZarnView* v = frame->GetActiveView();
  v->UpdateData(TRUE);
  settings::PageParams p = v->Params();
  p.workType = 0;
  p.localPort = 0;
  p.maxClients = maxClients;
  p.codePage = CodePage::Utf8;
  v->SetParams(p);
  v->ToggleConnection();
  return v->State() == STATE_LISTENING ? v : nullptr;
}

// Clients that send `chunk` as fast as the page takes it and read what
// comes back, on one thread with poll.
class Flooders {
 public:
  Flooders(unsigned port, int count, bool send) : m_send(send) {
    for (int i = 0; i < count; ++i) {
      const int fd = bench::ConnectLoopback(port);
      if (fd < 0) continue;
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      m_fds.push_back(fd);
    }
    m_thread = std::thread([this] { Run(); });
  }
  ~Flooders() {
    m_stop = true;
    m_thread.join();
    for (int fd : m_fds) ::close(fd);
  }
  std::size_t Count() const { return m_fds.size(); }
  long long Sent() const { return m_sent.load(); }

 private:
  void Run() {
    std::string chunk(2000, 'x');
    std::vector<char> sink(65536);
    std::vector<pollfd> p(m_fds.size());
    while (!m_stop) {
      for (std::size_t i = 0; i < m_fds.size(); ++i) p[i] = {m_fds[i], static_cast<short>(POLLIN | (m_send ? POLLOUT : 0)), 0};
      if (::poll(p.data(), p.size(), 20) <= 0) continue;
      for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i].revents & POLLIN) [[maybe_unused]] ssize_t r = ::recv(m_fds[i], sink.data(), sink.size(), 0);
        if (m_send && (p[i].revents & POLLOUT)) {
          const ssize_t n = ::send(m_fds[i], chunk.data(), chunk.size(), MSG_NOSIGNAL);
          if (n > 0) m_sent += n;
        }
      }
    }
  }
  bool m_send;
  std::vector<int> m_fds;
  std::atomic<bool> m_stop{false};
  std::atomic<long long> m_sent{0};
  std::thread m_thread;
};

// A client of the quiet page: "ping" every 20 ms, timing each "pong".
class Pinger {
 public:
  explicit Pinger(unsigned port) : m_fd(bench::ConnectLoopback(port)) {
    m_thread = std::thread([this] { Run(); });
  }
  ~Pinger() {
    Stop();
    if (m_fd >= 0) ::close(m_fd);
  }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  std::vector<double> rttMs;
  int lost = 0;

 private:
  void Run() {
    while (!m_stop && m_fd >= 0) {
      const auto t0 = Clock::now();
      if (::send(m_fd, "ping", 4, MSG_NOSIGNAL) != 4) break;
      std::string got;
      while (got.size() < 4 && !m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char b[64];
        const ssize_t n = ::recv(m_fd, b, sizeof b, 0);
        if (n <= 0) return;
        got.append(b, static_cast<size_t>(n));
      }
      if (got.size() >= 4)
        rttMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      else
        ++lost;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  int m_fd;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * q))];
}

struct Result {
  std::size_t answers = 0;
  double rttP50 = 0, rttP99 = 0, rttMax = 0, probeMax = 0;
  double mbPerSecond = 0;
};

bool Report(const char* name, const Result& r) {
  const bool ok = r.answers > 0 && r.rttMax < 50;
  std::printf("%s\n  quiet page: %zu answers, p50 %.1f ms, p99 %.1f ms, max %.1f ms (target below 50)   %s\n", name,
              r.answers, r.rttP50, r.rttP99, r.rttMax, ok ? "PASS" : "FAIL");
  std::printf("  event wait max %.1f ms; the busy page took (or sent) %.1f MB/s\n", r.probeMax, r.mbPerSecond);
  return ok;
}

// Runs the loop for `runMs` while the quiet page is pinged.
Result Measure(CZarnView* quiet, int runMs, const std::function<double()>& mbSoFar) {
  Result r;
  Pinger ping(quiet->EndpointPort());
  bench::RunUntil([&] { return quiet->Clients().size() == 1; }, 5000);
  bench::LatencyProbe probe;
  const double mb0 = mbSoFar();
  bench::RunUntil([] { return false; }, runMs);
  r.mbPerSecond = (mbSoFar() - mb0) / (runMs / 1000.0);
  probe.Stop();
  r.probeMax = probe.Max();
  ping.Stop();
  r.answers = ping.rttMs.size();
  r.rttP50 = Percentile(ping.rttMs, 0.5);
  r.rttP99 = Percentile(ping.rttMs, 0.99);
  r.rttMax = ping.rttMs.empty() ? 0 : *std::max_element(ping.rttMs.begin(), ping.rttMs.end());
  // Its client leaves; the page takes the next scenario's.
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int runMs = quick ? 2000 : 5000;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  char home[] = "/tmp/zarn-bench-XXXXXX";
  if (mkdtemp(home)) qputenv("ZARN_HOME", home);
  QApplication app(argc, argv);

  auto* overview = new COutputWnd;
  overview->SetRatesShown(false);
  PrintingHost host(overview);

  CZarnView* quiet = OpenServer(&host, 2, QStringLiteral("quiet"), 1);
  if (!quiet) return 1;
  reply::Rule pong;
  pong.kind = reply::MatchKind::Contains;
  pong.pattern = "ping";
  pong.reply = "pong";
  quiet->SetReplyRules({pong});
  bool ok = true;

  {
    CZarnView* v = OpenServer(&host, 1, QStringLiteral("flood"), 50);
    if (!v) return 1;
    settings::PageParams p = v->Params();
    p.autoClear = true;
    p.log = true;
    p.logFile = std::string(home) + "/flood.log";
    v->SetParams(p);
    reply::Rule echo;
    echo.kind = reply::MatchKind::Contains;
    echo.pattern = "x";
    echo.replyKind = reply::ReplyKind::Echo;
    v->SetReplyRules({echo});
    Flooders flood(v->EndpointPort(), 50, true);
    bench::RunUntil([&] { return v->Clients().size() == flood.Count(); }, 5000);
    std::printf("flood: %zu clients, logging %s\n", v->Clients().size(), v->IsLogging() ? "on" : "off");
    const Result r = Measure(quiet, runMs, [&] { return static_cast<double>(flood.Sent()) / 1e6; });
    ok = Report("flood", r) && ok;
    v->ToggleConnection();  // drops the clients
    v->ToggleConnection();  // closes
  }
  bench::RunUntil([&] { return quiet->Clients().empty(); }, 5000);

  for (const bool clear : {true, false}) {
    CZarnView* v = OpenServer(&host, clear ? 3 : 4, clear ? QStringLiteral("sequence") : QStringLiteral("sequence2"), 1);
    if (!v) return 1;
    settings::PageParams p = v->Params();
    p.autoClear = clear;
    v->SetParams(p);
    std::vector<reply::Message> messages(20);
    for (std::size_t i = 0; i < messages.size(); ++i) {
      messages[i].name = "m" + std::to_string(i);
      // Words and lines, as text usually has (a line of 60 KB without a
      // break opportunity costs Qt's line breaking far more per character).
      std::string data;
      while (data.size() < 60 * 1024) data += data.size() % 100 < 92 ? "word " : "line.\r\n";
      data.resize(60 * 1024);
      messages[i].data = data;
      messages[i].delayMs = 0;
    }
    v->SetMessages(messages);
    Flooders reader(v->EndpointPort(), 1, false);
    bench::RunUntil([&] { return v->Clients().size() == 1; }, 5000);
    v->StartSequence(true);
    const Result r = Measure(quiet, runMs, [&] { return static_cast<double>(v->SentBytes()) / 1e6; });
    v->StopSequence();
    ok = Report(clear ? "sequence, clearing" : "sequence, no clearing", r) && ok;
    v->ToggleConnection();
    v->ToggleConnection();
    bench::RunUntil([&] { return quiet->Clients().empty(); }, 5000);
  }
  delete overview;
  std::filesystem::remove_all(home);
  return ok ? 0 : 1;
}
