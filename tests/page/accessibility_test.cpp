// What a screen reader or UI automation sees of a page (Qt's accessibility
// interface), keyboard focus in the text areas, and a page too small for
// its layout.
#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "page/page_fixture.h"
#include "support/accessible.h"
#include "platform/ui/modal.h"

namespace {

using AccessibilityTest = PageTest;

// Qt owns the returned interface, so callers do not delete it. It reads the widget afresh on every
// query, which lets a test keep one pointer and ask again after a change.
QAccessibleInterface* Iface(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

QString NameOf(QWidget* w) { return AccessibleNameOf(w); }

}  // namespace

TEST_F(AccessibilityTest, ConnectButtonIsAnnouncedByItsCaptionInEveryState) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  auto* button = Ctrl<QPushButton>(view, IDC_CONNECT);
  // The caption depends on mode and state together: a closed page offers "启动" in mode 0 but "连接"
  // in modes 1 and 2, and a page still connecting keeps "连接".
  const struct {
    int mode, state;
    const char* name;
  } cases[] = {
      {0, STATE_CLOSED, "启动"},    {0, STATE_LISTENING, "停止"}, {0, STATE_CONNECTED, "断开"},
      {1, STATE_CLOSED, "连接"},    {1, STATE_CONNECTING, "连接"}, {1, STATE_CONNECTED, "断开"},
      {2, STATE_CLOSED, "连接"},    {2, STATE_UDP_OPEN, "断开"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    SetMode(view, c.mode);
    // The state is set directly, without a connection, so UpdateControls must be called afterwards
    // to bring the caption into line. The mode has to be set before that as well.
    CZarnViewTestAccess::SetState(view, c.state);
    view->UpdateControls();
    EXPECT_EQ(button->text(), QString::fromUtf8(c.name));
    EXPECT_EQ(NameOf(button), QString::fromUtf8(c.name));
  }
  // The last case left the page in STATE_UDP_OPEN with nothing open behind it.
  CZarnViewTestAccess::SetState(view, STATE_CLOSED);

  // And through a real start: a TcpServer page that listens offers "停止".
  CZarnView* server = OpenPage(2, QStringLiteral("s"));
  Ctrl<QComboBox>(server, IDC_WORKTYPE)->setCurrentIndex(0);
  // Port 0 lets the system choose a free port, so the listen cannot collide with another program.
  Ctrl<QLineEdit>(server, IDC_LOCALPORT)->setText(QStringLiteral("0"));
  QAccessibleInterface* connect = Iface(server->GetDlgItem(IDC_CONNECT));
  ASSERT_NE(connect, nullptr);
  EXPECT_EQ(connect->text(QAccessible::Name), QStringLiteral("启动"));
  ASSERT_NE(connect->actionInterface(), nullptr);
  // Presses the button the way an assistive tool does, without a mouse event or a call to click().
  // Mode and port are already filled in, since the start reads them.
  connect->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(WaitUntil([&] { return server->State() == STATE_LISTENING; }));
  // Asked through the same interface pointer as before, so the new caption has to be visible
  // without a new query for the interface.
  EXPECT_EQ(connect->text(QAccessible::Name), QStringLiteral("停止"));
}

// Qt's AT-SPI bridge carries a combo box's name and nothing else of its
// choice: the name is the current item, the label comes by the relation.
TEST_F(AccessibilityTest, ComboBoxesAreAnnouncedByTheirCurrentItemAndRelatedToTheirLabels) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  const struct {
    int combo, label;
    const char* labelText;
  } combos[] = {{IDC_WORKTYPE, 1018, "通讯模式:"}, {IDC_CODEPAGE, 1025, "编码:"}};
  for (const auto& c : combos) {
    SCOPED_TRACE(c.labelText);
    auto* combo = Ctrl<QComboBox>(view, c.combo);
    QAccessibleInterface* i = Iface(combo);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->role(), QAccessible::ComboBox);
    EXPECT_TRUE(combo->accessibleName().isEmpty());
    ASSERT_GE(combo->count(), 3);
    for (int index : {2, 0, 1}) {
      combo->setCurrentIndex(index);
      EXPECT_FALSE(combo->currentText().isEmpty());
      EXPECT_EQ(i->text(QAccessible::Name), combo->currentText());
      EXPECT_EQ(i->text(QAccessible::Value), combo->currentText());
    }
    // The label is the combo's buddy, and each names the other.
    auto* label = Ctrl<QLabel>(view, c.label);
    EXPECT_EQ(label->buddy(), combo);
    EXPECT_EQ(LabelsOf(combo), QStringList{QString::fromUtf8(c.labelText)});
    bool labels = false;
    for (const auto& [other, relation] : Iface(label)->relations(QAccessible::Labelled))
      labels = labels || other->object() == combo;
    EXPECT_TRUE(labels);
    // Its list is reachable.
    ASSERT_GE(i->childCount(), 1);
    ASSERT_NE(i->child(0), nullptr);
    EXPECT_EQ(i->child(0)->object(), static_cast<QObject*>(combo->view()));
  }
  // The mode's name follows the mode as the page switches it.
  SetMode(view, 2);
  EXPECT_EQ(NameOf(view->GetDlgItem(IDC_WORKTYPE)), QStringLiteral("UDP"));
}

