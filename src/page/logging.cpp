// Logging a page to a file: the check box and its file, the page's log
// (page/pagelog.h) fed by the receive area's block tap, the received bytes
// and the connection events.
//
// The file a project names is outside input (projects are passed around):
// the page logs without a question only into the program's own log folder
// and into files the user chose with "…" or allowed (the host keeps that
// list in the user's profile, a headless run adds its --allow-log). Any
// other file turns logging off; a window asks once per page.

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

#include "core/fs/appfolder.h"
#include "core/log/logpath.h"
#include "overview/model/overviewmodel.h"
#include "page/pagehost.h"
#include "page/model/pagelog.h"
#include "page/recvarea.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "widgets/ctrlid.h"

void CZarnView::CreateLogControls() {
  m_checkLog = new QCheckBox(QStringLiteral("记录到文件"), this);
  m_btnLogFile = new QPushButton(QStringLiteral("…"), this);
  m_btnLogFile->setAutoDefault(false);
  m_btnLogFile->setToolTip(QStringLiteral("选择记录文件"));
  const std::pair<int, QWidget*> ctrls[] = {{IDC_LOG, m_checkLog}, {IDC_LOGFILE, m_btnLogFile}};
  for (const auto& [id, w] : ctrls) {
    w->setObjectName(QStringLiteral("IDC_%1").arg(id));
    m_ctrls.insert(id, w);
  }
  SetCtrlId(m_checkLog, IDC_LOG, m_checkLog->text());
  // The caption "…" says nothing when read out: the button is announced
  // by what it does.
  SetCtrlId(m_btnLogFile, IDC_LOGFILE, QStringLiteral("选择记录文件"));
  connect(m_checkLog, &QCheckBox::clicked, this, [this] { OnBnClickedLog(); });
  connect(m_btnLogFile, &QPushButton::clicked, this, [this] { OnBnClickedLogFile(); });
}

bool CZarnView::IsLogging() const { return m_pLog && m_pLog->IsOpen(); }

