// The settings dialog and the two name dialogs, answered through the modal
// hook as a user would: read what they show, type, press a button.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "dialogs/dlgnames.h"
#include "dialogs/dlgsettings.h"
#include "widgets/ipaddressctrl.h"
#include "project/app_fixture.h"
#include "support/accessible.h"
#include "core/ini/ini.h"
#include "core/settings/settings.h"

namespace {

// Runs the settings command of the main window and hands its dialog to the test. The dialog is
// modal, so the test's code is queued first and runs while OnSettings is still waiting. StartFrame
// has to come before RunSettings, which needs frame().
class SettingsDialogTest : public AppFixture {
 protected:
  // Runs the settings command; `body` sees the dialog as OnInitDialog left
  // it and returns the hook's answer.
  void RunSettings(std::function<int(CDlgSettings&)> body) {
    // Queued before OnSettings, because that call returns only after the dialog has been answered.
    // Lambdas that capture locals by reference are fine for the same reason: RunSettings outlasts
    // the dialog.
    QueueDialog([body](QDialog& d) {
      // Another dialog type is reported as a failure and cancelled, so that the command does not
      // wait for an answer.
      auto* dlg = dynamic_cast<CDlgSettings*>(&d);
      EXPECT_NE(dlg, nullptr);
      return dlg ? body(*dlg) : IDCANCEL;
    });
    frame()->OnSettings();
    // Checks that the command showed exactly one dialog. A test that opens dialogs by other means
    // must bring m_expectedDialogs level with m_dialogsShown before the next call.
    EXPECT_EQ(m_dialogsShown, ++m_expectedDialogs);
  }
  static QLineEdit* Edit(CDlgSettings& d, int id) { return FindCtrl<QLineEdit>(&d, id); }
  static QCheckBox* Check(CDlgSettings& d, int id) { return FindCtrl<QCheckBox>(&d, id); }
  // Clicks the real button and so runs the dialog's own checks. If these refuse the input, the
  // result is not Accepted and IDCANCEL comes back, which the tests read as "still open"; they may
  // then correct a field and press again.
  static int PressOk(CDlgSettings& d) {
    FindCtrl<QAbstractButton>(&d, IDOK)->click();
    return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
  }
  int m_expectedDialogs = 0;
};

TEST_F(SettingsDialogTest, ShowsDefaultsAndWritesItsKeysInOrder) {
  StartFrame();
  std::filesystem::remove(SysIni());  // only values are inspected; nothing connects
  RunSettings([](CDlgSettings& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("参数设置"));
    EXPECT_EQ(FindCtrl<QComboBox>(&d, 1034)->currentIndex(), 0);
    EXPECT_EQ(Edit(d, 1004)->text(), "5000");
    EXPECT_EQ(Edit(d, 1026)->text(), "4000");
    EXPECT_EQ(FindCtrl<CIPAddressCtrl>(&d, 1006)->GetAddress(), 0xC0A80105u);  // 192.168.1.5
    EXPECT_TRUE(Check(d, 1035)->isChecked());
    EXPECT_FALSE(Check(d, 1037)->isChecked());
    EXPECT_TRUE(Check(d, 1038)->isChecked());
    EXPECT_EQ(Edit(d, 1030)->text(), QStringLiteral("新建页面"));
    EXPECT_TRUE(FindCtrl<QRadioButton>(&d, 1031)->isChecked());
    EXPECT_EQ(FindCtrl<QComboBox>(&d, IDC_SET_CODEPAGE)->currentText(), "GB18030");
    // A step edit is hidden, not disabled, while its check box is clear.
    EXPECT_FALSE(Edit(d, 1027)->isHidden());
    EXPECT_TRUE(Edit(d, 1028)->isHidden());
    EXPECT_TRUE(Edit(d, 1028)->isEnabled());
    EXPECT_FALSE(Edit(d, 1029)->isHidden());
    EXPECT_EQ(Edit(d, 1028)->text(), "1");

    FindCtrl<QComboBox>(&d, 1034)->setCurrentIndex(2);
    Edit(d, 1004)->setText("-2");  // unsigned field: the same bits, written signed
    // The blank in front and the letters behind are ignored, so -7 is written.
    Edit(d, 1027)->setText(" -7xyz");
    // Ticking 1037 reveals edit 1028, whose 10 is written as `ripStep`. Clearing 1038 hides edit
    // 1029, but its value is still written, as `rportSetp=1`.
    Check(d, 1037)->click();
    EXPECT_FALSE(Edit(d, 1028)->isHidden());
    Edit(d, 1028)->setText("10");
    Check(d, 1038)->click();
    EXPECT_TRUE(Edit(d, 1029)->isHidden());
    Edit(d, 1026)->setText("7000");
    auto* ip = FindCtrl<CIPAddressCtrl>(&d, 1006);
    ip->SetAddress(0x7F000001u);
    ip->Field(2)->setText("");  // a blank field is written as 0
    Edit(d, 1030)->setText("Tcp");
    FindCtrl<QRadioButton>(&d, 1033)->click();
    return PressOk(d);
  });
  // Compared whole, so the order of the keys counts. `open=2` comes from radio button 1033, the
  // third of its group, and `codePage` is written although nobody touched its drop-down.
  EXPECT_EQ(ReadFileBytes(SysIni()),
            "[proj]\r\nworkType=2\r\nlPort=-2\r\nautoLport=1\r\nlportSetp=-7\r\nrPort=7000\r\nautoRport=0\r\n"
            "rportSetp=1\r\nrIp=127.0.0.1\r\nautoRIp=1\r\nripStep=10\r\nopen=2\r\npagePre=Tcp\r\n"
            "codePage=GB18030\r\n");
  // The running project takes the new prefix at once, without a restart.
  EXPECT_EQ(frame()->Project().PagePrefix(), "Tcp");
  EXPECT_TRUE(m_boxes.empty());

