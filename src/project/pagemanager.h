#pragma once
// The open pages of a project, for whichever host holds them (the main
// frame or a headless run): the list of open frames in opening order,
// opening a page by id, and the commands over all of them (打开所有,
// 连接所有, 断开所有, 关闭所有) in slices of the event loop. What is truly
// the window's (the MDI area, its tabs, the progress pane) the manager asks
// of an IPageFrames; a host without a window leaves all of it at the
// defaults.
//
// The list holds guarded pointers: a frame that went away is dropped by
// identity (PageClosed), and no command touches a destroyed page.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CChildFrame;
class CPageHost;
class CProject;
class CZarnView;
class QTimer;

// What the page manager asks of the window its pages show in.
class IPageFrames {
 public:
  virtual ~IPageFrames() = default;
  // A frame for page `id` named `name`, its view made (LoadFrame) but not
  // yet initialised; null when it could not be made.
  virtual CChildFrame* CreatePageFrame(int id, const QString& name) = 0;
  // Shows `frame` maximised and activates it.
  virtual void ShowInFront(CChildFrame* frame) { (void)frame; }
  // A page opened in a run waits unshown, its tab hidden, until the run
  // ends or it is brought to the front.
  virtual void WaitUnshown(CChildFrame* frame) { (void)frame; }
  // The run's last page is shown at its end (`over`), or now when nothing
  // shows yet; at the end the hidden tabs show again. `last` may be null.
  virtual void EndOpeningRun(CChildFrame* last, bool over) {
    (void)last;
    (void)over;
  }
  // Tabs of pages about to close wait hidden; those that would not close
  // show again.
  virtual void HideTabsOf(const QList<QPointer<CChildFrame>>& frames) { (void)frames; }
  virtual void ShowHiddenTabs() {}
  // Around a run of pages opening or closing: the page area neither paints
  // nor lays out its tabs until the last release. Calls nest.
  virtual void HoldPageArea() {}
  virtual void ReleasePageArea() {}
  // `done` of `total` pages opened, or nothing when total is 0. paintNow
  // paints at once, for loops that do not return to the event loop.
  virtual void ShowOpenProgress(int done, int total, bool paintNow) {
    (void)done;
    (void)total;
    (void)paintNow;
  }
};

class CPageManager : public QObject {
  Q_OBJECT
 public:
  // `project` holds the page list, `host` is the pages' host (its status
  // messages tell failed writes), `frames` the window. All outlive the
  // manager.
  CPageManager(CProject& project, CPageHost& host, IPageFrames& frames, QObject* parent = nullptr);
  ~CPageManager() override;

  // The open frames in opening order; may hold frames that went away
  // until PageClosed runs.
  const QList<QPointer<CChildFrame>>& OpenPages() const { return m_openPages; }
  int OpenPageCount() const;               // the frames that still exist
  int OpenPageIndex(int pageId) const;     // first open frame with the id, or -1
  bool IsOpenPage(const CChildFrame* frame) const;

  // Opens the page with `id` from the project's list (its name is the
  // entry's), or brings it to the front when it is open. In a run
  // (`inRun`) it waits unshown; see EndOpeningRun. Returns the page's
  // frame, or null when it could not open (or id <= 0).
  CChildFrame* OpenPage(int id, bool inRun);
  // Adds a page named `name` to the project under a new id and opens it in
  // front; null when its frame could not be made.
  CChildFrame* AddPage(const QString& name);
  // The page's entry has left the list: its frame, if open, closes.
  void PageRemoved(int id);
  // Every frame closes and the list empties, the project's list too.
  void RemoveAllPages();
  // A page's frame went away (WM_PAGE_CLOSED): drops every frame that no
  // longer exists, whatever index the message carries.
  void PageClosed();

