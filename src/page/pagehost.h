#pragma once
// What a debug page needs from the window that holds the project (the main
// frame, or a headless run), kept behind an interface so a page runs and is
// tested on its own. Each page is handed its host when it is made; a page
// without one (null) skips what needs it.

#include <QString>
#include <functional>

#include "core/ini/ini.h"
#include "core/settings/settings.h"

class COverviewModel;
class QObject;

class CPageHost {
 public:
  virtual ~CPageHost() = default;
  virtual COverviewModel* Overview() = 0;         // the overview's rows; may be null
  virtual QString ProjectPath() const = 0;        // the open project file, "" when none
  // A page's parameters as the open project holds them (the keys its
  // section lacks read as their defaults). By default read from the file
  // ProjectPath() names.
  virtual settings::PageParams PageParams(const QString& pageName) const;
  // Writes a page's section into the file of the project the page was
  // opened in; false when it could not be written. By default written
  // straight into that file.
  virtual bool SavePageParams(const QString& projectPath, const QString& pageName, const settings::PageParams& p);
  // The program's settings file (sys.ini) as the host's settings store
  // keeps it: `read` gets its lines, `change` sets keys (both through
  // core/settings) and one save follows; false when the file could not be
  // written. SettingsPath names the file in the messages of failed writes.
  virtual void ReadSettings(const std::function<void(const CIniFile&)>& read) const = 0;
  virtual bool WriteSettings(const std::function<void(CIniFile&)>& change) = 0;
  virtual QString SettingsPath() const = 0;
  virtual int PageCounter() const = 0;            // id handed to the page added last
  virtual int OpenPageIndex(int pageId) const = 0;  // first open frame with the id, or -1
  virtual void SavePageList() = 0;                // rewrite the project's page list
  virtual QObject* HostWindow() = 0;              // receives WM_PAGE_CLOSED
  // A failure the user should notice but that needs no answer (a settings
  // write that failed): shown in the status bar.
  virtual void ShowStatusMessage(const QString& text) = 0;
  // A connection event of a page (page/pageevents.h), as the line
  // "[stamp] page text". By default shown in the status bar.
  virtual void PageEvent(const QString& line) { ShowStatusMessage(line); }
  // Why a page failed (its endpoint did not open): by default shown in the
  // status bar as "page：text".
  virtual void PageFailure(const QString& pageName, const QString& text) {
    ShowStatusMessage(QStringLiteral("%1：%2").arg(pageName, text));
  }
  // An app-wide tap on the blocks pages show (a headless run's --print).
  // Pages shape and hand over a block only while this is true, so a window
  // without the tap pays nothing per block.
  virtual bool WantsBlocks() const { return false; }
  // One shown block: the page's name and the block's text as the receive
  // area shows it (stamp, marker, text or hex), without its line end.
  virtual void PageBlock(const QString& pageName, const QString& block) {
    (void)pageName;
    (void)block;
  }

  // Log files a project names are outside input: a page logs without a
  // question only into the program's own log folder and into files allowed
  // here (page/logging.cpp). Paths are absolute and clean.
  // Whether the user chose or confirmed `path` on this machine (or the run
  // was told to allow it).
  virtual bool LogFileAllowed(const QString& path) const {
    (void)path;
    return false;
  }
  // Remembers that the user chose or confirmed `path`.
  virtual void AllowLogFile(const QString& path) { (void)path; }
  // Whether a page may put a question to the user; false where nobody
  // answers (a headless run), so the page decides alone and says why.
  virtual bool CanAsk() const { return true; }
};
