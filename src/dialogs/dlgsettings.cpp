/*
 * Builds the settings dialog and carries its values between the settings store, the public members
 * and the controls. On opening, OnInitDialog fills the members from the store and
 * UpdateData(false) shows them; on OK, UpdateData(true) reads the controls back and the members
 * are copied into a NewPageSettings that is written through the store. The remote address is the
 * exception: it bypasses UpdateData in both directions. A numeric field that fails to parse
 * travels back as its control id, which OK uses to find and focus the edit.
 */
#include "dialogs/dlgsettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "widgets/ctrlid.h"
#include "widgets/ipaddressctrl.h"
#include "platform/ui/modal.h"
#include "core/ini/ini.h"
#include "core/cspace.h"
#include "core/ini/values.h"
#include "core/settings/settings.h"
#include "project/model/settingsstore.h"

namespace {

// A numeric field is read like the platform's exchange reads it: the first
// 63 characters, white space skipped, an optional sign, then digits up to
// the first other character. false when no digit follows.
bool ReadNumberField(const QLineEdit* edit, int* value) {
  const std::string s = edit->text().left(63).toStdString();
  // i only checks the form of the text; the number itself comes from AtoI over the whole string. "
  // +12ab" stops at the 1 and is accepted.
  std::size_t i = 0;
  while (i < s.size() && IsCSpace(s[i])) ++i;
  // One sign at most is skipped, so "+-5" stops at the minus and is refused.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Blank text or a lone sign leaves here before *value is touched, so the caller's variable keeps
  // its old number.
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  *value = AtoI(s);
  return true;
}

QLineEdit* NumberEdit(QWidget* parent, int id, const QString& name) {
  auto* e = new QLineEdit(parent);
  SetCtrlId(e, id, name);
  // Refuse non-numbers as they are typed; a sign or an empty field may
  // still be left there, which OK reports.
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*[+-]?[0-9]*")), e));
  // The validator has the edit as its parent and is deleted with it.
  return e;
}

// The three boxes share one visible caption; the name passed in is what tells them apart.
QCheckBox* StepCheck(QWidget* parent, int id, const QString& name) {
  auto* c = new QCheckBox(QStringLiteral("自增"), parent);
  SetCtrlId(c, id, name);
  return c;
}

}  // namespace

