#pragma once
// The two name dialogs: "新建工程" (CDlgNewProj) and "添加新测试"
// (CDlgAddDebug). One edit (id 1025) exchanged with m_strName, OK and Cancel.
//
// Use: set m_strName, call DoModal(); on IDOK m_strName holds the edit's text
// as typed (nothing trimmed). Every control carries its id in the dynamic
// property "ctrlId" (OK 1, Cancel 2, edit 1025).

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

constexpr int IDC_NAME_EDIT = 1025;

class CNameDialog : public QDialog {
  Q_OBJECT
 public:
  // Writes m_strName into the edit, runs the dialog modally (through the
  // hookable DoModal) and, on IDOK, reads the edit back into m_strName.
  int DoModal();
  // TRUE: edit -> m_strName; FALSE: m_strName -> edit.
  void UpdateData(bool saveAndValidate = true);

  QString m_strName;
  QLineEdit* m_editName = nullptr;
  QPushButton* m_btnOk = nullptr;
  QPushButton* m_btnCancel = nullptr;

 protected:
  CNameDialog(const QString& caption, const QString& label, QWidget* parent);
  // The OK button (and Enter): accept() when the name will do.
  virtual void OnOK();
};

// Accepts any text, the empty one included (the caller then uses its
// proposal).
class CDlgAddDebug : public CNameDialog {
  Q_OBJECT
 public:
  explicit CDlgAddDebug(QWidget* parent = nullptr);
};

// Refuses, with a message (caption "提示") and the dialog left open, an empty
// name and any name that would not stay a plain file name inside the
// project folder (see core/rules/projectname.h).
class CDlgNewProj : public CNameDialog {
  Q_OBJECT
 public:
  explicit CDlgNewProj(QWidget* parent = nullptr);

 protected:
  void OnOK() override;
};
