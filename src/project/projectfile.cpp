/*
 * Turns the probe of a file's project section into a verdict, an empty string for a file that may
 * be opened or else the message to show.
 */
#include "project/projectfile.h"

#include "core/ini/ini.h"
#include "core/settings/settings.h"

QString ProjectFileProblem(const QString& path) {
  switch (ProbeSection(path.toStdString(), settings::kProjectSection)) {
    case SectionProbe::Missing:
    case SectionProbe::Empty:
    case SectionProbe::Found:
      return {};
    case SectionProbe::Unreadable:
      return QStringLiteral("无法读取工程文件 %1").arg(path);
    // These two leave the switch for the message below.
    case SectionProbe::NotFound:
    case SectionProbe::NotRegular:
      break;
  }
  return QStringLiteral("不是工程文件 %1").arg(path);
}
