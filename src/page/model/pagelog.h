#pragma once
// A page's log file (Qt Core only): what the page logs is buffered and
// written from the event loop, at least every half second, when the buffer
// grows large, and when the log closes. The file is opened for appending
// only: nothing already in it is ever truncated or overwritten.
//
// A failure to open or write ends the log: the file is closed, what could
// not be written is dropped, and the failure handler gets the reason. The
// handler may not delete the log. A text log then ends with its last whole
// line (a part of a line written before a full disk is cut off again); a
// raw log keeps every byte written, having no lines.

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "core/codec/codepage.h"
#include "core/log/logtext.h"

class QTimerEvent;

class CPageLog : public QObject {
  Q_OBJECT
 public:
  using FailureHandler = std::function<void(const QString& message)>;
  explicit CPageLog(FailureHandler onFailure, QObject* parent = nullptr);
  ~CPageLog() override;  // writes out what is buffered

  // Opens `path` for appending, created when missing: a regular file of the
  // user's own, never through a symbolic link as its last step.
  // False, with the message in `error`, when it cannot be opened.
  bool Open(const QString& path, logtext::Format format, QString* error);
  // Writes out what is buffered and closes the file.
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  const QString& Path() const { return m_path; }
  logtext::Format GetFormat() const { return m_format; }

  // A block in the receive area's widget form (text format only).
  void AddBlock(QByteArrayView widgetBlock, CodePage cp);
  // A connection event line (text format only).
  void AddEvent(const QString& line, CodePage cp);
  // Received bytes as they came (raw format only).
  void AddRaw(const char* data, qsizetype n);

  // Writes out what is buffered now. False when the write failed (the log
  // is closed then and the handler was told).
  bool Flush();

  // Bytes buffered and not yet written, for tests.
  qsizetype Pending() const { return static_cast<qsizetype>(m_buf.size()); }

  // The interval of the write-out.
  static constexpr int kFlushMs = 500;

 protected:
  void timerEvent(QTimerEvent* e) override;

 private:
  void Buffered();
  void Fail(const QString& message);
  // After a failed write-out of which `written` bytes reached the file:
  // cuts the file back to the end of the last whole line among them.
  void CutToWholeLine(std::size_t written);

  FailureHandler m_onFailure;
  QString m_path;
  logtext::Format m_format = logtext::Format::Text;
  int m_fd = -1;
  std::string m_buf;
  int m_timerId = 0;
};

// The reason of a failed file operation in the user's words, from errno.
QString LogErrorText(int err);
