/*
 * Keeps the user's own toolbars of the main frame and provides the dialog that edits them.
 * CUserToolbars holds the list m_bars; its public edits change the widgets and the list, write the
 * whole list to the profile and then emit changed(). CCustomizeDlg turns clicks into those calls
 * and rebuilds its lists from changed(), so it keeps no copy of the state. Its items store a
 * toolbar's object name instead of a pointer and look the bar up when needed. Images have to be
 * loaded before Load(), or the saved image numbers are lost.
 */
#include "shell/customize.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/accessible.h"
#include "platform/ui/modal.h"
#include "shell/mainframe.h"
#include "shell/profile.h"
#include "shell/resource.h"

namespace {

// Each id in the list also names a subgroup that holds that bar's title and buttons.
const QString kGroup = QStringLiteral("UserToolbars");
// Keys of the group: the bars' ids in order, and for each bar its title and
// buttons.
const QString kKeyIds = QStringLiteral("ids");
const QString kKeyName = QStringLiteral("name");
// A list of "command:image" texts, the command in decimal: "57635:2" is command 57635 with user
// image 2, and "57635:-1" the same command with its own icon.
const QString kKeyButtons = QStringLiteral("buttons");

// Walks the menus depth first and appends the commands to `out` in menu order. An action that
// opens a submenu is replaced by the submenu's contents. Actions without a non-zero numeric id are
// left out, since AddButton needs an id. Duplicates are recognised by the action object, so an
// action placed in two menus appears once.
void CollectCommands(const QList<QAction*>& actions, QList<QAction*>& out) {
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    if (QMenu* sub = a->menu()) {
      CollectCommands(sub->actions(), out);
      continue;
    }
    bool ok = false;
    const UINT id = a->data().toUInt(&ok);
    if (ok && id != 0 && !out.contains(a)) out.append(a);
  }
}

}  // namespace

// ---------------------------------------------------------------- toolbars

CUserToolbars::CUserToolbars(CMainFrame* frame) : QObject(frame), m_frame(frame) {}

// Cuts a BMP strip into square images, row by row from the top left; the position in m_images is
// the image number that buttons save. Reordering the strip therefore changes the pictures on saved
// buttons. Once images are loaded, further calls return true and ignore the path.
bool CUserToolbars::LoadUserImages(const QString& path) {
  if (!m_images.isEmpty()) return true;
  const QFileInfo info(path);
  // The size is checked before decoding, so an oversized file is never read into memory.
  if (!info.isFile() || info.size() > kMaxImageFileBytes) return false;
  QImage strip;
  if (!strip.load(path, "BMP")) return false;
  // Only whole tiles are taken: a strip two and a half tiles wide gives two images per row, and
  // the rest is dropped.
  for (int y = 0; y + kImageSize <= strip.height(); y += kImageSize)
    for (int x = 0; x + kImageSize <= strip.width(); x += kImageSize)
      m_images.append(QPixmap::fromImage(strip.copy(x, y, kImageSize, kImageSize)));
  return !m_images.isEmpty();
}

// The pointer leads into m_bars, so it must not be used after an entry is inserted or removed.
CUserToolbars::Bar* CUserToolbars::Find(const QToolBar* bar) {
  for (Bar& b : m_bars)
    if (b.bar == bar) return &b;
  return nullptr;
}

const CUserToolbars::Bar* CUserToolbars::Find(const QToolBar* bar) const {
  for (const Bar& b : m_bars)
    if (b.bar == bar) return &b;
  return nullptr;
}

// Creates the widget and its entry without saving or emitting changed(). Load() depends on this,
// because a save halfway through would write an incomplete list. Callers must pass an id that is
// not yet in use.
QToolBar* CUserToolbars::CreateWithId(UINT id, const QString& name) {
  auto* bar = new QToolBar(name, m_frame);
  // The object name identifies the bar in the dialog's lists, so it must be unique and stay the
  // same when the title changes. toUpper() applies to the whole string: id 0x1A gives
  // "USERTOOLBAR_001A".
  bar->setObjectName(QStringLiteral("UserToolBar_%1").arg(id, 4, 16, QLatin1Char('0')).toUpper());
  bar->setAccessibleName(name);
  bar->setIconSize(QSize(24, 24));
  bar->setAllowedAreas(Qt::AllToolBarAreas);
  // A user toolbar ends in a customise button.
  QAction* customize = m_frame->Action(ID_VIEW_CUSTOMIZE);
  bar->addAction(customize);
  if (QWidget* w = bar->widgetForAction(customize)) w->setAccessibleName(StripMnemonic(customize->text()));
  m_frame->addToolBar(Qt::TopToolBarArea, bar);
  bar->show();  // also when the frame is already on screen
  Bar entry{id, bar, customize, {}};
  // Inserting before the first larger id keeps m_bars sorted: 5 goes between 4 and 7.
  const auto pos = std::find_if(m_bars.begin(), m_bars.end(), [id](const Bar& b) { return b.id > id; });
  m_bars.insert(pos, entry);
  return bar;
}