  // The next showing reads the file afresh; OK without change rewrites the
  // same values.
  RunSettings([](CDlgSettings& d) {
    EXPECT_EQ(FindCtrl<QComboBox>(&d, 1034)->currentIndex(), 2);
    // The -2 in the file shows as the unsigned number with the same bits, 4294967294 where
    // unsigned has 32 bits. Pressing OK on that text must write -2 again, which the check after
    // the dialog confirms.
    EXPECT_EQ(Edit(d, 1004)->text(), QString::number(static_cast<unsigned>(-2)));
    EXPECT_FALSE(Edit(d, 1028)->isHidden());
    EXPECT_TRUE(Edit(d, 1029)->isHidden());
    EXPECT_TRUE(FindCtrl<QRadioButton>(&d, 1033)->isChecked());
    return PressOk(d);
  });
  EXPECT_NE(ReadFileBytes(SysIni()).find("lPort=-2\r\n"), std::string::npos);
}

TEST_F(SettingsDialogTest, CancelWritesNothingAndBadNumbersKeepTheDialogOpen) {
  StartFrame();
  const std::string before = ReadFileBytes(SysIni());
  RunSettings([](CDlgSettings& d) {
    Edit(d, 1030)->setText("zzz");
    FindCtrl<QAbstractButton>(&d, IDCANCEL)->click();
    return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
  });
  // Compared as bytes, so even a rewrite with other spacing or order would be noticed.
  EXPECT_EQ(ReadFileBytes(SysIni()), before);
  EXPECT_EQ(frame()->Project().PagePrefix(), QStringLiteral("新建页面"));

  RunSettings([this, &before](CDlgSettings& d) {
    Edit(d, 1026)->setText("");
    // The refused OK adds one message box and leaves the file as it was. The next attempt, with
    // "x1", adds a second box.
    EXPECT_EQ(PressOk(d), IDCANCEL);  // still open
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(ReadFileBytes(SysIni()), before);
    Edit(d, 1026)->setText("x1");
    EXPECT_EQ(PressOk(d), IDCANCEL);
    EXPECT_EQ(m_boxes.size(), 2u);
    // A leading plus sign is accepted and not stored: the file gets 12.
    Edit(d, 1026)->setText("+12");
    Edit(d, 1030)->setText("P");
    return PressOk(d);
  });
  // Still two boxes, so the accepted OK brought no further message. Fatal, because the next line
  // uses the first entry.
  ASSERT_EQ(m_boxes.size(), 2u);
  EXPECT_EQ(m_boxes[0].caption, QStringLiteral("提示"));
  EXPECT_EQ(GetPrivateProfileString("proj", "rPort", "", 20, SysIni()), "12");
  EXPECT_EQ(GetPrivateProfileString("proj", "rIp", "", 20, SysIni()), "127.0.0.1");
  EXPECT_EQ(frame()->Project().PagePrefix(), "P");
}

