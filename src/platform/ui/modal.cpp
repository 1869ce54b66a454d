#include "platform/ui/modal.h"

#include "platform/ui/translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTreeView>
#include <algorithm>
#include <QMessageBox>

namespace {
MessageBoxHook g_msgHook;
ModalHook g_modalHook;
OpenFileHook g_fileHook;
SaveFileHook g_saveHook;
int g_beeps = 0;
bool g_dismissed = false;

// The answer a dismissed box gives.
int CancelAnswer(UINT type) { return (type & MB_YESNO) ? IDNO : IDOK; }

// Qt's file model writes sizes and dates in the system's locale: the
// dialog shows them in the program's.
class CFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (index.column() == 3) return m_locale.toString(files->lastModified(source), QLocale::ShortFormat);
    if (files->isDir(source)) return QIdentityProxyModel::data(index, role);
    return m_locale.formattedDataSize(files->size(source));
  }

 private:
  QLocale m_locale = ChineseLocale();
};

// The detail view's columns as wide as what they show (the dialog's own
// widths suit short English texts), the name column the rest.
void FitFileColumns(QFileDialog& dlg) {
  auto* tree = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!tree) return;
  const QFontMetrics fm = tree->fontMetrics();
  const QLocale locale = ChineseLocale();
  const QDateTime late(QDate(2088, 12, 28), QTime(23, 58));
  const int pad = 4 * fm.averageCharWidth();
  const int widths[] = {0, fm.horizontalAdvance(locale.formattedDataSize(1023 * 1024 * 1024 + 1023 * 1024)) + pad,
                        fm.horizontalAdvance(QStringLiteral("文件夹文件夹文件")) + pad,
                        fm.horizontalAdvance(locale.toString(late, QLocale::ShortFormat)) + pad};
  QHeaderView* header = tree->header();
  for (int c = 1; c < 4 && c < header->count(); ++c)
    header->resizeSection(c, std::max({widths[c], header->sectionSizeHint(c), header->sectionSize(c)}));
  header->resizeSection(0, std::max(header->sectionSize(0), fm.horizontalAdvance(QLatin1Char('w')) * 28));
  int total = 0;
  for (int c = 0; c < header->count(); ++c) total += header->sectionSize(c);
  // Room for every column beside the sidebar.
  dlg.resize(std::max(dlg.sizeHint().width(), total + 260), std::max(dlg.sizeHint().height(), 460));
  // A type wider than the room given still shows whole once listed.
  if (auto* files = dlg.findChild<QFileSystemModel*>())
    QObject::connect(files, &QFileSystemModel::directoryLoaded, tree, [tree] {
      const int before = tree->header()->sectionSize(2);
      tree->resizeColumnToContents(2);
      if (tree->header()->sectionSize(2) < before) tree->header()->resizeSection(2, before);
    });
}

// Qt's own file dialog speaks the program's language rather than the
// desktop's; its main texts are set here in case no translation is found.
void SetDialogTexts(QFileDialog& dlg, const QString& lookIn, const QString& fileType, const QString& accept) {
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setLocale(ChineseLocale());
  dlg.setProxyModel(new CFileColumns(&dlg));
  FitFileColumns(dlg);
  dlg.setLabelText(QFileDialog::LookIn, lookIn);
  dlg.setLabelText(QFileDialog::FileName, QStringLiteral("文件名:"));
  dlg.setLabelText(QFileDialog::FileType, fileType);
  dlg.setLabelText(QFileDialog::Accept, accept);
  dlg.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
}
}  // namespace