// Only builds and connects the controls; their values arrive with OnInitDialog. The store is held
// by reference and must outlive the dialog.
CDlgSettings::CDlgSettings(CSettingsStore& settings, QWidget* parent) : QDialog(parent), m_settings(settings) {
  setWindowTitle(QStringLiteral("参数设置"));
  setModal(true);

  auto* defaults = new QGroupBox(QStringLiteral("新建调试窗口默认参数"), this);
  auto* grid = new QGridLayout(defaults);

  m_cmbWorkType = new QComboBox(defaults);
  // The item index is the stored workType (0 TcpServer, 1 TcpClient, 2 UDP), so reordering the
  // items would change the meaning of existing settings files.
  m_cmbWorkType->addItems({QStringLiteral("TcpServer"), QStringLiteral("TcpClient"), QStringLiteral("UDP")});
  SetCtrlId(m_cmbWorkType, IDC_SET_WORKTYPE);
  m_editLocalPort = NumberEdit(defaults, IDC_SET_LOCALPORT, QStringLiteral("本地端口"));
  m_chkAutoLocalPort = StepCheck(defaults, IDC_SET_AUTOLPORT, QStringLiteral("本地端口自增"));
  m_editLocalPortStep = NumberEdit(defaults, IDC_SET_LPORTSTEP, QStringLiteral("本地端口步长"));
  m_ipRemote = new CIPAddressCtrl(defaults);
  SetCtrlId(m_ipRemote, IDC_SET_REMOTEIP, QStringLiteral("远端地址"));
  m_chkAutoRemoteIp = StepCheck(defaults, IDC_SET_AUTORIP, QStringLiteral("远端地址自增"));
  m_editRemoteIpStep = NumberEdit(defaults, IDC_SET_RIPSTEP, QStringLiteral("远端地址步长"));
  m_editRemotePort = NumberEdit(defaults, IDC_SET_REMOTEPORT, QStringLiteral("远端端口"));
  m_chkAutoRemotePort = StepCheck(defaults, IDC_SET_AUTORPORT, QStringLiteral("远端端口自增"));
  m_editRemotePortStep = NumberEdit(defaults, IDC_SET_RPORTSTEP, QStringLiteral("远端端口步长"));
  m_editPagePrefix = new QLineEdit(defaults);
  SetCtrlId(m_editPagePrefix, IDC_SET_PAGEPRE, QStringLiteral("窗口名称前缀"));

  // Grid columns are label, field, increment box and step edit; rows without an increment leave
  // the last two empty.
  auto row = [&](int r, const QString& label, QWidget* field, QWidget* check = nullptr, QWidget* step = nullptr) {
    auto* l = new QLabel(label, defaults);
    l->setBuddy(field);
    grid->addWidget(l, r, 0);
    grid->addWidget(field, r, 1);
    if (check) grid->addWidget(check, r, 2);
    if (step) grid->addWidget(step, r, 3);
  };
  row(0, QStringLiteral("工作模式:"), m_cmbWorkType);
  row(1, QStringLiteral("本地端口:"), m_editLocalPort, m_chkAutoLocalPort, m_editLocalPortStep);
  row(2, QStringLiteral("远端地址:"), m_ipRemote, m_chkAutoRemoteIp, m_editRemoteIpStep);
  row(3, QStringLiteral("远端端口:"), m_editRemotePort, m_chkAutoRemotePort, m_editRemotePortStep);
  row(4, QStringLiteral("窗口名称前缀:"), m_editPagePrefix);
  // A hidden widget takes no room in a layout, so this minimum keeps the column open when no step
  // edit is showing.
  grid->setColumnMinimumWidth(3, 50);

  auto* startup = new QGroupBox(QStringLiteral("启动时"), this);
  auto* startupLayout = new QVBoxLayout(startup);
  m_grpStartup = new QButtonGroup(this);
  const QString texts[3] = {QStringLiteral("不打开工程"), QStringLiteral("打开默认工程"),
                            QStringLiteral("打开上次关闭时工程")};
  for (int i = 0; i < 3; ++i) {
    m_radOpen[i] = new QRadioButton(texts[i], startup);
    // The control ids run on from IDC_SET_OPEN_NONE (1031, 1032, 1033), while the id within the
    // group is the plain 0 to 2 stored as `startup`.
    SetCtrlId(m_radOpen[i], IDC_SET_OPEN_NONE + i, texts[i]);
    m_grpStartup->addButton(m_radOpen[i], i);
    startupLayout->addWidget(m_radOpen[i]);
  }

  m_btnOk = new QPushButton(QStringLiteral("确定"), this);
  SetCtrlId(m_btnOk, IDOK, QStringLiteral("确定"));
  m_btnOk->setDefault(true);
  m_btnCancel = new QPushButton(QStringLiteral("取消"), this);
  SetCtrlId(m_btnCancel, IDCANCEL, QStringLiteral("取消"));
  // The default code page sits in the free space under the buttons, so
  // no other control moves.
  m_cmbCodePage = new QComboBox(this);
  // UpdateData relies on this order: index 0 is GB18030, index 1 is UTF-8.
  m_cmbCodePage->addItems({QString::fromLatin1(CodePageKey(CodePage::Gb18030)),
                           QString::fromLatin1(CodePageKey(CodePage::Utf8))});
  SetCtrlId(m_cmbCodePage, IDC_SET_CODEPAGE);
  auto* codePageLabel = new QLabel(QStringLiteral("默认编码:"), this);
  codePageLabel->setBuddy(m_cmbCodePage);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_btnOk);
  buttons->addWidget(m_btnCancel);
  buttons->addStretch();
  buttons->addWidget(codePageLabel);
  buttons->addWidget(m_cmbCodePage);

  auto* left = new QVBoxLayout;
  left->addWidget(defaults);
  left->addWidget(startup);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left);
  top->addLayout(buttons);

  connect(m_btnOk, &QPushButton::clicked, this, &CDlgSettings::OnBnClickedOk);
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // clicked, unlike toggled, comes from the user's action and not from setChecked, so filling the
  // controls never runs this handler.
  for (QCheckBox* c : {m_chkAutoLocalPort, m_chkAutoRemoteIp, m_chkAutoRemotePort})
    connect(c, &QCheckBox::clicked, this, &CDlgSettings::OnBnClickedAutoStep);
}

