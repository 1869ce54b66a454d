#pragma once
// What a debug page needs from the window that holds the project (the main
// frame), kept behind an interface so a page runs and is tested on its own.

#include <QString>

#include "core/settings/settings.h"

class COutputWnd;
class QObject;

class CPageHost {
 public:
  virtual ~CPageHost() = default;
  virtual COutputWnd* Overview() = 0;             // may be null
  virtual QString ProjectPath() const = 0;        // the open project file, "" when none
  // A page's parameters as the open project holds them (the keys its
  // section lacks read as their defaults). By default read from the file
  // ProjectPath() names.
  virtual settings::PageParams PageParams(const QString& pageName) const;
  virtual int PageCounter() const = 0;            // id handed to the page added last
  virtual int OpenPageIndex(int pageId) const = 0;  // first open frame with the id, or -1
  virtual void SavePageList() = 0;                // rewrite the project's page list
  virtual QObject* HostWindow() = 0;              // receives WM_PAGE_CLOSED
  // A failure the user should notice but that needs no answer (a settings
  // write that failed): shown in the status bar.
  virtual void ShowStatusMessage(const QString& text) = 0;
};

// The process-wide host; null until the main frame sets it (pages then skip
// what needs it).
CPageHost* GetPageHost();
void SetPageHost(CPageHost* host);