TEST_F(SettingsDialogTest, ControlsAreAnnouncedByTheirLabelsAndTheAccessibleToggleIsAClick) {
  StartFrame();
  RunSettings([](CDlgSettings& d) {
    // Asks Qt's accessibility interface for the name, which is what a screen reader would
    // announce.
    auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    // The drop-downs by their choice, related to their labels.
    auto* mode = FindCtrl<QComboBox>(&d, 1034);
    EXPECT_EQ(name(mode), QStringLiteral("TcpServer"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(mode)->text(QAccessible::Value), QStringLiteral("TcpServer"));
    // (and, as Qt relates every field in a group box, to the group's title)
    EXPECT_EQ(LabelsOf(mode), (QStringList{QStringLiteral("工作模式:"), QStringLiteral("新建调试窗口默认参数")}));
    EXPECT_EQ(name(Edit(d, 1004)), QStringLiteral("本地端口"));
    EXPECT_EQ(name(FindCtrl<QRadioButton>(&d, 1033)), QStringLiteral("打开上次关闭时工程"));
    EXPECT_EQ(name(FindCtrl<QAbstractButton>(&d, IDOK)), QStringLiteral("确定"));
    auto* codePage = FindCtrl<QComboBox>(&d, IDC_SET_CODEPAGE);
    EXPECT_EQ(name(codePage), QStringLiteral("GB18030"));
    EXPECT_EQ(LabelsOf(codePage), QStringList{QStringLiteral("默认编码:")});
    codePage->setCurrentIndex(1);
    // The announced name must follow the choice, not stay at the one present when the dialog
    // opened.
    EXPECT_EQ(name(codePage), QStringLiteral("UTF-8"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(codePage)->text(QAccessible::Value), QStringLiteral("UTF-8"));
    // Ticking "自增" of the remote address through the interface shows its
    // step field, as a click does.
    EXPECT_TRUE(Edit(d, 1028)->isHidden());
    // The toggle arrives without a mouse event, so the dialog has to show the step field in
    // response to the button itself and not to the mouse.
    QAccessibleInterface* step = QAccessible::queryAccessibleInterface(Check(d, 1037));
    step->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(Check(d, 1037)->isChecked());
    EXPECT_FALSE(Edit(d, 1028)->isHidden());
    // A radio button chosen the same way is chosen.
    QAccessible::queryAccessibleInterface(FindCtrl<QRadioButton>(&d, 1033))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(FindCtrl<QRadioButton>(&d, 1033)->isChecked());
    return IDCANCEL;
  });
}

TEST_F(SettingsDialogTest, OutOfRangeChoicesShowNoSelectionAndWriteMinusOne) {
  StartFrame();
  // `open` has three radio buttons to choose from and `workType` three modes, so 7 and 5 match
  // none of them.
  WriteFileBytes(SysIni(), "[proj]\r\nrIp=127.0.0.1\r\nopen=7\r\nworkType=5\r\npagePre=abcdefghijklmnopqrstuvwxyz\r\n");
  RunSettings([](CDlgSettings& d) {
    for (int id : {1031, 1032, 1033}) EXPECT_FALSE(FindCtrl<QRadioButton>(&d, id)->isChecked());
    EXPECT_EQ(FindCtrl<QComboBox>(&d, 1034)->currentIndex(), -1);
    // With no choice to announce, the drop-down is announced by its label.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(FindCtrl<QComboBox>(&d, 1034))->text(QAccessible::Name),
              QStringLiteral("工作模式:"));
    EXPECT_EQ(Edit(d, 1030)->text(), "abcdefghijklmnopqrs");  // 20-byte read
    return PressOk(d);
  });
  // With nothing selected, OK replaces the stored 7 and 5 by -1 instead of keeping them.
  EXPECT_EQ(GetPrivateProfileString("proj", "open", "", 20, SysIni()), "-1");
  EXPECT_EQ(GetPrivateProfileString("proj", "workType", "", 20, SysIni()), "-1");
}

TEST_F(SettingsDialogTest, UnwritableSettingsFileIsReported) {
  StartFrame();
  std::filesystem::remove(SysIni());
  // A directory cannot be opened as a file for writing, so saving fails whatever rights the user
  // running the test has.
  std::filesystem::create_directory(SysIni());  // a folder where the file should be
  RunSettings([this](CDlgSettings& d) {
    Edit(d, 1030)->setText("New");
    // The failed save counts as a refusal: one message box, and the dialog stays open until the
    // hook cancels it.
    EXPECT_EQ(PressOk(d), IDCANCEL);
    EXPECT_EQ(m_boxes.size(), 1u);
    return IDCANCEL;
  });
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].caption, QStringLiteral("提示"));
  // "New" was typed and OK pressed, yet the project keeps its old prefix because the save did not
  // succeed.
  EXPECT_EQ(frame()->Project().PagePrefix(), QStringLiteral("新建页面"));
  std::filesystem::remove(SysIni());
}

