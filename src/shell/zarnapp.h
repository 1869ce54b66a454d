#pragma once
// The application object: platform set-up, the main frame with the
// command-line project, orderly shutdown on SIGTERM / SIGINT.

#include <QApplication>
#include <memory>

#include "platform/winmsg.h"
#include "core/options.h"

class CHeadlessRun;
class CMainFrame;
class CSettingsStore;
class QSocketNotifier;

class CZarnApp : public QApplication {
  Q_OBJECT
 public:
  CZarnApp(int& argc, char** argv);
  ~CZarnApp() override;

  // Creates and shows the main frame, or with --headless starts the run
  // without a window. false ends the program.
  bool InitInstance(const ZarnOptions& options);
  // The event loop; returns the exit status. A SIGTERM or SIGINT at any
  // moment dismisses every box, closes the frame (its shutdown saves run
  // once) and ends it with status 0.
  int Run();
  CMainFrame* MainFrame() const { return m_pFrame.get(); }
  CHeadlessRun* HeadlessRun() const { return m_pHeadless.get(); }

 private:
  void InstallSignalHandlers();
  void OnTerminationSignal();

  // The program's settings file, handed to the frame or the run (read-only
  // there); made first, so it goes last.
  std::unique_ptr<CSettingsStore> m_pSettings;
  std::unique_ptr<CMainFrame> m_pFrame;
  std::unique_ptr<CHeadlessRun> m_pHeadless;  // --headless: the host instead of the frame
  QSocketNotifier* m_pSignalNotifier = nullptr;
  bool m_bRunning = false;  // inside Run()'s event loop
  bool m_bEnding = false;   // a termination signal was taken
};

// The program's entry: options, the application object, the main frame.
// Returns the process exit status (2 for a bad command line).
// A headless run sets Qt's offscreen platform before the application object
// is made: it needs no display server.
int ZarnMain(int argc, char** argv);
// Raises the soft limit of open files to the hard limit.
void RaiseFileLimit();
