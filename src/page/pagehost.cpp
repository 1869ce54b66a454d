/*
 * Reads and writes a page's section directly in a project's ini file, through a fresh CIniFile per
 * call.
 */
#include "page/pagehost.h"

#include "core/ini/ini.h"

settings::PageParams CPageHost::PageParams(const QString& pageName) const {
  return settings::ReadPageParams(CIniFile(ProjectPath().toStdString()), pageName.toStdString());
}

bool CPageHost::SavePageParams(const QString& projectPath, const QString& pageName, const settings::PageParams& p) {
  // The caller's path, not ProjectPath(), which may name another project by now.
  CIniFile ini(projectPath.toStdString());
  settings::WritePageParams(ini, pageName.toStdString(), p);
  return ini.Save();
}
