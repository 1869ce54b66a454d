// The page's controls, the exchange with its members, enabling, layout and
// teardown.
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <map>

#include "net/velksocket.h"
#include "widgets/ipaddressctrl.h"
#include "page/page_fixture.h"

namespace {

using ViewTest = PageTest;

// One expected control. A null caption marks a control without text of its own; the test then asks
// only that its accessible name is not empty.
struct ControlRow {
  int id;
  const char* kind;  // Qt class name
  const char* caption;
};

// Also the list of controls whose geometry the layout tests compare, so a row added here is
// checked there too. There is no row for 1002: the first test requires that id to be unused.
const ControlRow kControls[] = {
    {1000, "QPlainTextEdit", nullptr},
    {1001, "QPlainTextEdit", nullptr},
    {1003, "QComboBox", nullptr},
    {1004, "QLineEdit", nullptr},
    {1005, "QLineEdit", nullptr},
    {1006, "CIPAddressCtrl", nullptr},
    {1007, "QPushButton", "连接"},
    {1008, "QCheckBox", "16进制显示接收"},
    {1009, "QCheckBox", "自动清空接收区"},
    {1010, "QPushButton", "清空接收"},
    {1011, "QCheckBox", "16进制发送"},
    {1012, "QPushButton", "清空发送区"},
    {1013, "QCheckBox", "间隔"},
    {1014, "QCheckBox", "自动添加CRC校验"},
    {1015, "QLineEdit", nullptr},
    {1016, "QPushButton", "发送"},
    {1017, "QCheckBox", "仅发送光标所在行"},
    {1037, "QCheckBox", "自动重连"},
    {1018, "QLabel", "通讯模式:"},
    {1019, "QLabel", "本地端口:"},
    {1020, "QLabel", "对端地址:"},
    {1021, "QLabel", "对端端口:"},
    {1022, "QLabel", "收发数据区:"},
    {1023, "QLabel", "发送区:"},
    {1024, "QLabel", "ms自动发送"},
};

// QAbstractButton covers push buttons and check boxes alike. Any other widget gives a null string,
// so call it only for rows that have a caption.
QString CaptionOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}

}  // namespace

