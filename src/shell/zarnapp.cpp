#include "shell/zarnapp.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QFont>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <cstdio>

#include "platform/accessible.h"
#include "platform/translations.h"
#include "shell/buildinfo.h"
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

}  // namespace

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
  InstallAccessibleFactory();
}

CZarnApp::~CZarnApp() {
  m_pFrame.reset();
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
  m_pFrame = std::make_unique<CMainFrame>();
  if (options.hasStartProject) m_pFrame->m_strStartProject = QString::fromLocal8Bit(options.startProject);
  m_pFrame->m_bOpenAllAtStart = options.openAll;
  if (!m_pFrame->Create()) {
    m_pFrame.reset();
    return false;
  }
  m_pFrame->show();
  return true;
}

void CZarnApp::InstallSignalHandlers() {
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_signalPipe[0] = g_signalPipe[1] = -1;
    return;
  }
  m_pSignalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
  connect(m_pSignalNotifier, &QSocketNotifier::activated, this, &CZarnApp::OnTerminationSignal);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

void CZarnApp::OnTerminationSignal() {
  char buf[64];
  while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
  }
  // A modal dialog would keep the program alive after the frame closed:
  // dismiss them first (bounded: each pass closes one).
  for (int i = 0; i < 16; ++i) {
    QWidget* modal = activeModalWidget();
    if (!modal) break;
    modal->close();
    if (modal == activeModalWidget()) modal->hide();
  }
  if (m_pFrame) m_pFrame->close();
  quit();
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
      std::fputs(VersionText().c_str(), stdout);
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
  CZarnApp app(qtArgc, qtArgv);
  if (!app.InitInstance(options)) return 1;
  return app.exec();
}
