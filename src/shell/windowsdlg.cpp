/*
 * Shows the MDI area's windows in a list and acts on the selected rows. Fill builds the rows and
 * m_windows side by side, and Chosen uses the row number to get from a selected item back to its
 * window. Activating ends the dialog, while closing keeps it open and fills the list again. Each
 * selection change goes through UpdateButtons, which decides what may be pressed.
 */
#include "shell/windowsdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "page/childframe.h"

CWindowsDlg::CWindowsDlg(QMdiArea* area, QWidget* parent) : QDialog(parent), m_area(area) {
  setObjectName(QStringLiteral("WindowsDlg"));
  setWindowTitle(QStringLiteral("窗口"));
  setAccessibleName(windowTitle());
  auto* caption = new QLabel(QStringLiteral("选择窗口(&S):"), this);
  m_wndList = new QListWidget(this);
  m_wndList->setAccessibleName(QStringLiteral("选择窗口"));
  m_wndList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The buddy makes Alt+S in the caption move the focus to the list.
  caption->setBuddy(m_wndList);

  m_btnActivate = new QPushButton(QStringLiteral("激活(&A)"), this);
  m_btnClose = new QPushButton(QStringLiteral("关闭窗口(&C)"), this);
  auto* done = new QPushButton(QStringLiteral("关闭"), this);
  m_btnActivate->setAccessibleName(QStringLiteral("激活"));
  m_btnClose->setAccessibleName(QStringLiteral("关闭窗口"));
  done->setAccessibleName(QStringLiteral("关闭"));
  m_btnActivate->setDefault(true);
  connect(m_btnActivate, &QPushButton::clicked, this, &CWindowsDlg::OnActivate);
  connect(m_btnClose, &QPushButton::clicked, this, &CWindowsDlg::OnCloseWindows);
  // Rejecting undoes nothing: windows closed from here stay closed.
  connect(done, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_wndList, &QListWidget::itemDoubleClicked, this, &CWindowsDlg::OnActivate);
  connect(m_wndList, &QListWidget::itemSelectionChanged, this, &CWindowsDlg::UpdateButtons);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_btnActivate);
  buttons->addWidget(m_btnClose);
  buttons->addStretch(1);
  buttons->addWidget(done);
  auto* left = new QVBoxLayout;
  left->addWidget(caption);
  left->addWidget(m_wndList, 1);
  auto* root = new QHBoxLayout(this);
  root->addLayout(left, 1);
  root->addLayout(buttons);
  resize(420, 300);
  Fill();
}

void CWindowsDlg::Fill() {
  m_wndList->clear();
  m_windows.clear();
  if (!m_area) return;
  QMdiSubWindow* current = m_area->currentSubWindow();
  for (QMdiSubWindow* w : m_area->subWindowList(QMdiArea::CreationOrder)) {
    // Skipped before either list grows, so row numbers and m_windows indexes stay equal.
    if (IsClosedFrame(w)) continue;  // deletion still pending
    const QString title = w->windowTitle().isEmpty() ? QStringLiteral("（无标题）") : w->windowTitle();
    auto* item = new QListWidgetItem(title, m_wndList);
    m_windows.append(w);
    if (w == current) {
      item->setSelected(true);
      m_wndList->setCurrentItem(item);
    }
  }
  // Called directly because an area without windows may change no selection and so send no signal.
  UpdateButtons();
}

// With three rows selected only closing is offered, since just one window can be made active.
void CWindowsDlg::UpdateButtons() {
  const int n = static_cast<int>(m_wndList->selectedItems().size());
  m_btnActivate->setEnabled(n == 1);
  m_btnClose->setEnabled(n > 0);
}

QList<QMdiSubWindow*> CWindowsDlg::Chosen() const {
  QList<QMdiSubWindow*> out;
  // Goes by row, not by selectedItems(), because the row is the index into m_windows and gives a
  // fixed top-down order. A window deleted meanwhile reads as null and is left out.
  for (int row = 0; row < m_wndList->count(); ++row)
    if (m_wndList->item(row)->isSelected() && m_windows.value(row)) out.append(m_windows.value(row));
  return out;
}

void CWindowsDlg::OnActivate() {
  const QList<QMdiSubWindow*> chosen = Chosen();
  if (chosen.isEmpty() || !m_area) return;
  // A double click gets here without the button, so several rows may be selected; the topmost
  // wins.
  CChildFrame::ShowPageFrame(m_area, chosen.first());
  accept();
}

void CWindowsDlg::OnCloseWindows() {
  // Guarded: closing one page may take others with it.
  QList<QPointer<QMdiSubWindow>> chosen;
  for (QMdiSubWindow* w : Chosen()) chosen.append(w);
  for (const auto& w : chosen)
    if (w) w->close();
  // A window that refused to close shows up again, selected only if it is the current one.
  Fill();
}
