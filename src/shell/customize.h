#pragma once
// Toolbar customisation: user-defined toolbars (ids 0xE828 to 0xE831) with
// buttons for any menu command, optional 16 x 16 images from
// "./UserImages.bmp", kept in the profile; and the modeless dialog
// (command 126 "自定义...") that shows, hides, creates, renames and deletes
// toolbars and puts commands on them.

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include "platform/winmsg.h"

class CMainFrame;
class QAction;
class QComboBox;
class QListWidget;
class QPushButton;
class QToolBar;

class CUserToolbars : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxImageFileBytes = 819200;
  static constexpr int kImageSize = 16;

  explicit CUserToolbars(CMainFrame* frame);

  // Loads the user images when the file exists, is a readable bitmap and is
  // at most kMaxImageFileBytes long; cut into 16 x 16 images, left to
  // right, then top to bottom. false (and no images) otherwise. A second
  // successful call changes nothing: the first set stays.
  bool LoadUserImages(const QString& path);
  const QList<QPixmap>& UserImages() const { return m_images; }

  // A new toolbar on the first free id, docked at the top; null when all
  // ids are taken. The name is used as given.
  QToolBar* Create(const QString& name);
  void Rename(QToolBar* bar, const QString& name);
  void Remove(QToolBar* bar);
  // Appends a button for menu command `cmd` to `bar`: image `image` of the
  // user images, or the command's own icon when -1 (or out of range).
  QAction* AddButton(QToolBar* bar, UINT cmd, int image = -1);
  void RemoveButton(QToolBar* bar, int index);

  QList<QToolBar*> Toolbars() const;   // in id order
  UINT IdOf(const QToolBar* bar) const;  // 0 when not a user toolbar
  QList<UINT> Buttons(const QToolBar* bar) const;  // command ids in order
  QList<int> ButtonImages(const QToolBar* bar) const;

  // The profile holds the toolbars, names and buttons; Load() before the
  // frame restores its layout, so the bars can take their saved places.
  void Load();
  void Save() const;

 signals:
  void changed();

 private:
  struct Button {
    UINT cmd;
    int image;
    QAction* action;
  };
  struct Bar {
    UINT id;
    QPointer<QToolBar> bar;
    QAction* customize;
    QList<Button> buttons;
  };
  Bar* Find(const QToolBar* bar);
  const Bar* Find(const QToolBar* bar) const;
  QToolBar* CreateWithId(UINT id, const QString& name);

  CMainFrame* m_frame;
  QList<QPixmap> m_images;
  QList<Bar> m_bars;
};

class CCustomizeDlg : public QDialog {
  Q_OBJECT
 public:
  CCustomizeDlg(CMainFrame* frame, CUserToolbars* bars);

  // The dialog's operations (also used by the tests).
  void OnNewToolbar();     // asks for a name; creates and selects the bar
  void OnRenameToolbar();  // the selected user toolbar
  void OnDeleteToolbar();  // the selected user toolbar, after a question
  void OnAddCommand();     // selected command + image -> target toolbar
  void OnRemoveButton();   // selected button of the target toolbar
  void Refresh();

  QListWidget* m_listBars = nullptr;      // every toolbar, checked = shown
  QPushButton* m_btnNew = nullptr;
  QPushButton* m_btnRename = nullptr;
  QPushButton* m_btnDelete = nullptr;
  QListWidget* m_listCommands = nullptr;  // the menus' commands (data = id)
  QListWidget* m_listImages = nullptr;    // row 0 "默认", then the user images
  QComboBox* m_comboTarget = nullptr;     // the user toolbars
  QPushButton* m_btnAdd = nullptr;
  QListWidget* m_listButtons = nullptr;   // the target toolbar's buttons
  QPushButton* m_btnRemove = nullptr;

 private:
  QToolBar* SelectedBar() const;
  QToolBar* TargetBar() const;
  QString AskName(const QString& title, const QString& initial);
  void FillButtons();
  void UpdateButtons();

  CMainFrame* m_frame;
  CUserToolbars* m_bars;
  bool m_bFilling = false;
};
