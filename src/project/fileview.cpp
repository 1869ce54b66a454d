#include "project/fileview.h"

#include <QAction>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/displaytext.h"
#include "core/fs/appfolder.h"
#include "platform/ui/modal.h"
#include "core/ini/ini.h"
#include "core/ini/values.h"
#include "core/settings/settings.h"
#include "shell/mainframe.h"

namespace {

// An entry shows its name cut for display and keeps it whole here.
constexpr int kFullTextRole = Qt::UserRole + 1;

bool NamesProject(const QString& path) { return !path.isEmpty() && path != QLatin1String("none"); }

}  // namespace

CListBoxEx::CListBoxEx(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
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
  QListWidget::mousePressEvent(e);
  for (QObject* p = parent(); p; p = p->parent()) {
    if (auto* pane = qobject_cast<CFileView*>(p)) {
      SendMessage(pane, WM_OPEN_PAGE, 0, 0);
      return;
    }
  }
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

  layout->addWidget(m_wndPaneToolBar);
  layout->addWidget(m_wndPageList, 1);
  setWidget(content);
  setFocusProxy(m_wndPageList);
}

constexpr int kMaxPages = 10000;

void CFileView::LoadPageList() {
  if (!g_pMainFrame) return;
  const QString path = g_pMainFrame->m_strProjectPath;
  if (!NamesProject(path)) return;
  ResetContent();
  const CIniFile ini(path.toStdString());
  setWindowTitle(DisplayText(QString::fromStdString(settings::ReadProjectName(ini))));
  setAccessibleName(windowTitle());
  int count = settings::ReadPageCount(ini);
  // A hand-edited count in the billions would hang the program filling the
  // list; no real project comes near the cap.
  if (count > kMaxPages) {
    count = kMaxPages;
    g_pMainFrame->ShowStatusMessage(QStringLiteral("工程页面数过大，只载入前 %1 个页面").arg(kMaxPages));
  }
  g_pMainFrame->m_nLastId = settings::ReadLastId(ini);
  for (int i = 1; i <= count; ++i) {
    const int row = AddString(QString::fromStdString(settings::ReadListedPage(ini, i)));
    SetItemData(row, i);
    ++g_pMainFrame->m_nPageCounter;
  }
}

bool CFileView::SavePageList() {
  if (!g_pMainFrame) return true;
  const QString path = g_pMainFrame->m_strProjectPath;
  // A path that names a folder (the start-up's empty `last`) is no project
  // file: there is nothing to save.
  if (!NamesProject(path) || path.endsWith(u'/')) return true;
  const std::string file = path.toStdString();
  if (const std::size_t slash = file.rfind('/'); slash != std::string::npos && slash > 0)
    EnsureFolder(file.substr(0, slash));
  CIniFile ini(file);
  const int count = GetCount();
  settings::WriteProjectName(ini, settings::ReadProjectName(ini));
  settings::WritePageCount(ini, count);
  for (int i = 0; i < count; ++i) settings::WritePageEntry(ini, i + 1, GetText(i).toStdString());
  return ini.Save();
}

int CFileView::DeleteSelectedPage() {
  const int sel = GetCurSel();
  if (sel < 0) {
    ::MessageBox(this, QStringLiteral("请先选中你要删除的页面"), QStringLiteral("提示"), MB_OK);
    return -1;
  }
  if (::MessageBox(this, QStringLiteral("是否真的要删除 %1").arg(DisplayText(GetText(sel))), QStringLiteral("提示"),
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
    return -1;
  // The answer may have taken a while; the entry asked about is still the
  // one at `sel`, as nothing but this pane changes the list.
  const int id = GetItemData(sel);
  DeleteString(sel);
  if (GetCount() == 0 && g_pMainFrame) g_pMainFrame->m_nPageCounter = 0;
  return id;
}

int CFileView::GetCount() const { return m_wndPageList->count(); }

QString CFileView::GetText(int i) const {
  const QListWidgetItem* item = m_wndPageList->item(i);
  return item ? item->data(kFullTextRole).toString() : QString();
}

int CFileView::AddString(const QString& text) {
  auto* item = new QListWidgetItem(DisplayText(text));
  item->setData(kFullTextRole, text);
  m_wndPageList->addItem(item);
  return m_wndPageList->count() - 1;
}

void CFileView::SetItemData(int i, int id) {
  if (QListWidgetItem* item = m_wndPageList->item(i)) item->setData(Qt::UserRole, id);
}

int CFileView::GetItemData(int i) const {
  const QListWidgetItem* item = m_wndPageList->item(i);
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
  m_wndPageList->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
}

void CFileView::DeleteString(int i) { delete m_wndPageList->takeItem(i); }

void CFileView::ResetContent() { m_wndPageList->clear(); }

LRESULT CFileView::OnOpenSelectedPage(WPARAM, LPARAM lParam) {
  const int sel = GetCurSel();
  if (sel >= 0 && g_pMainFrame)
    PostMessage(g_pMainFrame, WM_OPEN_PAGE, static_cast<WPARAM>(GetItemData(sel)), lParam);
  return 0;
}

LRESULT CFileView::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const QByteArray&) {
  if (msg == WM_OPEN_PAGE) return OnOpenSelectedPage(wParam, lParam);
  return 0;
}

bool CFileView::event(QEvent* e) { return DispatchMessageEvent(e, this) || QDockWidget::event(e); }