TEST_F(AccessibilityTest, EveryControlIsAnnouncedWithItsVisibleLabelOrCaption) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  // Fields announced by the label in front of them (without its colon), and
  // related to it (combo boxes: see above).
  const struct {
    int field, label;
  } labelled[] = {{IDC_LOCALPORT, 1019}, {IDC_REMOTEIP, 1020}, {IDC_REMOTEPORT, 1021},
                  {IDC_RECV, 1022},      {IDC_SEND, 1023}};
  for (const auto& l : labelled) {
    SCOPED_TRACE(l.field);
    auto* label = Ctrl<QLabel>(view, l.label);
    EXPECT_EQ(label->buddy(), view->GetDlgItem(l.field));
    EXPECT_EQ(NameOf(view->GetDlgItem(l.field)) + u':', label->text());
    EXPECT_EQ(LabelsOf(view->GetDlgItem(l.field)), QStringList{label->text()});
  }
  // Buttons and check boxes by their captions.
  for (int id : {IDC_CONNECT, IDC_HEXDISPLAY, IDC_AUTOCLEAR, IDC_CLEARRECV, IDC_HEXSEND, IDC_CLEARSEND,
                 IDC_INTERVAL, IDC_CRC, IDC_SENDBTN, IDC_CURLINE, IDC_AUTORECONNECT}) {
    SCOPED_TRACE(id);
    auto* b = Ctrl<QAbstractButton>(view, id);
    EXPECT_EQ(NameOf(b), b->text());
  }
  EXPECT_EQ(NameOf(view->GetDlgItem(IDC_INTERVALVALUE)), QStringLiteral("间隔毫秒数"));
}

TEST_F(AccessibilityTest, CheckBoxSwitchedThroughItsToggleActionRunsTheClickHandler) {
  // Two pages with the same received text: one box is clicked, the other
  // switched through the accessibility interface; both convert alike.
  CZarnView* clicked = OpenPage(1, QStringLiteral("a"));
  CZarnView* toggled = OpenPage(2, QStringLiteral("b"));
  // The text goes straight into the receive areas, so no connection is needed and both pages start
  // from identical content.
  for (CZarnView* v : {clicked, toggled}) Ctrl<QPlainTextEdit>(v, IDC_RECV)->setPlainText(QStringLiteral("AB"));

  Ctrl<QCheckBox>(clicked, IDC_HEXDISPLAY)->click();
  QAccessibleInterface* box = Iface(toggled->GetDlgItem(IDC_HEXDISPLAY));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::CheckBox);
  EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("16进制显示接收"));
  EXPECT_TRUE(box->state().checkable);
  EXPECT_FALSE(box->state().checked);
  ASSERT_NE(box->actionInterface(), nullptr);
  ASSERT_TRUE(box->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  // A changed check mark alone would not convert the text, so the action has to reach the same
  // handler as a mouse click.
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());

  EXPECT_TRUE(box->state().checked);
  const QString hex = Ctrl<QPlainTextEdit>(clicked, IDC_RECV)->toPlainText();
  // 'A' is 0x41 and 'B' is 0x42. Only the start is fixed here; the exact text, including anything
  // after the digits, is compared between the two pages.
  EXPECT_TRUE(hex.startsWith(QStringLiteral("41 42"))) << hex.toStdString();
  EXPECT_EQ(Ctrl<QPlainTextEdit>(toggled, IDC_RECV)->toPlainText(), hex);
  EXPECT_EQ(toggled->Params().hexDisplay, TRUE);

  // Back again the same way.
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(box->state().checked);
  // The received text has to survive the trip to hex and back unchanged.
  EXPECT_EQ(Ctrl<QPlainTextEdit>(toggled, IDC_RECV)->toPlainText(), QStringLiteral("AB"));

  // A disabled box does nothing.
  auto* reconnect = Ctrl<QCheckBox>(toggled, IDC_AUTORECONNECT);
  reconnect->setEnabled(false);
  Iface(reconnect)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(reconnect->isChecked());
}

