#pragma once
// The MDI child frame of one debug page. Deleted when closed.

#include <QMdiSubWindow>
#include <QString>

#include "platform/winmsg.h"

class CPageHost;
class CZarnView;

class CChildFrame : public QMdiSubWindow, public CMessageTarget {
  Q_OBJECT
 public:
  // Id 0 and an empty name: a frame made by the document template (Ctrl+N).
  // `host` is handed to the page (null: a page without one).
  explicit CChildFrame(CPageHost* host, int pageId = 0, const QString& pageName = {}, QWidget* parent = nullptr);
  ~CChildFrame() override;

  // Creates the page view inside the frame. false on failure.
  bool LoadFrame();
  // Runs the view's initialisation (OnInitialUpdate) once.
  void InitialUpdateFrame();
  CZarnView* GetActiveView() const { return m_pView; }
  // The host is going away before the frame: its page no longer reports.
  void ClearHost();
  // Opened among many and not yet brought to the front: hidden until it is
  // (see ShowPageFrame), so opening a thousand pages shows one.
  bool IsUnshown() const { return m_bUnshown; }
  void SetUnshown(bool unshown) { m_bUnshown = unshown; }
  // Shows the frame maximised if it waited unshown, and activates it.
  static void ShowPageFrame(QMdiArea* area, QMdiSubWindow* frame);

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray& payload) override;

  int m_nPageId;
  QString m_strPageName;
  BOOL m_bNewest = FALSE;

 protected:
  bool event(QEvent* e) override;
  // The page sits in a scroll area, which would take the close alone: the
  // page is asked first, so it keeps what the user set.
  void closeEvent(QCloseEvent* e) override;

 private:
  CPageHost* m_pHost;
  CZarnView* m_pView = nullptr;
  bool m_bUnshown = false;
};

// A frame hidden for good: closed, its deletion still pending.
bool IsClosedFrame(const QMdiSubWindow* frame);