// The drop-down and its label sit under the buttons, clear of every other
// control, right of both group boxes.
TEST_F(SettingsDialogTest, DefaultCodePageSitsInTheFreeSpaceUnderTheButtons) {
  StartFrame();
  RunSettings([](CDlgSettings& d) {
    // Positions are computed here and now. Without resizing and activating the layout, geometry()
    // could still return values from before the layout ran.
    d.resize(d.sizeHint());
    d.layout()->activate();
    auto* combo = FindCtrl<QComboBox>(&d, IDC_SET_CODEPAGE);
    QLabel* label = nullptr;
    for (QLabel* l : d.findChildren<QLabel*>())
      if (l->buddy() == combo) label = l;
    EXPECT_NE(label, nullptr);
    // Leaves by hand, since ASSERT macros need a function returning void and this lambda returns
    // the hook's answer.
    if (!label) return IDCANCEL;
    EXPECT_EQ(label->text(), QStringLiteral("默认编码:"));
    const QRect cancel = FindCtrl<QWidget>(&d, IDCANCEL)->geometry();
    EXPECT_GT(label->geometry().top(), cancel.bottom());
    EXPECT_GT(combo->geometry().top(), label->geometry().bottom());
    // Direct children only: geometry() is relative to the parent, so rectangles of controls inside
    // a group box could not be compared with those of the drop-down.
    for (QWidget* w : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Hidden controls may share the space, so they are passed over. isVisibleTo() looks at the
      // control's own state and not at whether the dialog itself is on screen.
      if (w == combo || w == label || !w->isVisibleTo(&d)) continue;
      SCOPED_TRACE(w->accessibleName().toStdString());
      EXPECT_FALSE(w->geometry().intersects(combo->geometry()));
      EXPECT_FALSE(w->geometry().intersects(label->geometry()));
      if (qobject_cast<QGroupBox*>(w)) {
        EXPECT_LT(w->geometry().right(), combo->geometry().left());
      }
    }
    return IDCANCEL;
  });
}

TEST_F(SettingsDialogTest, DefaultCodePageIsShownFromTheFileAndWrittenOnOk) {
  struct Case {
    const char* name;
    std::string key;  // the line in [proj], if any
    QString shown;
    // -1 leaves the drop-down alone, so that OK writes what was shown.
    int pick;  // index picked before OK
    const char* written;
  };
  const Case cases[] = {
      {"fresh install", "", "GB18030", -1, "GB18030"},
      {"UTF-8 picked", "", "GB18030", 1, "UTF-8"},
      {"UTF-8 in the file", "codePage=UTF-8\r\n", "UTF-8", -1, "UTF-8"},
      {"back to GB18030", "codePage=utf8\r\n", "UTF-8", 0, "GB18030"},
      {"an alias", "codePage=GBK\r\n", "GB18030", -1, "GB18030"},
      {"an unknown text", "codePage=latin1\r\n", "GB18030", -1, "GB18030"},
  };
  StartFrame();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Replaces the file for each case while the same main window goes on running, so the dialog
    // has to read it anew whenever it opens.
    WriteFileBytes(SysIni(), "[proj]\r\nrIp=127.0.0.1\r\n" + k.key);
    RunSettings([&k](CDlgSettings& d) {
      auto* combo = FindCtrl<QComboBox>(&d, IDC_SET_CODEPAGE);
      EXPECT_EQ(combo->count(), 2);
      EXPECT_EQ(combo->currentText(), k.shown);
      if (k.pick >= 0) combo->setCurrentIndex(k.pick);
      return PressOk(d);
    });
    // OK writes the name of the choice and not the text it was read from: GBK becomes GB18030, and
    // so does the unknown "latin1". The empty default makes a missing key fail the comparison.
    EXPECT_EQ(GetPrivateProfileString("proj", "codePage", "", kReadWhole, SysIni()), k.written);
    // The settings reader must agree with the text just checked, as pages take their default
    // through it.
    EXPECT_EQ(settings::ReadDefaultCodePage(CIniFile(SysIni())),
              std::string(k.written) == "UTF-8" ? CodePage::Utf8 : CodePage::Gb18030);
    // Read back by the next showing.
    RunSettings([&k](CDlgSettings& d) {
      EXPECT_EQ(FindCtrl<QComboBox>(&d, IDC_SET_CODEPAGE)->currentText(), k.written);
      return IDCANCEL;
    });
  }
  EXPECT_TRUE(m_boxes.empty());

  // Cancel keeps the file's choice.
  WriteFileBytes(SysIni(), "[proj]\r\nrIp=127.0.0.1\r\ncodePage=UTF-8\r\n");
  RunSettings([](CDlgSettings& d) {
    FindCtrl<QComboBox>(&d, IDC_SET_CODEPAGE)->setCurrentIndex(0);
    FindCtrl<QAbstractButton>(&d, IDCANCEL)->click();
    return IDCANCEL;
  });
  // UTF-8 stays although GB18030 was picked before Cancel.
  EXPECT_EQ(ReadFileBytes(SysIni()), "[proj]\r\nrIp=127.0.0.1\r\ncodePage=UTF-8\r\n");
}

