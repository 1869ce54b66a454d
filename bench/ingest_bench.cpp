// Ingest benchmark: how fast a real debug page takes in a loopback flood,
// how much memory it holds meanwhile and how long a posted event waits.
//
//   ./build/bench/bench_ingest            full run (about a minute)
//   ./build/bench/bench_ingest --quick    small sizes (for profilers)
//   ... --only NAME                        one scenario: plain, text-clear,
//                                          hex-clear, text, hex, udp (all
//                                          three floods), udp-5000,
//                                          udp-10000, udp-flat, rates,
//                                          cjk-text-clear, gb-text-clear
//                                          (Chinese text: UTF-8, GB18030),
//                                          log (logging to a file off and
//                                          on, text and raw format)
//
// Every figure stands next to a plain C reader of the same flood, measured
// in the same run: the 2000-byte reader for TCP, readers with the default
// and with a large receive buffer for UDP.
//
// A second process (forked before Qt starts) produces the traffic: TCP
// floods and paced UDP datagrams on 127.0.0.1, driven over a control pipe.
// The page is a CZarnView in its CChildFrame inside a shown QMdiArea on the
// offscreen platform, with a small CPageHost and a real COutputWnd, exactly
// as the program runs it. A probe thread posts a no-op event every 10 ms and
// the page's thread records how long each waited in the queue (it stands in
// for input arriving from the window system). The overview's rate columns
// are hidden except in the rates scenario, which runs floods with them
// hidden and shown in turn. Targets are reported as PASS/FAIL; nothing
// asserts.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMainWindow>
#include <QMdiArea>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/velksocket.h"
#include "overview/outputwnd.h"
#include "page/childframe.h"
#include "page/pagehost.h"
#include "page/zarnview.h"
#include "bench_host.h"
#include "run_until.h"
#include "proc_self.h"
#include "latency_probe.h"

namespace {

using bench::BenchHost;
using bench::RunUntil;
using bench::StatusKb;

using bench::LatencyProbe;

using Clock = std::chrono::steady_clock;
constexpr double kMB = 1e6;

// ---------------------------------------------------------------- the flooder

std::string ReadLine(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1) {
    if (c == '\n') return line;
    line.push_back(c);
  }
  return line;
}

void WriteLine(int fd, const std::string& line) {
  const std::string s = line + "\n";
  (void)!write(fd, s.data(), s.size());
}

// Printable lines with CR LF, no zero byte: text and hex display both see
// every byte. Or lines of Chinese text (`cjk`): GBK bytes for a GB18030
// page, UTF-8 for the same text on a UTF-8 page.
enum class Flood { Ascii, Gbk, Utf8Cjk };
std::string FloodPattern(std::size_t size, Flood kind = Flood::Ascii) {
  static const char kLine[] = "The quick brown fox jumps over the lazy dog 0123456789 ABCDEF\r\n";
  // 温度传感器 0123456789 查询状态 ABCDEF
  static const char kGbkLine[] =
      "\xCE\xC2\xB6\xC8\xB4\xAB\xB8\xD0\xC6\xF7 0123456789 \xB2\xE9\xD1\xAF\xD7\xB4\xCC\xAC ABCDEF\r\n";
  static const char kUtf8Line[] = "温度传感器 0123456789 查询状态 ABCDEF\r\n";
  const char* line = kind == Flood::Gbk ? kGbkLine : kind == Flood::Utf8Cjk ? kUtf8Line : kLine;
  const std::size_t lineLen = std::strlen(line);
  std::string s;
  s.reserve(size);
  while (s.size() < size) s.append(line, std::min(lineLen, size - s.size()));
  return s;
}

void FloodTcp(int ctl, long long total, Flood kind) {
  const int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (ls < 0 || bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ls, 1) != 0 ||
      getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    WriteLine(ctl, "PORT 0");
    if (ls >= 0) close(ls);
    return;
  }
  WriteLine(ctl, "PORT " + std::to_string(ntohs(a.sin_port)));
  const int s = accept(ls, nullptr, nullptr);
  close(ls);
  if (s < 0) return;
  // An odd chunk of Chinese text, so reads split characters.
  const std::string chunk = FloodPattern(64 * 1024 + (kind == Flood::Ascii ? 0 : 1), kind);
  long long left = total;
  while (left > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(chunk.size())));
    const ssize_t w = send(s, chunk.data(), n, MSG_NOSIGNAL);
    if (w <= 0) break;
    left -= w;
  }
  // The reader closes when it has everything; wait for that, so no byte is
  // lost to a reset.
  char sink[256];
  while (recv(s, sink, sizeof sink, 0) > 0) {
  }
  close(s);
}

