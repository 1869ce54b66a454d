// Scale benchmark: a project of many listening TcpServer pages.
//
//   ./build/bench/bench_scale                   full run (a few minutes)
//   ./build/bench/bench_scale --quick           300 pages only (for profilers)
//   ./build/bench/bench_scale --only startup    the real program's start-up only
//   ./build/bench/bench_scale --only commands   the in-process commands only
//   ./build/bench/bench_scale --pages 300,1000  page counts of the start-up
//   ./build/bench/bench_scale --timeout 120     seconds a start-up may take
//   ./build/bench/bench_scale --zarn PATH       start-up of another build
//   ./build/bench/bench_scale --command-pages N pages of the in-process part
//
// Every project is written into a temporary program folder ($ZARN_HOME with
// a sys.ini aiming new pages at 127.0.0.1, proj/scale.dpf): N TcpServer pages
// on distinct free loopback ports (taken from the kernel by binding N
// sockets to port 0, then released), each with 自动重连 set, so opening a
// page makes it listen.
//
// Start-up: the real program (`zarn --open-all proj/scale.dpf`, offscreen
// platform) from exec to every port listening, as /proc/net/tcp shows them
// (polled every 10 ms), and its peak RSS (VmHWM) then; for 300, 1000 and
// 2000 pages.
//
// Commands: the real main frame in this process (CZarnApp, offscreen), with
// 1000 pages opened by --open-all, then "断开所有", "连接所有" and
// "关闭所有", each from the command to the last of its effects (every
// listener closed or open, every frame and overview row gone), and the idle
// CPU of the 1000 listening pages over 5 s. A probe thread posts a no-op
// event every 10 ms; the window's thread records how long each waited
// (standing in for input from the window system).
//
// Targets are printed as PASS/FAIL next to each figure; nothing asserts.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMdiArea>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "overview/outputwnd.h"
#include "shell/mainframe.h"
#include "shell/resource.h"
#include "shell/zarnapp.h"
#include "latency_probe.h"
#include "run_until.h"

#ifndef ZARN_BINARY
#define ZARN_BINARY "zarn"
#endif

namespace {

using bench::LatencyProbe;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The program measured at start-up (--zarn PATH replaces it).
std::string g_zarn = ZARN_BINARY;

const char* Verdict(bool ok) { return ok ? "PASS" : "FAIL"; }

// ------------------------------------------------------------ the project

// N distinct free loopback ports: all bound at once, so none repeats.
std::vector<unsigned> FreePorts(int n) {
  std::vector<int> fds;
  std::vector<unsigned> ports;
  for (int i = 0; i < n; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) break;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ::close(fd);
      break;
    }
    fds.push_back(fd);
    ports.push_back(ntohs(a.sin_port));
  }
  for (int fd : fds) ::close(fd);
  return ports;
}

struct Project {
  std::string home;  // ends in '/'
  std::string file;
  std::vector<unsigned> ports;
};

Project WriteProject(int n) {
  Project p;
  char tmpl[] = "/tmp/zarn-scale-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (!dir) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  p.home = std::string(dir) + "/";
  std::filesystem::create_directories(p.home + "proj");
  std::filesystem::create_directories(p.home + "config");
  std::ofstream(p.home + "sys.ini", std::ios::binary) << "[proj]\r\nrIp=127.0.0.1\r\n";
  p.ports = FreePorts(n);
  if (static_cast<int>(p.ports.size()) != n) {
    std::fprintf(stderr, "only %zu free ports\n", p.ports.size());
    std::exit(1);
  }
  std::ostringstream s;
  s << "[dpj]\r\nname=scale\r\ncount=" << n << "\r\nlstId=" << n << "\r\n";
  for (int i = 1; i <= n; ++i) s << "wnd" << i << "=P" << i << "\r\n";
  for (int i = 1; i <= n; ++i)
    s << "[P" << i << "]\r\nworktype=0\r\nlport=" << p.ports[i - 1]
      << "\r\nrip=127.0.0.1\r\nrport=9000\r\nautoCon=1\r\ndisphex=0\r\nautoclear=0\r\nsendhex=0\r\nauto=0\r\n"
         "interval=1000\r\ncrc=0\r\ncurline=0\r\nsendstr=\r\n";
  p.file = p.home + "proj/scale.dpf";
  std::ofstream(p.file, std::ios::binary) << s.str();
  return p;
}

void RemoveProject(const Project& p) {
  std::error_code ec;
  std::filesystem::remove_all(p.home, ec);
}

