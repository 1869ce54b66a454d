// Toolbar customisation: user toolbars created, filled, renamed, deleted
// and kept across starts; user images from ./UserImages.bmp.
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QInputDialog>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "shell/customize.h"
#include "shell/resource.h"
#include "shell_fixture.h"
#include "support/accessible.h"

namespace {

// Runs the test body with the current directory set to `dir`.
class CurrentDir {
 public:
  // The old path is read in the initialiser list, before the body changes it. Declare this object
  // ahead of the frame, so that the frame is built, used and destroyed inside `dir`, and the old
  // path comes back even when an ASSERT leaves the test early.
  explicit CurrentDir(const std::string& dir) : m_old(QDir::currentPath()) { QDir::setCurrent(QString::fromStdString(dir)); }
  ~CurrentDir() { QDir::setCurrent(m_old); }

 private:
  QString m_old;
};

// A strip of `n` 16 x 16 images, each a different colour.
void WriteStrip(const std::string& path, int n) {
  // Image i covers x = 16 * i to 16 * i + 15. Hues are 40 apart, so they stay distinct and within
  // 0 to 359 for up to nine images (8 * 40 = 320).
  QImage img(16 * n, 16, QImage::Format_RGB32);
  QPainter p(&img);
  for (int i = 0; i < n; ++i) p.fillRect(16 * i, 0, 16, 16, QColor::fromHsv(i * 40, 200, 220));
  // The painter must let go of the image before it is saved.
  p.end();
  ASSERT_TRUE(img.save(QString::fromStdString(path), "BMP"));
}

// Answers the name prompt with `name`.
void AnswerName(const QString& name) {
  // The name is captured by value because the hook runs after this call has returned. The cast is
  // to a reference, so any dialog other than the name prompt throws instead of being answered by
  // mistake.
  SetModalHook([name](QDialog& dlg) {
    auto& input = dynamic_cast<QInputDialog&>(dlg);
    input.setTextValue(name);
    return IDOK;
  });
}

// Finds a row by the command id stored in its UserRole data, so the tests do not depend on the
// order of the list. The result is -1 when the id is absent.
int RowOf(QListWidget* list, UINT id) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->data(Qt::UserRole).toUInt() == id) return i;
  return -1;
}

}  // namespace

TEST_F(ShellTest, UserImagesComeFromTheCurrentDirectory) {
  WriteStrip(m_dir.file("UserImages.bmp"), 3);
  CurrentDir cd(m_dir.path());
  auto frame = MakeFrame();
  ASSERT_EQ(frame->UserToolbars()->UserImages().size(), 3);
  EXPECT_EQ(frame->UserToolbars()->UserImages()[1].size(), QSize(16, 16));
  QImage strip(QString::fromStdString(m_dir.file("UserImages.bmp")));
  // Pixel (8, 8) of image 1 is x = 16 + 8 = 24 in the strip. The inequality after it would catch a
  // loader that cuts image 0 every time.
  EXPECT_EQ(frame->UserToolbars()->UserImages()[1].toImage().pixel(8, 8), strip.pixel(16 + 8, 8));
  EXPECT_NE(frame->UserToolbars()->UserImages()[1].toImage().pixel(8, 8), strip.pixel(8, 8));
}

TEST_F(ShellTest, UserImagesOverTheSizeLimitOrMissingAreIgnored) {
  {
    CurrentDir cd(m_dir.path());  // no file here
    auto frame = MakeFrame();
    EXPECT_TRUE(frame->UserToolbars()->UserImages().isEmpty());
  }
  // Even at three bytes a pixel this is 600 * 600 * 3 = 1,080,000 bytes, above the 819200 limit
  // that the assertion below checks against.
  QImage big(600, 600, QImage::Format_RGB32);
  big.fill(Qt::red);
  ASSERT_TRUE(big.save(QString::fromStdString(m_dir.file("UserImages.bmp")), "BMP"));
  ASSERT_GT(std::filesystem::file_size(m_dir.file("UserImages.bmp")), 819200u);
  CurrentDir cd(m_dir.path());
  auto frame = MakeFrame();
  EXPECT_TRUE(frame->UserToolbars()->UserImages().isEmpty());
}

