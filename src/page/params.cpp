// The page's parameters: its section of the project file, the new-page
// defaults of the settings file and the section `pageparm`, which follows
// the newest page.
#include <QCloseEvent>
#include <QComboBox>
#include <algorithm>
#include <functional>
#include <string>

#include "net/velksocket.h"
#include "page/childframe.h"
#include "widgets/ipaddressctrl.h"
#include "page/pagehost.h"
#include "page/recvarea.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "core/ini/ini.h"
#include "core/settings/settings.h"
#include "core/rules/newpage.h"

namespace {

std::string U8(const QString& s) { return s.toStdString(); }

void ReportWriteFailure(CPageHost* host, const QString& what, const QString& file) {
  if (host) host->ShowStatusMessage(QStringLiteral("%1失败：%2").arg(what, file));
}

// The program's settings as the host keeps them; without a host, the
// schema's defaults.
void ReadSettings(const CPageHost* host, const std::function<void(const CIniFile&)>& read) {
  if (host)
    host->ReadSettings(read);
  else
    read(CIniFile(std::string()));
}

}  // namespace

settings::PageParams CZarnView::Params() const {
  // The page's own, with what the parts of the view still keep.
  settings::PageParams p = P();
  p.sendText = U8(m_strSend);
  p.replyRules.clear();
  p.messages.clear();
  for (const reply::Rule& r : ReplyRules()) p.replyRules.push_back(reply::EncodeRule(r));
  for (const reply::Message& m : Messages()) p.messages.push_back(reply::EncodeMessage(m));
  PutLogParams(&p);
  p.showControls = m_pRecv->ShowControls();
  return p;
}

void CZarnView::TakeParams(const settings::PageParams& p) {
  m_pPage->SetParams(p);
  // An unchanged text stays the shared copy, so the exchange leaves the
  // send area (its caret and scroll) alone.
  const QString send = QString::fromStdString(p.sendText);
  if (send != m_strSend) m_strSend = send;
  // Lines this version cannot read stay in their places, unused, and go
  // back into the file as they came.
  std::vector<reply::Rule> rules;
  rules.reserve(p.replyRules.size());
  for (const std::string& line : p.replyRules) rules.push_back(reply::ReadRule(line));
  if (rules != ReplyRules()) SetReplyRules(std::move(rules));
  std::vector<reply::Message> messages;
  messages.reserve(p.messages.size());
  for (const std::string& line : p.messages) messages.push_back(reply::ReadMessage(line));
  if (messages != Messages()) SetMessages(std::move(messages));
  ReadDefaultCodePage();
  ApplyCodePage();
  TakeLogParams(p);
  m_pRecv->SetShowControls(p.showControls);
}

CodePage CZarnView::PageCodePage() const { return m_pRecv->GetCodePage(); }

void CZarnView::ReadDefaultCodePage() {
  ReadSettings(m_pHost, [this](const CIniFile& sys) { m_cpDefault = settings::ReadDefaultCodePage(sys); });
}

void CZarnView::ApplyCodePage() {
  const CodePage cp = settings::PageCodePage(P(), m_cpDefault);
  m_pRecv->SetCodePage(cp);
  m_pPage->SetWorkCodePage(cp);
  const QString caption = QStringLiteral("默认 (%1)").arg(QString::fromLatin1(CodePageKey(m_cpDefault)));
  if (m_comboCodePage->itemText(0) != caption) m_comboCodePage->setItemText(0, caption);
}

void CZarnView::OnCodePageChanged() {
  // What the area shows stays; what arrives or is sent next uses the new
  // code page.
  FlushReceive();
  ReadDefaultCodePage();
  UpdateData(TRUE);
  if (IsNewest()) SaveNewPageDefaults();
}

void CZarnView::OnDefaultCodePageChanged() {
  // Blocks already received are shown in the code page they came in.
  FlushReceive();
  ReadDefaultCodePage();
  ApplyCodePage();
}

void CZarnView::SetParams(const settings::PageParams& p) {
  TakeParams(p);
  UpdateData(FALSE);
}

QString CZarnView::PageProjectPath() {
  if (m_strPageProject.isEmpty())
    if (CPageHost* host = m_pHost) m_strPageProject = host->ProjectPath();
  return m_strPageProject;
}

void CZarnView::LoadPageParams() {
  if (m_strPageName.isEmpty()) return;
  // From here on the page writes to this project's file.
  const QString project = PageProjectPath();
  const CPageHost* host = m_pHost;
  TakeParams(host ? host->PageParams(m_strPageName)
                  : settings::ReadPageParams(CIniFile(U8(project)), U8(m_strPageName)));
}

bool CZarnView::SavePageParams() {
  if (m_strPageName.isEmpty()) return true;
  const QString project = PageProjectPath();
  if (project.isEmpty()) return true;  // no project open
  UpdateData(TRUE);
  const settings::PageParams p = Params();
  bool saved = false;
  if (CPageHost* host = m_pHost) {
    saved = host->SavePageParams(project, m_strPageName, p);
  } else {
    CIniFile ini(U8(project));
    settings::WritePageParams(ini, U8(m_strPageName), p);
    saved = ini.Save();
  }
  if (saved) return true;
  ReportWriteFailure(m_pHost, QStringLiteral("保存页面参数"), project);
  return false;
}

void CZarnView::SaveEditedPageParams() {
  if (SavePageParams()) return;
  MessageBox(this, QStringLiteral("保存页面参数失败：%1\n修改只在本次运行中有效。").arg(PageProjectPath()),
             QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
}

void CZarnView::closeEvent(QCloseEvent* e) {
  // Whatever the user set and left (mode, ports, interval, check boxes,
  // send text) is kept, not only what a connect or send saved.
  if (m_bInited && !m_bDestroyed) SavePageParams();
  QWidget::closeEvent(e);
}

void CZarnView::ApplyNewPageDefaults() {
  CPageHost* host = m_pHost;
  const int n = host ? host->PageCounter() : 0;

  settings::PageParams p = Params();
  NewPagePorts ports{};
  ReadSettings(m_pHost, [&](const CIniFile& sys) {
    const settings::NewPageSettings defaults = settings::ReadNewPageSettings(sys);
    ports = ComputeNewPagePorts(defaults.ports, n);
    p.workType = defaults.workType;
    p.localPort = ports.localPort;
    p.remotePort = ports.remotePort;
    p.remoteIp = ports.remoteIp;
    settings::ReadNewestPageSendSettings(sys, &p);
  });
  m_ipRemote->SetAddress(ports.remoteIp);
  TakeParams(p);
}

void CZarnView::SaveNewPageDefaults() {
  CPageHost* host = m_pHost;
  if (!host) return;
  const settings::PageParams p = Params();
  if (!host->WriteSettings([&p](CIniFile& sys) { settings::WriteNewestPage(sys, p); }))
    ReportWriteFailure(m_pHost, QStringLiteral("保存新页面参数"), host->SettingsPath());
}

void CZarnView::OnCbnSelchangeWorkType() {
  UpdateData(TRUE);
  if (P().workType == 1) {
    // A TcpClient binds to any local port.
    m_pPage->Change([](settings::PageParams& p) { p.localPort = 0; });
    UpdateData(FALSE);
  }
  if (IsNewest()) SaveNewPageDefaults();
  UpdateControls();
}

void CZarnView::OnParamChanged() {
  UpdateData(TRUE);
  if (IsNewest()) SaveNewPageDefaults();
}

void CZarnView::OnIpFieldChanged() {
  UpdateData(TRUE);
  if (IsNewest()) SaveNewPageDefaults();
}
