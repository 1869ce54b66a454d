// The hookable modal interactions: a test answers them without blocking.
#include "platform/ui/modal.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "platform/ui/translations.h"

TEST(Modal, MessageBoxHookRecordsTheBoxAndGivesTheAnswer) {
  QString text, caption;
  UINT type = 0;
  int calls = 0;
  SetMessageBoxHook([&](QWidget*, const QString& t, const QString& c, UINT ty) {
    ++calls;
    text = t;
    caption = c;
    type = ty;
    return IDNO;
  });
  EXPECT_EQ(MessageBox(nullptr, "创建失败，请检查端口是否冲突", "提示", MB_YESNO | MB_ICONQUESTION), IDNO);
  // The hook refers to this test's locals, so it has to be removed before they go out of scope.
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

  SetOpenFileHook([](const QString&, const QString& file, const QString& filter, const QString& folder) {
    return folder + file + "|" + filter;
  });
  // The answer is built from three of the arguments, so swapped ones would show: "/p/" + "a.dpf" +
  // "|" + "*.dpf". The title "t" does not enter into it.
  EXPECT_EQ(BrowseOpenFile("t", "a.dpf", "*.dpf", "/p/"), "/p/a.dpf|*.dpf");
  SetOpenFileHook({});
}

TEST(Modal, BeepIsCounted) {
  // The count is compared with its earlier value because other beeps in the same process may
  // already have raised it.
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
  // The timer has no parent; both ways out of the slot below stop it and delete it.
  auto* timer = new QTimer;
  // The slot's lambda is not mutable, so its captures are const; the counter sits behind a pointer
  // to remain changeable from tick to tick.
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* w = qobject_cast<T*>(modal)) {
      // The timer is finished before `answer` runs, because the answer may run events itself and
      // another tick would then answer the same box twice. Deletion is deferred since this code is
      // still running inside the timer's own signal.
      timer->deleteLater();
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

QStringList ButtonTexts(QMessageBox* box) {
  QStringList texts;
  for (QAbstractButton* b : box->buttons()) texts << b->text();
  // Button order follows the platform style, so the texts are compared sorted by code point: 否
  // (U+5426) comes before 是 (U+662F), and 取 (U+53D6) before 确 (U+786E). The expected lists below
  // have to be written in that order.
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
    // Has to be armed before MessageBox, which returns only when the box has closed. The lambda
    // may capture locals by reference because it runs inside that call.
    AnswerWhenShown<QMessageBox>([&](QMessageBox* box) {
      seen = ButtonTexts(box);
      // The accessible name is what a screen reader speaks; it has to equal the visible text.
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
  bool native = true;
  AnswerWhenShown<QFileDialog>([&](QFileDialog* dlg) {
    native = !dlg->testOption(QFileDialog::DontUseNativeDialog);
    title = dlg->windowTitle();
    accept = dlg->labelText(QFileDialog::Accept);
    reject = dlg->labelText(QFileDialog::Reject);
    lookIn = dlg->labelText(QFileDialog::LookIn);
    // This is the object name of a button inside Qt's own dialog. If it is not found, detailTip
    // stays empty and the last expectation fails instead of the test crashing.
    if (auto* b = dlg->findChild<QToolButton*>(QStringLiteral("detailModeButton"))) detailTip = b->toolTip();
    dlg->reject();
  });
  EXPECT_EQ(BrowseOpenFile(QString(), QString(), QString(), QDir::tempPath()), QString());
  // Translators apply to the whole application, so this one is taken out again before other tests
  // read button texts.
  RemoveChineseTranslations();
  EXPECT_FALSE(native);
  EXPECT_EQ(title, "打开");
  EXPECT_EQ(accept, "打开");
  EXPECT_EQ(reject, "取消");
  EXPECT_EQ(lookIn, "查找范围:");
  EXPECT_EQ(detailTip, "详情视图");  // from Qt's own translation
}