TEST_F(ShellTest, CustomiseDialogCreatesFillsRenamesAndDeletesToolbars) {
  WriteStrip(m_dir.file("UserImages.bmp"), 2);
  CurrentDir cd(m_dir.path());
  auto frame = MakeFrame();
  frame->OnCommand(126);
  CCustomizeDlg* dlg = frame->CustomizeDialog();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_FALSE(dlg->isModal());
  // Row 0 is the built-in bar, for which delete stays disabled; the first user toolbar therefore
  // appears as row 1 in the steps below.
  EXPECT_EQ(dlg->m_listBars->count(), 1);  // "标准"
  EXPECT_FALSE(dlg->m_btnDelete->isEnabled());

  // The answer has to be in place before OnNewToolbar, which asks for the name while it runs.
  AnswerName(QStringLiteral("我的工具栏"));
  dlg->OnNewToolbar();
  QList<QToolBar*> bars = frame->UserToolbars()->Toolbars();
  ASSERT_EQ(bars.size(), 1);
  QToolBar* mine = bars[0];
  EXPECT_EQ(mine->windowTitle(), QStringLiteral("我的工具栏"));
  EXPECT_EQ(frame->UserToolbars()->IdOf(mine), ID_USER_TOOLBAR_FIRST);
  EXPECT_EQ(dlg->m_listBars->count(), 2);
  EXPECT_TRUE(dlg->m_btnDelete->isEnabled());

  // Put "连接所有" with user image 2 and "关闭所有" with its own image on it.
  dlg->m_listCommands->setCurrentRow(RowOf(dlg->m_listCommands, ID_CONNECT_ALL));
  // Row 0 of the image list means the command's own image, so row n picks user image n - 1. Row 2
  // here is stored as 1, and row 0 below is stored as -1.
  dlg->m_listImages->setCurrentRow(2);
  dlg->OnAddCommand();
  dlg->m_listCommands->setCurrentRow(RowOf(dlg->m_listCommands, ID_CLOSE_ALL));
  dlg->m_listImages->setCurrentRow(0);
  dlg->OnAddCommand();
  EXPECT_EQ(frame->UserToolbars()->Buttons(mine), QList<UINT>({ID_CONNECT_ALL, ID_CLOSE_ALL}));
  EXPECT_EQ(frame->UserToolbars()->ButtonImages(mine), QList<int>({1, -1}));
  EXPECT_EQ(dlg->m_listButtons->count(), 2);
  // The button runs its command and follows its enabling; the bar ends in
  // a customise button.
  QAction* connect = mine->actions().at(0);
  EXPECT_EQ(connect->data().toUInt(), ID_CONNECT_ALL);
  EXPECT_EQ(connect->isEnabled(), frame->Action(ID_CONNECT_ALL)->isEnabled());
  // The customise button is the last action of the bar but not one of its own buttons: Buttons()
  // above lists just the two added commands.
  EXPECT_EQ(mine->actions().last()->data().toUInt(), ID_VIEW_CUSTOMIZE);

  // Hide and show it from the list.
  mine->show();
  // Changing the check state is enough to hide or show the bar. isHidden() is tested because it
  // tells the bar's own state even while the frame has not been shown.
  dlg->m_listBars->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(mine->isHidden());
  dlg->m_listBars->item(1)->setCheckState(Qt::Checked);
  EXPECT_FALSE(mine->isHidden());

  dlg->m_listBars->setCurrentRow(1);
  AnswerName(QStringLiteral("常用"));
  dlg->OnRenameToolbar();
  EXPECT_EQ(mine->windowTitle(), QStringLiteral("常用"));
  EXPECT_EQ(dlg->m_listBars->item(1)->text(), QStringLiteral("常用"));

  // Index 0 is the only user toolbar, and the removal below acts on the toolbar chosen here. Row 1
  // of its buttons is ID_CLOSE_ALL, so ID_CONNECT_ALL must remain.
  dlg->m_comboTarget->setCurrentIndex(0);
  // Announced by the toolbar it names, related to its label.
  EXPECT_EQ(AccessibleNameOf(dlg->m_comboTarget), dlg->m_comboTarget->currentText());
  EXPECT_FALSE(dlg->m_comboTarget->currentText().isEmpty());
  EXPECT_EQ(LabelsOf(dlg->m_comboTarget), QStringList{QStringLiteral("工具栏(T):")});
  dlg->m_listButtons->setCurrentRow(1);
  dlg->OnRemoveButton();
  EXPECT_EQ(frame->UserToolbars()->Buttons(mine), QList<UINT>({ID_CONNECT_ALL}));

  // Delete asks first; "否" keeps it.
  QString question;
  // Keeps caption and text together, so the check can show that the question names the toolbar
  // about to go.
  SetMessageBoxHook([&](QWidget*, const QString& text, const QString& caption, UINT) {
    question = caption + text;
    return IDNO;
  });
  dlg->m_listBars->setCurrentRow(1);
  dlg->OnDeleteToolbar();
  EXPECT_EQ(frame->UserToolbars()->Toolbars().size(), 1);
  EXPECT_TRUE(question.contains(QStringLiteral("常用")));
  SetMessageBoxHook([](QWidget*, const QString&, const QString&, UINT) { return IDYES; });
  dlg->OnDeleteToolbar();
  EXPECT_TRUE(frame->UserToolbars()->Toolbars().isEmpty());
  EXPECT_EQ(dlg->m_listBars->count(), 1);
}

