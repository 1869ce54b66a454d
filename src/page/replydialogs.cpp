#include "page/replydialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <utility>

#include "page/areadoc.h"
#include "platform/ui/modal.h"
#include "widgets/ctrlid.h"

namespace {

// Entries keep their text as UTF-8; the Store methods go back with toStdString.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The first line of a text, shortened, for a list row.
QString Brief(const std::string& text) {
  QString s = Q(text);
  // Only the part before the first carriage return is kept: "ab\r\ncd" becomes "ab…".
  const qsizetype end = s.indexOf(QLatin1Char('\r'));
  if (end >= 0) s = s.left(end) + QStringLiteral("…");
  // A first line of 50 characters arrives here as 51 with its ellipsis; cutting at 40 drops that
  // ellipsis before the new one is added, so the row never gets two.
  return s.size() > 40 ? s.left(40) + QStringLiteral("…") : s;
}

QPlainTextEdit* TextField(QWidget* parent, int id, const QString& name) {
  auto* e = new QPlainTextEdit(parent);
  e->setTabChangesFocus(true);
  // Without wrapping, a line break seen in the field is one that is in the data.
  e->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Room for four lines plus 12 pixels for the frame and margins: a line spacing of 16 gives 76.
  e->setFixedHeight(e->fontMetrics().lineSpacing() * 4 + 12);
  SetCtrlId(e, id, name);
  return e;
}

QSpinBox* DelayField(QWidget* parent, int id) {
  auto* s = new QSpinBox(parent);
  // setValue clamps to this range, so a stored delay outside it changes to the nearest limit once
  // its entry is loaded and stored again.
  s->setRange(reply::kMinDelay, reply::kMaxDelay);
  s->setSuffix(QStringLiteral(" ms"));
  SetCtrlId(s, id, QStringLiteral("延时"));
  return s;
}

// No name of its own: announced by its current item and found by the label
// of its row.
QComboBox* Combo(QWidget* parent, int id, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->addItems(items);
  SetCtrlId(c, id);
  return c;
}

// The row of a line the program cannot read: the line itself, shortened.
QString UnreadableSummary(const std::string& line) {
  return QStringLiteral("[无法读取] %1").arg(Brief(line));
}

// A labelled row whose label announces the field.
void AddRow(QFormLayout* form, const QString& label, QWidget* field) {
  auto* l = new QLabel(label, field->parentWidget());
  l->setBuddy(field);
  form->addRow(l, field);
}

}  // namespace

// ---------------------------------------------------------------- the list