// The search goes through all descendants, since most controls are children of the group boxes. A
// widget without the property reads as 0, so 0 is no usable id here.
QWidget* CDlgSettings::GetDlgItem(int id) const {
  for (QWidget* w : findChildren<QWidget*>())
    if (w->property("ctrlId").toInt() == id) return w;
  return nullptr;
}

// Loads the settings afresh on each run, so edits cancelled in an earlier run do not come back,
// and resets the result that run left.
int CDlgSettings::DoModal() {
  OnInitDialog();
  setResult(QDialog::Rejected);
  return ::DoModal(this);
}

bool CDlgSettings::OnInitDialog() {
  const settings::NewPageSettings s = m_settings.Get(settings::ReadNewPageSettings);
  m_nWorkType = s.workType;
  // A negative port in the file becomes the unsigned value with the same bits: -1 shows as
  // 4294967295. OnBnClickedOk casts the other way.
  m_nLocalPort = static_cast<unsigned>(s.ports.lPort);
  m_bAutoLocalPort = s.ports.autoLport;
  m_nLocalPortStep = s.ports.lportStep;
  m_nRemotePort = static_cast<unsigned>(s.ports.rPort);
  m_bAutoRemotePort = s.ports.autoRport;
  m_nRemotePortStep = s.ports.rportStep;
  const std::uint32_t ip = PackIp4(s.ports.rIp);
  // Takes the highest byte first, with shifts of 24, 16, 8 and 0: 0xC0A80001 gives 192, 168, 0, 1.
  for (int i = 0; i < 4; ++i) m_byRemoteIp[i] = static_cast<std::uint8_t>(ip >> (24 - 8 * i));
  m_ipRemote->SetAddress(ip);
  m_bAutoRemoteIp = s.ports.autoRIp;
  m_nRemoteIpStep = s.ports.ripStep;
  m_nStartup = s.startup;
  m_strPagePrefix = QString::fromStdString(s.pagePrefix);
  m_codePage = m_settings.Get(settings::ReadDefaultCodePage);
  ShowStepEdits();
  UpdateData(false);
  return true;
}

// Looks at the m_bAuto members and not at the check boxes, so the members must be current before
// the call.
void CDlgSettings::ShowStepEdits() {
  m_editRemotePortStep->setVisible(m_bAutoRemotePort);
  m_editLocalPortStep->setVisible(m_bAutoLocalPort);
  m_editRemoteIpStep->setVisible(m_bAutoRemoteIp);
}

void CDlgSettings::OnBnClickedAutoStep() {
  UpdateData(true);
  ShowStepEdits();
}

