// Logging a page to a file: the check box and its file, the page's log
// (page/pagelog.h) fed by the receive area's block tap, the received bytes
// and the connection events.

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <ctime>

#include "core/fs/appfolder.h"
#include "overview/outputwnd.h"
#include "page/pagehost.h"
#include "page/pagelog.h"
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

QString CZarnView::DefaultLogFile() const {
  QString project =
      QFileInfo(m_strPageProject.isEmpty() && GetPageHost() ? GetPageHost()->ProjectPath() : m_strPageProject)
          .completeBaseName();
  const std::string name =
      logtext::DefaultFileName(project.toStdString(), m_strPageName.toStdString(), std::time(nullptr));
  return QString::fromStdString(GetAppFolder() + logtext::kLogFolderName + name);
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
    EnsureFolder(GetAppFolder() + logtext::kLogFolderName);
    m_strLogFile = DefaultLogFile();
  }
  if (!m_pLog) m_pLog = std::make_unique<CPageLog>([this](const QString& reason) { OnLogFailed(reason); });
  QString error;
  if (!m_pLog->Open(m_strLogFile, m_logFormat, &error)) {
    OnLogFailed(error);
    return false;
  }
  UpdateBlockTap();
  ShowLogState();
  // Where the file is, for a name the user did not pick.
  if (byUser)
    if (CPageHost* host = GetPageHost())
      host->ShowStatusMessage(QStringLiteral("%1：记录到 %2").arg(m_strPageName, m_strLogFile));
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
      QStringLiteral("%1：无法写入记录文件 %2（%3），已停止记录").arg(m_strPageName, m_strLogFile, reason);
  if (CPageHost* host = GetPageHost()) host->ShowStatusMessage(text);
  if (box) MessageBox(this, text, QStringLiteral("记录到文件"), MB_OK | MB_ICONWARNING);
}

void CZarnView::ShowLogState() {
  const bool on = IsLogging();
  if (m_checkLog && m_checkLog->isChecked() != on) m_checkLog->setChecked(on);
  if (m_btnLogFile) m_btnLogFile->setToolTip(m_strLogFile.isEmpty() ? QStringLiteral("选择记录文件") : m_strLogFile);
  if (COutputWnd* ov = OverviewPane()) ov->SetRowLogging(m_nPageId, on);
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
  SetLogging(m_checkLog->isChecked(), true);
  SaveEditedPageParams();
}

void CZarnView::OnBnClickedLogFile() {
  const QString start = m_strLogFile.isEmpty() ? DefaultLogFile() : m_strLogFile;
  const QString path = BrowseSaveFile(QStringLiteral("记录到文件"), start,
                                      QStringLiteral("文本记录 (*.log *.txt);;原始数据 (*.bin *.raw);;所有文件 (*)"),
                                      false);
  if (path.isEmpty()) return;
  m_bLogByUser = true;
  // The extension picks the format, so the choice needs no control of its own.
  const QString file = QDir::cleanPath(path);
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