// A page that follows the default works in the new one as soon as OK is
// pressed; a page with its own choice keeps it; a page opened later reads
// the new default.
TEST_F(SettingsDialogTest, OpenPagesFollowingTheDefaultTakeTheNewOne) {
  StartFrame();
  NewProject("cp");
  CZarnView* follows = nullptr;
  CZarnView* own = nullptr;
  ASSERT_NE(AddPage("跟随"), nullptr);
  follows = View(0);
  ASSERT_NE(AddPage("自选"), nullptr);
  own = View(1);
  ASSERT_TRUE(follows && own);
  // Setting up the project and its pages may have shown dialogs of their own. RunSettings expects
  // exactly one more than this count.
  m_expectedDialogs = m_dialogsShown;
  auto* ownCombo = FindCtrl<QComboBox>(own, IDC_CODEPAGE);
  // Entry 0 stands for the default and entry 1 for GB18030. Both pages now work in the same code
  // page, and only a change of the default tells them apart.
  ownCombo->setCurrentIndex(1);  // its own GB18030
  ASSERT_EQ(follows->PageCodePage(), CodePage::Gb18030);

  // Cancel changes nothing.
  RunSettings([](CDlgSettings& d) {
    FindCtrl<QComboBox>(&d, IDC_SET_CODEPAGE)->setCurrentIndex(1);
    return IDCANCEL;
  });
  EXPECT_EQ(follows->PageCodePage(), CodePage::Gb18030);

  RunSettings([](CDlgSettings& d) {
    FindCtrl<QComboBox>(&d, IDC_SET_CODEPAGE)->setCurrentIndex(1);
    return PressOk(d);
  });
  auto* followsCombo = FindCtrl<QComboBox>(follows, IDC_CODEPAGE);
  EXPECT_EQ(follows->PageCodePage(), CodePage::Utf8);
  // The page still has entry 0 selected; it is the entry's text that changes to name the new
  // default.
  EXPECT_EQ(followsCombo->currentIndex(), 0);
  EXPECT_EQ(followsCombo->currentText(), QStringLiteral("默认 (UTF-8)"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(followsCombo)->text(QAccessible::Value),
            QStringLiteral("默认 (UTF-8)"));
  EXPECT_EQ(own->PageCodePage(), CodePage::Gb18030);
  EXPECT_EQ(ownCombo->currentIndex(), 1);
  // The entry for the default is renamed on this page too, although the page does not use it.
  EXPECT_EQ(ownCombo->itemText(0), QStringLiteral("默认 (UTF-8)"));

  // The send path encodes in the new code page: the hex toggle shows UTF-8
  // bytes on the following page, GBK bytes on the other.
  for (CZarnView* v : {follows, own}) {
    // Text is entered first and then switched to hex, which turns it into the bytes of the page's
    // code page: one character gives three bytes in UTF-8 and two in GBK.
    FindCtrl<QPlainTextEdit>(v, IDC_SEND)->setPlainText(QStringLiteral("温"));
    FindCtrl<QAbstractButton>(v, IDC_HEXSEND)->click();
  }
  EXPECT_EQ(FindCtrl<QPlainTextEdit>(follows, IDC_SEND)->toPlainText(), "E6 B8 A9 ");
  EXPECT_EQ(FindCtrl<QPlainTextEdit>(own, IDC_SEND)->toPlainText(), "CE C2 ");

  ASSERT_NE(AddPage("新页"), nullptr);
  // The page was added after the change, so it must not get the default that was valid when the
  // project was made.
  EXPECT_EQ(View(2)->PageCodePage(), CodePage::Utf8);

  // Following the default is no choice of the page: no key is written.
  frame()->OnCloseAll();
  // Closing need not be finished when the command returns. The project file is read once no page
  // window is left.
  ASSERT_TRUE(WaitUntil([&] { return frame()->MdiArea()->subWindowList().isEmpty(); }));
  const std::string project = ProjFile("cp.dpf");
  // "none" is returned for a missing key, which keeps that apart from a key with an empty value.
  EXPECT_EQ(GetPrivateProfileString("跟随", "codepage", "none", kReadWhole, project), "none");
  // The page's choice is stored although it was equal to the default at the time it was made.
  EXPECT_EQ(GetPrivateProfileString("自选", "codepage", "none", kReadWhole, project), "GB18030");
}

// These dialogs are created directly and run with DoModal, so the tests here need no main window.
class NameDialogTest : public AppFixture {};

TEST_F(NameDialogTest, NewProjectRefusesEmptyAndUnsafeNames) {
  struct Case {
    QString name;
    bool accepted;
    QString message;
  };
  const Case cases[] = {
      {"", false, QStringLiteral("工程名不能为空")},
      {"a/b", false, QStringLiteral("工程名不能包含“/”或“\\”")},
      {"a\\b", false, QStringLiteral("工程名不能包含“/”或“\\”")},
      {"..", false, QStringLiteral("工程名不能是“.”或“..”")},
      {".", false, QStringLiteral("工程名不能是“.”或“..”")},
      {QStringLiteral("x\ty"), false, QStringLiteral("工程名不能包含控制字符")},
      {" ", true, {}},
      {QStringLiteral("工程 1"), true, {}},
      {"..x", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // The fixture collects message boxes over the whole test; each case counts its own from zero.
    m_boxes.clear();
    CDlgNewProj dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("新建工程"));
    // Has to be queued before DoModal, which does not return until the dialog is answered.
    QueueName(c.name);
    const int r = dlg.DoModal();
    // A refused name ends in IDCANCEL with one box giving the reason. An accepted one shows no box
    // and is stored unchanged, so the single blank stays a blank.
    EXPECT_EQ(r, c.accepted ? IDOK : IDCANCEL);
    if (c.accepted) {
      EXPECT_TRUE(m_boxes.empty());
      EXPECT_EQ(dlg.m_strName, c.name);
    } else {
      ASSERT_EQ(m_boxes.size(), 1u);
      EXPECT_EQ(m_boxes[0].text, c.message);
      EXPECT_EQ(m_boxes[0].caption, QStringLiteral("提示"));
    }
  }
}

TEST_F(NameDialogTest, AddPageAcceptsAnyTextAndShowsTheGivenName) {
  CDlgAddDebug dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("添加新测试"));
  // Set before the dialog runs, as this is where the edit field gets its first text.
  dlg.m_strName = QStringLiteral("新建页面3");
  QString shown;
  QueueDialog([&shown](QDialog& d) {
    shown = FindCtrl<QLineEdit>(&d, 1025)->text();
    // An empty name is accepted with OK here, whereas the dialog for a new project refuses it.
    return TypeAndOk(d, "");
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(shown, QStringLiteral("新建页面3"));
  // The typed text, here empty, has replaced the name that was set beforehand.
  EXPECT_TRUE(dlg.m_strName.isEmpty());

  // The same dialog object runs a second time, so it has to be reusable after an OK.
  dlg.m_strName = "keep";
  QueueDialog([](QDialog& d) {
    FindCtrl<QLineEdit>(&d, 1025)->setText("changed");
    FindCtrl<QAbstractButton>(&d, IDCANCEL)->click();
    return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Cancel drops what was typed: the edit field held "changed", the member is still "keep".
  EXPECT_EQ(dlg.m_strName, "keep");
  EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