  // ---- 关闭所有
  // Takes every open page off the list at once and closes them from the
  // event loop, a slice of pages per turn (see FinishCloseAll).
  void CloseAll();
  // Closes at once the pages CloseAll has yet to close: anything that opens
  // pages, replaces or empties the list, or ends the program calls it first.
  // `destroy` also deletes each frame now rather than from the event loop
  // (where that is safe), so nothing of them outlives the call.
  void FinishCloseAll(bool destroy = true);
  bool IsClosingAll() const { return !m_closingPages.isEmpty(); }
  // Closes every open page now, in opening order, and deletes its frame:
  // the end of a run.
  void CloseEveryPageNow();

  // ---- 打开所有
  // Every page of the list opens before this returns (the batch commands
  // rely on it), with its progress painted as it goes.
  void OpenAll();
  // How often (ms) OpenAll paints its progress; 100 by default. A test that
  // must see the count move on a fast machine asks for every page.
  void SetOpenAllPaintInterval(qint64 ms) { m_nOpenAllPaintMs = ms; }
  // Opens every page of the list from the event loop, a slice of pages per
  // turn, so the window paints and answers (and signals are taken) while
  // they open. Stopped by anything that replaces or empties the list, by
  // OpenAll (which opens the rest at once) and by the end of the program.
  void StartOpenAllInSlices();
  void StopOpenAll();
  bool IsOpeningAll() const { return m_nOpenAllTotal > 0; }
  // The run's last page shown when it is `over`, or now when nothing shows.
  void EndOpeningRun(bool over);

  // ---- 连接所有 / 断开所有
  void ConnectAll() { StartToggleAll(true); }
  void DisconnectAll() { StartToggleAll(false); }
  // Does at once what ConnectAll / DisconnectAll has left to do.
  void FinishToggleAll();
  bool IsTogglingAll() const { return !m_togglePages.isEmpty(); }

  // The open pages' views for a command over all pages, in opening order.
  // An opening of every page still under way is finished first, and so is
  // a connecting or disconnecting of all, so the command reaches every
  // listed page and commands take effect in the order given.
  QList<QPointer<CZarnView>> PagesToWalk();
  // The open pages' views as they are, in opening order.
  QList<QPointer<CZarnView>> OpenViews() const;
  // Writes the parameters of every open page into its section.
  void SaveOpenPagesParams();
  // The program's default code page changed: the open pages follow it.
  void DefaultCodePageChanged();

 private:
  // How often 打开所有 paints its progress: painting draws the page that has
  // just opened too, so often enough to be seen moving and no more.
  static constexpr qint64 kOpenAllPaintMs = 100;
  qint64 m_nOpenAllPaintMs = kOpenAllPaintMs;
  void OpenAllSlice();
  void CloseAllSlice();
  void CloseQueuedPage(bool destroy);
  void EndCloseAll();
  void StartToggleAll(bool open);
  void ToggleNextPage();
  void ToggleAllSlice();
  QTimer* SliceTimer(void (CPageManager::*slice)());

  CProject& m_project;
  CPageHost& m_host;
  IPageFrames& m_frames;
  QList<QPointer<CChildFrame>> m_openPages;  // in opening order
  QTimer* m_pOpenAllTimer = nullptr;  // the next slice of StartOpenAllInSlices
  int m_nOpenAllNext = 0;             // list index of the next page to open
  int m_nOpenAllTotal = 0;            // pages to open; 0 when not opening
  bool m_bOpenRunHolds = false;       // OpenAllSlice holds the page area
  QElapsedTimer m_openRunPainted;     // since it last let the area paint
  QPointer<CChildFrame> m_pRunLast;   // the last page of that run
  // Frames CloseAll has yet to close, in opening order; and its next slice.
  QList<QPointer<CChildFrame>> m_closingPages;
  QTimer* m_pCloseAllTimer = nullptr;
  bool m_bCloseAllHolds = false;      // CloseAll holds the page area
  QList<QPointer<CZarnView>> m_togglePages;  // 连接所有 / 断开所有 still to do
  bool m_bToggleConnect = false;
  QTimer* m_pToggleAllTimer = nullptr;
};