// How many of `ports` are listening (IPv4 and IPv6 tables).
int CountListening(const std::set<unsigned>& ports) {
  int count = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream f(table);
    std::string line;
    std::getline(f, line);  // header
    while (std::getline(f, line)) {
      // "  sl  local_address rem_address   st ..."; local is ADDR:PORT in hex
      std::istringstream in(line);
      std::string sl, local, remote, state;
      in >> sl >> local >> remote >> state;
      if (state != "0A") continue;
      const std::size_t colon = local.rfind(':');
      if (colon == std::string::npos) continue;
      if (ports.count(static_cast<unsigned>(std::strtoul(local.c_str() + colon + 1, nullptr, 16)))) ++count;
    }
  }
  return count;
}

long StatusKb(pid_t pid, const char* field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::size_t len = std::strlen(field);
  while (std::getline(f, line))
    if (line.compare(0, len, field) == 0 && line.size() > len && line[len] == ':') return std::atol(line.c_str() + len + 1);
  return 0;
}

// User and system CPU seconds a process has used so far.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');  // the name may hold spaces
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// ------------------------------------------------------------ start-up

struct StartupResult {
  int pages = 0;
  bool complete = false;
  double seconds = 0;
  long peakRssKb = 0;
  double cpuSeconds = 0;  // the program's, up to then
  int listening = 0;
};

