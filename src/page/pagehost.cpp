#include "page/pagehost.h"

#include "core/ini/ini.h"

namespace {
CPageHost* g_host = nullptr;
}

CPageHost* GetPageHost() { return g_host; }
void SetPageHost(CPageHost* host) { g_host = host; }

settings::PageParams CPageHost::PageParams(const QString& pageName) const {
  return settings::ReadPageParams(CIniFile(ProjectPath().toStdString()), pageName.toStdString());
}

bool CPageHost::SavePageParams(const QString& projectPath, const QString& pageName, const settings::PageParams& p) {
  CIniFile ini(projectPath.toStdString());
  settings::WritePageParams(ini, pageName.toStdString(), p);
  return ini.Save();
}