CListEditDialog::CListEditDialog(const QString& caption, const QString& what, QWidget* parent)
    : QDialog(parent), m_strWhat(what) {
  setWindowTitle(caption);
  setModal(true);

  m_list = new QListWidget(this);
  SetCtrlId(m_list, IDC_LIST_ENTRIES, QStringLiteral("%1列表").arg(what));
  m_list->setMinimumWidth(220);
  auto button = [this](int id, const QString& text) {
    auto* b = new QPushButton(text, this);
    // Push buttons in a dialog are auto-default, so Enter would press whichever has the focus;
    // turned off here, Enter stays with the OK button.
    b->setAutoDefault(false);
    SetCtrlId(b, id, text);
    return b;
  };
  m_btnAdd = button(IDC_LIST_ADD, QStringLiteral("添加"));
  m_btnRemove = button(IDC_LIST_REMOVE, QStringLiteral("删除"));
  m_btnUp = button(IDC_LIST_UP, QStringLiteral("上移"));
  m_btnDown = button(IDC_LIST_DOWN, QStringLiteral("下移"));
  m_btnOk = new QPushButton(QStringLiteral("确定"), this);
  SetCtrlId(m_btnOk, IDOK, QStringLiteral("确定"));
  m_btnOk->setDefault(true);
  m_btnCancel = new QPushButton(QStringLiteral("取消"), this);
  SetCtrlId(m_btnCancel, IDCANCEL, QStringLiteral("取消"));

  // The derived classes parent their fields to this widget, so enabling or disabling it covers the
  // whole form.
  m_editor = new QWidget(this);
  m_form = new QFormLayout(m_editor);
  m_form->setContentsMargins(0, 0, 0, 0);

  auto* listButtons = new QHBoxLayout;
  for (QPushButton* b : {m_btnAdd, m_btnRemove, m_btnUp, m_btnDown}) listButtons->addWidget(b);
  auto* left = new QVBoxLayout;
  left->addWidget(m_list, 1);
  left->addLayout(listButtons);
  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addWidget(m_editor, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(m_btnOk);
  bottom->addWidget(m_btnCancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top, 1);
  all->addLayout(bottom);
  resize(720, 380);

  connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
    // Filling, inserting and removing rows also move the current row; those changes are followed
    // by an explicit Select.
    if (m_bLoading) return;
    Select(row);
  });
  connect(m_btnAdd, &QPushButton::clicked, this, [this] { Add(); });
  connect(m_btnRemove, &QPushButton::clicked, this, [this] { Remove(); });
  connect(m_btnUp, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(m_btnDown, &QPushButton::clicked, this, [this] { Move(1); });
  connect(m_btnOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CListEditDialog::DoModal() {
  // The same object can be run again, so an Accepted left from the last run is cleared first.
  setResult(QDialog::Rejected);
  return ::DoModal(this);
}

// Rebuilds the rows from the data without storing the fields first, since they may belong to a
// list that has just been replaced.
void CListEditDialog::Refill() {
  m_bLoading = true;
  m_list->clear();
  for (int i = 0; i < Count(); ++i) m_list->addItem(Summary(i));
  m_bLoading = false;
  // Forgets the old selection; otherwise Select would store the old fields into the new list's
  // entry of the same number.
  m_nCurrent = -1;
  Select(Count() > 0 ? 0 : -1);
}

void CListEditDialog::Select(int index) {
  StoreCurrent();
  m_nCurrent = index >= 0 && index < Count() ? index : -1;
  m_bLoading = true;
  m_list->setCurrentRow(m_nCurrent);
  if (m_nCurrent >= 0) Load(m_nCurrent);
  m_bLoading = false;
  m_bEdited = false;
  EnableEditor();
}

void CListEditDialog::FieldsChanged() {
  if (m_bLoading) return;
  m_bEdited = true;
  StoreCurrent();
}

void CListEditDialog::StoreCurrent() {
  if (m_bLoading || !m_bEdited || m_nCurrent < 0 || m_nCurrent >= Count() || !Editable(m_nCurrent)) return;
  Store(m_nCurrent);
  if (QListWidgetItem* item = m_list->item(m_nCurrent)) item->setText(Summary(m_nCurrent));
  UpdateFields();
}

void CListEditDialog::EnableEditor() {
  m_editor->setEnabled(m_nCurrent >= 0 && Editable(m_nCurrent));
  m_btnRemove->setEnabled(m_nCurrent >= 0);
  m_btnUp->setEnabled(m_nCurrent > 0);
  m_btnDown->setEnabled(m_nCurrent >= 0 && m_nCurrent + 1 < Count());
  m_btnAdd->setEnabled(Count() < reply::kMaxListSize);
  UpdateFields();
}

void CListEditDialog::Add() {
  StoreCurrent();
  // The new entry goes below the selected one, or to the end when nothing is selected. The
  // position is taken before InsertNew, which changes Count().
  const int at = m_nCurrent < 0 ? Count() : m_nCurrent + 1;
  InsertNew(at);
  m_bLoading = true;
  m_list->insertItem(at, Summary(at));
  m_bLoading = false;
  // The fields still show the entry selected before; with m_nCurrent at -1, Select doesn't store
  // them again.
  m_nCurrent = -1;
  Select(at);
}

void CListEditDialog::Remove() {
  // The fields aren't stored first, as their entry is about to go.
  if (m_nCurrent < 0) return;
  const int at = m_nCurrent;
  Erase(at);
  m_bLoading = true;
  // takeItem hands the row over to the caller, so it has to be deleted here.
  delete m_list->takeItem(at);
  m_bLoading = false;
  // The next entry has moved into this position, and Select would overwrite it with the removed
  // entry's fields.
  m_nCurrent = -1;
  // The selection stays in place or falls back to the new last entry: removing index 2 of three
  // selects 1, removing the only entry gives -1.
  Select(at < Count() ? at : Count() - 1);
}

void CListEditDialog::Move(int by) {
  // Pending edits go in before the swap, so they travel with their entry.
  StoreCurrent();
  const int from = m_nCurrent, to = m_nCurrent + by;
  // Stops at both ends. The test of from is needed by itself: with no selection, moving down gives
  // -1 + 1 = 0, which looks like a valid target.
  if (from < 0 || to < 0 || to >= Count()) return;
  SwapEntries(from, to);
  m_list->item(from)->setText(Summary(from));
  m_list->item(to)->setText(Summary(to));
  // The fields show the moved entry, but position from now holds its neighbour; storing there
  // would make two copies of one and lose the other.
  m_nCurrent = -1;
  Select(to);
}

void CListEditDialog::OnOK() {
  StoreCurrent();
  for (int i = 0; i < Count(); ++i) {
    // An empty string means the entry can work.
    const std::string problem = Problem(i);
    if (problem.empty()) continue;
    // Selected before the message appears, so the faulty entry is in view behind it. The message
    // counts from one: index 2 is reported as 3.
    Select(i);
    ::MessageBox(this, QStringLiteral("第%1条%2：%3").arg(i + 1).arg(m_strWhat, Q(problem)), QStringLiteral("提示"),
                 MB_OK);
    return;
  }
  accept();
}

// ---------------------------------------------------------------- rules

CDlgReplyRules::CDlgReplyRules(QWidget* parent)
    : CListEditDialog(QStringLiteral("自动应答"), QStringLiteral("规则"), parent) {
  QFormLayout* form = Editor();
  QWidget* ed = form->parentWidget();
  m_checkEnabled = new QCheckBox(QStringLiteral("启用"), ed);
  SetCtrlId(m_checkEnabled, IDC_RULE_ENABLED, QStringLiteral("启用"));
  QStringList kinds;
  for (auto k : {reply::MatchKind::Equals, reply::MatchKind::Contains, reply::MatchKind::StartsWith,
                 reply::MatchKind::Regex})
    kinds << QString::fromUtf8(reply::MatchKindName(k));
  m_comboKind = Combo(ed, IDC_RULE_KIND, kinds);
  m_comboMatchForm = Combo(ed, IDC_RULE_MATCHFORM, {QStringLiteral("文本"), QStringLiteral("16进制")});
  m_editPattern = TextField(ed, IDC_RULE_PATTERN, QStringLiteral("匹配内容"));
  m_comboReplyForm =
      Combo(ed, IDC_RULE_REPLYFORM, {QStringLiteral("文本"), QStringLiteral("16进制"), QStringLiteral("回显")});
  m_editReply = TextField(ed, IDC_RULE_REPLY, QStringLiteral("应答内容"));
  m_checkCrc = new QCheckBox(QStringLiteral("自动添加CRC校验"), ed);
  SetCtrlId(m_checkCrc, IDC_RULE_CRC, QStringLiteral("自动添加CRC校验"));
  m_spinDelay = DelayField(ed, IDC_RULE_DELAY);

  form->addRow(m_checkEnabled);
  AddRow(form, QStringLiteral("匹配方式:"), m_comboKind);
  AddRow(form, QStringLiteral("匹配格式:"), m_comboMatchForm);
  AddRow(form, QStringLiteral("匹配内容:"), m_editPattern);
  AddRow(form, QStringLiteral("应答方式:"), m_comboReplyForm);
  AddRow(form, QStringLiteral("应答内容:"), m_editReply);
  form->addRow(m_checkCrc);
  AddRow(form, QStringLiteral("延时:"), m_spinDelay);
  auto* hint = new QLabel(QStringLiteral("第一条匹配的规则应答。应答中可用 {{COUNTER}}（计数）和 {{TIME}}（时间）。"), ed);
  hint->setWordWrap(true);
  form->addRow(hint);

  auto changed = [this] { FieldsChanged(); };
  connect(m_checkEnabled, &QCheckBox::toggled, this, changed);
  connect(m_comboKind, &QComboBox::currentIndexChanged, this, changed);
  connect(m_comboMatchForm, &QComboBox::currentIndexChanged, this, changed);
  connect(m_editPattern, &QPlainTextEdit::textChanged, this, changed);
  connect(m_comboReplyForm, &QComboBox::currentIndexChanged, this, changed);
  connect(m_editReply, &QPlainTextEdit::textChanged, this, changed);
  connect(m_checkCrc, &QCheckBox::toggled, this, changed);
  connect(m_spinDelay, &QSpinBox::valueChanged, this, changed);
  Refill();
}

void CDlgReplyRules::SetRules(std::vector<reply::Rule> rules) {
  m_rules = std::move(rules);
  Refill();
}

QString CDlgReplyRules::Summary(int i) const {
  const reply::Rule& r = m_rules[static_cast<std::size_t>(i)];
  if (r.unreadable) return UnreadableSummary(r.line);
  const QString answer = r.replyKind == reply::ReplyKind::Echo ? QStringLiteral("回显") : Brief(r.reply);
  // A rule the matcher cannot run (an expression of another engine, say)
  // says so before the user presses OK.
  const QString mark = !reply::RuleProblem(r).empty() ? QStringLiteral("[有误] ")
                       : r.enabled                     ? QString()
                                                       : QStringLiteral("[停用] ");
  return QStringLiteral("%1%2 %3 → %4")
      .arg(mark, QString::fromUtf8(reply::MatchKindName(r.kind)), Brief(r.pattern), answer);
}

void CDlgReplyRules::Load(int i) {
  const reply::Rule& r = m_rules[static_cast<std::size_t>(i)];
  m_checkEnabled->setChecked(r.enabled);
  m_comboKind->setCurrentIndex(static_cast<int>(r.kind));
  m_comboMatchForm->setCurrentIndex(r.matchHex ? 1 : 0);
  areatext::SetMemberText(m_editPattern, Q(r.pattern));
  // Echo takes precedence over the hex flag: 0 is text, 1 hex, 2 echo. Store reverses this
  // mapping.
  m_comboReplyForm->setCurrentIndex(r.replyKind == reply::ReplyKind::Echo ? 2 : r.replyHex ? 1 : 0);
  areatext::SetMemberText(m_editReply, Q(r.reply));
  m_checkCrc->setChecked(r.replyCrc);
  m_spinDelay->setValue(r.delayMs);
}

void CDlgReplyRules::Store(int i) {
  reply::Rule& r = m_rules[static_cast<std::size_t>(i)];
  r.enabled = m_checkEnabled->isChecked();
  // A combo without a selection reports -1, which is stored as the kind with value 0.
  r.kind = static_cast<reply::MatchKind>(std::max(0, m_comboKind->currentIndex()));
  r.matchHex = m_comboMatchForm->currentIndex() == 1;
  r.pattern = areatext::MemberText(m_editPattern->document()).toStdString();
  r.replyKind = m_comboReplyForm->currentIndex() == 2 ? reply::ReplyKind::Echo : reply::ReplyKind::Data;
  r.replyHex = m_comboReplyForm->currentIndex() == 1;
  // Stored for an echo too, so the text is still there when the user switches back to a data
  // reply.
  r.reply = areatext::MemberText(m_editReply->document()).toStdString();
  r.replyCrc = m_checkCrc->isChecked();
  r.delayMs = m_spinDelay->value();
}

void CDlgReplyRules::UpdateFields() {
  // An echo sends the block back as it came: no text, no CRC of its own.
  const bool data = m_comboReplyForm->currentIndex() != 2;
  m_editReply->setEnabled(data);
  m_checkCrc->setEnabled(data);
}

void CDlgReplyRules::InsertNew(int at) {
  reply::Rule r;
  r.kind = reply::MatchKind::Contains;
  // at may equal the size, which appends.
  m_rules.insert(m_rules.begin() + at, r);
}
void CDlgReplyRules::Erase(int i) { m_rules.erase(m_rules.begin() + i); }
void CDlgReplyRules::SwapEntries(int a, int b) {
  std::swap(m_rules[static_cast<std::size_t>(a)], m_rules[static_cast<std::size_t>(b)]);
}
std::string CDlgReplyRules::Problem(int i) const { return reply::RuleProblem(m_rules[static_cast<std::size_t>(i)]); }

// ---------------------------------------------------------------- messages

CDlgMessages::CDlgMessages(QWidget* parent)
    : CListEditDialog(QStringLiteral("编辑发送列表"), QStringLiteral("消息"), parent) {
  QFormLayout* form = Editor();
  QWidget* ed = form->parentWidget();
  m_editName = new QLineEdit(ed);
  SetCtrlId(m_editName, IDC_MSGDLG_NAME, QStringLiteral("名称"));
  m_comboForm = Combo(ed, IDC_MSGDLG_FORM, {QStringLiteral("文本"), QStringLiteral("16进制")});
  m_editData = TextField(ed, IDC_MSGDLG_DATA, QStringLiteral("数据"));
  m_checkCrc = new QCheckBox(QStringLiteral("自动添加CRC校验"), ed);
  SetCtrlId(m_checkCrc, IDC_MSGDLG_CRC, QStringLiteral("自动添加CRC校验"));
  m_spinDelay = DelayField(ed, IDC_MSGDLG_DELAY);
  AddRow(form, QStringLiteral("名称:"), m_editName);
  AddRow(form, QStringLiteral("格式:"), m_comboForm);
  AddRow(form, QStringLiteral("数据:"), m_editData);
  form->addRow(m_checkCrc);
  AddRow(form, QStringLiteral("延时:"), m_spinDelay);
  auto* hint = new QLabel(QStringLiteral("延时：发送序列时距上一条消息的等待时间。Ctrl+1 到 Ctrl+9 发送前九条。"), ed);
  hint->setWordWrap(true);
  form->addRow(hint);

  auto changed = [this] { FieldsChanged(); };
  connect(m_editName, &QLineEdit::textChanged, this, changed);
  connect(m_comboForm, &QComboBox::currentIndexChanged, this, changed);
  connect(m_editData, &QPlainTextEdit::textChanged, this, changed);
  connect(m_checkCrc, &QCheckBox::toggled, this, changed);
  connect(m_spinDelay, &QSpinBox::valueChanged, this, changed);
  Refill();
}

void CDlgMessages::SetMessages(std::vector<reply::Message> messages) {
  m_messages = std::move(messages);
  Refill();
}

QString CDlgMessages::Summary(int i) const {
  const reply::Message& m = m_messages[static_cast<std::size_t>(i)];
  if (m.unreadable) return UnreadableSummary(m.line);
  return QStringLiteral("%1 %2").arg(Q(m.name).isEmpty() ? QStringLiteral("消息%1").arg(i + 1) : Q(m.name),
                                     Brief(m.data));
}

void CDlgMessages::Load(int i) {
  const reply::Message& m = m_messages[static_cast<std::size_t>(i)];
  m_editName->setText(Q(m.name));
  m_comboForm->setCurrentIndex(m.hex ? 1 : 0);
  areatext::SetMemberText(m_editData, Q(m.data));
  m_checkCrc->setChecked(m.crc);
  m_spinDelay->setValue(m.delayMs);
}

void CDlgMessages::Store(int i) {
  reply::Message& m = m_messages[static_cast<std::size_t>(i)];
  m.name = m_editName->text().toStdString();
  m.hex = m_comboForm->currentIndex() == 1;
  m.data = areatext::MemberText(m_editData->document()).toStdString();
  m.crc = m_checkCrc->isChecked();
  m.delayMs = m_spinDelay->value();
}

void CDlgMessages::InsertNew(int at) { m_messages.insert(m_messages.begin() + at, reply::Message{}); }
void CDlgMessages::Erase(int i) { m_messages.erase(m_messages.begin() + i); }
void CDlgMessages::SwapEntries(int a, int b) {
  std::swap(m_messages[static_cast<std::size_t>(a)], m_messages[static_cast<std::size_t>(b)]);
}
std::string CDlgMessages::Problem(int i) const {
  return reply::MessageProblem(m_messages[static_cast<std::size_t>(i)]);
}
