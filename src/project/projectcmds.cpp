// The project as a whole: open a project file, create a project, save the
// page list, make the open project the default. An explicit save that
// cannot write its file tells the user.
#include "dialogs/dlgnames.h"
#include "core/fs/appfolder.h"
#include "core/rules/projectname.h"
#include "platform/ui/modal.h"
#include "core/ini/ini.h"
#include "core/settings/settings.h"
#include "shell/mainframe.h"

namespace {

void TellWriteFailed(QWidget* owner, const QString& what, const QString& path) {
  ::MessageBox(owner, QStringLiteral("无法保存%1 %2").arg(what, path), QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
}

}  // namespace

void CMainFrame::OnOpenProject() {
  const QString path = BrowseOpenFile(QStringLiteral("打开调试工程"), QString::fromUtf8(settings::kDefaultProjectFile),
                                      QStringLiteral("工程文件 (*.dpf);;所有文件 (*)"),
                                      QString::fromStdString(GetProjectFolder()));
  if (path.isEmpty() || !MayOpenProject(path)) return;
  // The pages of the project closing are gone before another one loads:
  // page ids start again from 1 in it.
  OnCloseAll();
  FinishCloseAll();
  m_project.SetFile(path, CProject::FileNameOf(path));
  m_project.RestartPageCounter();
  LoadProjectPages();
}

void CMainFrame::LoadProjectPages() {
  if (!m_project.Load())
    ShowStatusMessage(QStringLiteral("工程页面数过大，只载入前 %1 个页面").arg(CProject::kMaxPages));
}

void CMainFrame::OnNewProject() {
  CDlgNewProj dlg(this);
  dlg.m_strName.clear();
  if (dlg.DoModal() != IDOK) return;
  const QString name = dlg.m_strName;
  // The dialog refuses such names already; a name that got past it must
  // still never place the file outside the project folder.
  if (const QString problem = QString::fromStdString(ProjectNameProblem(name.toStdString()));
      !name.isEmpty() && !problem.isEmpty()) {
    ::MessageBox(this, problem, QStringLiteral("提示"), MB_OK);
    return;
  }
  if (name.isEmpty()) {
    OnCloseAll();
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
    TellWriteFailed(this, QStringLiteral("工程文件"), path);
    return;
  }
  OnCloseAll();
  FinishCloseAll();
  m_project.SetFile(path, file);
  m_project.SetPagePrefix(QString::fromStdString(m_settings.Get(settings::ReadPagePrefix)));
  m_project.RestartPageCounter();
  m_project.SetLastId(0);
  LoadProjectPages();
}

void CMainFrame::OnSaveProject() {
  SaveOpenPagesParams();
  if (!m_project.Save()) TellWriteFailed(this, QStringLiteral("工程文件"), m_project.Path());
}

void CMainFrame::OnSetDefault() {
  if (!m_project.Save()) TellWriteFailed(this, QStringLiteral("工程文件"), m_project.Path());
  const std::string file = m_project.FileName().toStdString();
  if (!m_settings.Set([&file](CIniFile& sys) { settings::WriteDefaultProject(sys, file); }))
    TellWriteFailed(this, QStringLiteral("设置文件"), SettingsPath());
}
