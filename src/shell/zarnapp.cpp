#include "shell/zarnapp.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QFont>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <cstdio>

#include "platform/ui/accessible.h"
#include "platform/ui/modal.h"
#include "platform/ui/translations.h"
#include "core/fs/appfolder.h"
#include "shell/buildinfo.h"
#include "shell/headless.h"
#include "shell/icons.h"
#include "shell/mainframe.h"

namespace {

// Self-pipe: the handler only writes a byte; the event loop does the rest.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const int saved = errno;
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
  errno = saved;
}

// Installed before anything else is set up, so a signal that comes early is
// kept in the pipe until the event loop takes it, instead of killing the
// program before it could save.
void InstallSignalPipe() {
  if (g_signalPipe[0] >= 0) return;
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_signalPipe[0] = g_signalPipe[1] = -1;
    return;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

}  // namespace

// Every listening or connected page holds a descriptor; the usual soft
// limit of 1024 would refuse pages of a large project long before the hard
// limit does.
void RaiseFileLimit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
  }
}

CZarnApp::CZarnApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromUtf8(buildinfo::kProductTitle));
  setApplicationVersion(QString::fromUtf8(buildinfo::kVersion));
  setDesktopFileName(QStringLiteral("zarn"));
  setWindowIcon(AppIcon());
  // The Chinese texts need a CJK font; name one as fallback so that they
  // render even where the default family has no CJK glyphs.
  QFont f = font();
  QStringList families{f.family()};
  for (const char* fam : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback"})
    if (!families.contains(QString::fromUtf8(fam))) families.append(QString::fromUtf8(fam));
  f.setFamilies(families);
  setFont(f);
  InstallChineseTranslations();
  UseChineseLocale();
  InstallAccessibleFactory();
}

CZarnApp::~CZarnApp() {
  m_pHeadless.reset();
  m_pFrame.reset();
  m_pSettings.reset();
  if (g_signalPipe[0] >= 0) {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    delete m_pSignalNotifier;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
  }
}

bool CZarnApp::InitInstance(const ZarnOptions& options) {
  InstallSignalHandlers();
  // A run without a window writes no settings file.
  m_pSettings = std::make_unique<CSettingsStore>(
      GetSettingsFile(), options.headless ? CSettingsStore::Mode::ReadOnly : CSettingsStore::Mode::ReadWrite);
  if (options.headless) {
    m_pHeadless = std::make_unique<CHeadlessRun>(options, *m_pSettings);
    return m_pHeadless->Start();
  }
  m_pFrame = std::make_unique<CMainFrame>(*m_pSettings);
  if (options.hasStartProject) m_pFrame->m_strStartProject = QString::fromLocal8Bit(options.startProject);
  m_pFrame->m_bOpenAllAtStart = options.openAll;
  if (!m_pFrame->Create()) {
    m_pFrame.reset();
    return false;
  }
  if (!m_bEnding) m_pFrame->show();
  return true;
}

int CZarnApp::Run() {
  // A signal taken while the frame was being made: end now, in order.
  if (m_bEnding) {
    if (m_pFrame) m_pFrame->close();
    if (m_pHeadless) m_pHeadless->End(0);
    return 0;
  }
  m_bRunning = true;
  const int status = exec();
  m_bRunning = false;
  return m_pHeadless ? m_pHeadless->ExitStatus() : status;
}

void CZarnApp::InstallSignalHandlers() {
  InstallSignalPipe();
  if (g_signalPipe[0] < 0 || m_pSignalNotifier) return;
  m_pSignalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
  connect(m_pSignalNotifier, &QSocketNotifier::activated, this, &CZarnApp::OnTerminationSignal);
}

void CZarnApp::OnTerminationSignal() {
  char buf[64];
  while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
  }
  if (m_bEnding) return;  // already on its way out
  m_bEnding = true;
  // Open boxes would keep their nested loops, and the code that opened
  // them, running after the frame closed: they go first, and any box that
  // code would still open is answered at once.
  DismissAllModals();
  // Before the loop runs the frame may still be half made: Run() ends it.
  if (!m_bRunning) return;
  if (m_pFrame) m_pFrame->close();  // the shutdown saves, once
  if (m_pHeadless) m_pHeadless->End(0);  // a strict failure may have ended it already
  // Every loop, the nested ones included, returns; quit() would be refused
  // while a window is still open.
  QCoreApplication::exit(0);
}

int ZarnMain(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ZarnOptions options = ParseOptions(args);
  const std::string program = argc > 0 ? argv[0] : "zarn";
  switch (options.action) {
    case ZarnOptions::Action::Help:
      std::fputs(UsageText(program).c_str(), stdout);
      return options.exitStatus;
    case ZarnOptions::Action::Version:
      std::fputs(VersionText(buildinfo::kProductTitle, buildinfo::kVersion).c_str(), stdout);
      return options.exitStatus;
    case ZarnOptions::Action::Error:
      std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
                   options.error.c_str(), program.c_str());
      return options.exitStatus;
    case ZarnOptions::Action::Run:
      break;
  }
  // The command line is the program's own; Qt reads its settings from the
  // environment only.
  static char fallbackName[] = "zarn";
  int qtArgc = 1;
  char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
  InstallSignalPipe();
  RaiseFileLimit();
  if (options.headless) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A desktop theme or input method plugin would look for a session bus.
    qunsetenv("QT_QPA_PLATFORMTHEME");
    qunsetenv("QT_IM_MODULE");
  }
  CZarnApp app(qtArgc, qtArgv);
  if (!app.InitInstance(options)) return 1;
  return app.Run();
}