// Takes the lowest free id, so the id of a deleted bar is used again. Returns null when the whole
// range is taken.
QToolBar* CUserToolbars::Create(const QString& name) {
  for (UINT id = ID_USER_TOOLBAR_FIRST; id <= ID_USER_TOOLBAR_LAST; ++id) {
    const bool used = std::any_of(m_bars.begin(), m_bars.end(), [id](const Bar& b) { return b.id == id; });
    if (used) continue;
    QToolBar* bar = CreateWithId(id, name);
    Save();
    emit changed();
    return bar;
  }
  return nullptr;
}

void CUserToolbars::Rename(QToolBar* bar, const QString& name) {
  if (!Find(bar)) return;
  bar->setWindowTitle(name);
  bar->setAccessibleName(name);
  Save();
  emit changed();
}

void CUserToolbars::Remove(QToolBar* bar) {
  Bar* b = Find(bar);
  if (!b) return;
  // The entry goes first, while its pointer is still valid, so Save() and the listeners of
  // changed() no longer find the bar.
  m_bars.removeAt(b - m_bars.data());
  m_frame->removeToolBar(bar);
  // Deleted at once and not later, because changed() makes the dialog list the frame's toolbars
  // again. The proxy actions are children of the bar and go with it.
  delete bar;
  Save();
  emit changed();
}

// Puts a proxy action on the bar instead of the frame's own action, so the button can have its own
// image and be deleted without touching the menu. Returns null for a bar that is not a user
// toolbar or a command the frame does not have. The same command may be added more than once.
QAction* CUserToolbars::AddButton(QToolBar* bar, UINT cmd, int image) {
  Bar* b = Find(bar);
  QAction* real = m_frame->Action(cmd);
  if (!b || !real) return nullptr;
  // An unknown image number becomes -1, the command's own icon, and the save below stores that -1.
  if (image < 0 || image >= m_images.size()) image = -1;
  auto* proxy = new QAction(real->text(), bar);
  proxy->setData(cmd);
  proxy->setToolTip(real->toolTip());
  proxy->setStatusTip(real->statusTip());
  proxy->setIcon(image >= 0 ? QIcon(m_images[image]) : real->icon());
  proxy->setEnabled(real->isEnabled());
  proxy->setCheckable(real->isCheckable());
  proxy->setChecked(real->isChecked());
  // Only the enabled and checked states follow the real action; text, tips and icon are copied
  // once above. With the proxy as context object, the connection ends when the button is deleted.
  connect(real, &QAction::changed, proxy, [proxy, real] {
    proxy->setEnabled(real->isEnabled());
    proxy->setChecked(real->isChecked());
  });
  CMainFrame* frame = m_frame;
  connect(proxy, &QAction::triggered, frame, [frame, cmd] { frame->OnCommand(cmd); });
  // Inserting before the customise action keeps that button last and puts the new one after the
  // existing buttons, matching the order of b->buttons.
  bar->insertAction(b->customize, proxy);
  if (QWidget* w = bar->widgetForAction(proxy)) w->setAccessibleName(StripMnemonic(real->toolTip()));
  b->buttons.append({cmd, image, proxy});
  Save();
  emit changed();
  return proxy;
}

// An index outside the list, such as the -1 of an empty selection, does nothing.
void CUserToolbars::RemoveButton(QToolBar* bar, int index) {
  Bar* b = Find(bar);
  if (!b || index < 0 || index >= b->buttons.size()) return;
  // Deleting the action also takes it off the toolbar. It has to happen before removeAt, which
  // drops the pointer.
  delete b->buttons[index].action;
  b->buttons.removeAt(index);
  Save();
  emit changed();
}

QList<QToolBar*> CUserToolbars::Toolbars() const {
  QList<QToolBar*> out;
  for (const Bar& b : m_bars)
    if (b.bar) out.append(b.bar);
  return out;
}

