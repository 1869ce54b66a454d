// The page's parameters: its section of the project file, the new-page
// defaults of the settings file and the section `pageparm`, which follows
// the newest page.
#include <QCloseEvent>
#include <QComboBox>
#include <string>

#include "page/childframe.h"
#include "widgets/ipaddressctrl.h"
#include "page/pagehost.h"
#include "page/zarnview.h"
#include "core/fs/appfolder.h"
#include "core/ini/ini.h"
#include "core/ini/values.h"
#include "core/rules/newpage.h"

namespace {

constexpr std::size_t kValueBuf = 20;

std::string U8(const QString& s) { return s.toStdString(); }

// "%d" of a 32-bit value, as the unsigned members are written.
std::string Dec(unsigned v) { return FormatInt(static_cast<int>(v)); }

void ReportWriteFailure(const QString& what, const std::string& file) {
  if (CPageHost* host = GetPageHost())
    host->ShowStatusMessage(QStringLiteral("%1失败：%2").arg(what, QString::fromStdString(file)));
}

}  // namespace

QString CZarnView::PageProjectPath() {
  if (m_strPageProject.isEmpty())
    if (CPageHost* host = GetPageHost()) m_strPageProject = host->ProjectPath();
  return m_strPageProject;
}

void CZarnView::LoadPageParams() {
  if (m_strPageName.isEmpty()) return;
  const CIniFile ini(U8(PageProjectPath()));
  const std::string sec = U8(m_strPageName);
  auto get = [&](const char* key, const char* def) { return ini.Get(sec, key, def, kValueBuf); };
  m_nWorkType = AtoI(get("worktype", "0"));
  m_nLocalPort = static_cast<unsigned>(AtoI(get("lport", "5000")));
  m_dwRemoteIp = ReadIpInetAddr(get("rip", "192.168.1.5"));
  m_nRemotePort = static_cast<unsigned>(AtoI(get("rport", "9000")));
  m_bAutoReconnect = ReadFlag(get("autoCon", "0"));
  m_bHexDisplay = ReadFlag(get("disphex", "0"));
  m_bAutoClear = ReadFlag(get("autoclear", "0"));
  m_bHexSend = ReadFlag(get("sendhex", "0"));
  m_bAutoSend = ReadFlag(get("auto", "0"));
  m_nInterval = static_cast<unsigned>(AtoI(get("interval", "100")));
  m_bAutoCrc = ReadFlag(get("crc", "0"));
  m_bCurLineOnly = ReadFlag(get("curline", "0"));
  m_strSend = QString::fromStdString(UnescapeSendText(ini.Get(sec, "sendstr", "", kReadWhole)));
}

// The send-related keys, in the order both the page section and `pageparm`
// keep them.
void CZarnView::WriteSendSettings(CIniFile& ini, std::string_view sec) const {
  ini.Set(sec, "disphex", FormatFlag(m_bHexDisplay));
  ini.Set(sec, "autoclear", FormatFlag(m_bAutoClear));
  ini.Set(sec, "sendhex", FormatFlag(m_bHexSend));
  ini.Set(sec, "auto", FormatFlag(m_bAutoSend));
  ini.Set(sec, "interval", Dec(m_nInterval));
  ini.Set(sec, "crc", FormatFlag(m_bAutoCrc));
  ini.Set(sec, "curline", FormatFlag(m_bCurLineOnly));
  ini.Set(sec, "sendstr", EscapeSendText(U8(m_strSend)));
}

void CZarnView::SavePageParams() {
  if (m_strPageName.isEmpty()) return;
  const QString project = PageProjectPath();
  if (project.isEmpty()) return;  // no project open
  UpdateData(TRUE);
  CIniFile ini(U8(project));
  const std::string sec = U8(m_strPageName);
  ini.Set(sec, "worktype", FormatInt(m_nWorkType));
  ini.Set(sec, "lport", Dec(m_nLocalPort));
  ini.Set(sec, "rip", FormatIp(m_dwRemoteIp));
  ini.Set(sec, "rport", Dec(m_nRemotePort));
  ini.Set(sec, "autoCon", FormatFlag(m_bAutoReconnect));
  WriteSendSettings(ini, sec);
  if (!ini.Save()) ReportWriteFailure(QStringLiteral("保存页面参数"), ini.Path());
}

void CZarnView::closeEvent(QCloseEvent* e) {
  // Whatever the user set and left (mode, ports, interval, check boxes,
  // send text) is kept, not only what a connect or send saved.
  if (m_bInited && !m_bDestroyed) SavePageParams();
  QWidget::closeEvent(e);
}

void CZarnView::ApplyNewPageDefaults() {
  const CIniFile ini(GetSettingsFile());
  auto proj = [&](const char* key, const char* def) { return ini.Get("proj", key, def, kValueBuf); };
  CPageHost* host = GetPageHost();
  const int n = host ? host->PageCounter() : 0;

  m_nWorkType = AtoI(proj("workType", "0"));
  NewPageInputs in;
  in.autoLport = AtoI(proj("autoLport", "1")) != 0;
  in.lPort = AtoI(proj("lPort", "5000"));
  in.lportStep = AtoI(proj("lportSetp", "1"));
  in.autoRport = AtoI(proj("autoRport", "1")) != 0;
  in.rportStep = AtoI(proj("rportSetp", "1"));
  in.rPort = AtoI(proj("rPort", "4000"));
  in.autoRIp = AtoI(proj("autoRIp", "0")) != 0;
  in.ripStep = AtoI(proj("ripStep", "1"));
  in.rIp = ScanIp4(proj("rIp", "192.168.1.5"));
  const NewPagePorts ports = ComputeNewPagePorts(in, n);
  m_nLocalPort = ports.localPort;
  m_nRemotePort = ports.remotePort;
  m_ipRemote->SetAddress(ports.remoteIp);
  m_dwRemoteIp = ports.remoteIp;

  auto parm = [&](const char* key, const char* def) { return ini.Get("pageparm", key, def, kValueBuf); };
  m_bHexDisplay = ReadFlag(parm("disphex", "0"));
  m_bAutoClear = ReadFlag(parm("autoclear", "0"));
  m_bHexSend = ReadFlag(parm("sendhex", "0"));
  m_bAutoSend = ReadFlag(parm("auto", "0"));
  m_nInterval = static_cast<unsigned>(AtoI(parm("interval", "100")));
  m_bAutoCrc = ReadFlag(parm("crc", "0"));
  m_bCurLineOnly = ReadFlag(parm("curline", "0"));
  m_strSend = QString::fromStdString(UnescapeSendText(ini.Get("pageparm", "sendstr", "", kReadWhole)));
}

void CZarnView::SaveNewPageDefaults() {
  CIniFile ini(GetSettingsFile());
  const char* sec = "pageparm";
  ini.Set(sec, "worktype", FormatInt(m_nWorkType));
  if (m_nWorkType % 2 == 0) ini.Set(sec, "lport", Dec(m_nLocalPort + 1u));
  ini.Set(sec, "rip", FormatIp(m_dwRemoteIp));
  if (m_nWorkType > 0) ini.Set(sec, "rport", Dec(m_nRemotePort + 1u));
  WriteSendSettings(ini, sec);
  if (!ini.Save()) ReportWriteFailure(QStringLiteral("保存新页面参数"), ini.Path());
}

void CZarnView::OnCbnSelchangeWorkType() {
  UpdateData(TRUE);
  if (m_nWorkType == 1) {
    // A TcpClient binds to any local port.
    m_nLocalPort = 0;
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