int CDlgSettings::UpdateData(bool saveAndValidate) {
  if (!saveAndValidate) {
    const QSignalBlocker b0(m_grpStartup);
    // A startup value outside 0..2 has no button of its own and is shown with none checked.
    if (m_nStartup >= 0 && m_nStartup < 3) {
      m_radOpen[m_nStartup]->setChecked(true);
    } else {
      // An exclusive group cannot be cleared while exclusive.
      m_grpStartup->setExclusive(false);
      for (QRadioButton* r : m_radOpen) r->setChecked(false);
      // Without this the user could check several buttons at once afterwards.
      m_grpStartup->setExclusive(true);
    }
    {
      const QSignalBlocker b(m_cmbWorkType);
      // Index -1 leaves the box with no current item, for a mode the list does not have.
      m_cmbWorkType->setCurrentIndex(m_nWorkType >= 0 && m_nWorkType < 3 ? m_nWorkType : -1);
    }
    // The blocker lives only for the call, so the edit's signals work again once the text is set.
    auto setText = [](QLineEdit* e, const QString& t) {
      const QSignalBlocker b(e);
      e->setText(t);
    };
    auto setCheck = [](QCheckBox* c, bool on) {
      const QSignalBlocker b(c);
      c->setChecked(on);
    };
    setText(m_editLocalPort, QString::number(m_nLocalPort));
    setText(m_editRemotePort, QString::number(m_nRemotePort));
    setCheck(m_chkAutoLocalPort, m_bAutoLocalPort);
    setCheck(m_chkAutoRemoteIp, m_bAutoRemoteIp);
    setCheck(m_chkAutoRemotePort, m_bAutoRemotePort);
    setText(m_editLocalPortStep, QString::number(m_nLocalPortStep));
    setText(m_editRemoteIpStep, QString::number(m_nRemoteIpStep));
    setText(m_editRemotePortStep, QString::number(m_nRemotePortStep));
    setText(m_editPagePrefix, m_strPagePrefix);
    {
      const QSignalBlocker b(m_cmbCodePage);
      m_cmbCodePage->setCurrentIndex(m_codePage == CodePage::Utf8 ? 1 : 0);
    }
    return 0;
  }
  // Both calls give -1 when nothing is chosen.
  m_nStartup = m_grpStartup->checkedId();
  m_nWorkType = m_cmbWorkType->currentIndex();
  // The ports are unsigned members while ReadNumberField fills an int, so they pass through v; the
  // signed steps are read straight into their members.
  int v = 0;
  // The first bad field ends the exchange: members read before it already hold the new values,
  // those after it still hold the old ones.
  if (!ReadNumberField(m_editLocalPort, &v)) return IDC_SET_LOCALPORT;
  m_nLocalPort = static_cast<unsigned>(v);
  if (!ReadNumberField(m_editRemotePort, &v)) return IDC_SET_REMOTEPORT;
  m_nRemotePort = static_cast<unsigned>(v);
  m_bAutoLocalPort = m_chkAutoLocalPort->isChecked();
  m_bAutoRemoteIp = m_chkAutoRemoteIp->isChecked();
  m_bAutoRemotePort = m_chkAutoRemotePort->isChecked();
  if (!ReadNumberField(m_editLocalPortStep, &m_nLocalPortStep)) return IDC_SET_LPORTSTEP;
  if (!ReadNumberField(m_editRemoteIpStep, &m_nRemoteIpStep)) return IDC_SET_RIPSTEP;
  if (!ReadNumberField(m_editRemotePortStep, &m_nRemotePortStep)) return IDC_SET_RPORTSTEP;
  // The prefix is taken as typed; empty text is accepted and nothing is trimmed.
  m_strPagePrefix = m_editPagePrefix->text();
  m_codePage = m_cmbCodePage->currentIndex() == 1 ? CodePage::Utf8 : CodePage::Gb18030;
  return 0;
}

void CDlgSettings::OnBnClickedOk() {
  // Nothing is written while a field is bad: the user mends it and presses
  // OK again, or cancels with the file as it was.
  if (const int bad = UpdateData(true)) {
    ::MessageBox(this, QStringLiteral("请输入一个整数。"), QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
    if (QWidget* w = GetDlgItem(bad)) {
      w->setFocus();
      // With the text selected, the next key typed replaces the bad entry.
      if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
    }
    return;
  }
  // Read only after the numeric fields have passed; up to here the bytes are those OnInitDialog
  // loaded.
  m_ipRemote->GetAddress(m_byRemoteIp[0], m_byRemoteIp[1], m_byRemoteIp[2], m_byRemoteIp[3]);

  settings::NewPageSettings s;
  s.workType = m_nWorkType;
  // Unsigned fields go out as the signed value with the same bits ("%d").
  s.ports.lPort = static_cast<int>(m_nLocalPort);
  s.ports.autoLport = m_bAutoLocalPort;
  s.ports.lportStep = m_nLocalPortStep;
  s.ports.rPort = static_cast<int>(m_nRemotePort);
  s.ports.autoRport = m_bAutoRemotePort;
  s.ports.rportStep = m_nRemotePortStep;
  // Same order as in OnInitDialog: index 0 is the first number of the dotted address.
  for (int i = 0; i < 4; ++i) s.ports.rIp.o[i] = m_byRemoteIp[i];
  s.ports.autoRIp = m_bAutoRemoteIp;
  s.ports.ripStep = m_nRemoteIpStep;
  s.startup = m_nStartup;
  s.pagePrefix = m_strPagePrefix.toStdString();
  // Both writes share one Set call so that they go out in a single save; two calls could leave the
  // new page defaults saved without the code page.
  const bool saved = m_settings.Set([&](CIniFile& sys) {
    settings::WriteNewPageSettings(sys, s);
    settings::WriteDefaultCodePage(sys, m_codePage);
  });
  if (!saved) {
    ::MessageBox(this, QStringLiteral("无法保存设置文件 %1").arg(QString::fromStdString(m_settings.Path())),
                 QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
    // Returning without accept() keeps the dialog open with the user's entries, so OK can be tried
    // again.
    return;
  }
  accept();
}