TEST_F(ViewTest, ControlsHaveTheirIdsKindsAndCaptions) {
  auto* frame = new CChildFrame(&host, 1, QStringLiteral("p"));
  ASSERT_TRUE(frame->LoadFrame());
  CZarnView* view = frame->GetActiveView();
  for (const ControlRow& c : kControls) {
    SCOPED_TRACE(c.id);
    QWidget* w = view->GetDlgItem(c.id);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(c.kind)) << w->metaObject()->className();
    EXPECT_EQ(w->property("ctrlId").toInt(), c.id);
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("IDC_%1").arg(c.id)), w);
    if (c.caption) {
      EXPECT_EQ(CaptionOf(w), QString::fromUtf8(c.caption));
      EXPECT_EQ(w->accessibleName(), QString::fromUtf8(c.caption));
    } else if (qobject_cast<QComboBox*>(w)) {
      EXPECT_TRUE(w->accessibleName().isEmpty()) << "announced by its current item";
    } else {
      EXPECT_FALSE(w->accessibleName().isEmpty());
    }
  }
  EXPECT_EQ(view->GetDlgItem(1002), nullptr);

  auto* combo = Ctrl<QComboBox>(view, IDC_WORKTYPE);
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(0), "TcpServer");
  EXPECT_EQ(combo->itemText(1), "TcpClient");
  EXPECT_EQ(combo->itemText(2), "UDP");

  auto* recv = Ctrl<QPlainTextEdit>(view, IDC_RECV);
  auto* send = Ctrl<QPlainTextEdit>(view, IDC_SEND);
  EXPECT_EQ(recv->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(recv->isReadOnly());
  EXPECT_EQ(send->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(send->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(send->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  delete frame;
}

TEST_F(ViewTest, InitialisationAddsTheRowAndGivesTheReceiveAreaItsFont) {
  CZarnView* view = OpenPage(7, QStringLiteral("甲"));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsInited());
  EXPECT_EQ(view->PageId(), 7);
  EXPECT_EQ(view->PageName(), QStringLiteral("甲"));
  ASSERT_EQ(host.overview->Model()->RowCount(), 1);
  EXPECT_EQ(RowText(7, 0), "7");
  EXPECT_EQ(RowText(7, 1), QStringLiteral("甲"));
  // Written before the parameters are loaded: the ports are still 0.
  EXPECT_EQ(RowText(7, 2), "0");
  EXPECT_EQ(RowText(7, 3), "----");
  EXPECT_EQ(RowText(7, 4), "--");
  EXPECT_EQ(RowText(7, 5), "0");
  EXPECT_EQ(RowText(7, 6), "0");
  EXPECT_EQ(RowText(7, 7), "");
  const QFont font = Ctrl<QPlainTextEdit>(view, IDC_RECV)->font();
  EXPECT_EQ(font.pointSize(), 10);
  // The CJK family is in the list (what each character draws with is
  // checked in codepage_test.cpp).
  EXPECT_TRUE(font.families().contains(QStringLiteral("微软雅黑")) ||
              font.families().contains(QStringLiteral("WenQuanYi Micro Hei")))
      << font.families().join(u',').toStdString();
}

TEST_F(ViewTest, NumericFieldsTakeDigitsOnlyAndEmptyReadsAsZero) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  // Keys sent to a disabled field are not taken, so the mode and UpdateControls() must come before
  // the typing below.
  SetMode(view, 2);  // every field enabled
  view->UpdateControls();
  for (int id : {IDC_LOCALPORT, IDC_REMOTEPORT, IDC_INTERVALVALUE}) {
    SCOPED_TRACE(id);
    auto* e = Ctrl<QLineEdit>(view, id);
    e->clear();
    // Typed key by key so that input filtering takes part; setText() would bypass a line edit's
    // validator. Of the seven keys, the letter, the minus and the space are refused one at a time,
    // and the digits after them still arrive.
    QTest::keyClicks(e, "1a2-3 4");
    EXPECT_EQ(e->text(), "1234");
    e->clear();
  }
  // The loop leaves all three fields empty, so this exchange has to turn empty text into 0.
  view->UpdateData(TRUE);
  EXPECT_EQ(view->Params().localPort, 0u);
  EXPECT_EQ(view->Params().remotePort, 0u);
  EXPECT_EQ(view->Params().interval, 0u);
}

TEST_F(ViewTest, ExchangeRoundTripsMembersAndConvertsLineBreaks) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  settings::PageParams p;
  p.remoteIp = 0x0A000102;
  p.localPort = 1234;
  p.remotePort = 4321;
  p.workType = 2;
  p.hexDisplay = true;
  // Members hold \r\n and the controls \n. The final line break must survive the conversion as
  // well.
  p.sendText = "第一行\r\nline2\r\n";
  p.hexSend = true;
  p.autoCrc = true;
  p.curLineOnly = true;
  p.autoSend = true;
  p.interval = 250;
  p.autoClear = true;
  p.autoReconnect = true;
  view->SetParams(p);

  EXPECT_EQ(Ctrl<CIPAddressCtrl>(view, IDC_REMOTEIP)->GetAddress(), 0x0A000102u);
  EXPECT_EQ(Ctrl<QLineEdit>(view, IDC_LOCALPORT)->text(), "1234");
  EXPECT_EQ(Ctrl<QLineEdit>(view, IDC_REMOTEPORT)->text(), "4321");
  EXPECT_EQ(Ctrl<QComboBox>(view, IDC_WORKTYPE)->currentIndex(), 2);
  EXPECT_EQ(Ctrl<QPlainTextEdit>(view, IDC_SEND)->toPlainText(), QStringLiteral("第一行\nline2\n"));
  for (int id : {IDC_HEXDISPLAY, IDC_HEXSEND, IDC_CRC, IDC_CURLINE, IDC_INTERVAL, IDC_AUTOCLEAR, IDC_AUTORECONNECT})
    EXPECT_TRUE(Ctrl<QCheckBox>(view, id)->isChecked()) << id;
  EXPECT_EQ(Ctrl<QLineEdit>(view, IDC_INTERVALVALUE)->text(), "250");

  // Controls changed by the user come back into the members.
  Ctrl<QPlainTextEdit>(view, IDC_SEND)->setPlainText(QStringLiteral("a\nb"));
  Ctrl<QCheckBox>(view, IDC_CRC)->setChecked(false);
  Ctrl<QLineEdit>(view, IDC_INTERVALVALUE)->setText("99");
  // UpdateData(TRUE) copies controls to members; without it the members would still hold what
  // SetParams() stored. The mode and address were not edited and must come through the same
  // exchange unchanged.
  view->UpdateData(TRUE);
  EXPECT_EQ(view->SendText(), QStringLiteral("a\r\nb"));
  EXPECT_FALSE(view->Params().autoCrc);
  EXPECT_EQ(view->Params().interval, 99u);
  EXPECT_EQ(view->Params().workType, 2);
  EXPECT_EQ(view->Params().remoteIp, 0x0A000102u);
}

