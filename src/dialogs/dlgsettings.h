#pragma once
// "参数设置": the global settings in section `proj` of sys.ini (defaults of a
// new page and their increments, the page-name prefix, the start-up choice).
//
// DoModal() reads sys.ini from the settings store it is given (OnInitDialog)
// and runs the dialog. OK
// writes the twelve keys and the default code page (`codePage`) in one
// atomic save and returns IDOK, with the prefix in m_strPagePrefix for the
// caller; Cancel writes nothing. A numeric field that does not start with a
// number, or a settings file that cannot be written, is reported in a
// message box and the dialog stays open with nothing written.
//
// Every control carries its id in the dynamic property "ctrlId" and has an
// accessible name, but for the combo boxes, which are announced by their
// current item and related to their labels.

#include <QDialog>
#include <QString>
#include <cstdint>

#include "core/codec/codepage.h"

class CIPAddressCtrl;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

enum : int {
  IDC_SET_LOCALPORT = 1004, IDC_SET_REMOTEIP = 1006, IDC_SET_REMOTEPORT = 1026, IDC_SET_LPORTSTEP = 1027,
  IDC_SET_RIPSTEP = 1028, IDC_SET_RPORTSTEP = 1029, IDC_SET_PAGEPRE = 1030, IDC_SET_OPEN_NONE = 1031,
  IDC_SET_OPEN_DEFAULT = 1032, IDC_SET_OPEN_LAST = 1033, IDC_SET_WORKTYPE = 1034, IDC_SET_AUTOLPORT = 1035,
  IDC_SET_AUTORIP = 1037, IDC_SET_AUTORPORT = 1038, IDC_SET_CODEPAGE = 1039,
};

class CSettingsStore;

class CDlgSettings : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgSettings(CSettingsStore& settings, QWidget* parent = nullptr);

  int DoModal();  // OnInitDialog, then the hookable modal run
  bool OnInitDialog();
  void OnBnClickedOk();
  void OnBnClickedAutoStep();
  // TRUE: controls -> members in exchange order, stopping at the first
  // numeric field that does not hold a number; returns that field's id, or
  // 0 when all were read. FALSE: members -> controls (signals blocked).
  int UpdateData(bool saveAndValidate = true);
  QWidget* GetDlgItem(int id) const;

  std::uint8_t m_byRemoteIp[4] = {0, 0, 0, 0};
  int m_nStartup = 0;
  int m_nWorkType = 0;
  unsigned m_nLocalPort = 0;
  CIPAddressCtrl* m_ipRemote = nullptr;
  unsigned m_nRemotePort = 0;
  bool m_bAutoLocalPort = false;
  bool m_bAutoRemoteIp = false;
  bool m_bAutoRemotePort = false;
  int m_nLocalPortStep = 0;
  int m_nRemoteIpStep = 0;
  int m_nRemotePortStep = 0;
  QString m_strPagePrefix;
  CodePage m_codePage = kDefaultCodePage;  // the program's default

 private:
  CSettingsStore& m_settings;
  void ShowStepEdits();

  QButtonGroup* m_grpStartup = nullptr;
  QRadioButton* m_radOpen[3] = {};
  QComboBox* m_cmbWorkType = nullptr;
  QComboBox* m_cmbCodePage = nullptr;  // items in CodePage order
  QLineEdit* m_editLocalPort = nullptr;
  QLineEdit* m_editRemotePort = nullptr;
  QCheckBox* m_chkAutoLocalPort = nullptr;
  QCheckBox* m_chkAutoRemoteIp = nullptr;
  QCheckBox* m_chkAutoRemotePort = nullptr;
  QLineEdit* m_editLocalPortStep = nullptr;
  QLineEdit* m_editRemoteIpStep = nullptr;
  QLineEdit* m_editRemotePortStep = nullptr;
  QLineEdit* m_editPagePrefix = nullptr;
  QPushButton* m_btnOk = nullptr;
  QPushButton* m_btnCancel = nullptr;
};
