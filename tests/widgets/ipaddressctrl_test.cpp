// The IPv4 address control: four octet fields typed like one address.
#include <gtest/gtest.h>

#include <QApplication>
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

TEST_F(IpAddressCtrlTest, SettingTheAddressIsNoUserChange) {
  QSignalSpy changes(&ctrl, &CIPAddressCtrl::fieldChanged);
  ctrl.SetAddress(0x01020304);
  ctrl.ClearAddress();
  EXPECT_EQ(changes.size(), 0);
}

}  // namespace