namespace {

// The program's folder of default logs, absolute, with its trailing '/'.
std::string LogFolder() {
  std::string folder = logpath::Resolve(GetAppFolder() + logtext::kLogFolderName, QDir::currentPath().toStdString());
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// A real folder of the user's own, not a link that could lead elsewhere.
bool IsOwnFolder(const std::string& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

QString CZarnView::PageProjectFile() const {
  return m_strPageProject.isEmpty() && m_pHost ? m_pHost->ProjectPath() : m_strPageProject;
}

QString CZarnView::DefaultLogFile() const {
  QString project = QFileInfo(PageProjectFile()).completeBaseName();
  const std::string name =
      logtext::DefaultFileName(project.toStdString(), m_strPageName.toStdString(), std::time(nullptr));
  return QString::fromStdString(LogFolder() + name);
}

QString CZarnView::LogFilePath() const {
  // A relative name belongs to the project, wherever the program was started.
  const QString project = PageProjectFile();
  const QString base = project.isEmpty() ? QString::fromStdString(LogFolder()) : QFileInfo(project).absolutePath();
  return QString::fromStdString(logpath::Resolve(m_strLogFile.toStdString(), base.toStdString()));
}

bool CZarnView::LogFileTrusted(const QString& path) const {
  // The program chose names there itself, and only its own files are in it.
  const std::string folder = LogFolder();
  if (logpath::DirectlyIn(path.toStdString(), folder)) {
    EnsureFolder(folder);
    if (IsOwnFolder(folder.substr(0, folder.size() - 1))) return true;
  }
  // Allowed here a moment ago also holds where the host could not keep it.
  if (path == m_strLogAllowed) return true;
  const CPageHost* host = m_pHost;
  return host && host->LogFileAllowed(path);
}

bool CZarnView::ConfirmLogFile(const QString& path, bool byUser) {
  CPageHost* host = m_pHost;
  if (host && !host->CanAsk()) {
    host->ShowStatusMessage(
        QStringLiteral("%1：工程要求记录到 %2，未被允许，不记录（允许它：--allow-log %2）").arg(m_strPageName, path));
    return false;
  }
  if (byUser) {
    m_bLogAsked = true;
    return AskLogFile(path);
  }
  if (host)
    host->ShowStatusMessage(QStringLiteral("%1：工程要求记录到 %2，尚未允许，未开始记录").arg(m_strPageName, path));
  if (!m_bLogAsked) {
    // Not from inside the opening of the page: once it stands, and once.
    m_bLogAsked = true;
    QTimer::singleShot(0, this, [this, path] {
      if (m_bDestroyed || IsLogging() || LogFilePath() != path) return;
      const QPointer<CZarnView> self(this);
      if (AskLogFile(path) && self && SetLogging(true, true)) SavePageParams();
    });
  }
  return false;
}

bool CZarnView::AskLogFile(const QString& path) {
  const QPointer<CZarnView> self(this);
  const int answer = MessageBox(this, QStringLiteral("该工程要求记录到 %1，是否允许？").arg(path),
                                QStringLiteral("记录到文件"), MB_YESNO | MB_ICONQUESTION);
  if (!self || m_bDestroyed || answer != IDYES) return false;
  m_strLogAllowed = path;
  if (CPageHost* host = m_pHost) host->AllowLogFile(path);
  return true;
}

bool CZarnView::SetLogging(bool on, bool byUser) {
  if (!on) {
    m_bLog = false;
    m_bLogByUser = false;
    if (m_pLog) m_pLog->Close();
    m_pLog.reset();
    UpdateBlockTap();
    ShowLogState();
    return false;
  }
  if (IsLogging()) return true;
  m_bLog = true;
  m_bLogByUser = byUser;
  if (m_strLogFile.isEmpty()) {
    // The default folder is made as needed; a folder the user chose must be there.
    EnsureFolder(LogFolder());
    m_strLogFile = DefaultLogFile();
  }
  const QString path = LogFilePath();
  // The question runs a loop of its own, in which the page may go.
  const QPointer<CZarnView> self(this);
  if (!LogFileTrusted(path) && !ConfirmLogFile(path, byUser)) {
    if (!self || m_bDestroyed) return false;
    m_bLog = false;
    m_bLogByUser = false;
    UpdateBlockTap();
    ShowLogState();
    return false;
  }
  if (!m_pLog) m_pLog = std::make_unique<CPageLog>([this](const QString& reason) { OnLogFailed(reason); });
  QString error;
  if (!m_pLog->Open(path, m_logFormat, &error)) {
    OnLogFailed(error);
    return false;
  }
  UpdateBlockTap();
  ShowLogState();
  // Where the file is, for a name the user did not pick.
  if (byUser)
    if (CPageHost* host = m_pHost) host->ShowStatusMessage(QStringLiteral("%1：记录到 %2").arg(m_strPageName, path));
  return true;
}

void CZarnView::OnLogFailed(const QString& reason) {
  // The page goes on receiving; the log ends here, its file as written so far.
  const bool box = m_bLogByUser;
  m_bLog = false;
  m_bLogByUser = false;
  UpdateBlockTap();
  ShowLogState();
  const QString text =
      QStringLiteral("%1：无法写入记录文件 %2（%3），已停止记录").arg(m_strPageName, LogFilePath(), reason);
  if (CPageHost* host = m_pHost) host->ShowStatusMessage(text);
  if (box) MessageBox(this, text, QStringLiteral("记录到文件"), MB_OK | MB_ICONWARNING);
}

void CZarnView::ShowLogState() {
  const bool on = IsLogging();
  if (m_checkLog && m_checkLog->isChecked() != on) m_checkLog->setChecked(on);
  if (m_btnLogFile) m_btnLogFile->setToolTip(m_strLogFile.isEmpty() ? QStringLiteral("选择记录文件") : LogFilePath());
  if (COverviewModel* ov = OverviewModel()) ov->SetRowLogging(m_nPageId, on);
}

void CZarnView::ChangeRunningLog(const std::function<void()>& change) {
  const bool was = IsLogging();
  const bool byUser = m_bLogByUser;
  if (was) SetLogging(false);
  change();
  if (was) SetLogging(true, byUser);
}

void CZarnView::SetLogFile(const QString& path) {
  if (path == m_strLogFile) return;
  ChangeRunningLog([&] { m_strLogFile = path; });
  ShowLogState();
}

void CZarnView::SetLogFormat(logtext::Format format) {
  if (format == m_logFormat) return;
  ChangeRunningLog([&] { m_logFormat = format; });
}

void CZarnView::FlushLog() {
  if (m_pLog) m_pLog->Flush();
}

void CZarnView::OnBnClickedLog() {
  // Starting may ask, and the page may go while it does.
  const QPointer<CZarnView> self(this);
  SetLogging(m_checkLog->isChecked(), true);
  if (self && !m_bDestroyed) SaveEditedPageParams();
}

void CZarnView::OnBnClickedLogFile() {
  const QString start = m_strLogFile.isEmpty() ? DefaultLogFile() : LogFilePath();
  const QString path = BrowseSaveFile(QStringLiteral("记录到文件"), start,
                                      QStringLiteral("文本记录 (*.log *.txt);;原始数据 (*.bin *.raw);;所有文件 (*)"),
                                      false);
  if (path.isEmpty()) return;
  m_bLogByUser = true;
  // The extension picks the format, so the choice needs no control of its own.
  const QString file = QString::fromStdString(logpath::Resolve(path.toStdString(), QDir::currentPath().toStdString()));
  // The user's own choice: allowed from now on, here and in later runs.
  if (CPageHost* host = m_pHost) host->AllowLogFile(file);
  SetLogFormat(logtext::FormatForFile(file.toStdString()));
  SetLogFile(file);
  SaveEditedPageParams();
}

void CZarnView::TakeLogParams(const settings::PageParams& p) {
  const QString file = QString::fromStdString(p.logFile);
  if (file != m_strLogFile) SetLogFile(file);
  SetLogFormat(p.logFormat);
  if (p.log != IsLogging()) SetLogging(p.log);
  ShowLogState();
}

void CZarnView::PutLogParams(settings::PageParams* p) const {
  p->log = m_bLog;
  p->logFile = m_strLogFile.toStdString();
  p->logFormat = m_logFormat;
}
