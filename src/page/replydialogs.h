#pragma once
// The page's two list dialogs: "自动应答" edits the reply rules, "编辑发送
// 列表" the ready messages. Both show the list on the left and the selected
// entry's fields on the right; OK checks every entry and, on the first one
// that cannot work, says why (caption "提示"), selects it and stays open.
// An entry is stored back only when the user edits its fields, so an entry
// left alone keeps its line in the file; a line the program cannot read is
// listed as "[无法读取]" and cannot be edited (only moved or deleted).
//
// Use: set the list, DoModal(); on IDOK read the list back.

#include <QDialog>
#include <string>
#include <vector>

#include "reply/replyrules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class QFormLayout;

// Control ids of the dialogs.
enum : int {
  IDC_LIST_ENTRIES = 1100, IDC_LIST_ADD = 1101, IDC_LIST_REMOVE = 1102, IDC_LIST_UP = 1103, IDC_LIST_DOWN = 1104,
  IDC_RULE_ENABLED = 1110, IDC_RULE_KIND = 1111, IDC_RULE_MATCHFORM = 1112, IDC_RULE_PATTERN = 1113,
  IDC_RULE_REPLYFORM = 1114, IDC_RULE_REPLY = 1115, IDC_RULE_CRC = 1116, IDC_RULE_DELAY = 1117,
  IDC_MSGDLG_NAME = 1120, IDC_MSGDLG_FORM = 1121, IDC_MSGDLG_DATA = 1122, IDC_MSGDLG_CRC = 1123,
  IDC_MSGDLG_DELAY = 1124,
};

class CListEditDialog : public QDialog {
  Q_OBJECT
 public:
  int DoModal();
  // Selects entry `index` (its fields in the editor).
  void Select(int index);
  int Current() const { return m_nCurrent; }
  // The OK button: accept() when every entry passes its check.
  void OnOK();

  QListWidget* m_list = nullptr;
  QPushButton* m_btnAdd = nullptr;
  QPushButton* m_btnRemove = nullptr;
  QPushButton* m_btnUp = nullptr;
  QPushButton* m_btnDown = nullptr;
  QPushButton* m_btnOk = nullptr;
  QPushButton* m_btnCancel = nullptr;

 protected:
  CListEditDialog(const QString& caption, const QString& what, QWidget* parent);
  QFormLayout* Editor() const { return m_form; }
  // The list, its rows and the editor.
  void Refill();

  virtual int Count() const = 0;
  virtual QString Summary(int index) const = 0;
  virtual void Load(int index) = 0;   // entry -> fields
  virtual void Store(int index) = 0;  // fields -> entry
  virtual void InsertNew(int at) = 0;
  virtual void Erase(int index) = 0;
  virtual void SwapEntries(int a, int b) = 0;
  virtual std::string Problem(int index) const = 0;
  virtual bool Editable(int index) const = 0;
  // The fields follow their entry's kinds (enabled or not).
  virtual void UpdateFields() {}
  // A field was edited: the entry and its row follow.
  void FieldsChanged();

 private:
  void Add();
  void Remove();
  void Move(int by);
  void StoreCurrent();
  void EnableEditor();

  QString m_strWhat;  // "规则" or "消息", in messages
  QWidget* m_editor = nullptr;
  QFormLayout* m_form = nullptr;
  int m_nCurrent = -1;
  bool m_bLoading = false;
  bool m_bEdited = false;  // the current entry's fields were changed by the user
};

class CDlgReplyRules : public CListEditDialog {
  Q_OBJECT
 public:
  explicit CDlgReplyRules(QWidget* parent = nullptr);
  void SetRules(std::vector<reply::Rule> rules);
  const std::vector<reply::Rule>& Rules() const { return m_rules; }

  QCheckBox* m_checkEnabled = nullptr;
  QComboBox* m_comboKind = nullptr;
  QComboBox* m_comboMatchForm = nullptr;  // 文本, 16进制
  QPlainTextEdit* m_editPattern = nullptr;
  QComboBox* m_comboReplyForm = nullptr;  // 文本, 16进制, 回显
  QPlainTextEdit* m_editReply = nullptr;
  QCheckBox* m_checkCrc = nullptr;
  QSpinBox* m_spinDelay = nullptr;

 protected:
  int Count() const override { return static_cast<int>(m_rules.size()); }
  QString Summary(int index) const override;
  void Load(int index) override;
  void Store(int index) override;
  void InsertNew(int at) override;
  void Erase(int index) override;
  void SwapEntries(int a, int b) override;
  std::string Problem(int index) const override;
  bool Editable(int index) const override { return !m_rules[static_cast<std::size_t>(index)].unreadable; }
  void UpdateFields() override;

 private:
  std::vector<reply::Rule> m_rules;
};

class CDlgMessages : public CListEditDialog {
  Q_OBJECT
 public:
  explicit CDlgMessages(QWidget* parent = nullptr);
  void SetMessages(std::vector<reply::Message> messages);
  const std::vector<reply::Message>& Messages() const { return m_messages; }

  QLineEdit* m_editName = nullptr;
  QComboBox* m_comboForm = nullptr;  // 文本, 16进制
  QPlainTextEdit* m_editData = nullptr;
  QCheckBox* m_checkCrc = nullptr;
  QSpinBox* m_spinDelay = nullptr;

 protected:
  int Count() const override { return static_cast<int>(m_messages.size()); }
  QString Summary(int index) const override;
  void Load(int index) override;
  void Store(int index) override;
  void InsertNew(int at) override;
  void Erase(int index) override;
  void SwapEntries(int a, int b) override;
  std::string Problem(int index) const override;
  bool Editable(int index) const override { return !m_messages[static_cast<std::size_t>(index)].unreadable; }

 private:
  std::vector<reply::Message> m_messages;
};