void DismissAllModals() {
  // Set before anything closes, so a box raised while the open ones unwind is answered at once.
  g_dismissed = true;
  // Each pass ends the innermost one; bounded, as a widget that refuses to
  // go would otherwise keep the loop turning.
  for (int i = 0; i < 64; ++i) {
    // A popup menu can be open over a dialog, so it counts as innermost and goes first.
    QWidget* w = QApplication::activePopupWidget();
    if (!w) w = QApplication::activeModalWidget();
    if (!w) break;
    if (auto* dlg = qobject_cast<QDialog*>(w))
      dlg->done(QDialog::Rejected);
    else
      w->close();
    // A widget's close event can refuse close(); hiding it lets the next pass reach the one
    // beneath.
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
  // Drops the icon flags so the comparisons see the buttons alone: MB_YESNO | MB_ICONQUESTION is
  // 0x24, and 0x24 & 0xF is 0x4.
  const UINT buttons = type & MB_TYPEMASK;
  if (buttons == MB_YESNO) {
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
  } else if (buttons == MB_OKCANCEL) {
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
  } else {
    // MB_ICONWARNING (0x30) contains the MB_ICONQUESTION bit (0x20), so both bits must match: 0x20
    // & 0x30 gives 0x20, not a warning.
    box.setIcon((type & MB_ICONWARNING) == MB_ICONWARNING ? QMessageBox::Warning : QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Ok);
  }
  // The captions are set here, not left to a translation file that may be
  // missing.
  const struct {
    QMessageBox::StandardButton button;
    const char* text;
  } kCaptions[] = {{QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}, {QMessageBox::Ok, "确定"},
                   {QMessageBox::Cancel, "取消"}};
  // button() gives null for a button this box lacks, so one table serves all three layouts.
  for (const auto& c : kCaptions)
    if (QAbstractButton* b = box.button(c.button)) {
      b->setText(QString::fromUtf8(c.text));
      b->setAccessibleName(b->text());
    }
  const int answer = box.exec();
  // A box ended by DismissAllModals yields QDialog::Rejected (0), neither Yes nor Ok, so it takes
  // the negative answer, or IDOK where OK is the only button.
  switch (buttons) {
    case MB_YESNO:
      return answer == QMessageBox::Yes ? IDYES : IDNO;
    case MB_OKCANCEL:
      return answer == QMessageBox::Ok ? IDOK : IDCANCEL;
    default:
      return IDOK;
  }
}

int DoModal(QDialog* dlg) {
  if (g_dismissed) return IDCANCEL;
  // The hook takes the dialog by reference, so dlg must not be null.
  if (g_modalHook) return g_modalHook(*dlg);
  return dlg->exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

QString BrowseOpenFile(const QString& title, const QString& fileName, const QString& filter,
                       const QString& initialFolder) {
  if (g_dismissed) return {};
  if (g_fileHook) return g_fileHook(title, fileName, filter, initialFolder);
  QFileDialog dlg(nullptr, title.isEmpty() ? QStringLiteral("打开") : title);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  SetDialogTexts(dlg, QStringLiteral("查找范围:"), QStringLiteral("文件类型:"), QStringLiteral("打开"));
  if (!initialFolder.isEmpty()) dlg.setDirectory(initialFolder);
  // Comes after setDirectory: an absolute fileName moves the dialog to its own folder and so wins
  // over initialFolder.
  if (!fileName.isEmpty()) dlg.selectFile(fileName);
  if (!filter.isEmpty()) dlg.setNameFilter(filter);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().first();
}

void MessageBeep() {
  ++g_beeps;
  QApplication::beep();
}


void SetSaveFileHook(SaveFileHook hook) { g_saveHook = std::move(hook); }

QString BrowseSaveFile(const QString& title, const QString& fileName, const QString& filter, bool confirmOverwrite) {
  if (ModalsDismissed()) return {};
  if (g_saveHook) return g_saveHook(title, fileName, filter);
  QFileDialog dlg(nullptr, title.isEmpty() ? QStringLiteral("另存为") : title);
  // Qt's option is negative, hence the inversion: confirmOverwrite true leaves it off and Qt asks.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile accepts a name that does not exist yet, which ExistingFile would refuse.
  dlg.setFileMode(QFileDialog::AnyFile);
  SetDialogTexts(dlg, QStringLiteral("保存在:"), QStringLiteral("保存类型:"), QStringLiteral("保存"));
  if (!fileName.isEmpty()) dlg.selectFile(fileName);
  if (!filter.isEmpty()) dlg.setNameFilter(filter);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().first();
}