TEST_F(ViewTest, WritingTheMembersDoesNotRunChangeHandlers) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"), /*newest=*/true);
  // Read after the page is open, so anything that opening writes to the file is already part of
  // the reference.
  const std::string before = ReadFileBytes(dir.file("sys.ini"));
  settings::PageParams p = view->Params();
  p.workType = 1;  // the mode handler would set the local port to 0
  p.localPort = 777;
  p.interval = 5;
  p.remoteIp = 0x01020304;
  view->SetParams(p);
  EXPECT_EQ(Ctrl<QLineEdit>(view, IDC_LOCALPORT)->text(), "777");
  EXPECT_EQ(ReadFileBytes(dir.file("sys.ini")), before);  // no pageparm rewrite
}

TEST_F(ViewTest, AnAreaIsRewrittenOnlyWhenItsMemberChanged) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  auto* send = Ctrl<QPlainTextEdit>(view, IDC_SEND);
  QString text;
  for (int i = 0; i < 200; ++i) text += QStringLiteral("line %1\n").arg(i);
  send->setPlainText(text);
  // Brings the member in line with the area first. Otherwise Params() would return the older text,
  // and SetParams() would see a change and rewrite the area.
  view->UpdateData(TRUE);
  QTextCursor c = send->textCursor();
  c.setPosition(57);
  send->setTextCursor(c);
  send->verticalScrollBar()->setValue(40);
  // The scroll bar clamps to its range, so the value actually reached is remembered instead of
  // assuming 40.
  const int scroll = send->verticalScrollBar()->value();

  settings::PageParams p = view->Params();
  p.interval = 3;
  view->SetParams(p);  // the send text unchanged: the area keeps caret and scroll
  EXPECT_EQ(send->textCursor().position(), 57);
  EXPECT_EQ(send->verticalScrollBar()->value(), scroll);

  p.sendText = "new\r\ntext";
  view->SetParams(p);
  EXPECT_EQ(send->toPlainText(), QStringLiteral("new\ntext"));
}

TEST_F(ViewTest, ReadingAnUnchangedReceiveAreaCopiesNothing) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  auto* recv = Ctrl<QPlainTextEdit>(view, IDC_RECV);
  recv->setPlainText(QString(100000, QLatin1Char('x')) + QStringLiteral("\nend"));
  view->UpdateData(TRUE);
  // Keeping this copy holds a reference to the text, so its buffer cannot be freed and reused at
  // the same address. That is what makes the pointer comparison below conclusive.
  const QString first = view->RecvText();
  view->UpdateData(TRUE);
  const QString second = view->RecvText();
  EXPECT_EQ(second.constData(), first.constData());  // the same shared text, not a new copy
  // 100000 letters, 2 for \r\n and 3 for "end": one more than in the area, where the break is a
  // single character.
  EXPECT_EQ(second.size(), 100000 + 5);

  // A user edit of the area is read at the next exchange.
  QTextCursor c(recv->document());
  c.movePosition(QTextCursor::End);
  // Edits the document in place as typing would, instead of replacing the whole text, so the
  // change has to be noticed from a small edit.
  c.insertText(QStringLiteral("!"));
  view->UpdateData(TRUE);
  EXPECT_TRUE(view->RecvText().endsWith(QStringLiteral("\r\nend!")));
}