// `perSecond` 0 sends flat out. Answers with the count sent and the time
// the sending took.
void FloodUdp(int ctl, int port, int count, int size, int perSecond) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  const std::string payload = FloodPattern(static_cast<std::size_t>(size));
  timespec start{}, next{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  next = start;
  const long stepNs = perSecond > 0 ? 1000000000L / perSecond : 0;
  int sent = 0;
  for (int i = 0; i < count; ++i) {
    if (sendto(s, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
        static_cast<ssize_t>(payload.size()))
      ++sent;
    if (stepNs == 0) continue;
    next.tv_nsec += stepNs;
    while (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  close(s);
  const long long us = (end.tv_sec - start.tv_sec) * 1000000LL + (end.tv_nsec - start.tv_nsec) / 1000;
  WriteLine(ctl, "SENT " + std::to_string(sent) + " " + std::to_string(us));
}

int RunFlooder(int ctl) {
  for (;;) {
    const std::string cmd = ReadLine(ctl);
    if (cmd.empty() || cmd == "QUIT") return 0;
    long long a = 0;
    int p = 0, c = 0, sz = 0, r = 0;
    if (std::sscanf(cmd.c_str(), "TCPGBK %lld", &a) == 1)
      FloodTcp(ctl, a, Flood::Gbk);
    else if (std::sscanf(cmd.c_str(), "TCPCJK %lld", &a) == 1)
      FloodTcp(ctl, a, Flood::Utf8Cjk);
    else if (std::sscanf(cmd.c_str(), "TCP %lld", &a) == 1)
      FloodTcp(ctl, a, Flood::Ascii);
    else if (std::sscanf(cmd.c_str(), "UDP %d %d %d %d", &p, &c, &sz, &r) == 4)
      FloodUdp(ctl, p, c, sz, r);
  }
}

// ------------------------------------------------------------- measurements

// Resets the kernel's peak-RSS mark; false where that is not allowed.
bool ResetPeakRss() {
  std::ofstream f("/proc/self/clear_refs");
  if (!f) return false;
  f << "5";
  f.flush();
  return static_cast<bool>(f);
}



// ------------------------------------------------------------ the page side

struct Env {
  int ctl = -1;
  QMainWindow* main = nullptr;
  QMdiArea* mdi = nullptr;
  COutputWnd* overview = nullptr;
  CPageHost* host = nullptr;
};

CChildFrame* OpenPage(Env& env, int id) {
  auto* frame = new CChildFrame(env.host, id, QStringLiteral("bench%1").arg(id));
  frame->LoadFrame();
  env.mdi->addSubWindow(frame);
  frame->InitialUpdateFrame();
  frame->showMaximized();
  QCoreApplication::processEvents();
  // The first text laid out loads the fonts (up to a second here): do it
  // before anything is measured.
  CZarnView* v = frame->GetActiveView();
  const std::string line = FloodPattern(200);
  v->Page()->OnSockBlock(QByteArray(line.data(), static_cast<qsizetype>(line.size())), 0);
  v->FlushReceive();
  QCoreApplication::processEvents();
  v->ResetCounters();
  QCoreApplication::processEvents();
  return frame;
}

void ClosePage(CChildFrame* frame) {
  delete frame;
  QCoreApplication::processEvents();
}

void SetMode(CZarnView* v, int workType, unsigned localPort, unsigned remotePort, bool hex, bool autoClear,
             CodePage cp = CodePage::Utf8) {
  v->UpdateData(TRUE);
  settings::PageParams p = v->Params();
  p.workType = workType;
  p.localPort = localPort;
  p.remoteIp = 0x7F000001u;  // 127.0.0.1, before anything connects
  p.remotePort = remotePort;
  p.hexDisplay = hex;
  p.autoClear = autoClear;
  p.autoReconnect = false;
  p.autoSend = false;
  p.codePage = cp;
  v->SetParams(p);
}

struct Outcome {
  bool complete = false;
  double seconds = 0;
  double mbps = 0;
  double cpuSeconds = 0;
  long peakKb = 0;   // the scenario's own peak RSS
  long startKb = 0;  // RSS when it began
  double waitMax = 0;
  double waitP99 = 0;
  std::size_t probes = 0;
  qsizetype areaLength = 0;
  std::size_t rateSamples = 0;  // rate updates the page's row saw
  long long logBytes = -1;      // the log file's size at the end, -1 without logging
};

// Logging for a scenario: none, or into `file` in `format`.
struct LogSetup {
  bool on = false;
  logtext::Format format = logtext::Format::Text;
  std::string file;
};

int RequestTcpFlood(Env& env, long long bytes, Flood kind = Flood::Ascii) {
  const char* cmd = kind == Flood::Gbk ? "TCPGBK " : kind == Flood::Utf8Cjk ? "TCPCJK " : "TCP ";
  WriteLine(env.ctl, cmd + std::to_string(bytes));
  int port = 0;
  std::sscanf(ReadLine(env.ctl).c_str(), "PORT %d", &port);
  return port;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// CPU time of this process (user + system), seconds: with the machine
// shared, bytes per CPU second tell what the page does with a core of its
// own.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Outcome PlainReader(Env& env, long long bytes, int readSize) {
  Outcome o;
  const int port = RequestTcpFlood(env, bytes);
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (port == 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return o;
  }
  std::vector<char> buf(static_cast<std::size_t>(readSize));
  long long got = 0;
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  while (got < bytes) {
    const ssize_t n = recv(s, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    got += n;
  }
  const auto t1 = Clock::now();
  o.cpuSeconds = CpuSeconds() - cpu0;
  close(s);
  o.complete = got == bytes;
  o.seconds = Seconds(t0, t1);
  o.mbps = static_cast<double>(got) / kMB / o.seconds;
  return o;
}

// A TcpClient page receiving `bytes` from the flooder: ASCII lines, or
// Chinese ones (`cjk`) in the page's code page.
Outcome PageTcp(Env& env, long long bytes, bool hex, bool autoClear, CodePage cp = CodePage::Utf8,
                bool cjk = false, const LogSetup& log = {}) {
  Outcome o;
  CChildFrame* frame = OpenPage(env, 1);
  CZarnView* v = frame->GetActiveView();
  if (env.overview->RatesShown()) {
    // The trend column in view, so its line is painted.
    QTableView* list = env.overview->m_wndList;
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
  }
  const int port =
      RequestTcpFlood(env, bytes, !cjk ? Flood::Ascii : cp == CodePage::Gb18030 ? Flood::Gbk : Flood::Utf8Cjk);
  SetMode(v, 1, 0, static_cast<unsigned>(port), hex, autoClear, cp);
  if (log.on) {
    std::filesystem::remove(log.file);
    v->SetLogFormat(log.format);
    v->SetLogFile(QString::fromStdString(log.file));
    v->SetLogging(true);
  }

  const bool hwm = ResetPeakRss();
  o.startKb = StatusKb("VmRSS:");
  long sampledPeak = o.startKb;
  auto sample = [&] { sampledPeak = std::max(sampledPeak, StatusKb("VmRSS:")); };

  LatencyProbe probe;
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  v->ToggleConnection();
  o.complete = RunUntil([&] { return v->RecvBytes() >= static_cast<std::uint64_t>(bytes); }, 300000, sample);
  v->FlushReceive();
  v->FlushLog();  // every byte in the file is part of the time
  const auto t1 = Clock::now();
  o.cpuSeconds = CpuSeconds() - cpu0;
  probe.Stop();
  sample();

  o.seconds = Seconds(t0, t1);
  o.mbps = static_cast<double>(v->RecvBytes()) / kMB / o.seconds;
  o.peakKb = hwm ? std::max(StatusKb("VmHWM:"), sampledPeak) : sampledPeak;
  o.waitMax = probe.Max();
  o.waitP99 = probe.P99();
  o.probes = probe.Count();
  o.areaLength = v->RecvLength();
  o.rateSamples = env.overview->Model()->RowRates(env.overview->Model()->FindPageRow(1)).recvHistory.Size();
  if (log.on) {
    v->SetLogging(false);
    std::error_code ec;
    o.logBytes = static_cast<long long>(std::filesystem::file_size(log.file, ec));
    std::filesystem::remove(log.file, ec);
  }
  ClosePage(frame);  // closes the connection: the flooder finishes
  return o;
}

// One UDP flood as a receiver saw it.
struct UdpOutcome {
  int sent = 0;
  double sendSeconds = 0;   // how long the flooder took to send them
  long long datagrams = 0;  // received (every one is `size` bytes)
  long long blocks = 0;     // blocks the page was handed
  int granted = 0;          // the socket's receive buffer (SO_RCVBUF as read back)
  double cpuSeconds = 0;
  long startKb = 0, peakKb = 0;  // the page's process: RSS at the start, peak
  double waitMax = 0;
  double waitP99 = 0;
};

std::string UdpCommand(unsigned port, int count, int size, int perSecond) {
  return "UDP " + std::to_string(port) + " " + std::to_string(count) + " " + std::to_string(size) + " " +
         std::to_string(perSecond);
}

void ParseSent(const std::string& line, UdpOutcome& o) {
  long long us = 0;
  std::sscanf(line.c_str(), "SENT %d %lld", &o.sent, &us);
  o.sendSeconds = static_cast<double>(us) / 1e6;
}

int ReceiveBufferOf(int fd) {
  int v = 0;
  socklen_t len = sizeof v;
  return getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &v, &len) == 0 ? v : 0;
}

// A plain C reader of the same flood, no Qt: poll() and recv() of 2000
// bytes until nothing more comes for 200 ms after the flooder is done.
// `askBuffer` 0 keeps the system's default receive buffer.
UdpOutcome PlainUdp(Env& env, int count, int size, int perSecond, int askBuffer) {
  UdpOutcome o;
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  if (askBuffer > 0) setsockopt(s, SOL_SOCKET, SO_RCVBUF, &askBuffer, sizeof askBuffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (s >= 0) close(s);
    return o;
  }
  o.granted = ReceiveBufferOf(s);
  WriteLine(env.ctl, UdpCommand(ntohs(a.sin_port), count, size, perSecond));
  char buf[2000];
  bool done = false;
  const double cpu0 = CpuSeconds();
  for (;;) {
    pollfd fds[2] = {{s, POLLIN, 0}, {env.ctl, POLLIN, 0}};
    const int r = poll(fds, done ? 1 : 2, done ? 200 : 60000);
    if (r <= 0) break;
    if (fds[0].revents & POLLIN)
      while (recv(s, buf, sizeof buf, 0) > 0) ++o.datagrams;
    if (!done && (fds[1].revents & POLLIN)) {
      ParseSent(ReadLine(env.ctl), o);
      done = true;
    }
  }
  o.cpuSeconds = CpuSeconds() - cpu0;
  close(s);
  return o;
}

// Counts the blocks the socket hands a page, however many an event carries.
class BlockCounter : public QObject {
 public:
  long long blocks = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == CSockEvent::EventType()) blocks += static_cast<CSockEvent*>(e)->Blocks();
    return false;
  }
};

// A UDP page (text display, no clearing) receiving the flood.
UdpOutcome PageUdp(Env& env, int count, int size, int perSecond) {
  UdpOutcome o;
  CChildFrame* frame = OpenPage(env, 2);
  CZarnView* v = frame->GetActiveView();
  SetMode(v, 2, 0, 9, false, false);
  v->ToggleConnection();
  if (!v->HasEndpoint()) {
    ClosePage(frame);
    return o;
  }
  const unsigned port = v->EndpointPort();
  o.granted = ReceiveBufferOf(v->EndpointHandle());
  BlockCounter counter;
  v->Page()->installEventFilter(&counter);  // the socket reports to the page's model
  const bool hwm = ResetPeakRss();
  o.startKb = StatusKb("VmRSS:");
  long sampledPeak = o.startKb;
  auto sample = [&] { sampledPeak = std::max(sampledPeak, StatusKb("VmRSS:")); };
  LatencyProbe probe;
  const double cpu0 = CpuSeconds();
  WriteLine(env.ctl, UdpCommand(port, count, size, perSecond));
  // The flooder answers when it has sent everything; the control pipe is
  // watched by the loop so the page keeps receiving meanwhile.
  bool done = false;
  QSocketNotifier ctlReady(env.ctl, QSocketNotifier::Read);
  QObject::connect(&ctlReady, &QSocketNotifier::activated, [&] {
    ctlReady.setEnabled(false);
    ParseSent(ReadLine(env.ctl), o);
    done = true;
  });
  RunUntil([&] { return done; }, count * 1000 / std::max(perSecond, 1000) + 30000, sample);
  // Then until everything is in or nothing more came for 200 ms.
  const std::uint64_t expected = static_cast<std::uint64_t>(o.sent) * static_cast<std::uint64_t>(size);
  std::uint64_t seen = v->RecvBytes();
  QElapsedTimer still;
  still.start();
  RunUntil([&] { return v->RecvBytes() >= expected || still.elapsed() > 200; }, 10000, [&] {
    sample();
    if (v->RecvBytes() != seen) {
      seen = v->RecvBytes();
      still.restart();
    }
  });
  v->FlushReceive();
  o.cpuSeconds = CpuSeconds() - cpu0;
  probe.Stop();
  sample();
  o.peakKb = hwm ? std::max(StatusKb("VmHWM:"), sampledPeak) : sampledPeak;
  v->Page()->removeEventFilter(&counter);
  o.datagrams = static_cast<long long>(v->RecvBytes() / static_cast<std::uint64_t>(size));
  o.blocks = counter.blocks;
  o.waitMax = probe.Max();
  o.waitP99 = probe.P99();
  ClosePage(frame);
  return o;
}

const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

// What a TCP scenario must reach: a share of the plain 2000-byte reader's
// speed in the same run, or an absolute speed; and a peak RSS when set.
struct TcpTarget {
  double ofPlain = 0;
  double mbps = 0;
  long peakMb = 0;
};

void PrintPage(const char* name, const Outcome& o, long long bytes, double plainMbps, const TcpTarget& t) {
  const double share = plainMbps > 0 ? o.mbps / plainMbps : 0;
  const bool speed = o.complete && (t.ofPlain > 0 ? share >= t.ofPlain : o.mbps >= t.mbps);
  std::printf("  %-22s %7.1f MB/s = %.2f of plain  (%lld MB in %.2f s, %.2f s CPU: %.0f MB per CPU s)\n", name, o.mbps,
              share, bytes / 1000000, o.seconds, o.cpuSeconds,
              o.cpuSeconds > 0 ? static_cast<double>(bytes) / kMB / o.cpuSeconds : 0.0);
  if (t.ofPlain > 0)
    std::printf("  %-22s target >= %.2f of plain (%.0f MB/s): %s\n", "", t.ofPlain, t.ofPlain * plainMbps,
                Verdict(speed));
  else
    std::printf("  %-22s target >= %.0f MB/s: %s\n", "", t.mbps, Verdict(speed));
  std::printf("  %-22s peak RSS %.1f MB (start %.1f MB)", "", static_cast<double>(o.peakKb) / 1024.0,
              static_cast<double>(o.startKb) / 1024.0);
  if (t.peakMb > 0) std::printf("  target < %ld MB: %s", t.peakMb, Verdict(o.peakKb < t.peakMb * 1024));
  std::printf("\n  %-22s posted-event wait max %.1f ms, p99 %.1f ms over %zu probes  target <= 50 ms: %s\n", "",
              o.waitMax, o.waitP99, o.probes, Verdict(o.waitMax <= 50.0));
  std::printf("  %-22s receive area %lld bytes at the end%s\n", "", static_cast<long long>(o.areaLength),
              o.complete ? "" : "  (INCOMPLETE: timed out)");
  std::fflush(stdout);
}

// What the rates cost the loop directly, for ten rows (ten pages): writing a
// count into a row (a page does that at most once a frame), one rate update
// (once a second) and painting the ten trend cells. Unlike the floods above,
// these figures hardly depend on the machine's other load.
void RateWorkCost(Env& env) {
  COutputWnd* ov = env.overview;
  ov->SetRatesShown(true);
  constexpr int kRows = 10;
  constexpr int kReps = 2000;
  for (int id = 101; id < 101 + kRows; ++id) ov->Model()->AddPageRow(id, QStringLiteral("rate%1").arg(id), 1, 0, 1, {}, 0, 0);
  QTableView* list = ov->m_wndList;
  list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
  QCoreApplication::processEvents();

  std::uint64_t count = 0;
  auto t0 = Clock::now();
  for (int i = 0; i < kReps; ++i) ov->Model()->SetRowRecvCount(101 + i % kRows, count += 2000);
  const double countUs = Seconds(t0, Clock::now()) * 1e6 / kReps;

  double updateSeconds = 0;
  const qint64 base = ov->Model()->RateClockMs() + 1;
  for (int i = 0; i < kReps; ++i) {
    for (int id = 101; id < 101 + kRows; ++id) ov->Model()->SetRowRecvCount(id, count += static_cast<std::uint64_t>(i % 7) * 1000);
    t0 = Clock::now();
    ov->Model()->UpdateRates(base + static_cast<qint64>(i) * 1000);
    updateSeconds += Seconds(t0, Clock::now());
  }
  const double updateUs = updateSeconds * 1e6 / kReps;

  // The delegate alone, as the view calls it for each visible trend cell.
  QAbstractItemDelegate* delegate = list->itemDelegateForColumn(COutputWnd::kRecvTrendColumn);
  QImage canvas(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  int visible = 0;
  t0 = Clock::now();
  for (int i = 0; i < kReps / 10; ++i) {
    QPainter painter(&canvas);
    visible = 0;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
      const QModelIndex index = list->model()->index(r, COutputWnd::kRecvTrendColumn);
      option.rect = list->visualRect(index);
      if (!option.rect.intersects(canvas.rect())) continue;
      ++visible;
      delegate->paint(&painter, option, index);
    }
  }
  const double paintUs = Seconds(t0, Clock::now()) * 1e6 / (kReps / 10);

  while (ov->Model()->RowCount() > 0) ov->Model()->DeleteRow(0);
  ov->SetRatesShown(false);
  std::printf("  direct cost, %d rows: a count written %.1f us, a rate update %.1f us, painting the %d trend\n"
              "  lines %.1f us (%d of them visible); once a second that is %.3f %% of a core\n",
              kRows, countUs, updateUs, kRows, paintUs, visible,
              (updateUs + paintUs) / 1e4);
  std::fflush(stdout);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The same flood with the overview's rates hidden and shown, in turn (off
// on, on off, ...), so a drift of the machine's load hits both sides alike.
// Medians are compared.
void RatesOffAndOn(Env& env, const char* name, long long bytes, bool hex, bool autoClear, int rounds) {
  std::vector<double> mbps[2], perCpu[2], waits[2];
  std::size_t samples = 0;
  bool complete = true;
  for (int r = 0; r < rounds; ++r)
    for (int i = 0; i < 2; ++i) {
      const int on = (r + i) % 2;
      env.overview->SetRatesShown(on != 0);
      const Outcome o = PageTcp(env, bytes, hex, autoClear);
      complete = complete && o.complete;
      mbps[on].push_back(o.mbps);
      perCpu[on].push_back(o.cpuSeconds > 0 ? static_cast<double>(bytes) / kMB / o.cpuSeconds : 0.0);
      waits[on].push_back(o.waitMax);
      if (on) samples += o.rateSamples;
    }
  env.overview->SetRatesShown(false);
  const double off = Median(mbps[0]), on = Median(mbps[1]);
  const double cpuOff = Median(perCpu[0]), cpuOn = Median(perCpu[1]);
  std::printf("  %-28s rates off %7.1f MB/s (%.0f MB per CPU s, wait max %.1f ms)\n", name, off, cpuOff,
              Median(waits[0]));
  std::printf("  %-28s rates on  %7.1f MB/s (%.0f MB per CPU s, wait max %.1f ms), %zu rate updates\n", "", on,
              cpuOn, Median(waits[1]), samples);
  std::printf("  %-28s difference %+.1f %% (MB/s), %+.1f %% (MB per CPU s); medians of %d runs each%s\n", "",
              off > 0 ? (on - off) / off * 100.0 : 0.0, cpuOff > 0 ? (cpuOn - cpuOff) / cpuOff * 100.0 : 0.0,
              rounds, complete ? "" : "  (INCOMPLETE: timed out)");
  std::fflush(stdout);
}

// The same flood with logging off and on, in turn, as for the rates. The
// raw log must hold exactly the bytes; the text log more (stamps, markers).
void LogOffAndOn(Env& env, const char* name, long long bytes, logtext::Format format, int rounds,
                 const std::string& folder) {
  std::vector<double> mbps[2], perCpu[2], waits[2];
  bool complete = true, everyByte = true;
  long long logBytes = 0;
  for (int r = 0; r < rounds; ++r)
    for (int i = 0; i < 2; ++i) {
      const int on = (r + i) % 2;
      LogSetup log;
      log.on = on != 0;
      log.format = format;
      log.file = folder + "/zarn-bench-" + std::to_string(getpid()) + ".log";
      const Outcome o = PageTcp(env, bytes, false, true, CodePage::Utf8, false, log);
      complete = complete && o.complete;
      if (on) {
        logBytes = o.logBytes;
        everyByte = everyByte && (format == logtext::Format::Raw ? o.logBytes == bytes : o.logBytes > bytes);
      }
      mbps[on].push_back(o.mbps);
      perCpu[on].push_back(o.cpuSeconds > 0 ? static_cast<double>(bytes) / kMB / o.cpuSeconds : 0.0);
      waits[on].push_back(o.waitMax);
    }
  const double off = Median(mbps[0]), on = Median(mbps[1]);
  const double worstWait = std::max(*std::max_element(waits[1].begin(), waits[1].end()), 0.0);
  std::printf("  %-28s logging off %7.1f MB/s (%.0f MB per CPU s, wait max %.1f ms)\n", name, off, Median(perCpu[0]),
              Median(waits[0]));
  std::printf("  %-28s logging on  %7.1f MB/s (%.0f MB per CPU s, wait max %.1f ms), file %lld bytes for %lld\n", "",
              on, Median(perCpu[1]), Median(waits[1]), logBytes, bytes);
  std::printf("  %-28s on/off %.2f  target >= 0.80: %s; every byte in the file: %s; worst wait %.1f ms  target <= 50 ms:"
              " %s; medians of %d runs each%s\n",
              "", off > 0 ? on / off : 0.0, Verdict(off > 0 && on / off >= 0.8), Verdict(everyByte), worstWait,
              Verdict(worstWait <= 50.0), rounds, complete ? "" : "  (INCOMPLETE: timed out)");
  std::fflush(stdout);
}

void PrintUdpLine(const char* who, const UdpOutcome& o) {
  std::printf("  %-30s received %5lld of %5d (%5lld dropped)  receive buffer %d granted, %.2f s CPU\n", who,
              o.datagrams, o.sent, static_cast<long long>(o.sent) - o.datagrams, o.granted, o.cpuSeconds);
}

// The receive buffer a plain reader asks for when it is given the page's.
constexpr int kPlainAskBuffer = kDatagramReceiveBuffer;

// One UDP flood, first to plain readers, then to a page. `perSecond` 0
// sends flat out. Flat out, the page must get 90 % of what the plain reader
// with the same receive buffer gets; paced, every datagram.
void RunUdp(Env& env, int count, int size, int perSecond) {
  if (perSecond > 0)
    std::printf("(c) UDP: %d datagrams of %d bytes at %d per second\n", count, size, perSecond);
  else
    std::printf("(c) UDP: %d datagrams of %d bytes sent flat out\n", count, size);
  const UdpOutcome plain = PlainUdp(env, count, size, perSecond, 0);
  PrintUdpLine("plain reader, default buffer", plain);
  UdpOutcome plainBig;
  if (perSecond == 0) {
    plainBig = PlainUdp(env, count, size, perSecond, kPlainAskBuffer);
    PrintUdpLine("plain reader, 8 MiB asked", plainBig);
  }
  const UdpOutcome page = PageUdp(env, count, size, perSecond);
  PrintUdpLine("page (text, no clearing)", page);
  if (perSecond > 0)
    std::printf("  %-30s sending took %.2f s; the page's process used %.0f %% of a core over that time\n", "",
                page.sendSeconds, page.sendSeconds > 0 ? 100.0 * page.cpuSeconds / page.sendSeconds : 0.0);
  else
    std::printf("  %-30s sending took %.2f s; the page's process used %.2f s CPU to read and show it\n", "",
                page.sendSeconds, page.cpuSeconds);
  const bool blocks = page.blocks == page.datagrams;
  std::printf("  %-30s %lld blocks for %lld datagrams  one block each: %s\n", "", page.blocks, page.datagrams,
              Verdict(blocks));
  if (perSecond > 0) {
    std::printf("  %-30s target: none dropped: %s\n", "", Verdict(page.sent == count && page.datagrams == count));
  } else {
    auto shareOf = [&](const UdpOutcome& ref) {
      return ref.datagrams > 0 ? static_cast<double>(page.datagrams) / static_cast<double>(ref.datagrams) : 0.0;
    };
    const double share = shareOf(plainBig);
    std::printf("  %-30s %.1f %% of the plain reader with the same buffer (%.1f %% of the default-buffer one)"
                "  target >= 90 %%: %s\n",
                "", 100.0 * share, 100.0 * shareOf(plain),
                Verdict(share >= 0.9));
  }
  std::printf("  %-30s posted-event wait max %.1f ms, p99 %.1f ms  target <= 50 ms: %s\n", "", page.waitMax,
              page.waitP99, Verdict(page.waitMax <= 50.0));
  std::printf("  %-30s peak RSS %.1f MB (start %.1f MB)\n", "", static_cast<double>(page.peakKb) / 1024.0,
              static_cast<double>(page.startKb) / 1024.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
  }
  auto want = [&](const char* name) { return only.empty() || only == name; };

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
    std::perror("socketpair");
    return 1;
  }
  // The flooder is forked while this process has no threads and no Qt.
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) {
    close(pair[0]);
    _exit(RunFlooder(pair[1]));
  }
  close(pair[1]);

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Nothing of the page's settings may land beside the binary.
  char home[] = "/tmp/zarn-bench-XXXXXX";
  if (mkdtemp(home)) qputenv("ZARN_HOME", home);
  QApplication app(argc, argv);

  Env env;
  env.ctl = pair[0];
  QMainWindow main;
  auto* overview = new COutputWnd(&main);
  overview->SetRatesShown(false);  // the eight columns only; the rates scenario shows them
  main.addDockWidget(Qt::BottomDockWidgetArea, overview);
  env.overview = overview;
  env.mdi = new QMdiArea(&main);
  main.setCentralWidget(env.mdi);
  main.resize(1200, 800);
  main.show();
  BenchHost host(overview);
  env.host = &host;

  const long long withClear = quick ? 20'000'000LL : 200'000'000LL;
  const long long withoutClear = quick ? 10'000'000LL : 100'000'000LL;
  const int udpCount = quick ? 5000 : 20000;

  std::printf("Zarn ingest benchmark (%s run, %u hardware threads)\n", quick ? "quick" : "full",
              std::thread::hardware_concurrency());

  // The reference for every TCP scenario, measured in this run.
  const bool anyTcp = want("plain") || want("text-clear") || want("hex-clear") || want("text") || want("hex") ||
                      want("gb-text-clear") || want("cjk-text-clear");
  double plain2000 = 0;
  if (anyTcp) {
    std::printf("(a) plain socket reader, no Qt\n");
    for (int readSize : {2000, 65536}) {
      const Outcome o = PlainReader(env, withClear, readSize);
      if (readSize == 2000) plain2000 = o.mbps;
      std::printf("  recv() of %-5d bytes    %7.1f MB/s  (%lld MB in %.2f s, %.2f s CPU)%s\n", readSize, o.mbps,
                  withClear / 1000000, o.seconds, o.cpuSeconds, o.complete ? "" : "  INCOMPLETE");
    }
  }

  if (want("text-clear") || want("hex-clear") || want("text") || want("hex") || want("gb-text-clear") ||
      want("cjk-text-clear"))
    std::printf("(b) a TcpClient page receiving a loopback flood (shares are of the plain 2000-byte reader)\n");
  if (want("text-clear"))
    PrintPage("text, auto-clear", PageTcp(env, withClear, false, true), withClear, plain2000, {0.40, 0, 0});
  if (want("hex-clear"))
    PrintPage("hex, auto-clear", PageTcp(env, withClear, true, true), withClear, plain2000, {0.25, 0, 0});
  if (want("text"))
    PrintPage("text, no auto-clear", PageTcp(env, withoutClear, false, false), withoutClear, plain2000, {0, 80, 200});
  if (want("hex"))
    PrintPage("hex, no auto-clear", PageTcp(env, withoutClear, true, false), withoutClear, plain2000, {0, 45, 200});
  // Chinese text, on a UTF-8 page and as GBK on a GB18030 page (a stream
  // decoder); no targets of their own (measured).
  if (want("cjk-text-clear"))
    PrintPage("UTF-8 CJK, clear", PageTcp(env, withClear, false, true, CodePage::Utf8, true), withClear, plain2000,
              {0, 0, 0});
  if (want("gb-text-clear"))
    PrintPage("GB18030 CJK, clear", PageTcp(env, withClear, false, true, CodePage::Gb18030, true), withClear,
              plain2000, {0, 0, 0});

  if (want("udp") || want("udp-5000")) RunUdp(env, udpCount, 1000, 5000);
  if (want("udp") || want("udp-10000")) RunUdp(env, udpCount, 1000, 10000);
  if (want("udp") || want("udp-flat")) RunUdp(env, udpCount, 1000, 0);

  if (want("rates")) {
    const int rounds = quick ? 1 : 5;
    std::printf("(d) the overview's rate columns and trend hidden and shown, alternating\n");
    RatesOffAndOn(env, "text, auto-clear", withClear * 2, false, true, rounds);
    RatesOffAndOn(env, "hex, no auto-clear", withoutClear, true, false, rounds);
    RateWorkCost(env);
  }

  if (want("log")) {
    const int rounds = quick ? 1 : 3;
    std::printf("(e) logging to a file off and on, alternating (text, automatic clearing)\n");
    // Into the temporary folder (a disk here) and, where there is one, into
    // memory (/dev/shm): the second shows the page's own cost without the
    // file system's.
    std::vector<std::pair<std::string, std::string>> folders = {{home, "disk"}};
    std::error_code shm;
    if (std::filesystem::is_directory("/dev/shm", shm)) folders.emplace_back("/dev/shm", "tmpfs");
    for (const auto& [folder, kind] : folders) {
      LogOffAndOn(env, ("text log, " + kind).c_str(), withClear, logtext::Format::Text, rounds, folder);
      LogOffAndOn(env, ("raw log, " + kind).c_str(), withClear, logtext::Format::Raw, rounds, folder);
    }
  }

  WriteLine(env.ctl, "QUIT");
  close(env.ctl);
  waitpid(child, nullptr, 0);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
