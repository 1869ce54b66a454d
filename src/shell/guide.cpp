#include "shell/guide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "platform/ui/modal.h"
#include "platform/ui/shellopen.h"

// Set by the build: the installed doc folder relative to the installed
// program's folder, the source tree and the folder the program is built in.
#ifndef ZARN_GUIDE_FROM_BIN
#define ZARN_GUIDE_FROM_BIN "../share/doc/zarn"
#endif
#ifndef ZARN_SOURCE_DIR
#define ZARN_SOURCE_DIR ""
#endif
#ifndef ZARN_BUILD_DIR
#define ZARN_BUILD_DIR ""
#endif

namespace {

const QString kGuideName = QStringLiteral("README.md");
const QString kCaption = QStringLiteral("使用说明");

bool IsFile(const QString& path) { return QFileInfo(path).isFile(); }

// The program's folder is the build folder or one below it (test programs).
bool IsBuildTree(const QString& programDir) {
  const QString build = QFileInfo(QStringLiteral(ZARN_BUILD_DIR)).canonicalFilePath();
  const QString dir = QFileInfo(programDir).canonicalFilePath();
  return !build.isEmpty() && !dir.isEmpty() && (dir == build || dir.startsWith(build + u'/'));
}

}  // namespace

QString InstalledGuideFile(const QString& programDir) {
  return QDir::cleanPath(programDir + u'/' + QStringLiteral(ZARN_GUIDE_FROM_BIN) + u'/' + kGuideName);
}

QString GuideFile(const QString& programDir) {
  const QString installed = InstalledGuideFile(programDir);
  if (IsFile(installed)) return installed;
  if (IsBuildTree(programDir)) {
    const QString source = QDir::cleanPath(QStringLiteral(ZARN_SOURCE_DIR) + u'/' + kGuideName);
    if (IsFile(source)) return source;
  }
  return {};
}

void OpenGuide(QWidget* owner) { OpenGuide(owner, QCoreApplication::applicationDirPath()); }

void OpenGuide(QWidget* owner, const QString& programDir) {
  const QString file = GuideFile(programDir);
  if (file.isEmpty()) {
    MessageBox(owner,
               QStringLiteral("找不到使用说明 %1，请重新安装本程序。")
                   .arg(InstalledGuideFile(programDir)),
               kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  if (!ShellOpen(QUrl::fromLocalFile(file)))
    MessageBox(owner, QStringLiteral("无法打开使用说明 %1：没有能显示它的程序。").arg(file), kCaption,
               MB_OK | MB_ICONWARNING);
}
