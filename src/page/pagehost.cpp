#include "page/pagehost.h"

#include "core/ini/ini.h"

settings::PageParams CPageHost::PageParams(const QString& pageName) const {
  return settings::ReadPageParams(CIniFile(ProjectPath().toStdString()), pageName.toStdString());
}
