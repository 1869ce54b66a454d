#pragma once
// Shared fixture of the page tests: a stand-in for the main frame (TestHost)
// with a real overview pane, a program folder and a project file in a
// temporary folder, recorded message boxes, pages made the way the main
// frame makes them, and plain POSIX peers on 127.0.0.1.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "overview/outputwnd.h"
#include "page/childframe.h"
#include "page/pagehost.h"
#include "page/zarnview.h"
#include "project/model/settingsstore.h"
#include "support/tempdir.h"
#include "support/viewaccess.h"
#include "support/wait.h"

// The main frame as a page sees it. Every member is public so a test can
// arrange it (no pane, no project, another page counter) and inspect it.
class TestHost : public QObject, public CPageHost {
 public:
  explicit TestHost(const TempDir& dir);
  ~TestHost() override;

  COverviewModel* Overview() override { return overview ? overview->Model() : nullptr; }
  QString ProjectPath() const override { return projectPath; }
  int PageCounter() const override { return pageCounter; }
  // First entry of openPages whose frame has the id, or -1.
  int OpenPageIndex(int pageId) const override;
  void SavePageList() override { ++savePageListCalls; }
  QObject* HostWindow() override { return this; }
  void ShowStatusMessage(const QString& text) override { statusMessages << text; }
  bool WantsBlocks() const override { return wantsBlocks; }
  void PageBlock(const QString& pageName, const QString& block) override { blocks << pageName + u'|' + block; }
  bool LogFileAllowed(const QString& path) const override { return allowedLogFiles.contains(path); }
  void AllowLogFile(const QString& path) override { allowedLogFiles << path; }
  bool CanAsk() const override { return canAsk; }
  void ReadSettings(const std::function<void(const CIniFile&)>& read) const override { settings.Get(read); }
  bool WriteSettings(const std::function<void(CIniFile&)>& change) override { return settings.Set(change); }
  QString SettingsPath() const override { return QString::fromStdString(settings.Path()); }

  CSettingsStore settings;               // <temp>/sys.ini, as the main frame's
  std::unique_ptr<COutputWnd> overview;  // reset() it to run pages without a pane
  QString projectPath;                   // <temp>/test.dpf (not created)
  int pageCounter = 1;
  QList<QPointer<CChildFrame>> openPages;  // filled by PageTest::OpenPage
  std::vector<int> pageClosed;             // wParam (as int) of every WM_PAGE_CLOSED received
  int savePageListCalls = 0;
  QStringList statusMessages;
  bool wantsBlocks = false;
  QStringList blocks;  // "page|block" of every tapped block
  QStringList allowedLogFiles;  // as the user's profile would hold them
  bool canAsk = true;           // false: as a headless run

 protected:
  bool event(QEvent* e) override;
};

struct RecordedBox {
  QString text;
  QString caption;
};

// Base fixture: ZARN_HOME points at a fresh temporary folder whose sys.ini
// aims new pages at 127.0.0.1; pages get the host; message boxes are
// answered at once and recorded. Pages still open at the end are deleted.
class PageTest : public ::testing::Test {
 protected:
  PageTest();
  ~PageTest() override;

  // As the main frame opens a page: a frame with the id and name, LoadFrame,
  // appended to host.openPages, InitialUpdateFrame; shown at 800 x 600.
  // `newest` marks the frame of a page just added (new-page defaults).
  CZarnView* OpenPage(int id, const QString& name, bool newest = false);
  // A page aimed at 127.0.0.1, in UTF-8 (whose bytes the tests count),
  // with `values` written into its section after those, then opened.
  CZarnView* OpenLoopbackPage(int id, const QString& name,
                              const std::vector<std::pair<std::string, std::string>>& values);
  // Closes the page's frame the way the user does and runs its deletion.
  void ClosePage(CZarnView* view);

  // Writes key=value lines into a section of the project file (created
  // when missing), e.g. before a page with that name opens.
  void WriteSection(const QString& section, const std::vector<std::pair<std::string, std::string>>& values);
  // Replaces sys.ini with `text` (CR LF line ends are up to the caller).
  void WriteSysIni(const std::string& text);

  // The overview's text of the page's row in `column`; "" without a row.
  QString RowText(int id, int column) const;

  // A block as the page's socket reads it, handled at once.
  static void Feed(CZarnView* v, const QByteArray& data);
  // A file's bytes; empty when it cannot be read.
  static QByteArray ReadAll(const std::string& path);

  TempDir dir;
  TestHost host;
  CPageHost* pageHost = &host;  // what OpenPage hands its pages; null: pages without a host
  std::vector<RecordedBox> boxes;

 private:
  std::vector<QPointer<CChildFrame>> m_frames;
};

// A control of the page by id, cast to its kind (null when it is not).
template <class T>
T* Ctrl(CZarnView* view, int id) {
  return qobject_cast<T*>(view->GetDlgItem(id));
}

// Sets the page's mode in its members and controls, as loading its
// parameters does (no mode handler runs).
inline void SetMode(CZarnView* view, int workType) {
  settings::PageParams p = view->Params();
  p.workType = workType;
  view->SetParams(p);
}

// ---- plain POSIX peers on 127.0.0.1 (non-blocking after set-up)

class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd();
  Fd(Fd&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }
  void reset();

 private:
  int m_fd;
};

// A TCP listener on an ephemeral loopback port (without SO_REUSEADDR, so
// the port counts as taken by another program).
Fd TcpListen(unsigned* port);
// A TCP socket bound to an ephemeral port but not listening: a connect to
// that port is refused while it lives.
Fd TcpBoundOnly(unsigned* port);
// Connects to 127.0.0.1:port; invalid when refused.
Fd TcpConnect(unsigned port);
// The next connection on `listenFd`, waiting (with the event loop running)
// up to timeoutMs.
Fd TcpAccept(int listenFd, int timeoutMs = 5000);
// A UDP socket bound to an ephemeral loopback port.
Fd UdpBind(unsigned* port);
// The local port of a socket.
unsigned LocalPort(int fd);
bool SendBytes(int fd, const QByteArray& data);
bool SendDatagramTo(int fd, unsigned port, const QByteArray& data);
// Reads until `got` holds at least `size` bytes (event loop running).
bool ReadAtLeast(int fd, QByteArray* got, int size, int timeoutMs = 5000);
// Waits for the peer's end of stream or reset.
bool WaitPeerClosed(int fd, int timeoutMs = 5000);