namespace {
// What UpdateControls() must produce for one pair of mode and state.
struct ControlsCase {
  int mode;
  int state;
  bool localEnabled;   // 1003, 1004
  bool remoteEnabled;  // 1005, 1006
  const char* caption; // null: unchanged
};
// The fields are enabled only in STATE_CLOSED, and the remote ones then only in modes 1 and 2.
// Pairs that do not belong together, such as mode 0 with STATE_UDP_OPEN, still disable the fields
// but leave the caption alone.
const ControlsCase kControlsCases[] = {
    {0, STATE_CLOSED, true, false, "启动"},       {0, STATE_LISTENING, false, false, "停止"},
    {0, STATE_CONNECTED, false, false, "断开"},   {0, STATE_CONNECTING, false, false, nullptr},
    {0, STATE_UDP_OPEN, false, false, nullptr},   {1, STATE_CLOSED, true, true, "连接"},
    {1, STATE_CONNECTING, false, false, "连接"},  {1, STATE_CONNECTED, false, false, "断开"},
    {2, STATE_CLOSED, true, true, "连接"},        {2, STATE_UDP_OPEN, false, false, "断开"},
};
}  // namespace

TEST_F(ViewTest, UpdateControlsFollowsModeAndState) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  auto* button = Ctrl<QPushButton>(view, IDC_CONNECT);
  for (const ControlsCase& c : kControlsCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " state " << c.state);
    // Reset for each row, so a caption left by the previous row cannot pass for a result, and an
    // untouched caption can be recognised.
    button->setText(QStringLiteral("marker"));
    SetMode(view, c.mode);
    // The state is set directly with no socket behind it, so nothing refreshes the controls until
    // UpdateControls() is called.
    CZarnViewTestAccess::SetState(view, c.state);
    view->UpdateControls();
    EXPECT_EQ(view->GetDlgItem(IDC_WORKTYPE)->isEnabled(), c.localEnabled);
    EXPECT_EQ(view->GetDlgItem(IDC_LOCALPORT)->isEnabled(), c.localEnabled);
    EXPECT_EQ(view->GetDlgItem(IDC_REMOTEIP)->isEnabled(), c.remoteEnabled);
    EXPECT_EQ(view->GetDlgItem(IDC_REMOTEPORT)->isEnabled(), c.remoteEnabled);
    EXPECT_EQ(button->text(), c.caption ? QString::fromUtf8(c.caption) : QStringLiteral("marker"));
    // Depends on the mode alone: it stays enabled for a client in whatever state the table lists.
    EXPECT_EQ(view->GetDlgItem(IDC_AUTORECONNECT)->isEnabled(), c.mode == 1);
  }
  // A mode outside 0..2 changes only the enabling of 1037.
  SetMode(view, 1);
  // Starting point for the unknown mode: a closed client has every field enabled and the caption
  // 连接. Modes 0 and 1 in STATE_CONNECTED would disable the fields and show 断开, so unchanged values
  // prove that mode 5 was ignored.
  CZarnViewTestAccess::SetState(view, STATE_CLOSED);
  view->UpdateControls();
  SetMode(view, 5);
  CZarnViewTestAccess::SetState(view, STATE_CONNECTED);
  view->UpdateControls();
  EXPECT_TRUE(view->GetDlgItem(IDC_LOCALPORT)->isEnabled());
  EXPECT_TRUE(view->GetDlgItem(IDC_REMOTEIP)->isEnabled());
  EXPECT_EQ(button->text(), QStringLiteral("连接"));
  EXPECT_FALSE(view->GetDlgItem(IDC_AUTORECONNECT)->isEnabled());
}

