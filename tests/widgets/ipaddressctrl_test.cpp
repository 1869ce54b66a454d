// The IPv4 address control: four octet fields typed like one address.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "widgets/ipaddressctrl.h"
#include "support/wait.h"

namespace {

class IpAddressCtrlTest : public ::testing::Test {
 protected:
  IpAddressCtrlTest() {
    ctrl.resize(200, 30);
    ctrl.show();
    ctrl.activateWindow();
    WaitUntil([&] { return ctrl.isActiveWindow(); }, 2000);
    ctrl.Field(0)->setFocus();
  }
  // Types into whichever field has the focus, as a user would.
  void Type(const QString& text) {
    for (QChar ch : text) {
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr);
      QTest::keyClick(target, ch.toLatin1());
    }
  }
  CIPAddressCtrl ctrl;
};

TEST_F(IpAddressCtrlTest, SetAndGetUseTheFirstOctetAsMostSignificant) {
  ctrl.SetAddress(0xC0A80105);
  EXPECT_EQ(ctrl.Field(0)->text(), "192");
  EXPECT_EQ(ctrl.Field(3)->text(), "5");
  EXPECT_EQ(ctrl.GetAddress(), 0xC0A80105u);
  std::uint8_t a = 0, b = 0, c = 0, d = 0;
  ctrl.GetAddress(a, b, c, d);
  EXPECT_EQ(a, 192);
  EXPECT_EQ(b, 168);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(d, 5);
  ctrl.ClearAddress();
  EXPECT_EQ(ctrl.GetAddress(), 0u);  // blank fields count as 0
  ctrl.Field(1)->setText("7");
  EXPECT_EQ(ctrl.GetAddress(), 0x00070000u);
}

TEST_F(IpAddressCtrlTest, TypingADottedAddressFillsTheFields) {
  QSignalSpy changes(&ctrl, &CIPAddressCtrl::fieldChanged);
  Type(QStringLiteral("10.0.12.7"));
  EXPECT_EQ(ctrl.GetAddress(), 0x0A000C07u);
  EXPECT_EQ(ctrl.Field(2)->text(), "12");
  EXPECT_GE(changes.size(), 5);
  const QList<QVariant> last = changes.takeLast();
  EXPECT_EQ(last.at(0).toInt(), 3);
  EXPECT_EQ(last.at(1).toInt(), 7);
}

TEST_F(IpAddressCtrlTest, ThreeDigitsMoveOnAndOnlyDigitsUpTo255Count) {
  Type(QStringLiteral("192168x1"));
  EXPECT_EQ(ctrl.Field(0)->text(), "192");
  EXPECT_EQ(ctrl.Field(1)->text(), "168");
  EXPECT_EQ(ctrl.Field(2)->text(), "1");
  ctrl.Field(3)->setFocus();
  Type(QStringLiteral("999"));
  EXPECT_EQ(ctrl.Field(3)->text(), "255");
}

// A '.' right after three digits moved the focus on stays in the field
// just entered: typing 127.0.0.1 over 192.168.1.5 gives 127.0.0.1.
TEST_F(IpAddressCtrlTest, TypingAnAddressOverAnotherGivesWhatWasTyped) {
  struct TypeCase {
    std::uint32_t before;
    QString typed;
    std::uint32_t after;
  };
  const TypeCase cases[] = {
      {0xC0A80105, QStringLiteral("127.0.0.1"), 0x7F000001},
      {0xC0A80105, QStringLiteral("10.200.100.7"), 0x0AC86407},
      {0x01020304, QStringLiteral("192.168.100.200"), 0xC0A864C8},
      {0x01020304, QStringLiteral("192168100200"), 0xC0A864C8},  // no dots at all
  };
  for (const TypeCase& k : cases) {
    SCOPED_TRACE(k.typed.toStdString());
    ctrl.SetAddress(k.before);
    ctrl.Field(3)->setFocus();
    ctrl.Field(0)->setFocus(Qt::TabFocusReason);  // as Tab enters: the field selected
    ASSERT_EQ(ctrl.Field(0)->selectedText(), ctrl.Field(0)->text());
    Type(k.typed);
    EXPECT_EQ(ctrl.GetAddress(), k.after);
  }
  // Only right after the jump: a '.' after a digit in the new field moves on.
  ctrl.SetAddress(0);
  ctrl.Field(3)->setFocus();
  ctrl.Field(0)->setFocus(Qt::TabFocusReason);
  Type(QStringLiteral("123"));
  ASSERT_EQ(QApplication::focusWidget(), ctrl.Field(1));
  Type(QStringLiteral("4."));
  EXPECT_EQ(QApplication::focusWidget(), ctrl.Field(2));
}

TEST_F(IpAddressCtrlTest, PastingADottedAddressIntoAnyFieldFillsAllFour) {
  for (int field = 0; field < 4; ++field) {
    SCOPED_TRACE(field);
    ctrl.SetAddress(0xC0A80105);
    QSignalSpy changes(&ctrl, &CIPAddressCtrl::fieldChanged);
    QGuiApplication::clipboard()->setText(QStringLiteral(" 127.0.0.1 "));
    ctrl.Field(field)->setFocus();
    ctrl.Field(field)->end(false);  // the caret after the field's digits
    QTest::keyClick(ctrl.Field(field), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([&] { return ctrl.GetAddress() == 0x7F000001u; }, 2000));
    EXPECT_EQ(ctrl.Field(1)->text(), "0");
    EXPECT_EQ(changes.size(), 4);
  }
  // An octet above 255 is 255, as when typed; Shift+Insert pastes too.
  QGuiApplication::clipboard()->setText(QStringLiteral("10.300.0.1"));
  ctrl.Field(0)->selectAll();
  QTest::keyClick(ctrl.Field(0), Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_TRUE(WaitUntil([&] { return ctrl.GetAddress() == 0x0AFF0001u; }, 2000));

  // Anything else pastes as into any field: digits only.
  ctrl.SetAddress(0);
  ctrl.Field(2)->selectAll();
  QGuiApplication::clipboard()->setText(QStringLiteral("42"));
  QTest::keyClick(ctrl.Field(2), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ctrl.GetAddress(), 0x00002A00u);
  QGuiApplication::clipboard()->setText(QStringLiteral("1.2.3"));
  QTest::keyClick(ctrl.Field(2), Qt::Key_V, Qt::ControlModifier);
  PumpEvents(20);
  EXPECT_EQ(ctrl.GetAddress(), 0x00002A00u);

  // The paste of the field's context menu (its mnemonic P), the caret in
  // the middle of the field's digits.
  QGuiApplication::clipboard()->setText(QStringLiteral("10.1.2.3"));
  ctrl.Field(2)->setCursorPosition(1);
  bool pasted = false;
  QTimer poll;
  int polls = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu && ++polls < 200) return;
    poll.stop();
    if (!menu) return;
    QTest::keyClick(menu, Qt::Key_P);
    pasted = true;
    if (menu->isVisible()) menu->close();
  });
  poll.start(10);
  QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(2, 2), ctrl.Field(2)->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(ctrl.Field(2), &menuEvent);
  EXPECT_TRUE(WaitUntil([&] { return pasted; }, 3000));
  EXPECT_TRUE(WaitUntil([&] { return ctrl.GetAddress() == 0x0A010203u; }, 2000));
}

TEST_F(IpAddressCtrlTest, SettingTheAddressIsNoUserChange) {
  QSignalSpy changes(&ctrl, &CIPAddressCtrl::fieldChanged);
  ctrl.SetAddress(0x01020304);
  ctrl.ClearAddress();
  EXPECT_EQ(changes.size(), 0);
}

}  // namespace
