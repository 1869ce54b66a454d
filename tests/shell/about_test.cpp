// The about box: the build's texts as the project has them, a web address
// (when a build has one) blue and clickable, and the empty lines of a build
// without a maker's name.
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include "shell/aboutdlg.h"
#include "shell/buildinfo.h"
#include "shell_fixture.h"

namespace {
// Takes the https addresses the program asks the desktop to open, while it lives.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
  ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls.append(url); }
};

// The build has no web address; these tests give it one.
AboutTexts WithWebAddress() {
  AboutTexts t = AboutTexts::FromBuild();
  t.web = QStringLiteral("https://zarn.test/");
  return t;
}
}  // namespace

TEST_F(ShellTest, AboutBoxShowsTheBuildTexts) {
  auto frame = MakeFrame();
  QString caption;
  std::map<int, QString> lines;
  bool webEnabled = true;
  SetModalHook([&](QDialog& dlg) {
    auto& about = dynamic_cast<CAboutDlg&>(dlg);
    caption = about.windowTitle();
    for (int id = 1018; id <= 1024; ++id) lines[id] = about.GetDlgItem(id)->text();
    lines[1032] = about.GetDlgItem(1032)->text();
    webEnabled = about.GetDlgItem(1022)->isEnabled();
    return IDOK;
  });
  frame->OnCommand(57664);
  const QString product = QString::fromUtf8(buildinfo::kCaption);
  EXPECT_EQ(caption, QStringLiteral("关于 ") + product);
  EXPECT_EQ(lines[1032], product);
  EXPECT_EQ(lines[1018], QStringLiteral("版本：V") + QString::fromUtf8(buildinfo::kVersion));
  // A git describe, or "unknown" for sources outside git.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^修订：([0-9A-Za-z._+-]+)$)")).match(lines[1019]).hasMatch())
      << lines[1019].toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^构建日期：\d{4}-\d{2}-\d{2}$)")).match(lines[1020]).hasMatch())
      << lines[1020].toStdString();
  EXPECT_EQ(lines[1021], QStringLiteral("许可证：MIT"));
  EXPECT_EQ(lines[1022], QString());  // the project has no web address
  EXPECT_FALSE(webEnabled);
  EXPECT_EQ(lines[1023], QStringLiteral("Copyright (c) 2026 Zarn developers"));
  EXPECT_EQ(lines[1024], QStringLiteral("出品：Zarn Project"));
  // Nothing the project does not have: no phone, e-mail, web or serial number.
  for (const auto& [id, text] : lines) {
    for (const char* made : {"电话", "邮箱", "网址", "序列号", "@", "http", "example"})
      EXPECT_FALSE(text.contains(QString::fromUtf8(made))) << id << ": " << text.toStdString();
  }
}

TEST_F(ShellTest, AboutBoxNamesTheRevisionOfAGitCheckout) {
  const QString rev = QString::fromUtf8(buildinfo::kRevision);
  if (!QFileInfo::exists(QStringLiteral(ZARN_SOURCE_DIR "/.git"))) GTEST_SKIP() << "sources outside git";
  EXPECT_NE(rev, QStringLiteral("unknown"));
  // git describe ends in the abbreviated commit (or is one, without tags).
  EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|-g)[0-9a-f]{7,}$")).match(rev).hasMatch()) << rev.toStdString();
}

TEST_F(ShellTest, AWebAddressIsShownInBlueAndOpensWhenClicked) {
  UrlCatcher catcher;
  const AboutTexts withWeb = WithWebAddress();
  {
    CAboutDlg dlg(nullptr, withWeb);
    dlg.show();
    QLabel* web = dlg.GetDlgItem(1022);
    EXPECT_EQ(web->text(), QStringLiteral("网址：https://zarn.test/"));
    EXPECT_EQ(web->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QTest::mouseClick(web, Qt::LeftButton, {}, web->rect().center());
    QTest::mouseClick(dlg.GetDlgItem(1021), Qt::LeftButton);  // other lines do nothing
  }
  {
    CAboutDlg dlg;  // the build's texts: no address, so the empty line opens nothing
    dlg.show();
    QLabel* web = dlg.GetDlgItem(1022);
    QTest::mouseClick(web, Qt::LeftButton, {}, web->rect().center());
    dlg.OnClickWebAddress();
  }
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0], QUrl(withWeb.web));
}

TEST_F(ShellTest, AboutBoxWithoutMakerShowsOnlyCaptionVersionAndRevision) {
  AboutTexts t = AboutTexts::FromBuild();
  t.maker.clear();
  CAboutDlg dlg(nullptr, t);
  EXPECT_EQ(dlg.GetDlgItem(1032)->text(), t.caption);
  EXPECT_EQ(dlg.GetDlgItem(1018)->text(), QStringLiteral("版本：V") + t.version);
  EXPECT_EQ(dlg.GetDlgItem(1019)->text(), QStringLiteral("修订：") + t.revision);
  for (int id = 1020; id <= 1024; ++id) EXPECT_TRUE(dlg.GetDlgItem(id)->text().isEmpty()) << id;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("关于 ") + t.caption);
}

TEST_F(ShellTest, ReturnInTheAboutBoxPressesOkAndOpensNothing) {
  UrlCatcher catcher;
  const AboutTexts withWeb = WithWebAddress();
  CAboutDlg dlg(nullptr, withWeb);
  dlg.show();
  QLabel* web = dlg.GetDlgItem(1022);
  // Tabbed to the address: Return is still the dialog's "确定".
  web->setFocus(Qt::TabFocusReason);
  QTest::keyClick(web, Qt::Key_Return);
  EXPECT_TRUE(catcher.urls.isEmpty());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_FALSE(dlg.isVisible());
  // Space on the focused address opens it, as a click does.
  dlg.setResult(QDialog::Rejected);
  dlg.show();
  web->setFocus(Qt::TabFocusReason);
  QTest::keyClick(web, Qt::Key_Space);
  EXPECT_EQ(catcher.urls.size(), 1);
  EXPECT_TRUE(dlg.isVisible());
}

#include "about_test.moc"