// A checkable push button switched by a screen reader changes its state
// without a click; what the click does must follow all the same.
TEST_F(AccessibilityTest, SendListToggledThroughItsActionShowsThePaneAsAClickDoes) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  auto* button = Ctrl<QPushButton>(view, IDC_SENDLIST);
  QAccessibleInterface* i = Iface(button);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->text(QAccessible::Name), QStringLiteral("发送列表"));
  EXPECT_TRUE(i->state().checkable);
  ASSERT_NE(i->actionInterface(), nullptr);
  const QString toggle = QAccessibleActionInterface::toggleAction();
  ASSERT_TRUE(i->actionInterface()->actionNames().contains(toggle));
  EXPECT_FALSE(view->SendListShown());

  i->actionInterface()->doAction(toggle);
  EXPECT_TRUE(button->isChecked());
  EXPECT_TRUE(i->state().checked);
  ASSERT_TRUE(view->SendListShown());
  QWidget* pane = view->GetDlgItem(IDC_SENDLISTPANE);
  ASSERT_NE(pane, nullptr);
  // Laid out as a click lays it out: beside the receive area, not over it.
  EXPECT_FALSE(pane->geometry().isEmpty());
  EXPECT_FALSE(pane->geometry().intersects(view->GetDlgItem(IDC_RECV)->geometry()));
  const QRect shown = pane->geometry();

  i->actionInterface()->doAction(toggle);
  EXPECT_FALSE(button->isChecked());
  EXPECT_FALSE(view->SendListShown());

  button->click();
  ASSERT_TRUE(view->SendListShown());
  EXPECT_EQ(pane->geometry(), shown);
  button->click();
  EXPECT_FALSE(view->SendListShown());
}

// ---- keyboard focus

