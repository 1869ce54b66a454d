#include "page/model/pagelog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimerEvent>
#include <cerrno>
#include <cstring>

#include "platform/errtext.h"

namespace {

// A flood writes out sooner than the timer: one write stays short and the
// buffer bounded.
constexpr std::size_t kFlushBytes = 1 << 20;

}  // namespace

QString LogErrorText(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return QStringLiteral("文件夹不存在");
    case EACCES:
    case EPERM:
    case EROFS:
      return QStringLiteral("没有写入权限");
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("磁盘已满");
    case EFBIG:
      return QStringLiteral("文件过大");
    case EISDIR:
      return QStringLiteral("这是一个文件夹");
    case ELOOP:
      return QStringLiteral("是符号链接");
    default:
      return ErrorReason(err);
  }
}

CPageLog::CPageLog(FailureHandler onFailure, QObject* parent) : QObject(parent), m_onFailure(std::move(onFailure)) {}

CPageLog::~CPageLog() {
  // Closing may fail; nobody is left to tell.
  m_onFailure = nullptr;
  Close();
}

bool CPageLog::Open(const QString& path, logtext::Format format, QString* error) {
  Close();
  m_path = path;
  m_format = format;
  // Non-blocking: a FIFO or device named by the user must not hold the
  // loop up; only a regular file is taken. A symbolic link is never
  // followed (it could lead to any file of the user's), and a file of
  // another user is left alone (as root it could be anybody's).
  const QByteArray native = path.toLocal8Bit();
  const int fd = ::open(native.constData(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (error) *error = LogErrorText(errno);
    return false;
  }
  struct stat st {};
  QString problem;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    problem = QStringLiteral("不是普通文件");
  else if (st.st_uid != ::geteuid())
    problem = QStringLiteral("文件属于其他用户");
  if (!problem.isEmpty()) {
    ::close(fd);
    if (error) *error = problem;
    return false;
  }
  m_fd = fd;
  return true;
}

void CPageLog::Close() {
  if (m_fd < 0) return;
  Flush();
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (m_timerId) {
    killTimer(m_timerId);
    m_timerId = 0;
  }
}

void CPageLog::AddBlock(QByteArrayView block, CodePage cp) {
  if (m_fd < 0 || m_format != logtext::Format::Text) return;
  logtext::AppendBlock(m_buf, std::string_view(block.data(), static_cast<std::size_t>(block.size())), cp);
  Buffered();
}

void CPageLog::AddEvent(const QString& line, CodePage cp) {
  if (m_fd < 0 || m_format != logtext::Format::Text) return;
  logtext::AppendLine(m_buf, line.toStdString(), cp);
  Buffered();
}

void CPageLog::AddRaw(const char* data, qsizetype n) {
  if (m_fd < 0 || m_format != logtext::Format::Raw || n <= 0) return;
  m_buf.append(data, static_cast<std::size_t>(n));
  Buffered();
}

void CPageLog::Buffered() {
  if (m_buf.size() >= kFlushBytes) {
    Flush();
    return;
  }
  if (!m_timerId) m_timerId = startTimer(kFlushMs);
}

void CPageLog::timerEvent(QTimerEvent* e) {
  if (e->timerId() != m_timerId) {
    QObject::timerEvent(e);
    return;
  }
  Flush();
}

bool CPageLog::Flush() {
  if (m_timerId) {
    killTimer(m_timerId);
    m_timerId = 0;
  }
  if (m_fd < 0) {
    m_buf.clear();
    return false;
  }
  std::size_t done = 0;
  while (done < m_buf.size()) {
    const ssize_t n = ::write(m_fd, m_buf.data() + done, m_buf.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A short write of 0 bytes to a regular file means no room.
      const int err = n == 0 ? ENOSPC : errno;
      if (m_format == logtext::Format::Text) CutToWholeLine(done);
      Fail(LogErrorText(err));
      return false;
    }
  }
  m_buf.clear();
  return true;
}

void CPageLog::CutToWholeLine(std::size_t written) {
  // Every earlier write-out ended with a line, so only this one can have
  // left a part of one; with O_APPEND the offset is the end of what it wrote.
  std::size_t whole = written;
  while (whole > 0 && m_buf[whole - 1] != '\n') --whole;
  const auto partial = static_cast<off_t>(written - whole);
  if (partial == 0) return;
  const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
  if (end < partial || ::ftruncate(m_fd, end - partial) != 0) {
    // The file keeps the part; the failure is reported all the same.
  }
}

void CPageLog::Fail(const QString& message) {
  m_buf.clear();
  m_buf.shrink_to_fit();
  ::close(m_fd);
  m_fd = -1;
  if (m_onFailure) m_onFailure(message);
}
