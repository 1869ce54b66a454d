#include "platform/ui/modal.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {
MessageBoxHook g_msgHook;
ModalHook g_modalHook;
OpenFileHook g_fileHook;
int g_beeps = 0;
bool g_dismissed = false;

// The answer a dismissed box gives.
int CancelAnswer(UINT type) { return (type & MB_YESNO) ? IDNO : IDOK; }
}  // namespace

void DismissAllModals() {
  g_dismissed = true;
  // Each pass ends the innermost one; bounded, as a widget that refuses to
  // go would otherwise keep the loop turning.
  for (int i = 0; i < 64; ++i) {
    QWidget* w = QApplication::activePopupWidget();
    if (!w) w = QApplication::activeModalWidget();
    if (!w) break;
    if (auto* dlg = qobject_cast<QDialog*>(w))
      dlg->done(QDialog::Rejected);
    else
      w->close();
    if (w->isVisible()) w->hide();
  }
}

bool ModalsDismissed() { return g_dismissed; }
void ResetModalsDismissed() { g_dismissed = false; }

void SetMessageBoxHook(MessageBoxHook hook) { g_msgHook = std::move(hook); }
void SetModalHook(ModalHook hook) { g_modalHook = std::move(hook); }
void SetOpenFileHook(OpenFileHook hook) { g_fileHook = std::move(hook); }
int BeepCount() { return g_beeps; }

int MessageBox(QWidget* owner, const QString& text, const QString& caption, UINT type) {
  if (g_dismissed) return CancelAnswer(type);
  if (g_msgHook) return g_msgHook(owner, text, caption, type);
  QMessageBox box(owner);
  box.setWindowTitle(caption);
  box.setText(text);
  box.setAccessibleName(caption);
  if (type & MB_YESNO) {
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
  }
  box.setIcon((type & MB_ICONWARNING) == MB_ICONWARNING ? QMessageBox::Warning : QMessageBox::Information);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return IDOK;
}

int DoModal(QDialog* dlg) {
  if (g_dismissed) return IDCANCEL;
  if (g_modalHook) return g_modalHook(*dlg);
  return dlg->exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

QString BrowseOpenFile(const QString& title, const QString& fileName, const QString& filter,
                       const QString& initialFolder) {
  if (g_dismissed) return {};
  if (g_fileHook) return g_fileHook(title, fileName, filter, initialFolder);
  QFileDialog dlg(nullptr, title);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  if (!initialFolder.isEmpty()) dlg.setDirectory(initialFolder);
  if (!fileName.isEmpty()) dlg.selectFile(fileName);
  if (!filter.isEmpty()) dlg.setNameFilter(filter);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().first();
}

void MessageBeep() {
  ++g_beeps;
  QApplication::beep();
}
