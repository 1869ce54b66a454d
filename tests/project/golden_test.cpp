// The files a session writes, byte for byte: a project with its pages and
// the settings file, produced through the commands and the controls and
// compared with recorded copies. ZARN_RECORD_GOLDEN=1 rewrites the copies.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdlib>

#include "project/app_fixture.h"

namespace {

std::string GoldenPath(const std::string& name) {
  return std::string(ZARN_SOURCE_DIR) + "/tests/project/golden/" + name;
}

void ExpectGolden(const std::string& actualFile, const std::string& name) {
  const std::string actual = ReadFileBytes(actualFile);
  if (std::getenv("ZARN_RECORD_GOLDEN")) {
    WriteFileBytes(GoldenPath(name), actual);
    return;
  }
  EXPECT_EQ(actual, ReadFileBytes(GoldenPath(name))) << name;
}

class GoldenFilesTest : public AppFixture {};

TEST_F(GoldenFilesTest, ASessionWritesTheRecordedFiles) {
  StartFrame();
  NewProject("gold");
  ASSERT_NE(AddPage(), nullptr);
  CZarnView* first = View(0);
  ASSERT_NE(first, nullptr);
  // The newest page: its changes go to pageparm as typed.
  FindCtrl<QLineEdit>(first, 1015)->setText("250");
  FindCtrl<QCheckBox>(first, 1008)->click();
  FindCtrl<QCheckBox>(first, 1014)->click();
  FindCtrl<QPlainTextEdit>(first, 1001)->setPlainText("A\nB \"q\"");
  FindCtrl<QComboBox>(first, 1003)->setCurrentIndex(2);

  ASSERT_NE(AddPage("Dev07"), nullptr);  // sets prefix, width and lstId
  ASSERT_NE(AddPage(), nullptr);
  CZarnView* third = View(2);
  ASSERT_NE(third, nullptr);
  FindCtrl<QComboBox>(third, 1003)->setCurrentIndex(1);
  FindCtrl<QLineEdit>(third, 1005)->setText("8123");
  FindCtrl<QCheckBox>(third, 1037)->click();

  // The settings dialog, accepted with a changed prefix and start-up choice.
  QueueDialog([](QDialog& dlg) {
    FindCtrl<QLineEdit>(&dlg, 1030)->setText("Pg");
    FindCtrl<QLineEdit>(&dlg, 1004)->setText("6000");
    FindCtrl<QAbstractButton>(&dlg, 1033)->click();
    FindCtrl<QAbstractButton>(&dlg, IDOK)->click();
    return dlg.result() == QDialog::Accepted ? IDOK : IDCANCEL;
  });
  frame()->OnSettings();
  ASSERT_NE(AddPage(), nullptr);

  frame()->OnSaveProject();
  frame()->OnSetDefault();
  EndFrame();

  ExpectGolden(ProjFile("gold.dpf"), "gold.dpf");
  ExpectGolden(SysIni(), "sys.ini");

  // Reopened from the file, the pages read back what was written.
  StartFrame(QString::fromStdString(ProjFile("gold.dpf")));
  EXPECT_EQ(ListTexts().size(), 4);
  frame()->OnOpenPage(1, 0);
  ASSERT_NE(View(0), nullptr);
  EXPECT_EQ(FindCtrl<QLineEdit>(View(0), 1015)->text(), "250");
  EXPECT_EQ(FindCtrl<QPlainTextEdit>(View(0), 1001)->toPlainText(), "A\nB \"q\"");
}

}  // namespace