// Returns 0 for a toolbar that is not in m_bars; the dialog uses this to tell user toolbars from
// the frame's own.
UINT CUserToolbars::IdOf(const QToolBar* bar) const {
  const Bar* b = Find(bar);
  return b ? b->id : 0;
}

QList<UINT> CUserToolbars::Buttons(const QToolBar* bar) const {
  QList<UINT> out;
  if (const Bar* b = Find(bar))
    for (const Button& btn : b->buttons) out.append(btn.cmd);
  return out;
}

// Runs parallel to Buttons(): the same index means the same button, and -1 means the command's own
// icon.
QList<int> CUserToolbars::ButtonImages(const QToolBar* bar) const {
  QList<int> out;
  if (const Bar* b = Find(bar))
    for (const Button& btn : b->buttons) out.append(btn.image);
  return out;
}

// Works in two passes: the first creates the bars and reads all their button texts, the second
// adds the buttons. Unreadable, out-of-range and repeated ids are skipped. A button whose command
// the frame no longer has is not added, so the next save drops it from the profile.
void CUserToolbars::Load() {
  CProfile profile;
  profile.beginGroup(kGroup);
  const QStringList ids = profile.value(kKeyIds).toStringList();
  QList<std::pair<QToolBar*, QStringList>> pending;
  for (const QString& text : ids) {
    bool ok = false;
    // Ids are hexadecimal, as Save() writes them, while the command numbers further down are
    // decimal.
    const UINT id = text.toUInt(&ok, 16);
    if (!ok || id < ID_USER_TOOLBAR_FIRST || id > ID_USER_TOOLBAR_LAST) continue;
    if (std::any_of(m_bars.begin(), m_bars.end(), [id](const Bar& b) { return b.id == id; })) continue;
    profile.beginGroup(text);
    QString name = profile.value(kKeyName).toString();
    // A bar saved without a title is named by its place in the id range: the third id gives "自定义
    // 3".
    if (name.isEmpty()) name = QStringLiteral("自定义 %1").arg(id - ID_USER_TOOLBAR_FIRST + 1);
    pending.append({CreateWithId(id, name), profile.value(kKeyButtons).toStringList()});
    profile.endGroup();
  }
  profile.endGroup();
  // Adding buttons saves; do it after all bars exist so nothing is lost.
  for (const auto& [bar, buttons] : pending) {
    for (const QString& entry : buttons) {
      const QStringList parts = entry.split(QLatin1Char(':'));
      bool ok = false;
      const UINT cmd = parts.value(0).toUInt(&ok);
      if (!ok) continue;
      // An entry without a colon gets image -1.
      AddButton(bar, cmd, parts.size() > 1 ? parts[1].toInt() : -1);
    }
  }
}

void CUserToolbars::Save() const {
  CProfile profile;
  // The whole group is cleared first, otherwise the subgroups of deleted toolbars and their old
  // buttons would stay in the profile.
  profile.remove(kGroup);
  profile.beginGroup(kGroup);
  QStringList ids;
  for (const Bar& b : m_bars) {
    if (!b.bar) continue;
    const QString key = QString::number(b.id, 16).toUpper();
    ids.append(key);
    profile.beginGroup(key);
    profile.setValue(kKeyName, b.bar->windowTitle());
    QStringList buttons;
    for (const Button& btn : b.buttons) buttons.append(QStringLiteral("%1:%2").arg(btn.cmd).arg(btn.image));
    profile.setValue(kKeyButtons, buttons);
    profile.endGroup();
  }
  profile.setValue(kKeyIds, ids);
  profile.endGroup();
}

// ------------------------------------------------------------------ dialog

