// The hookable modal interactions: a test answers them without blocking.
#include "platform/ui/modal.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "platform/ui/translations.h"
#include "support/wait.h"

TEST(Modal, MessageBoxHookRecordsTheBoxAndGivesTheAnswer) {
  QString text, caption;
  UINT type = 0;
  int calls = 0;
  // Whatever the hook returns becomes the result of MessageBox(), so no box runs and the call
  // comes straight back.
  SetMessageBoxHook([&](QWidget*, const QString& t, const QString& c, UINT ty) {
    ++calls;
    text = t;
    caption = c;
    type = ty;
    return IDNO;
  });
  EXPECT_EQ(MessageBox(nullptr, "创建失败，请检查端口是否冲突", "提示", MB_YESNO | MB_ICONQUESTION), IDNO);
  // The hook holds references to this test's locals, so it is removed before they go out of scope.
  // Later tests also need the real box.
  SetMessageBoxHook({});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text, QString("创建失败，请检查端口是否冲突"));
  EXPECT_EQ(caption, QString("提示"));
  EXPECT_EQ(type, MB_YESNO | MB_ICONQUESTION);
}

TEST(Modal, DialogAndOpenFileHooksAnswerWithoutShowing) {
  QDialog dlg;
  dlg.setWindowTitle("name");
  QString seenTitle;
  SetModalHook([&](QDialog& d) {
    seenTitle = d.windowTitle();
    return IDCANCEL;
  });
  EXPECT_EQ(DoModal(&dlg), IDCANCEL);
  SetModalHook({});
  EXPECT_EQ(seenTitle, "name");
  EXPECT_FALSE(dlg.isVisible());

  // Joining the arguments into the reply lets one comparison show that each arrived in its place:
  // "/p/" + "a.dpf" + "|" + "*.dpf". The title is not checked.
  SetOpenFileHook([](const QString&, const QString& file, const QString& filter, const QString& folder) {
    return folder + file + "|" + filter;
  });
  EXPECT_EQ(BrowseOpenFile("t", "a.dpf", "*.dpf", "/p/"), "/p/a.dpf|*.dpf");
  SetOpenFileHook({});
}

TEST(Modal, BeepIsCounted) {
  // The count may already include beeps from earlier tests, so only the difference is compared.
  const int before = BeepCount();
  MessageBeep();
  EXPECT_EQ(BeepCount(), before + 1);
}

// ---- the real boxes, answered by a timer while they run modally

namespace {

// Polls for the modal widget of type T (bounded), hands it to `answer`, and
// closes whatever is still modal when time is up, so a test never hangs.
template <class T>
void AnswerWhenShown(std::function<void(T*)> answer) {
  // Call this before the blocking modal call: it returns at once, and the timer then fires inside
  // the dialog's own event loop. The timer therefore lives on the heap and deletes itself.
  auto* timer = new QTimer;
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    // A null or differently typed modal widget fails the cast and just counts as one more tick.
    if (auto* w = qobject_cast<T*>(modal)) {
      timer->deleteLater();
      // Stopped before answering, because an answer may run the event loop itself (the column test
      // waits inside its answer) and a further tick would answer again.
      timer->stop();
      answer(w);
      return;
    }
    if (++*ticks > 500) {  // 5 s
      timer->stop();
      timer->deleteLater();
      if (modal) modal->close();
    }
  });
  timer->start(10);
}

// Sorted so that the button order of the platform's style does not matter. Expected lists must
// follow QString order, by code unit: 否 (U+5426) before 是 (U+662F), 取 (U+53D6) before 确 (U+786E).
QStringList ButtonTexts(QMessageBox* box) {
  QStringList texts;
  for (QAbstractButton* b : box->buttons()) texts << b->text();
  texts.sort();
  return texts;
}

}  // namespace

