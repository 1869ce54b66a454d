#pragma once
// The project as a whole, for whichever host holds it (the main frame or a
// headless run): the start-up steps and the start-up project, opening a
// project file, creating a project, saving the page list, making the open
// project the default, and what is recorded at the end. It works through
// the host's CProject and closes and opens pages through its page manager.
// An explicit save that cannot write its file tells the user in a box;
// other failures go to the host's status messages.

#include <QPointer>
#include <QString>

#include "core/ini/ini.h"

class CPageHost;
class CPageManager;
class CProject;
class CSettingsStore;
class QWidget;

class CProjectController {
 public:
  // `boxOwner` owns the boxes and dialogs the commands show (null: none is
  // shown over a window). Every reference outlives the controller.
  CProjectController(CProject& project, CPageManager& pages, CSettingsStore& settings, CPageHost& host,
                     QWidget* boxOwner);

  // ---- start-up and shutdown
  // The project folder, stale temporary files, the page naming and the
  // start-up project: `startProject` when given ("none" opens none), else
  // the one the settings name.
  void StartupSteps(const QString& startProject);
  void StartupSteps(const CIniFile& sys, const QString& startProject);
  // After the panes exist: refuses a start-up project that is not one (the
  // message shows once the event loop runs), loads the page list, and with
  // `openAll` starts opening every page.
  void LoadStartupProject(bool openAll);
  // Saves the open pages' parameters and the page list, records `last`.
  // Failures are told on standard error: the window is going away.
  void ShutdownSteps();
  // A run's project, as the host has set it: false, told in a status
  // message, when there is no project file or it is not one; otherwise its
  // page list is loaded.
  bool LoadRunProject();

  // ---- commands
  void OpenProject();   // asks for a file
  void NewProject();    // asks for a name
  void SaveProject();
  void SetDefault();
  // Loads the project's page list; a list cut to its bound is told in a
  // status message.
  void LoadProjectPages();
  // Whether `path` may be opened as a project; when not, the user is told
  // in a message box and false returned.
  bool MayOpenProject(const QString& path);

 private:
  void TellWriteFailed(const QString& what, const QString& path);

  CProject& m_project;
  CPageManager& m_pages;
  CSettingsStore& m_settings;
  CPageHost& m_host;
  QPointer<QWidget> m_pBoxOwner;
};