TEST_F(ShellTest, UserToolbarsAreKeptAcrossStarts) {
  WriteStrip(m_dir.file("UserImages.bmp"), 2);
  CurrentDir cd(m_dir.path());
  {
    // The first frame is closed and destroyed within this block, so the second one can know the
    // toolbars only from what was stored.
    auto frame = MakeFrame();
    frame->show();
    CUserToolbars* u = frame->UserToolbars();
    QToolBar* a = u->Create(QStringLiteral("甲"));
    QToolBar* b = u->Create(QStringLiteral("乙"));
    ASSERT_TRUE(a && b);
    u->AddButton(a, ID_START_ALL, 0);
    u->AddButton(a, ID_STOP_ALL);
    u->AddButton(b, ID_APP_ABOUT);
    // One bar is hidden and the other left showing, so that the restored visibility is seen to be
    // kept for each bar.
    b->hide();
    frame->close();
  }
  auto frame = MakeFrame();
  frame->show();
  const QList<QToolBar*> bars = frame->UserToolbars()->Toolbars();
  ASSERT_EQ(bars.size(), 2);
  EXPECT_EQ(bars[0]->windowTitle(), QStringLiteral("甲"));
  EXPECT_EQ(bars[1]->windowTitle(), QStringLiteral("乙"));
  EXPECT_EQ(frame->UserToolbars()->Buttons(bars[0]), QList<UINT>({ID_START_ALL, ID_STOP_ALL}));
  // A button added without an image argument reads back as -1, after a restart too.
  EXPECT_EQ(frame->UserToolbars()->ButtonImages(bars[0]), QList<int>({0, -1}));
  EXPECT_EQ(frame->UserToolbars()->Buttons(bars[1]), QList<UINT>({ID_APP_ABOUT}));
  EXPECT_FALSE(bars[0]->isHidden());
  EXPECT_TRUE(bars[1]->isHidden());
  // A restored button still runs its command.
  QString shown;
  SetModalHook([&](QDialog& dlg) {
    shown = dlg.windowTitle();
    return IDOK;
  });
  bars[1]->actions().at(0)->trigger();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("关于")));
}

TEST_F(ShellTest, AtMostTenUserToolbars) {
  auto frame = MakeFrame();
  // Ids are handed out in rising order from the first, and the bound is inclusive, so this loop
  // uses up the whole range and the next Create has to return null.
  for (UINT id = ID_USER_TOOLBAR_FIRST; id <= ID_USER_TOOLBAR_LAST; ++id) {
    QToolBar* bar = frame->UserToolbars()->Create(QStringLiteral("t%1").arg(id));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(frame->UserToolbars()->IdOf(bar), id);
  }
  EXPECT_EQ(frame->UserToolbars()->Create(QStringLiteral("too many")), nullptr);
  // A freed id is used again.
  frame->UserToolbars()->Remove(frame->UserToolbars()->Toolbars().at(3));
  QToolBar* again = frame->UserToolbars()->Create(QStringLiteral("again"));
  ASSERT_NE(again, nullptr);
  // The bar removed at index 3 held ID_USER_TOOLBAR_FIRST + 3. That is the one free id, so the new
  // bar must get it.
  EXPECT_EQ(frame->UserToolbars()->IdOf(again), ID_USER_TOOLBAR_FIRST + 3);
}