TEST_F(ViewTest, LayoutPlacesEveryControlByTheTable) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  const int cx = 900, cy = 640;
  view->LayoutControls(cx, cy);
  const int hL = view->GetDlgItem(1018)->sizeHint().height();
  const int hE = view->GetDlgItem(1004)->sizeHint().height();
  const int hC = view->GetDlgItem(1003)->sizeHint().height();
  const QSize b = view->GetDlgItem(1007)->sizeHint();
  const QSize k = view->GetDlgItem(1009)->sizeHint();
  const int wB = b.width(), hB = b.height(), wK = k.width(), hK = k.height();
  const int y1 = hC + 7, y2 = y1 + hE + 2, y3 = y2 + hE + 2, y4 = y3 + hE + 2;
  const int y5 = cy - hB - 10, y6 = y5 + 2 - hB, y7 = y6 - hC, y8 = y7 - hC;
  // A caption wider than its described place widens it.
  const int wHexDisplay = std::max(wK, view->GetDlgItem(1008)->sizeHint().width());
  const int wInterval = std::max(45, view->GetDlgItem(1013)->sizeHint().width());
  const std::map<int, QRect> expected = {
      {1003, {66, 5, 135, hC}},
      {1018, {10, 5 + (hC - hL) / 2, 55, hL}},
      {1004, {66, y1, 140, hE}},
      {1019, {10, y1 + (hE - hL) / 2, 55, hL}},
      {1006, {66, y2, 140, hE}},
      {1020, {10, y2 + (hE - hL) / 2, 55, hL}},
      {1005, {66, y3, 140, hE}},
      {1021, {10, y3 + (hE - hL) / 2, 55, hL}},
      {1007, {205 - wB, y4, wB, hB}},
      {1008, {10, y4 + 50, wHexDisplay, hK}},
      {1009, {10, y4 + 52 + hK, wK, hK}},
      {1010, {10, y4 + 54 + 2 * hK, wK, hB}},
      {1022, {210, 3, 75, hL}},
      {1000, {210, hL + 6, cx - 210, cy - hL - 160}},
      {1023, {210, cy - 148, 55, hL}},
      {1001, {210, cy - 147 + hL, cx - 210, 147 - hL}},
      {1012, {10, y5, 80, hB}},
      {1016, {90, y5, 80, hB}},
      {1017, {10, y6, 125, hL}},
      {1014, {10, y7, 125, hL}},
      {1013, {10, y8, wInterval, hL}},
      {1015, {10 + wInterval, y8 - 5, 45, hE}},
      {1024, {10 + wInterval + 50, y8, 80, hL}},
      {1011, {10, y8 - hC, 125, hL}},
  };
  for (const auto& [id, rect] : expected) EXPECT_EQ(view->GetDlgItem(id)->geometry(), rect) << id;

  // 1037 and the icon keep their places whatever the size, without
  // overlapping the connect button or the receive check boxes.
  const QRect reconnect = view->GetDlgItem(IDC_AUTORECONNECT)->geometry();
  auto* icon = view->findChild<QLabel*>(QStringLiteral("IDC_ICON"));
  ASSERT_NE(icon, nullptr);
  const QRect iconRect = icon->geometry();
  view->LayoutControls(700, 500);
  EXPECT_EQ(view->GetDlgItem(IDC_AUTORECONNECT)->geometry(), reconnect);
  EXPECT_EQ(icon->geometry(), iconRect);
  for (int id : {1007, 1008, 1009, 1010, 1006, 1005}) {
    EXPECT_FALSE(reconnect.intersects(view->GetDlgItem(id)->geometry())) << id;
    EXPECT_FALSE(iconRect.intersects(view->GetDlgItem(id)->geometry())) << id;
  }
  EXPECT_LE(reconnect.right(), 205);
  EXPECT_LE(iconRect.right(), 205);
}

TEST_F(ViewTest, LayoutMovesNothingForAnEmptySizeOrBeforeInitialisation) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  view->LayoutControls(900, 640);
  std::map<int, QRect> before;
  for (const ControlRow& c : kControls) before[c.id] = view->GetDlgItem(c.id)->geometry();
  view->LayoutControls(0, 640);
  view->LayoutControls(900, 0);
  for (const ControlRow& c : kControls) EXPECT_EQ(view->GetDlgItem(c.id)->geometry(), before[c.id]) << c.id;

  auto* frame = new CChildFrame(&host, 2, QStringLiteral("q"));
  ASSERT_TRUE(frame->LoadFrame());
  CZarnView* fresh = frame->GetActiveView();
  const QRect recv = fresh->GetDlgItem(IDC_RECV)->geometry();
  fresh->LayoutControls(900, 640);
  EXPECT_EQ(fresh->GetDlgItem(IDC_RECV)->geometry(), recv);
  delete frame;
}