CCustomizeDlg::CCustomizeDlg(CMainFrame* frame, CUserToolbars* bars) : QDialog(frame), m_frame(frame), m_bars(bars) {
  setObjectName(QStringLiteral("CustomizeDlg"));
  setWindowTitle(QStringLiteral("自定义"));
  setAccessibleName(windowTitle());
  // The dialog does not block the frame, so toolbars can change while it is open; the connection
  // to changed() keeps its lists current.
  setModal(false);
  auto* tabs = new QTabWidget(this);

  // Toolbars page.
  auto* pageBars = new QWidget(tabs);
  m_listBars = new QListWidget(pageBars);
  m_listBars->setAccessibleName(QStringLiteral("工具栏"));
  m_btnNew = new QPushButton(QStringLiteral("新建(&N)..."), pageBars);
  m_btnRename = new QPushButton(QStringLiteral("重命名(&R)..."), pageBars);
  m_btnDelete = new QPushButton(QStringLiteral("删除(&D)"), pageBars);
  m_btnNew->setAccessibleName(QStringLiteral("新建"));
  m_btnRename->setAccessibleName(QStringLiteral("重命名"));
  m_btnDelete->setAccessibleName(QStringLiteral("删除"));
  auto* barButtons = new QVBoxLayout;
  barButtons->addWidget(m_btnNew);
  barButtons->addWidget(m_btnRename);
  barButtons->addWidget(m_btnDelete);
  barButtons->addStretch(1);
  auto* barsLayout = new QHBoxLayout(pageBars);
  auto* barsLeft = new QVBoxLayout;
  auto* barsCaption = new QLabel(QStringLiteral("工具栏(&A):"), pageBars);
  barsCaption->setBuddy(m_listBars);
  barsLeft->addWidget(barsCaption);
  barsLeft->addWidget(m_listBars, 1);
  barsLayout->addLayout(barsLeft, 1);
  barsLayout->addLayout(barButtons);
  tabs->addTab(pageBars, QStringLiteral("工具栏"));

  // Commands page.
  auto* pageCmds = new QWidget(tabs);
  m_listCommands = new QListWidget(pageCmds);
  m_listCommands->setAccessibleName(QStringLiteral("命令"));
  m_listImages = new QListWidget(pageCmds);
  m_listImages->setAccessibleName(QStringLiteral("按钮图像"));
  m_listImages->setViewMode(QListView::IconMode);
  m_listImages->setIconSize(QSize(16, 16));
  m_listImages->setMaximumHeight(90);
  m_comboTarget = new QComboBox(pageCmds);
  m_btnAdd = new QPushButton(QStringLiteral("添加到工具栏(&A)"), pageCmds);
  m_btnAdd->setAccessibleName(QStringLiteral("添加到工具栏"));
  m_listButtons = new QListWidget(pageCmds);
  m_listButtons->setAccessibleName(QStringLiteral("工具栏按钮"));
  m_btnRemove = new QPushButton(QStringLiteral("移除(&M)"), pageCmds);
  m_btnRemove->setAccessibleName(QStringLiteral("移除"));
  auto* cmdsLayout = new QHBoxLayout(pageCmds);
  auto* cmdsLeft = new QVBoxLayout;
  auto* cmdCaption = new QLabel(QStringLiteral("命令(&C):"), pageCmds);
  cmdCaption->setBuddy(m_listCommands);
  auto* imgCaption = new QLabel(QStringLiteral("按钮图像(&I):"), pageCmds);
  imgCaption->setBuddy(m_listImages);
  cmdsLeft->addWidget(cmdCaption);
  cmdsLeft->addWidget(m_listCommands, 1);
  cmdsLeft->addWidget(imgCaption);
  cmdsLeft->addWidget(m_listImages);
  auto* cmdsRight = new QVBoxLayout;
  auto* targetCaption = new QLabel(QStringLiteral("工具栏(&T):"), pageCmds);
  targetCaption->setBuddy(m_comboTarget);
  auto* buttonsCaption = new QLabel(QStringLiteral("工具栏按钮(&B):"), pageCmds);
  buttonsCaption->setBuddy(m_listButtons);
  cmdsRight->addWidget(targetCaption);
  cmdsRight->addWidget(m_comboTarget);
  cmdsRight->addWidget(m_btnAdd);
  cmdsRight->addWidget(buttonsCaption);
  cmdsRight->addWidget(m_listButtons, 1);
  cmdsRight->addWidget(m_btnRemove);
  cmdsLayout->addLayout(cmdsLeft, 1);
  cmdsLayout->addLayout(cmdsRight, 1);
  tabs->addTab(pageCmds, QStringLiteral("命令"));

  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  close->setAccessibleName(QStringLiteral("关闭"));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  auto* root = new QVBoxLayout(this);
  root->addWidget(tabs, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(close);
  root->addLayout(bottom);

  // The connections come after both pages are built, because UpdateButtons and FillButtons use
  // widgets of each page and the filling below already triggers them.
  connect(m_btnNew, &QPushButton::clicked, this, &CCustomizeDlg::OnNewToolbar);
  connect(m_btnRename, &QPushButton::clicked, this, &CCustomizeDlg::OnRenameToolbar);
  connect(m_btnDelete, &QPushButton::clicked, this, &CCustomizeDlg::OnDeleteToolbar);
  connect(m_btnAdd, &QPushButton::clicked, this, &CCustomizeDlg::OnAddCommand);
  connect(m_btnRemove, &QPushButton::clicked, this, &CCustomizeDlg::OnRemoveButton);
  connect(m_listBars, &QListWidget::currentRowChanged, this, &CCustomizeDlg::UpdateButtons);
  connect(m_listBars, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // Refresh() sets check marks itself, which also raises itemChanged. Without this test,
    // rebuilding the list would act on the toolbars as if the user had clicked.
    if (m_bFilling) return;
    auto* bar = m_frame->findChild<QToolBar*>(item->data(Qt::UserRole).toString());
    if (bar) bar->setVisible(item->checkState() == Qt::Checked);
  });
  connect(m_comboTarget, &QComboBox::currentIndexChanged, this, &CCustomizeDlg::FillButtons);
  connect(m_listCommands, &QListWidget::currentRowChanged, this, &CCustomizeDlg::UpdateButtons);
  connect(m_listButtons, &QListWidget::currentRowChanged, this, &CCustomizeDlg::UpdateButtons);
  connect(m_bars, &CUserToolbars::changed, this, &CCustomizeDlg::Refresh);

  // The command list: every command of the menus, once.
  QList<QAction*> commands;
  CollectCommands(m_frame->menuBar()->actions(), commands);
  for (QAction* a : commands) {
    auto* item = new QListWidgetItem(a->icon(), StripMnemonic(a->text()), m_listCommands);
    item->setData(Qt::UserRole, a->data());
  }
  m_listCommands->setCurrentRow(0);
  // The "默认" entry carries -1, so its row is one ahead of the image numbers: row 1 is image 0. The
  // number is therefore read from the item's data, not from its row.
  auto* plain = new QListWidgetItem(QStringLiteral("默认"), m_listImages);
  plain->setData(Qt::UserRole, -1);
  for (int i = 0; i < m_bars->UserImages().size(); ++i) {
    auto* item = new QListWidgetItem(QIcon(m_bars->UserImages()[i]), QString(), m_listImages);
    item->setData(Qt::UserRole, i);
    item->setToolTip(QStringLiteral("图像 %1").arg(i + 1));
  }
  m_listImages->setCurrentRow(0);
  resize(560, 420);
  Refresh();
}

