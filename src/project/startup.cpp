// The start-up project and what the main frame records when it ends.
#include <QTimer>
#include <cstdio>

#include "core/fs/appfolder.h"
#include "platform/ui/modal.h"
#include "core/ini/ini.h"
#include "core/ini/values.h"
#include "core/settings/settings.h"
#include "project/projectfile.h"
#include "shell/mainframe.h"

namespace {
// `default` and `last` hold a bare file name in the project folder; a value
// that would lead out of it (edited by hand) opens no project.
bool StaysInFolder(const QString& name) {
  return !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}

// The window is going away: standard error is the one place left to say it.
void ReportShutdownFailure(const QString& what, const QString& path) {
  std::fprintf(stderr, "zarn: %s\n", QStringLiteral("无法保存%1 %2").arg(what, path).toLocal8Bit().constData());
}
}  // namespace

void CMainFrame::StartupSteps() {
  EnsureFolder(GetProjectFolder());
  // Saves that a crash interrupted leave their temporary files behind.
  RemoveStaleTempFiles(GetAppFolder(), kSettingsFileName);
  RemoveStaleTempFiles(GetProjectFolder());
  // One reading of the file for every key the start-up takes.
  m_settings.Get([this](const CIniFile& sys) { StartupSteps(sys); });
}

void CMainFrame::StartupSteps(const CIniFile& sys) {
  m_project.SetNaming(QString::fromStdString(settings::ReadPagePrefix(sys)), settings::ReadIdWidth(sys));

  if (!m_strStartProject.isEmpty() && m_strStartProject != QLatin1String("none")) {
    m_project.SetFile(m_strStartProject, CProject::FileNameOf(m_strStartProject));
    return;
  }
  const int open = settings::ReadStartup(sys);
  switch (open) {
    case 0:
      m_project.SetFile({}, {});
      break;
    case 1:
    case 2: {
      const QString name =
          QString::fromStdString(open == 1 ? settings::ReadDefaultProject(sys) : settings::ReadLastProject(sys));
      if (!StaysInFolder(name)) break;
      m_project.SetFile(QString::fromStdString(GetProjectFolder()) + name, name);
      break;
    }
    default:
      break;
  }
}

void CMainFrame::LoadStartupProject() {
  if (m_project.IsOpen()) {
    if (const QString problem = ProjectFileProblem(m_project.Path()); !problem.isEmpty()) {
      // No project opens, so nothing is ever written into that file. The
      // box waits for the event loop, over the shown window.
      m_project.SetFile({}, {});
      QTimer::singleShot(0, this, [this, problem] {
        ::MessageBox(this, problem, QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
      });
      return;
    }
    const std::string path = m_project.Path().toStdString();
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos)
      RemoveStaleTempFiles(path.substr(0, slash + 1), std::string_view(path).substr(slash + 1));
  }
  LoadProjectPages();
  if (m_bOpenAllAtStart && m_project.IsOpen()) StartOpenAllInSlices();
}

void CMainFrame::ShutdownSteps() {
  StopOpenAll();
  // Pages 关闭所有 has yet to close save their parameters as they close;
  // the frames go with the window.
  FinishCloseAll(false);
  SaveOpenPagesParams();
  if (!m_project.Save()) ReportShutdownFailure(QStringLiteral("工程文件"), m_project.Path());
  const std::string file = m_project.FileName().toStdString();
  if (!m_settings.Set([&file](CIniFile& sys) { settings::WriteLastProject(sys, file); }))
    ReportShutdownFailure(QStringLiteral("设置文件"), SettingsPath());
}

bool CMainFrame::MayOpenProject(const QString& path) {
  const QString problem = ProjectFileProblem(path);
  if (problem.isEmpty()) return true;
  ::MessageBox(this, problem, QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
  return false;
}
