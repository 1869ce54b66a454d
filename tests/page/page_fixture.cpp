/*
 * Runs page tests against a recording host, an on-disk project and settings file, and loopback
 * sockets in the same process. PageTest points the program folder at its temporary directory and
 * answers message boxes, then builds frames that report to TestHost, where closed-page notices
 * arrive as events. The socket helpers poll non-blocking descriptors through WaitUntil, so the
 * page's own events are handled while a test waits for its peer. Teardown deletes the frames
 * first, while the host they refer to still exists.
 */
#include "page/page_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cerrno>

#include "net/sockevents.h"
#include "platform/ui/modal.h"
#include "platform/winmsg.h"
#include "core/ini/ini.h"

TestHost::TestHost(const TempDir& dir)
    : settings(dir.file("sys.ini")),
      overview(std::make_unique<COutputWnd>()),
      projectPath(QString::fromStdString(dir.file("test.dpf"))) {}

TestHost::~TestHost() = default;

int TestHost::OpenPageIndex(int pageId) const {
  // Frames already deleted leave null entries in openPages, which the search passes over.
  for (int i = 0; i < openPages.size(); ++i)
    if (openPages[i] && openPages[i]->m_nPageId == pageId) return i;
  return -1;
}

bool TestHost::event(QEvent* e) {
  if (e->type() == CMessageEvent::EventType()) {
    auto* m = static_cast<CMessageEvent*>(e);
    // A CMessageEvent with another message is consumed as well, but leaves no record.
    if (m->message == WM_PAGE_CLOSED) pageClosed.push_back(static_cast<int>(m->wParam));
    return true;
  }
  return QObject::event(e);
}

PageTest::PageTest() : host(dir) {
  UseTestProgramFolder(dir);
  SetMessageBoxHook([this](QWidget*, const QString& text, const QString& caption, UINT) {
    boxes.push_back({text, caption});
    return IDOK;
  });
}

PageTest::~PageTest() {
  // A frame that a test closed has cleared its QPointer, so delete gets null and does nothing.
  for (QPointer<CChildFrame>& f : m_frames) delete f.data();
  m_frames.clear();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The hook captures this fixture, so it must be gone before the fixture is.
  SetMessageBoxHook({});
  QCoreApplication::removePostedEvents(&host);
}

CZarnView* PageTest::OpenPage(int id, const QString& name, bool newest) {
  auto* frame = new CChildFrame(pageHost, id, name);
  frame->m_bNewest = newest ? TRUE : FALSE;
  // Kept before LoadFrame can fail, so a half-made frame is still deleted at teardown.
  m_frames.emplace_back(frame);
  if (!frame->LoadFrame()) return nullptr;
  host.openPages.append(frame);
  frame->setWindowTitle(name);
  frame->resize(800, 600);
  frame->show();
  frame->InitialUpdateFrame();
  return frame->GetActiveView();
}

void PageTest::ClosePage(CZarnView* view) {
  QPointer<CChildFrame> frame = view->GetParentFrame();
  ASSERT_TRUE(frame);
  frame->close();
  // Runs the deletion that closing defers; the wait below then sees the pointer cleared.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(WaitUntil([&] { return frame.isNull(); }, 2000));
}

void PageTest::WriteSection(const QString& section, const std::vector<std::pair<std::string, std::string>>& values) {
  CIniFile ini(host.projectPath.toStdString());
  for (const auto& [key, value] : values) ini.Set(section.toStdString(), key, value);
  ASSERT_TRUE(ini.Save());
}

CZarnView* PageTest::OpenLoopbackPage(int id, const QString& name,
                                      const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<std::pair<std::string, std::string>> all = {{"rip", "127.0.0.1"}, {"codepage", "UTF-8"}};
  // Appended after the defaults and written in that order, so a rip in values is set last.
  all.insert(all.end(), values.begin(), values.end());
  WriteSection(name, all);
  return OpenPage(id, name);
}

