// The start-up project and what the main frame records when it ends.
#include "platform/fs/appfolder.h"
#include "project/fileview.h"
#include "project/ini/ini.h"
#include "project/ini/values.h"
#include "shell/mainframe.h"

namespace {
constexpr std::size_t kValueBuf = 20;
constexpr std::size_t kFileNameBuf = 100;

// `default` and `last` hold a bare file name in the project folder; a value
// that would lead out of it (edited by hand) opens no project.
bool StaysInFolder(const QString& name) {
  return !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}
}  // namespace

void CMainFrame::StartupSteps() {
  EnsureFolder(GetAppFolder() + "proj");
  m_strProjectFile.clear();
  const CIniFile sys(GetSettingsFile());
  m_strPagePrefix = QString::fromStdString(sys.Get("proj", "pagePre", "新建页面", kValueBuf));
  m_nIdWidth = AtoI(sys.Get("proj", "iWidth", "1", kValueBuf));

  if (!m_strStartProject.isEmpty() && m_strStartProject != QLatin1String("none")) {
    m_strProjectPath = m_strStartProject;
    m_strProjectFile = m_strStartProject.mid(m_strStartProject.lastIndexOf(u'/') + 1);
    return;
  }
  const QString projectFolder = QString::fromStdString(GetProjectFolder());
  const int open = AtoI(sys.Get("proj", "open", "0", kValueBuf));
  switch (open) {
    case 0:
      m_strProjectPath.clear();
      break;
    case 1:
    case 2: {
      const char* key = open == 1 ? "default" : "last";
      const QString name = QString::fromStdString(sys.Get("proj", key, "default.dpf", kFileNameBuf));
      if (!StaysInFolder(name)) break;
      m_strProjectFile = name;
      m_strProjectPath = projectFolder + name;
      break;
    }
    default:
      break;
  }
}

void CMainFrame::LoadStartupProject() {
  if (m_paneProject) m_paneProject->LoadPageList();
  if (m_bOpenAllAtStart && !m_strProjectFile.isEmpty()) OnOpenAll();
}

void CMainFrame::ShutdownSteps() {
  // Nobody is left to read a message now; the results are not reported.
  SaveOpenPagesParams();
  if (m_paneProject) m_paneProject->SavePageList();
  WritePrivateProfileString("proj", "last", m_strProjectFile.toStdString(), GetSettingsFile());
}
