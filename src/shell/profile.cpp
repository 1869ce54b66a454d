/*
 * Keeps the list of allowed log files in the user's profile, oldest first, and matches paths as
 * exact strings.
 */
#include "shell/profile.h"

#include "shell/buildinfo.h"

CProfile::CProfile()
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromUtf8("应用程序向导生成的本地应用程序"),
                QString::fromUtf8(buildinfo::kProductTitle)) {}

bool IsAllowedLogFile(const QString& path) {
  return !path.isEmpty() && CProfile().value(kKeyAllowedLogFiles).toStringList().contains(path);
}

void AddAllowedLogFile(const QString& path) {
  if (path.isEmpty()) return;
  CProfile profile;
  QStringList list = profile.value(kKeyAllowedLogFiles).toStringList();
  // Adding a known path again moves it to the end, so trimming drops the paths added longest ago.
  list.removeAll(path);
  list.append(path);
  while (list.size() > kAllowedLogFilesMax) list.removeFirst();
  profile.setValue(kKeyAllowedLogFiles, list);
}
