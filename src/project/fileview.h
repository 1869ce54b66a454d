#pragma once
// The project page list pane ("调试工程", then the project's name): one entry
// per page of the open project, text = page name, item data = page id (a
// positive integer, distinct within the list). An entry shows its name as
// DisplayText cuts it; GetText gives the whole name. The list box is the
// in-memory truth of the project's page list; the project file is written
// from it.
// The pane reaches the project state through g_pMainFrame.

#include <QDockWidget>
#include <QListWidget>
#include <QString>

#include "platform/winmsg.h"

class QToolBar;

// The pane toolbar's one button; handled by the pane, which does nothing.
constexpr UINT ID_PANE_TOOLBAR_BUTTON = 135;

// A press of the left button on an entry selects it, then asks the pane to
// open the selected entry (WM_OPEN_PAGE 0, 0 sent, not posted). A press on
// the blank area or with another button keeps the selection and opens
// nothing; double clicks and keyboard selection open nothing either.
class CListBoxEx : public QListWidget {
  Q_OBJECT
 public:
  explicit CListBoxEx(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

class CFileView : public QDockWidget, public CMessageTarget {
  Q_OBJECT
 public:
  explicit CFileView(QWidget* parent = nullptr);

  // Replaces the entries with the open project's page list (ids 1..count in
  // file order), captions the pane with the project's name, sets the main
  // frame's m_nLastId from `lstId` and raises m_nPageCounter by one per
  // entry. Does nothing while no project file is named ("", "none").
  void LoadPageList();
  // Writes `name` (kept as it is), `count` and wnd1..wndC in one atomic save
  // and creates the file's folder first. Other keys are left alone. Returns
  // false only when the file could not be written; true also when there is
  // nothing to write (no project file named).
  bool SavePageList();
  // Asks (message boxes, caption "提示"), removes the selected entry and
  // returns its id; -1 when nothing was removed. An emptied list resets the
  // main frame's m_nPageCounter to 0. The file is not touched.
  int DeleteSelectedPage();

  // List-box entry operations.
  int GetCount() const;
  QString GetText(int i) const;
  int AddString(const QString& text);  // index of the new entry
  void SetItemData(int i, int id);
  int GetItemData(int i) const;
  int GetCurSel() const;  // the selected entry, -1 when none
  void SetCurSel(int i);  // -1 clears the selection
  void DeleteString(int i);
  void ResetContent();

  // WM_OPEN_PAGE from the list box: posts WM_OPEN_PAGE (id of the selected
  // entry, lParam) to the main frame; nothing without a selection.
  LRESULT OnOpenSelectedPage(WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray& payload) override;

  CListBoxEx* m_wndPageList = nullptr;
  QToolBar* m_wndPaneToolBar = nullptr;

 protected:
  bool event(QEvent* e) override;
};