StartupResult MeasureStartup(int n, double timeoutSeconds) {
  StartupResult r;
  r.pages = n;
  const Project p = WriteProject(n);
  const std::set<unsigned> ports(p.ports.begin(), p.ports.end());
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("ZARN_HOME", p.home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (p.home + "config").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 2);
    ::execl(g_zarn.c_str(), g_zarn.c_str(), "--open-all", p.file.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  while (SecondsSince(start) < timeoutSeconds) {
    r.listening = CountListening(ports);
    if (r.listening == n) {
      r.complete = true;
      break;
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "zarn ended early (status %d)\n", status);
      RemoveProject(p);
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.seconds = SecondsSince(start);
  r.peakRssKb = StatusKb(pid, "VmHWM");
  r.cpuSeconds = ProcessCpuSeconds(pid);
  ::kill(pid, SIGTERM);
  // Bounded wait for the orderly end (it saves the project), then force it.
  bool ended = false;
  for (int i = 0; i < 600 && !ended; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      ended = true;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  RemoveProject(p);
  return r;
}

// ------------------------------------------------------------ probe


// Checks every ms: the commands' times are read off the same loop.
bool RunUntil(const std::function<bool()>& pred, int timeoutMs) { return bench::RunUntil(pred, timeoutMs, {}, 1); }

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ------------------------------------------------------------ commands

struct Step {
  const char* name;
  bool complete = false;
  double seconds = 0;
  double waitMaxMs = 0;
  std::size_t probes = 0;
};

// Runs `command` and the event loop until `done`; timed from the command.
Step TimeStep(const char* name, const std::function<void()>& command, const std::function<bool()>& done) {
  Step s;
  s.name = name;
  LatencyProbe probe;
  RunFor(50);  // the probe's first events are taken before the command
  const auto start = Clock::now();
  command();
  s.complete = RunUntil(done, 30000);
  s.seconds = SecondsSince(start);
  RunFor(50);
  probe.Stop();
  s.waitMaxMs = probe.Max();
  s.probes = probe.Count();
  return s;
}

void PrintStep(const Step& s) {
  std::printf("  %-34s %8.3f s   target <= 2 s: %s%s; posted-event wait max %.1f ms (%zu probes), target <= 50 ms: %s\n",
              s.name, s.seconds, Verdict(s.complete && s.seconds <= 2.0), s.complete ? "" : " (incomplete)",
              s.waitMaxMs, s.probes, Verdict(s.waitMaxMs <= 50.0));
}

int RunCommands(int& argc, char** argv, int n) {
  const Project p = WriteProject(n);
  const std::set<unsigned> ports(p.ports.begin(), p.ports.end());
  ::setenv("ZARN_HOME", p.home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (p.home + "config").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int status = 0;
  {
    CZarnApp app(argc, argv);
    ZarnOptions options;
    options.hasStartProject = true;
    options.startProject = p.file;
    options.openAll = true;
    std::printf("In-process, the real main frame, %d TcpServer pages:\n", n);
    LatencyProbe openProbe;
    const auto openStart = Clock::now();
    if (!app.InitInstance(options)) {
      std::fprintf(stderr, "the main frame could not be made\n");
      return 1;
    }
    CMainFrame* frame = app.MainFrame();
    const bool opened = RunUntil([&] { return !frame->IsOpeningAll() && CountListening(ports) == n; }, 120000);
    const double openSeconds = SecondsSince(openStart);
    openProbe.Stop();
    std::printf("  %-34s %8.3f s%s; posted-event wait max %.1f ms (%zu probes), target <= 50 ms: %s\n",
                "--open-all to every page listening", openSeconds, opened ? "" : " (incomplete)", openProbe.Max(),
                openProbe.Count(), Verdict(openProbe.Max() <= 50.0));
    RunFor(500);

    const auto rowsInState = [frame, n](const QString& state) {
      COutputWnd* ov = frame->m_paneOverview;
      if (!ov || ov->Model()->RowCount() != n) return false;
      for (int r = 0; r < n; ++r)
        if (ov->Model()->CellText(r, 7) != state) return false;
      return true;
    };
    const Step off = TimeStep(
        "断开所有 (every listener closes)", [frame] { frame->OnCommand(ID_DISCONNECT_ALL); },
        [&] { return CountListening(ports) == 0 && rowsInState(QStringLiteral("断开")); });
    PrintStep(off);
    const Step on = TimeStep(
        "连接所有 (every page listens)", [frame] { frame->OnCommand(ID_CONNECT_ALL); },
        [&] { return CountListening(ports) == n && rowsInState(QStringLiteral("等待连接……")); });
    PrintStep(on);

    RunFor(1000);
    const double cpu0 = CpuSeconds();
    const auto idleStart = Clock::now();
    RunFor(5000);
    const double idleShare = (CpuSeconds() - cpu0) / SecondsSince(idleStart);
    std::printf("  %-34s %8.2f %% of a core   target < 1 %%: %s\n", "idle CPU, every page listening",
                idleShare * 100.0, Verdict(idleShare < 0.01));

    const Step close = TimeStep(
        "关闭所有 (every frame closes)", [frame] { frame->OnCommand(ID_CLOSE_ALL); },
        [&] {
          return frame->MdiArea()->subWindowList().isEmpty() && frame->m_paneOverview->Model()->RowCount() == 0 &&
                 CountListening(ports) == 0;
        });
    PrintStep(close);
    std::printf("  peak RSS of this process: %ld MB\n", StatusKb(::getpid(), "VmHWM") / 1024);
    status = opened && off.complete && on.complete && close.complete ? 0 : 1;
  }
  RemoveProject(p);
  return status;
}

std::vector<int> ParseCounts(const char* text) {
  std::vector<int> counts;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (const int v = std::atoi(item.c_str()); v > 0) counts.push_back(v);
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts{300, 1000, 2000};
  std::string only;
  int commandPages = 1000;
  double timeout = 120;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      counts = {300};
      commandPages = 300;
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--pages" && i + 1 < argc) {
      counts = ParseCounts(argv[++i]);
    } else if (a == "--command-pages" && i + 1 < argc) {
      commandPages = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--zarn" && i + 1 < argc) {
      g_zarn = argv[++i];
    } else if (a == "--timeout" && i + 1 < argc) {
      timeout = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--only startup|commands] [--pages N,N] [--timeout S] [--zarn PATH] [--command-pages N]\n", argv[0]);
      return 2;
    }
  }
  RaiseFileLimit();
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  std::printf("Scale benchmark: TcpServer pages on 127.0.0.1 (descriptor limit %llu)\n\n",
              static_cast<unsigned long long>(files.rlim_cur));
  std::fflush(stdout);

  if (only.empty() || only == "startup") {
    std::printf("Start-up of the real program (%s --open-all), offscreen:\n", g_zarn.c_str());
    double t1000 = 0;
    std::vector<StartupResult> results;
    for (int n : counts) {
      const StartupResult r = MeasureStartup(n, timeout);
      results.push_back(r);
      if (n == 1000 && r.complete) t1000 = r.seconds;
      std::printf("  %5d pages: ", n);
      if (r.complete)
        std::printf("every page listening after %7.3f s", r.seconds);
      else
        std::printf("%d of %d listening after %.0f s (timeout)", r.listening, n, r.seconds);
      std::printf(", %6.2f s CPU, peak RSS %4ld MB", r.cpuSeconds, r.peakRssKb / 1024);
      if (n == 1000) std::printf("   target <= 5 s: %s", Verdict(r.complete && r.seconds <= 5.0));
      if (n == 2000 && t1000 > 0)
        std::printf("   target <= 2.2 x the 1000 pages' time (%.2f x): %s", r.seconds / t1000,
                    Verdict(r.complete && r.seconds <= 2.2 * t1000));
      std::printf("\n");
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  int status = 0;
  if (only.empty() || only == "commands") {
    int qtArgc = 1;
    status = RunCommands(qtArgc, argv, commandPages);
  }
  return status;
}