TEST(Modal, MessageBoxButtonsReadChineseWithoutATranslation) {
  const struct {
    UINT type;
    QStringList texts;
    QMessageBox::StandardButton press;
    int answer;
  } cases[] = {
      {MB_YESNO | MB_ICONQUESTION, {"否", "是"}, QMessageBox::No, IDNO},
      {MB_YESNO, {"否", "是"}, QMessageBox::Yes, IDYES},
      {MB_OK | MB_ICONWARNING, {"确定"}, QMessageBox::Ok, IDOK},
      {MB_OKCANCEL, {"取消", "确定"}, QMessageBox::Cancel, IDCANCEL},
      {MB_OKCANCEL, {"取消", "确定"}, QMessageBox::Ok, IDOK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    QStringList seen, names;
    QString title;
    AnswerWhenShown<QMessageBox>([&](QMessageBox* box) {
      seen = ButtonTexts(box);
      // The accessible name is what a screen reader announces; it must equal the visible text, so
      // both are compared with the same list.
      for (QAbstractButton* b : box->buttons()) names << QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
      names.sort();
      title = box->windowTitle();
      box->button(c.press)->click();
    });
    EXPECT_EQ(MessageBox(nullptr, "是否真的要删除 A", "提示", c.type), c.answer);
    EXPECT_EQ(seen, c.texts);
    EXPECT_EQ(names, c.texts);
    EXPECT_EQ(title, "提示");
  }
}

TEST(Modal, QtsChineseTranslationIsFoundAndTheOpenFileDialogSpeaksIt) {
  ASSERT_TRUE(InstallChineseTranslations()) << "qt6-translations-l10n provides qtbase_zh_CN.qm";
  EXPECT_TRUE(InstallChineseTranslations());  // once only

  QString title, accept, reject, lookIn, detailTip;
  // Starts as true so that the check below fails if the answer never ran.
  bool native = true;
  AnswerWhenShown<QFileDialog>([&](QFileDialog* dlg) {
    native = !dlg->testOption(QFileDialog::DontUseNativeDialog);
    title = dlg->windowTitle();
    accept = dlg->labelText(QFileDialog::Accept);
    reject = dlg->labelText(QFileDialog::Reject);
    lookIn = dlg->labelText(QFileDialog::LookIn);
    // Looked up by the object name Qt gives the button inside its own dialog. If it is not found,
    // the tip stays empty and the comparison below fails.
    if (auto* b = dlg->findChild<QToolButton*>(QStringLiteral("detailModeButton"))) detailTip = b->toolTip();
    dlg->reject();
  });
  EXPECT_EQ(BrowseOpenFile(QString(), QString(), QString(), QDir::tempPath()), QString());
  RemoveChineseTranslations();
  EXPECT_FALSE(native);
  EXPECT_EQ(title, "打开");
  EXPECT_EQ(accept, "打开");
  EXPECT_EQ(reject, "取消");
  EXPECT_EQ(lookIn, "查找范围:");
  EXPECT_EQ(detailTip, "详情视图");  // from Qt's own translation
}

// The file dialog in the program's Chinese locale: its size, type and date
// columns read Chinese and have room for what they show.
TEST(Modal, TheFileDialogsColumnsReadChineseAndShowWhole) {
  UseChineseLocale();
  EXPECT_EQ(QLocale().language(), QLocale::Chinese);
  EXPECT_EQ(QLocale().territory(), QLocale::China);
  ASSERT_TRUE(InstallChineseTranslations());
  // The process id keeps test processes running side by side out of each other's folder.
  const QString folder = QDir::temp().filePath(QStringLiteral("zarn-dialog-%1").arg(QCoreApplication::applicationPid()));
  ASSERT_TRUE(QDir().mkpath(folder));
  {
    // The inner scope closes the file, so all 988 bytes are written before the dialog lists it.
    // Being under 1024, the size is shown in plain bytes, not in a larger unit.
    QFile f(folder + QStringLiteral("/readme.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(988, 'a'));
  }
  QStringList headers, row;
  QList<int> widths, needed;
  AnswerWhenShown<QFileDialog>([&](QFileDialog* dlg) {
    auto* tree = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
    // Without the tree nothing is collected, and the row count check after the dialog fails.
    if (!tree) {
      dlg->reject();
      return;
    }
    QAbstractItemModel* model = tree->model();
    QModelIndex file;
    // Qt's file model fills in asynchronously, so this waits for both the row and its date (column
    // 3). The index is looked up anew on each poll, as rows can move while the listing grows.
    WaitUntil([&] {
      const QModelIndex root = tree->rootIndex();
      for (int r = 0; r < model->rowCount(root); ++r)
        if (model->index(r, 0, root).data().toString() == QStringLiteral("readme.txt")) file = model->index(r, 0, root);
      return file.isValid() && !model->index(file.row(), 3, file.parent()).data().toString().isEmpty();
    });
    PumpEvents(50);
    for (int c = 0; c < 4; ++c) {
      headers << model->headerData(c, Qt::Horizontal).toString();
      const QString text = model->index(file.row(), c, file.parent()).data().toString();
      row << text;
      widths << tree->header()->sectionSize(c);
      needed << tree->fontMetrics().horizontalAdvance(text) + (c == 0 ? 24 : 0);
    }
    dlg->reject();
  });
  BrowseOpenFile(QString(), QString(), QString(), folder);
  // Read while the file still exists; the folder is removed just below.
  const QDateTime modified = QFileInfo(folder + QStringLiteral("/readme.txt")).lastModified();
  RemoveChineseTranslations();
  QDir(folder).removeRecursively();
  // The default locale is shared by the whole process. It is restored before the ASSERT below,
  // which would leave the test early on failure.
  QLocale::setDefault(QLocale::c());
  ASSERT_EQ(row.size(), 4);
  EXPECT_EQ(row[0], QStringLiteral("readme.txt"));
  EXPECT_EQ(row[1], ChineseLocale().formattedDataSize(988)) << row[1].toStdString();
  EXPECT_FALSE(row[1].contains(QStringLiteral("bytes"))) << row[1].toStdString();
  EXPECT_FALSE(row[3].contains(QStringLiteral("AM")) || row[3].contains(QStringLiteral("PM"))) << row[3].toStdString();
  EXPECT_EQ(row[3], ChineseLocale().toString(modified, QLocale::ShortFormat));
  for (int c = 0; c < 4; ++c)
    EXPECT_GE(widths[c], needed[c]) << headers[c].toStdString() << " \"" << row[c].toStdString() << "\" is cut";
}
