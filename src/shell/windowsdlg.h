#pragma once
// The windows dialog (command 131): lists the open pages of the MDI area;
// activates the chosen one or closes the chosen ones.

#include <QDialog>
#include <QList>
#include <QPointer>

class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;

class CWindowsDlg : public QDialog {
  Q_OBJECT
 public:
  CWindowsDlg(QMdiArea* area, QWidget* parent = nullptr);

  // Activates the first chosen window and ends the dialog with OK.
  void OnActivate();
  // Closes every chosen window (each may refuse), then relists.
  void OnCloseWindows();

  QListWidget* m_wndList = nullptr;  // one row per window, creation order
  QPushButton* m_btnActivate = nullptr;
  QPushButton* m_btnClose = nullptr;

 private:
  void Fill();
  void UpdateButtons();
  QList<QMdiSubWindow*> Chosen() const;

  QPointer<QMdiArea> m_area;
  QList<QPointer<QMdiSubWindow>> m_windows;  // parallel to the rows
};
