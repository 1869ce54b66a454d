/*
 * Mirrors a project's page list in a docked list widget. SetProject binds the pane to a project
 * and fills the list; from then on the project's signals keep row i in step with entry i. A press
 * travels from the list's entryPressed through the current selection to openPageRequested, which
 * carries the page id instead of the row. Beside its visible text each row stores the id and the
 * whole name under two item roles, and the getters read those back.
 */
#include "project/fileview.h"

#include <QAction>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/displaytext.h"
#include "project/model/project.h"

namespace {

// An entry shows its name cut for display and keeps it whole here.
constexpr int kFullTextRole = Qt::UserRole + 1;

}  // namespace

CListBoxEx::CListBoxEx(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Row numbers double as indexes into the project's list, so the rows must stay in insertion
  // order.
  setSortingEnabled(false);
  setContextMenuPolicy(Qt::PreventContextMenu);
}

void CListBoxEx::mousePressEvent(QMouseEvent* e) {
  // As a list box: only a left press on an entry selects; a press on the
  // blank area below the entries or with another button keeps the
  // selection and opens nothing.
  if (e->button() != Qt::LeftButton || !itemAt(e->position().toPoint())) {
    e->accept();
    return;
  }
  // The base class changes the selection first, so a listener to entryPressed already finds the
  // new state through GetCurSel.
  QListWidget::mousePressEvent(e);
  emit entryPressed();
}

CFileView::CFileView(QWidget* parent) : QDockWidget(parent) {
  // The pane shows no context menu of its own, nor the main window's.
  setContextMenuPolicy(Qt::PreventContextMenu);

  auto* content = new QWidget(this);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  m_wndPaneToolBar = new QToolBar(content);
  m_wndPaneToolBar->setObjectName(QStringLiteral("FileViewToolBar"));
  m_wndPaneToolBar->setIconSize(QSize(16, 16));
  m_wndPaneToolBar->setMovable(false);
  m_wndPaneToolBar->setFloatable(false);
  // Never offered among the bars the user can show or hide.
  m_wndPaneToolBar->toggleViewAction()->setVisible(false);
  QAction* button = m_wndPaneToolBar->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString());
  button->setData(ID_PANE_TOOLBAR_BUTTON);
  connect(button, &QAction::triggered, this, [] {});

  m_wndPageList = new CListBoxEx(content);
  m_wndPageList->setObjectName(QStringLiteral("PageList"));
  m_wndPageList->setProperty("ctrlId", 9);
  connect(m_wndPageList, &CListBoxEx::entryPressed, this, [this] {
    // A Ctrl press on the selected entry deselects it, which leaves -1 here and requests nothing.
    if (const int sel = GetCurSel(); sel >= 0) emit openPageRequested(GetItemData(sel));
  });

  layout->addWidget(m_wndPaneToolBar);
  layout->addWidget(m_wndPageList, 1);
  setWidget(content);
  setFocusProxy(m_wndPageList);
}

void CFileView::SetProject(const CProject* project) {
  // Unhooks all slots of the previous project, the lambda included; otherwise its signals would go
  // on changing rows that now belong to another list.
  if (m_pProject) disconnect(m_pProject, nullptr, this, nullptr);
  m_pProject = project;
  Refill();
  if (!project) return;
  connect(project, &CProject::nameChanged, this, &CFileView::ShowCaption);
  connect(project, &CProject::pagesReset, this, &CFileView::Refill);
  connect(project, &CProject::pageAdded, this, &CFileView::InsertEntry);
  // takeItem hands ownership of the row to the caller, so it is deleted here.
  connect(project, &CProject::pageRemoved, this, [this](int index) { delete m_wndPageList->takeItem(index); });
}

void CFileView::ShowCaption(const QString& name) {
  setWindowTitle(DisplayText(name));
  setAccessibleName(windowTitle());
}

void CFileView::Refill() {
  m_wndPageList->clear();
  if (!m_pProject) return;
  for (int i = 0; i < m_pProject->PageCount(); ++i) InsertEntry(i);
}

// Reads the entry back from the project, so the project must hold it before pageAdded is emitted.
// With three entries, AddPage appends the fourth and emits 3, which is both the entry read and the
// row filled.
void CFileView::InsertEntry(int index) {
  const PageEntry& entry = m_pProject->PageAt(index);
  auto* item = new QListWidgetItem(DisplayText(entry.name));
  item->setData(kFullTextRole, entry.name);
  item->setData(Qt::UserRole, entry.id);
  m_wndPageList->insertItem(index, item);
}

int CFileView::GetCount() const { return m_wndPageList->count(); }

QString CFileView::GetText(int i) const {
  const QListWidgetItem* item = m_wndPageList->item(i);
  return item ? item->data(kFullTextRole).toString() : QString();
}

int CFileView::GetItemData(int i) const {
  const QListWidgetItem* item = m_wndPageList->item(i);
  // 0 means no such row; it cannot be mistaken for a page, as page ids are positive.
  return item ? item->data(Qt::UserRole).toInt() : 0;
}

int CFileView::GetCurSel() const {
  const QList<QListWidgetItem*> selected = m_wndPageList->selectedItems();
  return selected.isEmpty() ? -1 : m_wndPageList->row(selected.first());
}

void CFileView::SetCurSel(int i) {
  if (i < 0 || i >= GetCount()) {
    m_wndPageList->clearSelection();
    return;
  }
  // Selecting from code does not emit entryPressed, so no page is opened by it.
  m_wndPageList->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
}
