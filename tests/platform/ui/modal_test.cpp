// The hookable modal interactions: a test answers them without blocking.
#include "platform/ui/modal.h"

#include <gtest/gtest.h>

#include <QDialog>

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
  EXPECT_EQ(BrowseOpenFile("t", "a.dpf", "*.dpf", "/p/"), "/p/a.dpf|*.dpf");
  SetOpenFileHook({});
}

TEST(Modal, BeepIsCounted) {
  const int before = BeepCount();
  MessageBeep();
  EXPECT_EQ(BeepCount(), before + 1);
}
