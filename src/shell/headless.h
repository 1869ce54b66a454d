#pragma once
// A project run without a window (zarn --headless PROJECT.dpf): the host of
// the project's pages in place of the main frame. It opens every page and
// its endpoint from the event loop, writes connection events (and with
// --print every block) to standard output and every message box to
// standard error, answering it with its default button, and writes no
// settings, project or layout file. The pages are the window's own, never
// shown, so they behave (and log) as they do in a window.

#include <QObject>
#include <QSet>
#include <QString>

#include "core/options.h"
#include "page/pagehost.h"
#include "platform/winmsg.h"
#include "project/model/project.h"
#include "project/model/settingsstore.h"
#include "project/pagemanager.h"
#include "project/projectcontroller.h"

class CChildFrame;
class COutputLines;
class QTimer;
class QWidget;

class CHeadlessRun : public QObject, public CPageHost, public CMessageTarget, private IPageFrames {
  Q_OBJECT
 public:
  // `settings` is the program's settings file, read-only for a run that
  // writes nothing; it outlives the run. The project is read-only.
  CHeadlessRun(const ZarnOptions& options, CSettingsStore& settings);
  ~CHeadlessRun() override;

  // Becomes the pages' host, answers every box from here on, checks the
  // project and starts opening its pages once the event loop runs. false
  // (told on standard error) when there is no project to run.
  bool Start();
  // Closes every page, in opening order, and ends the event loop with
  // `status`. Once only; later calls change nothing. A run in which no page
  // could open its endpoint (or that has no page) ends itself with status
  // 1 once every page was tried, told on standard error.
  void End(int status);
  bool Ended() const { return m_bEnded; }
  int ExitStatus() const { return m_nStatus; }
  int OpenPageCount() const { return m_pages.OpenPageCount(); }

  // The line a box becomes: "[stamp] page text", or "[stamp] text" when no
  // page is known; its line breaks become spaces.
  static QString BoxLine(const QString& stamp, const QString& page, const QString& text);
  // A shown block "[stamp]marker text" as "[stamp] page marker text".
  static QString BlockLine(const QString& pageName, const QString& block);

  // ---- CPageHost
  COverviewModel* Overview() override { return nullptr; }
  QString ProjectPath() const override { return m_project.Path(); }
  settings::PageParams PageParams(const QString& pageName) const override;
  bool SavePageParams(const QString& projectPath, const QString& pageName, const settings::PageParams& p) override {
    return m_project.WritePageParams(projectPath, pageName, p);
  }
  void ReadSettings(const std::function<void(const CIniFile&)>& read) const override { m_settings.Get(read); }
  bool WriteSettings(const std::function<void(CIniFile&)>& change) override { return m_settings.Set(change); }
  QString SettingsPath() const override { return QString::fromStdString(m_settings.Path()); }
  int PageCounter() const override { return m_project.PageCounter(); }
  int OpenPageIndex(int pageId) const override { return m_pages.OpenPageIndex(pageId); }
  void SavePageList() override {}  // the run writes no file
  QObject* HostWindow() override { return this; }
  void ShowStatusMessage(const QString& text) override;
  void PageEvent(const QString& line) override;
  void PageFailure(const QString& pageName, const QString& text) override;
  bool WantsBlocks() const override { return m_bPrint; }
  void PageBlock(const QString& pageName, const QString& block) override;
  // The user's own list (read at the start) and the run's --allow-log.
  bool LogFileAllowed(const QString& path) const override { return m_allowedLogs.contains(path); }
  bool CanAsk() const override { return false; }

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray& payload) override;

 protected:
  bool event(QEvent* e) override;

 private:
  void OpenSlice();
  // Opens the page at list index `i` and its endpoint; false when it could
  // not (its box has been told).
  bool OpenPage(int i);
  int OnBox(QWidget* owner, const QString& text, UINT type);
  // ---- IPageFrames: a page's frame is made and never shown.
  CChildFrame* CreatePageFrame(int id, const QString& name) override;

  CSettingsStore& m_settings;
  CProject m_project;
  CPageManager m_pages;
  CProjectController m_projects;
  const bool m_bStrict;
  const bool m_bPrint;
  QTimer* m_pOpenTimer = nullptr;
  int m_nNext = 0;  // list index of the next page to open
  int m_nOpened = 0;  // pages whose endpoint opened
  bool m_bEnded = false;
  int m_nStatus = 0;
  COutputLines* m_pOut = nullptr;  // standard output
  QSet<QString> m_allowedLogs;
};
