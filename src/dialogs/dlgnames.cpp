/*
 * Runs the two name dialogs on one shared base: the base builds the controls and moves text
 * between the edit and m_strName, while OnOK decides whether the dialog may close. CDlgNewProj
 * replaces OnOK to check the name first; CDlgAddDebug keeps the base version.
 */
#include "dialogs/dlgnames.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/rules/projectname.h"
#include "platform/ui/modal.h"
#include "widgets/ctrlid.h"

CNameDialog::CNameDialog(const QString& caption, const QString& label, QWidget* parent) : QDialog(parent) {
  setWindowTitle(caption);
  setModal(true);

  auto* lbl = new QLabel(label, this);
  m_editName = new QLineEdit(this);
  SetCtrlId(m_editName, IDC_NAME_EDIT, label);
  lbl->setBuddy(m_editName);
  m_btnOk = new QPushButton(QStringLiteral("确定"), this);
  SetCtrlId(m_btnOk, IDOK, QStringLiteral("确定"));
  m_btnOk->setDefault(true);
  m_btnCancel = new QPushButton(QStringLiteral("取消"), this);
  SetCtrlId(m_btnCancel, IDCANCEL, QStringLiteral("取消"));

  auto* grid = new QGridLayout(this);
  grid->addWidget(lbl, 0, 0);
  grid->addWidget(m_editName, 0, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_btnOk);
  buttons->addWidget(m_btnCancel);
  buttons->addStretch();
  grid->addLayout(buttons, 1, 0, 1, 2);
  setMinimumWidth(320);

  // The lambda goes through the virtual OnOK, so a derived check runs for the button.
  connect(m_btnOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CNameDialog::UpdateData(bool saveAndValidate) {
  if (saveAndValidate) {
    m_strName = m_editName->text();
  } else {
    const QSignalBlocker block(m_editName);
    m_editName->setText(m_strName);
  }
}

int CNameDialog::DoModal() {
  UpdateData(false);
  // Clears the result of an earlier run, as the object can be shown again.
  setResult(QDialog::Rejected);
  const int r = ::DoModal(this);
  // Reads the edit again, so m_strName matches it even when IDOK did not come through OnOK.
  if (r == IDOK) UpdateData(true);
  return r;
}

void CNameDialog::OnOK() {
  UpdateData(true);
  accept();
}

CDlgAddDebug::CDlgAddDebug(QWidget* parent)
    : CNameDialog(QStringLiteral("添加新测试"), QStringLiteral("测试名称:"), parent) {}

CDlgNewProj::CDlgNewProj(QWidget* parent)
    : CNameDialog(QStringLiteral("新建工程"), QStringLiteral("工程名称:"), parent) {}

void CDlgNewProj::OnOK() {
  UpdateData(true);
  const QString problem = QString::fromStdString(ProjectNameProblem(m_strName.toStdString()));
  if (!problem.isEmpty()) {
    ::MessageBox(this, problem, QStringLiteral("提示"), MB_OK);
    // Returning without accept() keeps the dialog open with the typed text, ready to be corrected.
    m_editName->setFocus();
    return;
  }
  accept();
}