void PageTest::WriteSysIni(const std::string& text) { WriteFileBytes(dir.file("sys.ini"), text); }

QString PageTest::RowText(int id, int column) const {
  const int row = host.overview ? host.overview->Model()->FindPageRow(id) : -1;
  return row < 0 ? QString() : host.overview->Model()->CellText(row, column);
}

void PageTest::Feed(CZarnView* v, const QByteArray& data) {
  // The batch is a temporary and ends with this statement, before the socket events posted to the
  // page are delivered.
  CSockBatch(v->Page()).AddBlock(data, 0);
  QCoreApplication::sendPostedEvents(v->Page(), CSockEvent::EventType());
}

QByteArray PageTest::ReadAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---- peers

Fd::~Fd() { reset(); }

Fd& Fd::operator=(Fd&& o) noexcept {
  // On self-assignment reset() would close the descriptor and leave -1.
  if (this != &o) {
    reset();
    m_fd = o.m_fd;
    o.m_fd = -1;
  }
  return *this;
}

void Fd::reset() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

namespace {

sockaddr_in Loopback(unsigned port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

Fd BoundSocket(int type, unsigned* port) {
  Fd fd(::socket(AF_INET, type, 0));
  if (!fd) return fd;
  // Port 0 has the kernel pick a free port, which LocalPort then reads back.
  sockaddr_in a = Loopback(0);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return Fd();
  if (port) *port = LocalPort(fd.get());
  SetNonBlocking(fd.get());
  return fd;
}

}  // namespace

unsigned LocalPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

Fd TcpListen(unsigned* port) {
  Fd fd = BoundSocket(SOCK_STREAM, port);
  if (fd && ::listen(fd.get(), 8) != 0) return Fd();
  return fd;
}

Fd TcpBoundOnly(unsigned* port) { return BoundSocket(SOCK_STREAM, port); }

Fd TcpConnect(unsigned port) {
  // Loopback: the kernel completes the handshake at once, whether or not
  // the listener in this process has accepted yet.
  Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a = Loopback(port);
  if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return Fd();
  // Switched only after connect, which on a non-blocking socket could return -1 with EINPROGRESS.
  SetNonBlocking(fd.get());
  return fd;
}

Fd TcpAccept(int listenFd, int timeoutMs) {
  Fd out;
  WaitUntil(
      [&] {
        const int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd >= 0) {
          SetNonBlocking(fd);
          out = Fd(fd);
        }
        return bool(out);
      },
      timeoutMs);
  return out;
}

Fd UdpBind(unsigned* port) { return BoundSocket(SOCK_DGRAM, port); }

bool SendBytes(int fd, const QByteArray& data) {
  // MSG_NOSIGNAL turns a closed peer into a false result instead of SIGPIPE; a partial send is
  // false too.
  return ::send(fd, data.constData(), static_cast<size_t>(data.size()), MSG_NOSIGNAL) == data.size();
}

bool SendDatagramTo(int fd, unsigned port, const QByteArray& data) {
  sockaddr_in a = Loopback(port);
  return ::sendto(fd, data.constData(), static_cast<size_t>(data.size()), 0, reinterpret_cast<sockaddr*>(&a),
                  sizeof a) == data.size();
}

// Appends to what got already holds, and size counts those bytes too: with 3 bytes present, size 5
// waits for 2 more. Each poll drains the socket, so got may end up longer than size.
bool ReadAtLeast(int fd, QByteArray* got, int size, int timeoutMs) {
  return WaitUntil(
      [&] {
        char buf[4096];
        for (;;) {
          const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
          if (n <= 0) break;
          got->append(buf, static_cast<qsizetype>(n));
        }
        return got->size() >= size;
      },
      timeoutMs);
}

bool WaitPeerClosed(int fd, int timeoutMs) {
  return WaitUntil(
      [&] {
        char buf[4096];
        // Unread data is taken and dropped, up to 4096 bytes a poll, since the end of stream only
        // shows once the bytes before it are gone.
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
      },
      timeoutMs);
}
