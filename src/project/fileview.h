#pragma once
// The project page list pane ("调试工程"): one entry per page of the open
// project, text = page name, item data = page id. The list box is the
// in-memory truth of the project's page list; the file is written from it.

#include <QDockWidget>
#include <QListWidget>
#include <QString>

#include "platform/winmsg.h"

class QToolBar;

// A press of the left button selects the entry under the pointer, then asks
// the pane to open the selected entry (WM_OPEN_PAGE sent, not posted).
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

  void LoadPageList();
  void SavePageList();
  int DeleteSelectedPage();  // the removed entry's id, or -1

  // List-box entry operations.
  int GetCount() const;
  QString GetText(int i) const;
  int AddString(const QString& text);  // index of the new entry
  void SetItemData(int i, int id);
  int GetItemData(int i) const;
  int GetCurSel() const;  // -1 when none
  void SetCurSel(int i);
  void DeleteString(int i);
  void ResetContent();

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray& payload) override;

  CListBoxEx* m_wndPageList = nullptr;
  QToolBar* m_wndPaneToolBar = nullptr;

 protected:
  bool event(QEvent* e) override;
};
