// 帮助 → 使用说明: the guide found beside the installed program or, from a
// build tree, in the source tree; opened through the shell-open hook; a box
// when it is missing or cannot be shown.
#include "shell/guide.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <filesystem>

#include "platform/ui/shellopen.h"
#include "shell/resource.h"
#include "shell_fixture.h"

namespace {

class GuideTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetShellOpenHook([this](const QUrl& url) {
      m_opened << url;
      return m_openAnswer;
    });
    SetMessageBoxHook([this](QWidget*, const QString& text, const QString& caption, UINT) {
      m_boxes << caption + u'|' + text;
      return IDOK;
    });
  }
  void TearDown() override {
    SetShellOpenHook({});
    ShellTest::TearDown();
  }
  QString Dir(const std::string& sub) {
    std::filesystem::create_directories(m_dir.file(sub));
    return QString::fromStdString(m_dir.file(sub));
  }

  QList<QUrl> m_opened;
  bool m_openAnswer = true;
  QStringList m_boxes;
};

}  // namespace

TEST_F(GuideTest, FoundBesideTheInstalledPrefixOrInTheSourceTreeOfABuild) {
  // An installed layout: <prefix>/bin/zarn and <prefix>/share/doc/zarn/.
  const QString bin = Dir("usr/bin");
  const QString doc = Dir("usr/share/doc/zarn");
  EXPECT_EQ(GuideFile(bin), QString()) << "no README yet";
  EXPECT_EQ(InstalledGuideFile(bin), doc + QStringLiteral("/README.md"));
  WriteFileBytes(m_dir.file("usr/share/doc/zarn/README.md"), "# Zarn\n");
  EXPECT_EQ(GuideFile(bin), doc + QStringLiteral("/README.md"));
  // A folder of the build tree (this test program's) reads the sources'.
  EXPECT_EQ(GuideFile(QStringLiteral(ZARN_BUILD_DIR) + QStringLiteral("/tests")),
            QDir::cleanPath(QStringLiteral(ZARN_SOURCE_DIR "/README.md")));
  // Anywhere else: none, whatever README lies in the folder itself.
  const QString other = Dir("elsewhere/bin");
  WriteFileBytes(m_dir.file("elsewhere/bin/README.md"), "x\n");
  EXPECT_EQ(GuideFile(other), QString());
}

TEST_F(GuideTest, TheHelpMenuOpensTheGuideThroughTheShell) {
  auto frame = MakeFrame();
  QAction* guide = frame->Action(ID_HELP_FINDER);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->text(), QStringLiteral("使用说明"));
  EXPECT_TRUE(guide->isEnabled());
  guide->trigger();
  ASSERT_EQ(m_opened.size(), 1);
  EXPECT_TRUE(m_opened[0].isLocalFile());
  EXPECT_EQ(m_opened[0].toLocalFile(), GuideFile(QCoreApplication::applicationDirPath()));
  EXPECT_TRUE(m_opened[0].toLocalFile().endsWith(QStringLiteral("/README.md")));
  EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(u'\n').toStdString();

  // The desktop has nothing to show it with: a box says so.
  m_openAnswer = false;
  guide->trigger();
  ASSERT_EQ(m_boxes.size(), 1);
  EXPECT_TRUE(m_boxes[0].startsWith(QStringLiteral("使用说明|无法打开使用说明 ") + m_opened[0].toLocalFile()))
      << m_boxes[0].toStdString();
}

TEST_F(GuideTest, AMissingGuideIsToldInABox) {
  auto frame = MakeFrame();
  const QString bin = Dir("opt/zarn/bin");
  OpenGuide(frame.get(), bin);
  EXPECT_TRUE(m_opened.isEmpty());
  ASSERT_EQ(m_boxes.size(), 1);
  EXPECT_EQ(m_boxes[0], QStringLiteral("使用说明|找不到使用说明 %1，请重新安装本程序。")
                            .arg(QString::fromStdString(m_dir.file("opt/zarn/share/doc/zarn/README.md"))));
}