// Rebuilds both toolbar lists from the frame and from m_bars, then restores each selection by
// object name, which survives a rename. Both names must be read before clear() discards the items.
void CCustomizeDlg::Refresh() {
  m_bFilling = true;
  const QString selected = m_listBars->currentItem() ? m_listBars->currentItem()->data(Qt::UserRole).toString() : QString();
  m_listBars->clear();
  for (QToolBar* bar : m_frame->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    auto* item = new QListWidgetItem(bar->windowTitle(), m_listBars);
    item->setData(Qt::UserRole, bar->objectName());
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // isHidden() tells whether the bar itself is switched off; isVisible() would also be false
    // while the frame is not on screen.
    item->setCheckState(bar->isHidden() ? Qt::Unchecked : Qt::Checked);
    if (bar->objectName() == selected) m_listBars->setCurrentItem(item);
  }
  const QString target = m_comboTarget->currentData().toString();
  m_comboTarget->clear();
  for (QToolBar* bar : m_bars->Toolbars()) m_comboTarget->addItem(bar->windowTitle(), bar->objectName());
  const int at = m_comboTarget->findData(target);
  // If the former target is gone, the combo box stays on its first toolbar.
  if (at >= 0) m_comboTarget->setCurrentIndex(at);
  m_bFilling = false;
  FillButtons();
}

// Shows the buttons of the target bar, one row per button in the same order, so a row number is
// also the index for RemoveButton. A command without an action still gets a row, showing its
// number, to keep the two aligned.
void CCustomizeDlg::FillButtons() {
  const int row = m_listButtons->currentRow();
  m_listButtons->clear();
  if (QToolBar* bar = TargetBar()) {
    for (UINT cmd : m_bars->Buttons(bar)) {
      QAction* a = m_frame->Action(cmd);
      m_listButtons->addItem(a ? StripMnemonic(a->text()) : QString::number(cmd));
    }
  }
  // The former row is limited to the new length: row 3 becomes row 2 in a list of three, and an
  // empty list gives -1, no selection.
  m_listButtons->setCurrentRow(std::min(row, m_listButtons->count() - 1));
  UpdateButtons();
}

