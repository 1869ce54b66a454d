// The about box: its texts, the blue clickable web address, and the empty
// contact lines of a build without a maker's name.
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QUrl>

#include "shell/aboutdlg.h"
#include "shell/buildinfo.h"
#include "shell_fixture.h"

namespace {
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls.append(url); }
};
}  // namespace

TEST_F(ShellTest, AboutBoxShowsTheBuildTexts) {
  auto frame = MakeFrame();
  QString caption;
  std::map<int, QString> lines;
  QColor webColour;
  SetModalHook([&](QDialog& dlg) {
    auto& about = dynamic_cast<CAboutDlg&>(dlg);
    caption = about.windowTitle();
    for (int id = 1018; id <= 1024; ++id) lines[id] = about.GetDlgItem(id)->text();
    lines[1032] = about.GetDlgItem(1032)->text();
    webColour = about.GetDlgItem(1022)->palette().color(QPalette::WindowText);
    return IDOK;
  });
  frame->OnCommand(57664);
  const QString product = QString::fromUtf8(buildinfo::kCaption);
  EXPECT_EQ(caption, QStringLiteral("关于 ") + product);
  EXPECT_EQ(lines[1032], product);
  EXPECT_EQ(lines[1018], QStringLiteral("版本：V") + QString::fromUtf8(buildinfo::kVersion));
  EXPECT_FALSE(lines[1019].isEmpty());
  EXPECT_EQ(lines[1020], QStringLiteral("电话：") + QString::fromUtf8(buildinfo::kPhone));
  EXPECT_EQ(lines[1021], QStringLiteral("邮箱：") + QString::fromUtf8(buildinfo::kEmail));
  EXPECT_EQ(lines[1022], QStringLiteral("网址：") + QString::fromUtf8(buildinfo::kWebAddress));
  EXPECT_FALSE(lines[1023].isEmpty());
  EXPECT_EQ(webColour, QColor(0, 0, 255));
}

TEST_F(ShellTest, ClickingTheWebAddressOpensIt) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
  {
    CAboutDlg dlg;
    dlg.show();
    QLabel* web = dlg.GetDlgItem(1022);
    QTest::mouseClick(web, Qt::LeftButton, {}, web->rect().center());
    QTest::mouseClick(dlg.GetDlgItem(1021), Qt::LeftButton);  // other lines do nothing
  }
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0], QUrl(QString::fromUtf8(buildinfo::kWebAddress)));
}

TEST_F(ShellTest, AboutBoxWithoutMakerShowsOnlyCaptionVersionAndSerial) {
  AboutTexts t = AboutTexts::FromBuild();
  t.maker.clear();
  CAboutDlg dlg(nullptr, t);
  EXPECT_EQ(dlg.GetDlgItem(1032)->text(), t.caption);
  EXPECT_EQ(dlg.GetDlgItem(1018)->text(), QStringLiteral("版本：V") + t.version);
  EXPECT_FALSE(dlg.GetDlgItem(1019)->text().isEmpty());
  for (int id = 1020; id <= 1024; ++id) EXPECT_TRUE(dlg.GetDlgItem(id)->text().isEmpty()) << id;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("关于 ") + t.caption);
}

TEST_F(ShellTest, ReturnInTheAboutBoxPressesOkAndOpensNothing) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
  CAboutDlg dlg;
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
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_EQ(catcher.urls.size(), 1);
  EXPECT_TRUE(dlg.isVisible());
}

#include "about_test.moc"
