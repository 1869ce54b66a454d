#pragma once
// The project page list pane ("调试工程", then the project's name): shows
// the entries of a CProject, one per page, text = page name cut for display
// (GetText gives the whole name), item data = page id. A press on an entry
// asks for its page to be opened (openPageRequested); the pane changes
// nothing itself.

#include <QDockWidget>
#include <QListWidget>
#include <QString>

#include "platform/winmsg.h"

class CProject;
class QToolBar;

// The pane toolbar's one button; handled by the pane, which does nothing.
constexpr UINT ID_PANE_TOOLBAR_BUTTON = 135;

// A press of the left button on an entry selects it, then reports
// entryPressed. A press on the blank area or with another button keeps the
// selection and reports nothing; double clicks and keyboard selection
// report nothing either.
class CListBoxEx : public QListWidget {
  Q_OBJECT
 public:
  explicit CListBoxEx(QWidget* parent = nullptr);

 signals:
  void entryPressed();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

class CFileView : public QDockWidget {
  Q_OBJECT
 public:
  explicit CFileView(QWidget* parent = nullptr);

  // Shows `project` from now on: its entries, and its name as the caption
  // once it has loaded one.
  void SetProject(const CProject* project);

  // The entries as shown.
  int GetCount() const;
  QString GetText(int i) const;
  int GetItemData(int i) const;
  int GetCurSel() const;  // the selected entry, -1 when none
  void SetCurSel(int i);  // -1 clears the selection

  CListBoxEx* m_wndPageList = nullptr;
  QToolBar* m_wndPaneToolBar = nullptr;

 signals:
  // The selected entry was pressed: its page should open.
  void openPageRequested(int id);

 private:
  void ShowCaption(const QString& name);
  void Refill();
  void InsertEntry(int index);

  const CProject* m_pProject = nullptr;
};