void CCustomizeDlg::UpdateButtons() {
  const bool user = m_bars->IdOf(SelectedBar()) != 0;
  m_btnRename->setEnabled(user);
  m_btnDelete->setEnabled(user);
  // The id range includes both ends, hence the + 1: ids 10 to 12 allow three toolbars. At the
  // limit Create() would return null.
  m_btnNew->setEnabled(m_bars->Toolbars().size() < int(ID_USER_TOOLBAR_LAST - ID_USER_TOOLBAR_FIRST + 1));
  m_btnAdd->setEnabled(TargetBar() && m_listCommands->currentItem());
  m_btnRemove->setEnabled(TargetBar() && m_listButtons->currentRow() >= 0);
}

// May return one of the frame's own toolbars, so callers check IdOf() before they rename or
// delete.
QToolBar* CCustomizeDlg::SelectedBar() const {
  QListWidgetItem* item = m_listBars->currentItem();
  return item ? m_frame->findChild<QToolBar*>(item->data(Qt::UserRole).toString()) : nullptr;
}

QToolBar* CCustomizeDlg::TargetBar() const {
  const QString name = m_comboTarget->currentData().toString();
  // A null name matches any toolbar in findChild, so an empty combo box must be caught here or
  // some unrelated bar would be returned.
  return name.isEmpty() ? nullptr : m_frame->findChild<QToolBar*>(name);
}

// Returns "" both when the user cancels and when the name is blank after trimming; callers treat
// either as no change.
QString CCustomizeDlg::AskName(const QString& title, const QString& initial) {
  QInputDialog dlg(this);
  dlg.setWindowTitle(title);
  dlg.setAccessibleName(title);
  dlg.setLabelText(QStringLiteral("工具栏名称(&T):"));
  dlg.setTextValue(initial);
  dlg.setOkButtonText(QStringLiteral("确定"));
  dlg.setCancelButtonText(QStringLiteral("取消"));
  if (DoModal(&dlg) != IDOK) return {};
  return dlg.textValue().trimmed();
}

void CCustomizeDlg::OnNewToolbar() {
  // The number is only a suggestion from the count: with two toolbars the dialog offers "自定义 3".
  // Titles need not be unique, since bars are told apart by object name.
  const int n = static_cast<int>(m_bars->Toolbars().size()) + 1;
  const QString name = AskName(QStringLiteral("新建工具栏"), QStringLiteral("自定义 %1").arg(n));
  if (name.isEmpty()) return;
  QToolBar* bar = m_bars->Create(name);
  if (!bar) return;
  bar->show();
  Refresh();
  // Refresh() keeps the earlier selection, so the new bar is selected explicitly, in the list and
  // as the target for commands. Its row has to be searched, because the list also holds the
  // frame's own toolbars.
  for (int i = 0; i < m_listBars->count(); ++i)
    if (m_listBars->item(i)->data(Qt::UserRole).toString() == bar->objectName()) m_listBars->setCurrentRow(i);
  m_comboTarget->setCurrentIndex(m_comboTarget->findData(bar->objectName()));
}

void CCustomizeDlg::OnRenameToolbar() {
  QToolBar* bar = SelectedBar();
  if (!m_bars->IdOf(bar)) return;
  const QString name = AskName(QStringLiteral("重命名工具栏"), bar->windowTitle());
  if (!name.isEmpty()) m_bars->Rename(bar, name);
}

void CCustomizeDlg::OnDeleteToolbar() {
  QToolBar* bar = SelectedBar();
  if (!m_bars->IdOf(bar)) return;
  const QString text = QStringLiteral("是否确实要删除工具栏“%1”？").arg(bar->windowTitle());
  // Anything but a clear yes, closing the box included, keeps the toolbar.
  if (MessageBox(this, text, QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  m_bars->Remove(bar);
}

void CCustomizeDlg::OnAddCommand() {
  QToolBar* bar = TargetBar();
  QListWidgetItem* cmd = m_listCommands->currentItem();
  if (!bar || !cmd) return;
  QListWidgetItem* image = m_listImages->currentItem();
  // Without a selected image the command's own icon is used. AddButton emits changed(), so the
  // button list is already rebuilt when this returns.
  m_bars->AddButton(bar, cmd->data(Qt::UserRole).toUInt(), image ? image->data(Qt::UserRole).toInt() : -1);
}

void CCustomizeDlg::OnRemoveButton() {
  QToolBar* bar = TargetBar();
  if (bar) m_bars->RemoveButton(bar, m_listButtons->currentRow());
}