TEST_F(ViewTest, ResizingThePageLaysItOut) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  // No call of LayoutControls() here: the resize itself has to trigger it.
  view->resize(1000, 700);
  const QRect recv = view->GetDlgItem(IDC_RECV)->geometry();
  EXPECT_EQ(recv.left(), 210);
  EXPECT_EQ(recv.width(), 1000 - 210);
  // QRect::bottom() is top plus height minus 1, so an area that fills a page 700 high ends at 699.
  EXPECT_EQ(view->GetDlgItem(IDC_SEND)->geometry().bottom(), 699);
}

TEST_F(ViewTest, ClosingAPageRemovesItsRowAndReportsItsIndex) {
  CZarnView* a = OpenPage(3, QStringLiteral("a"));
  CZarnView* b = OpenPage(5, QStringLiteral("b"));
  ASSERT_EQ(host.overview->Model()->RowCount(), 2);
  ClosePage(b);
  EXPECT_EQ(host.overview->Model()->RowCount(), 1);
  EXPECT_EQ(host.overview->Model()->FindPageRow(5), -1);
  EXPECT_EQ(host.overview->Model()->FindPageRow(3), 0);
  ASSERT_TRUE(WaitUntil([&] { return host.pageClosed.size() == 1; }));
  EXPECT_EQ(host.pageClosed[0], 1);

  // A page whose frame is not among the open pages reports -1.
  host.openPages.clear();
  ClosePage(a);
  ASSERT_TRUE(WaitUntil([&] { return host.pageClosed.size() == 2; }));
  EXPECT_EQ(host.pageClosed[1], -1);
  EXPECT_EQ(host.overview->Model()->RowCount(), 0);
}

TEST_F(ViewTest, ClosingWorksWithoutAPaneOrHost) {
  CZarnView* a = OpenPage(1, QStringLiteral("a"));
  host.overview.reset();
  ClosePage(a);
  ASSERT_TRUE(WaitUntil([&] { return host.pageClosed.size() == 1; }));
  EXPECT_EQ(host.pageClosed[0], 0);

  pageHost = nullptr;
  CZarnView* b = OpenPage(2, QStringLiteral("b"));
  ASSERT_NE(b, nullptr);
  ClosePage(b);
  PumpEvents(50);
  EXPECT_EQ(host.pageClosed.size(), 1u);
}

TEST_F(ViewTest, ClosingAServingPageClosesItsClientAndListener) {
  // The section name matches the page name, which is how the page finds its parameters. Port 0
  // lets the system pick a free one, and autoCon makes the page listen on opening, without a
  // click.
  WriteSection(QStringLiteral("srv"), {{"worktype", "0"}, {"lport", "0"}, {"autoCon", "1"}});
  CZarnView* view = OpenPage(1, QStringLiteral("srv"));
  ASSERT_EQ(view->State(), STATE_LISTENING);
  // Must be read now: the view cannot be asked for its port once the page is closed.
  const unsigned port = view->EndpointPort();
  Fd client = TcpConnect(port);
  ASSERT_TRUE(client);
  ASSERT_TRUE(WaitUntil([&] { return view->State() == STATE_CONNECTED; }));
  ClosePage(view);
  // Both sockets are checked: the accepted connection ends here, and the failed connect below
  // shows that the listener is gone as well.
  EXPECT_TRUE(WaitPeerClosed(client.get()));
  EXPECT_FALSE(TcpConnect(port));  // nobody listens any more
}

TEST_F(ViewTest, AFrameClosesOnItsCloseMessage) {
  CZarnView* view = OpenPage(1, QStringLiteral("p"));
  QPointer<CChildFrame> frame = view->GetParentFrame();
  EXPECT_TRUE(frame->testAttribute(Qt::WA_DeleteOnClose));
  PostMessage(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return frame.isNull();
  }));
  EXPECT_EQ(host.overview->Model()->RowCount(), 0);
}
