#include "project/projectcontroller.h"

#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "core/fs/appfolder.h"
#include "core/ini/values.h"
#include "core/options.h"
#include "core/rules/projectname.h"
#include "core/settings/settings.h"
#include "dialogs/dlgnames.h"
#include "page/pagehost.h"
#include "platform/ui/modal.h"
#include "project/model/project.h"
#include "project/model/settingsstore.h"
#include "project/pagemanager.h"
#include "project/projectfile.h"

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

CProjectController::CProjectController(CProject& project, CPageManager& pages, CSettingsStore& settings,
                                       CPageHost& host, QWidget* boxOwner)
    : m_project(project), m_pages(pages), m_settings(settings), m_host(host), m_pBoxOwner(boxOwner) {}

void CProjectController::TellWriteFailed(const QString& what, const QString& path) {
  ::MessageBox(m_pBoxOwner, QStringLiteral("无法保存%1 %2").arg(what, path), QStringLiteral("提示"),
               MB_OK | MB_ICONWARNING);
}

// ---- start-up and shutdown

void CProjectController::StartupSteps(const QString& startProject) {
  EnsureFolder(GetProjectFolder());
  // Saves that a crash interrupted leave their temporary files behind.
  RemoveStaleTempFiles(GetAppFolder(), kSettingsFileName);
  RemoveStaleTempFiles(GetProjectFolder());
  // One reading of the file for every key the start-up takes.
  m_settings.Get([this, &startProject](const CIniFile& sys) { StartupSteps(sys, startProject); });
}

void CProjectController::StartupSteps(const CIniFile& sys, const QString& startProject) {
  m_project.SetNaming(QString::fromStdString(settings::ReadPagePrefix(sys)), settings::ReadIdWidth(sys));

  if (!startProject.isEmpty() && startProject != QLatin1String("none")) {
    m_project.SetFile(startProject, CProject::FileNameOf(startProject));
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

void CProjectController::LoadStartupProject(bool openAll) {
  if (m_project.IsOpen()) {
    if (const QString problem = ProjectFileProblem(m_project.Path()); !problem.isEmpty()) {
      // No project opens, so nothing is ever written into that file. The
      // box waits for the event loop, over the shown window.
      m_project.SetFile({}, {});
      if (QWidget* owner = m_pBoxOwner)
        QTimer::singleShot(0, owner, [owner, problem] {
          ::MessageBox(owner, problem, QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
        });
      return;
    }
    const std::string path = m_project.Path().toStdString();
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos)
      RemoveStaleTempFiles(path.substr(0, slash + 1), std::string_view(path).substr(slash + 1));
  }
  LoadProjectPages();
  if (openAll && m_project.IsOpen()) m_pages.StartOpenAllInSlices();
}

void CProjectController::ShutdownSteps() {
  m_pages.StopOpenAll();
  // Pages 关闭所有 has yet to close save their parameters as they close;
  // the frames go with the window.
  m_pages.FinishCloseAll(false);
  m_pages.SaveOpenPagesParams();
  if (!m_project.Save()) ReportShutdownFailure(QStringLiteral("工程文件"), m_project.Path());
  const std::string file = m_project.FileName().toStdString();
  if (!m_settings.Set([&file](CIniFile& sys) { settings::WriteLastProject(sys, file); }))
    ReportShutdownFailure(QStringLiteral("设置文件"), m_host.SettingsPath());
}

bool CProjectController::LoadRunProject() {
  const QString path = m_project.Path();
  // A run needs pages: a missing file is a mistake here, not a new project.
  const QString problem = path.isEmpty() || !FileExists(path.toLocal8Bit().toStdString())
                        ? QStringLiteral("找不到工程文件 %1").arg(path)
                        : ProjectFileProblem(path);
  if (!problem.isEmpty()) {
    m_host.ShowStatusMessage(problem);
    return false;
  }
  LoadProjectPages();
  return true;
}

// ---- commands

void CProjectController::OpenProject() {
  const QString path = BrowseOpenFile(QStringLiteral("打开调试工程"), QString::fromUtf8(settings::kDefaultProjectFile),
                                      QStringLiteral("工程文件 (*.dpf);;所有文件 (*)"),
                                      QString::fromStdString(GetProjectFolder()));
  if (path.isEmpty() || !MayOpenProject(path)) return;
  // The pages of the project closing are gone before another one loads:
  // page ids start again from 1 in it.
  m_pages.CloseAll();
  m_pages.FinishCloseAll();
  m_project.SetFile(path, CProject::FileNameOf(path));
  m_project.RestartPageCounter();
  LoadProjectPages();
}

void CProjectController::LoadProjectPages() {
  if (!m_project.Load())
    m_host.ShowStatusMessage(QStringLiteral("工程页面数过大，只载入前 %1 个页面").arg(CProject::kMaxPages));
}

void CProjectController::NewProject() {
  CDlgNewProj dlg(m_pBoxOwner);
  dlg.m_strName.clear();
  if (dlg.DoModal() != IDOK) return;
  const QString name = dlg.m_strName;
  // The dialog refuses such names already; a name that got past it must
  // still never place the file outside the project folder.
  if (const QString problem = QString::fromStdString(ProjectNameProblem(name.toStdString()));
      !name.isEmpty() && !problem.isEmpty()) {
    ::MessageBox(m_pBoxOwner, problem, QStringLiteral("提示"), MB_OK);
    return;
  }
  if (name.isEmpty()) {
    m_pages.CloseAll();
    return;
  }

  const std::string folder = GetProjectFolder();
  EnsureFolder(folder);
  const QString file = name + QStringLiteral(".dpf");
  const QString path = QString::fromStdString(folder) + file;
  if (!MayOpenProject(path)) return;
  // Written before the pages close: a file that cannot be written leaves
  // the open project and its pages as they are. (Closing pages write their
  // own project's file, not this one.)
  CIniFile project(path.toStdString());
  settings::WriteProjectName(project, name.toStdString());
  if (!project.Save()) {
    TellWriteFailed(QStringLiteral("工程文件"), path);
    return;
  }
  m_pages.CloseAll();
  m_pages.FinishCloseAll();
  m_project.SetFile(path, file);
  m_project.SetPagePrefix(QString::fromStdString(m_settings.Get(settings::ReadPagePrefix)));
  m_project.RestartPageCounter();
  m_project.SetLastId(0);
  LoadProjectPages();
}

void CProjectController::SaveProject() {
  m_pages.SaveOpenPagesParams();
  if (!m_project.Save()) TellWriteFailed(QStringLiteral("工程文件"), m_project.Path());
}

void CProjectController::SetDefault() {
  if (!m_project.Save()) TellWriteFailed(QStringLiteral("工程文件"), m_project.Path());
  const std::string file = m_project.FileName().toStdString();
  if (!m_settings.Set([&file](CIniFile& sys) { settings::WriteDefaultProject(sys, file); }))
    TellWriteFailed(QStringLiteral("设置文件"), m_host.SettingsPath());
}

bool CProjectController::MayOpenProject(const QString& path) {
  const QString problem = ProjectFileProblem(path);
  if (problem.isEmpty()) return true;
  ::MessageBox(m_pBoxOwner, problem, QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
  return false;
}