TEST_F(AccessibilityTest, TabLeavesTheTextAreasAndCtrlTabTypesATab) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  QWidget* window = view->window();
  window->activateWindow();
  // hasFocus() is true only for a widget in the active window, so without this wait the focus
  // checks below would fail for the wrong reason.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  auto* recv = Ctrl<QPlainTextEdit>(view, IDC_RECV);
  auto* send = Ctrl<QPlainTextEdit>(view, IDC_SEND);

  for (QPlainTextEdit* area : {recv, send}) {
    SCOPED_TRACE(area == recv ? "receive" : "send");
    // One known character makes both mistakes visible: a tab typed into the area, or text replaced
    // by the key.
    area->setPlainText(QStringLiteral("x"));
    area->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return area->hasFocus(); }, 2000));
    QTest::keyClick(area, Qt::Key_Tab);
    EXPECT_FALSE(area->hasFocus());
    EXPECT_EQ(area->toPlainText(), QStringLiteral("x"));
    area->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return area->hasFocus(); }, 2000));
    // Qt reports Shift+Tab as Key_Backtab, so going backwards needs its own check.
    QTest::keyClick(area, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(area->hasFocus());
    EXPECT_EQ(area->toPlainText(), QStringLiteral("x"));
  }

  send->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return send->hasFocus(); }, 2000));
  // setPlainText() leaves the cursor at the start, where the tab would land before the "x".
  send->moveCursor(QTextCursor::End);
  QTest::keyClick(send, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(send->hasFocus());
  EXPECT_EQ(send->toPlainText(), QStringLiteral("x\t"));

  // A tab is not a hex digit: refused with a beep in the hex mode.
  Ctrl<QCheckBox>(view, IDC_HEXSEND)->click();
  // Set after the switch to hex, so the text is known whatever the click made of "x" and the tab.
  send->setPlainText(QStringLiteral("41"));
  send->setFocus();
  send->moveCursor(QTextCursor::End);
  // The counter is compared as a difference, because earlier steps may already have beeped.
  const int beeps = BeepCount();
  QTest::keyClick(send, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(send->toPlainText(), QStringLiteral("41"));
  EXPECT_EQ(BeepCount(), beeps + 1);
}

// ---- a page smaller than its layout

TEST_F(AccessibilityTest, APageSmallerThanItsLayoutScrollsAndKeepsItsGeometry) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  const QSize minimum = view->minimumSizeHint();
  auto* scroll = view->GetParentFrame()->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->widget(), view);

  // Smaller than the minimum in both directions, so both scroll bars are needed.
  view->GetParentFrame()->resize(minimum.width() - 100, minimum.height() - 150);
  ASSERT_TRUE(WaitUntil([&] { return scroll->verticalScrollBar()->isVisible(); }, 2000));
  EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
  // The page keeps at least its minimum size and the scroll area shows a part of it, instead of
  // the controls being squeezed together.
  EXPECT_GE(view->width(), minimum.width());
  EXPECT_GE(view->height(), minimum.height());

  // Nothing of the left column's upper part meets its lower part, and the
  // receive area keeps some height above the send area.
  auto rect = [&](int id) { return view->GetDlgItem(id)->geometry(); };
  auto* icon = view->findChild<QLabel*>(QStringLiteral("IDC_ICON"));
  // Every upper control is checked against every lower one, because the lower group is placed from
  // the bottom edge and would slide up into the upper group on a page that is too short.
  for (int upper : {IDC_CONNECT, IDC_HEXDISPLAY, IDC_AUTOCLEAR, IDC_CLEARRECV, IDC_AUTORECONNECT, IDC_LOG,
                    IDC_LOGFILE})
    for (int lower : {int{IDC_HEXSEND}, int{IDC_INTERVAL}, int{IDC_INTERVALVALUE}, 1024, int{IDC_CRC},
                      int{IDC_CURLINE}, int{IDC_CLEARSEND}, int{IDC_SENDBTN}}) {
      EXPECT_FALSE(rect(upper).intersects(rect(lower))) << upper << " " << lower;
      EXPECT_FALSE(icon->geometry().intersects(rect(lower))) << lower;
    }
  // intersects() is false for an empty rectangle, so a receive area squeezed to no height would
  // pass the next check unnoticed.
  EXPECT_GT(rect(IDC_RECV).height(), 0);
  EXPECT_FALSE(rect(IDC_RECV).intersects(rect(IDC_SEND)));

  // The described geometry relative to the page's own size still holds.
  const int cy = view->height();
  const int hB = view->GetDlgItem(IDC_CONNECT)->sizeHint().height();
  // The button hangs from the bottom edge with a 10 pixel gap. With a page height of 500 and a
  // button height of 24, its top is at 500 - 24 - 10 = 466.
  EXPECT_EQ(rect(IDC_CLEARSEND), QRect(10, cy - hB - 10, 80, hB));
  EXPECT_EQ(rect(IDC_RECV).left(), 210);

  // Large enough again: no scrolling, the page fills the frame.
  view->GetParentFrame()->resize(900, 700);
  ASSERT_TRUE(WaitUntil([&] { return !scroll->verticalScrollBar()->isVisible(); }, 2000));
  // With room to spare the page grows with the frame instead of staying at its minimum size.
  EXPECT_EQ(view->size(), scroll->viewport()->size());
}
