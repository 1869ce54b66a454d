// The page's code page: received text decoded per endpoint, sends encoded,
// the hex toggles and the lengths in its bytes, the drop-down that picks it
// and the areas' font.

#include <QAccessible>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include "net/sockevents.h"
#include "core/ini/ini.h"
#include "page/page_fixture.h"

namespace {

// Matches a stamp such as [2024-01-31 08:05:09.123], which is 25 characters long. The automatic
// clearing test counts the same 25 bytes for each block.
const QString kStamp = QStringLiteral(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\])");
// GBK bytes (also GB18030) of the test texts.
const QByteArray kGbkSensor("\xCE\xC2\xB6\xC8\xB4\xAB\xB8\xD0\xC6\xF7");  // 温度传感器
const QByteArray kGbkQuery("\xB2\xE9\xD1\xAF\xD7\xB4\xCC\xAC");          // 查询状态

// A test first writes the page's section to the project file and then opens the page from it, so
// the settings under test come in through the normal loading path.
class CodePageTest : public PageTest {
 protected:
  // A page with its own code page (`cp` empty: none, it follows the default).
  CZarnView* Page(const std::string& cp, const std::vector<std::pair<std::string, std::string>>& values = {},
                  int id = 1) {
    // The id is part of the section name, so pages with different ids keep separate keys. The
    // saving test reads the sections back under these names.
    const QString name = QStringLiteral("码%1").arg(id);
    std::vector<std::pair<std::string, std::string>> all = {{"rip", "127.0.0.1"}};
    // An empty cp leaves the key out altogether, which is not the same as writing an empty key.
    if (!cp.empty()) all.emplace_back("codepage", cp);
    all.insert(all.end(), values.begin(), values.end());
    WriteSection(name, all);
    return OpenPage(id, name);
  }

  // A TcpClient page connected to a listener of the test; `peer` is the
  // accepted end.
  CZarnView* ConnectedClient(const std::string& cp, Fd* peer) {
    unsigned port = 0;
    // The listener is a member because a local one would close when this helper returns, while the
    // page is still in use.
    m_listener = TcpListen(&port);
    CZarnView* v = Page(cp, {{"worktype", "1"}, {"rport", std::to_string(port)}});
    Click(v, IDC_CONNECT);
    *peer = TcpAccept(m_listener.get());
    // EXPECT rather than ASSERT, because the ASSERT macros need a function that returns void.
    EXPECT_TRUE(*peer);
    // The system can complete the handshake before the page has handled its own connect event, so
    // a successful accept does not yet mean the page is connected.
    EXPECT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
    return v;
  }

  static void Click(CZarnView* v, int id) { Ctrl<QAbstractButton>(v, id)->click(); }
  static QComboBox* Combo(CZarnView* v) { return Ctrl<QComboBox>(v, IDC_CODEPAGE); }

  // The data of every block with `marker` ("收→◆" or "发→◇").
  static QStringList Blocks(CZarnView* v, const QString& marker) {
    QStringList out;
    // The capture is lazy and ends at a line break followed by the next "[" or by the end of the
    // text. Line breaks inside the data are therefore kept, but data that itself contains a line
    // break followed by "[" would be cut there.
    const QRegularExpression re(kStamp + marker + QStringLiteral("(.*?)\r\n(?=\\[|$)"),
                                QRegularExpression::DotMatchesEverythingOption);
    auto it = re.globalMatch(v->RecvText());
    while (it.hasNext()) out << it.next().captured(1);
    return out;
  }
  static QStringList Received(CZarnView* v) { return Blocks(v, QStringLiteral("收→◆")); }

  // A block as the socket posts it, handled at once.

  Fd m_listener;
};

TEST_F(CodePageTest, ReceivedBytesAreShownInThePagesCodePage) {
  struct Case {
    const char* name;
    std::string cp;
    std::vector<int> cuts;  // the peer's writes end at these offsets
    QStringList blocks;
  };
  // The same ten bytes misread as UTF-8 are the expected text of the last case.
  const QString utf8Reading = QString::fromUtf8(kGbkSensor);
  const Case cases[] = {
      {"GB18030, one read", "GB18030", {10}, {QStringLiteral("温度传感器")}},
      // The second character's lead byte waits for the read that completes it.
      {"GB18030, split inside a character", "GB18030", {3, 10}, {QStringLiteral("温"), QStringLiteral("度传感器")}},
      {"UTF-8", "UTF-8", {10}, {utf8Reading}},
  };
  // Guards the UTF-8 case: without replacement characters in the expected text it would not show
  // that the bytes were misread.
  ASSERT_TRUE(utf8Reading.contains(QChar(0xFFFD)));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Fd peer;
    CZarnView* v = ConnectedClient(k.cp, &peer);
    int from = 0;
    for (std::size_t i = 0; i < k.cuts.size(); ++i) {
      // With cuts {3, 10} the first write is CE C2 B6, one character and a lone lead byte, and the
      // second is the other seven bytes, starting with C8.
      ASSERT_TRUE(SendBytes(peer.get(), kGbkSensor.mid(from, k.cuts[i] - from)));
      from = k.cuts[i];
      // Waiting for the block before the next write keeps TCP from merging the two writes into one
      // read, which would undo the split.
      ASSERT_TRUE(WaitUntil([&] { return Received(v).size() == static_cast<int>(i + 1); }));
    }
    EXPECT_EQ(Received(v), k.blocks);
    // The count is of raw bytes, so a lead byte held back for the next read is included: 3 + 7 =
    // 10.
    EXPECT_EQ(v->RecvBytes(), 10u);
    // The next case reuses id 1 and its section, so this page has to go first.
    ClosePage(v);
  }
}

TEST_F(CodePageTest, InvalidBytesShowAsReplacementAndEachClientIsItsOwnStream) {
  CZarnView* v = Page("GB18030", {{"worktype", "0"}, {"lport", "0"}});
  Click(v, IDC_CONNECT);
  // Port 0 lets the system choose, and the page reports the real port once it listens.
  ASSERT_TRUE(WaitUntil([&] { return v->EndpointPort() != 0; }));
  {
    Fd first = TcpConnect(v->EndpointPort());
    ASSERT_TRUE(first);
    ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
    // Seven bytes: "a", the invalid FF, two whole characters, and the lead byte CE with nothing
    // after it. The CE must not show up in the block.
    ASSERT_TRUE(SendBytes(first.get(), QByteArray("a\xFF", 2) + kGbkQuery.left(4) + kGbkSensor.left(1)));
    ASSERT_TRUE(WaitUntil([&] { return Received(v).size() == 1; }));
  }  // leaves with a lead byte waiting
  // The second client may connect once the page is back to listening. Earlier, it could meet the
  // first connection still in place.
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_LISTENING; }));
  Fd second = TcpConnect(v->EndpointPort());
  ASSERT_TRUE(WaitUntil([&] { return v->State() == STATE_CONNECTED; }));
  // If the waiting CE leaked into this stream, it would pair with "o" (6F), a valid trail byte,
  // and the block would no longer read "ok".
  ASSERT_TRUE(SendBytes(second.get(), "ok"));
  ASSERT_TRUE(WaitUntil([&] { return Received(v).size() == 2; }));
  EXPECT_EQ(Received(v), (QStringList{QStringLiteral("a\uFFFD查询"), QStringLiteral("ok")}));
}

TEST_F(CodePageTest, SendingPutsTheCodePagesBytesOnTheWireAndEchoesTheText) {
  struct Case {
    const char* name;
    std::string cp;
    QByteArray wire;
  };
  // The four characters take 8 bytes in GB18030 and 12 in UTF-8, so the sent count below differs
  // between the cases too.
  const Case cases[] = {{"GB18030", "GB18030", kGbkQuery}, {"UTF-8", "UTF-8", QByteArray("查询状态")}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Fd peer;
    CZarnView* v = ConnectedClient(k.cp, &peer);
    Ctrl<QPlainTextEdit>(v, IDC_SEND)->setPlainText(QStringLiteral("查询状态"));
    Click(v, IDC_SENDBTN);
    QByteArray got;
    ASSERT_TRUE(ReadAtLeast(peer.get(), &got, static_cast<int>(k.wire.size())));
    EXPECT_EQ(got.toHex(' '), k.wire.toHex(' '));
    EXPECT_EQ(v->SentBytes(), static_cast<std::uint64_t>(k.wire.size()));
    // The echo is the same text in both cases, whatever bytes went out.
    EXPECT_EQ(Blocks(v, QStringLiteral("发→◇")), QStringList{QStringLiteral("查询状态")});
    ClosePage(v);
  }
}

TEST_F(CodePageTest, CurrentLineLimitCountsTheCodePagesBytes) {
  // 600 characters: 1200 GB18030 bytes, cut to 499 whole characters.
  Fd peer;
  CZarnView* v = ConnectedClient("GB18030", &peer);
  Ctrl<QCheckBox>(v, IDC_CURLINE)->setChecked(true);
  // The text has no line break, so all 600 characters are the current line.
  Ctrl<QPlainTextEdit>(v, IDC_SEND)->setPlainText(QString(600, QChar(u'温')));
  Click(v, IDC_SENDBTN);
  QByteArray got;
  ASSERT_TRUE(ReadAtLeast(peer.get(), &got, 998));
  // 499 characters of 2 bytes make the 998 bytes waited for. Comparing the whole buffer also
  // catches half a character at the cut.
  EXPECT_EQ(got, kGbkSensor.left(2).repeated(499));
}

TEST_F(CodePageTest, HexTogglesShowTheCodePagesBytes) {
  struct Case {
    const char* name;
    std::string cp;
    QString hex;
  };
  // Each byte is two capital digits and a space, the last one included.
  const Case cases[] = {{"GB18030", "GB18030", QStringLiteral("B2 E9 D1 AF D7 B4 CC AC ")},
                        {"UTF-8", "UTF-8", QStringLiteral("E6 9F A5 E8 AF A2 E7 8A B6 E6 80 81 ")}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CZarnView* v = Page(k.cp);
    auto* send = Ctrl<QPlainTextEdit>(v, IDC_SEND);
    send->setPlainText(QStringLiteral("查询状态"));
    Click(v, IDC_HEXSEND);
    EXPECT_EQ(send->toPlainText(), k.hex);
    // The second click decodes the hex back through the same code page, so the round trip must
    // restore the text.
    Click(v, IDC_HEXSEND);
    EXPECT_EQ(send->toPlainText(), QStringLiteral("查询状态"));

    // The bytes fed are in the page's own code page, so one expected hex string serves both the
    // send and the receive area.
    Feed(v, k.cp == "UTF-8" ? QByteArray("查询状态") : kGbkQuery);
    Click(v, IDC_HEXDISPLAY);
    EXPECT_TRUE(v->RecvText().contains(k.hex)) << v->RecvText().toStdString();
    Click(v, IDC_HEXDISPLAY);
    EXPECT_EQ(Received(v), QStringList{QStringLiteral("查询状态")});
    ClosePage(v);
  }
}

TEST_F(CodePageTest, AutomaticClearingCountsGb18030Bytes) {
  // A block of n Chinese characters: 25 (timestamp) + 6 (marker) + 2n + 2.
  CZarnView* v = Page("GB18030", {{"autoclear", "1"}});
  const QByteArray thousand = kGbkSensor.left(2).repeated(1000);
  for (int i = 0; i < 14; ++i) Feed(v, thousand);
  // One block is 25 + 6 + 2000 + 2 = 2033, so fourteen give 28462.
  EXPECT_EQ(v->RecvLength(), 14 * 2033);  // in UTF-8 this would be past 30000 already
  Feed(v, "last");
  // "last" adds 25 + 6 + 4 + 2 = 37 for a total of 28499, and nothing has been cleared.
  EXPECT_EQ(Received(v).size(), 15);
  Feed(v, thousand);
  // The total is now 30532 and the text is still there: the block that crosses the limit does not
  // trigger the clearing itself.
  EXPECT_EQ(v->RecvLength(), 14 * 2033 + 37 + 2033);
  Feed(v, "end");
  EXPECT_EQ(Received(v), QStringList{QStringLiteral("end")});
  // The next block finds the area over the limit, so the old text goes first and 25 + 6 + 3 + 2 =
  // 36 remains.
  EXPECT_EQ(v->RecvLength(), 36);
}

TEST_F(CodePageTest, TheDropDownFollowsTheDefaultUntilAPagePicksOne) {
  struct Case {
    const char* name;
    std::string sysProj;  // extra lines of [proj]
    std::string own;      // the page's key
    // Entry 0 follows the default and names it in its caption, 1 is GB18030 and 2 is UTF-8.
    int index;
    QString caption;
    CodePage effective;
  };
  const Case cases[] = {
      {"fresh install", "", "", 0, QStringLiteral("默认 (GB18030)"), CodePage::Gb18030},
      {"default UTF-8", "codePage=UTF-8\r\n", "", 0, QStringLiteral("默认 (UTF-8)"), CodePage::Utf8},
      {"own UTF-8", "", "UTF-8", 2, QStringLiteral("UTF-8"), CodePage::Utf8},
      {"own GB18030 over default UTF-8", "codePage=UTF-8\r\n", "GB18030", 1, QStringLiteral("GB18030"),
       CodePage::Gb18030},
  };
  int id = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The default has to be in the system file before the page opens.
    WriteSysIni("[proj]\r\nrIp=127.0.0.1\r\n" + k.sysProj);
    CZarnView* v = Page(k.own, {}, ++id);
    EXPECT_EQ(Combo(v)->currentIndex(), k.index);
    EXPECT_EQ(Combo(v)->currentText(), k.caption);
    EXPECT_EQ(v->PageCodePage(), k.effective);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(Combo(v));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(QAccessible::Name), k.caption);
    EXPECT_EQ(a->text(QAccessible::Value), k.caption);
    ClosePage(v);
  }
}

TEST_F(CodePageTest, APickedCodePageAppliesToWhatComesNextAndIsSaved) {
  CZarnView* v = Page("");
  Feed(v, kGbkSensor);
  Combo(v)->setCurrentIndex(2);  // UTF-8
  EXPECT_EQ(v->PageCodePage(), CodePage::Utf8);
  Feed(v, QByteArray("温度"));
  // What was shown stays as it was decoded.
  EXPECT_EQ(Received(v), (QStringList{QStringLiteral("温度传感器"), QStringLiteral("温度")}));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(Combo(v));
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("UTF-8"));
  EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("UTF-8"));
  ClosePage(v);
  // The section is the one Page() names for id 1.
  EXPECT_EQ(GetPrivateProfileString("码1", "codepage", "", kReadWhole, host.projectPath.toStdString()), "UTF-8");

  // Back to the default: the key is emptied.
  v = Page("UTF-8", {}, 2);
  // This page starts with a saved UTF-8, so choosing entry 0 has a key to empty.
  Combo(v)->setCurrentIndex(0);
  EXPECT_EQ(v->PageCodePage(), CodePage::Gb18030);
  ClosePage(v);
  // The fallback "none" tells an empty key from a missing one, which would return "none".
  EXPECT_EQ(GetPrivateProfileString("码2", "codepage", "none", kReadWhole, host.projectPath.toStdString()), "");
}

TEST_F(CodePageTest, TheDropDownSitsInTheLeftColumnsFreeSpace) {
  CZarnView* v = Page("");
  // The smallest size is where controls are most likely to collide.
  v->resize(v->minimumSizeHint());
  // Called directly so that the geometry below does not depend on a resize event being delivered.
  v->LayoutControls(v->width(), v->height());
  const QRect combo = Combo(v)->geometry();
  const QRect label = v->GetDlgItem(1025)->geometry();
  EXPECT_LE(combo.right(), 205);
  // In the gap between the connect button and the receive options.
  EXPECT_GT(combo.top(), v->GetDlgItem(IDC_CONNECT)->geometry().bottom());
  EXPECT_LT(combo.bottom(), v->GetDlgItem(IDC_HEXDISPLAY)->geometry().top());
  // Direct children share the page's coordinates, so their rectangles can be compared. Those of
  // deeper widgets are relative to another parent.
  for (QWidget* w : v->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // isVisibleTo() gives the right answer even when the page itself is not on screen.
    if (w == Combo(v) || w == v->GetDlgItem(1025) || !w->isVisibleTo(v)) continue;
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_FALSE(w->geometry().intersects(combo));
    EXPECT_FALSE(w->geometry().intersects(label));
  }
}

// Drawn, not only mapped: WenQuanYi Micro Hei maps ℃, Ⅴ, Ⅹ and the pinyin
// vowels with tone marks to empty glyphs.
TEST_F(CodePageTest, TheAreasDrawEveryCharacterOfBothCodePages) {
  CZarnView* v = Page("");
  const char32_t chars[] = {U'℃', U'Ⅴ', U'Ⅹ', U'ǎ', U'ǜ', U'温', U'度', U'传', U'感', U'器',
                            U'査', U'￥', U'①', U'№', U'→', U'◆', U'Ａ', U'x'};
  for (const int id : {IDC_RECV, IDC_SEND}) {
    const QFont font = v->GetDlgItem(id)->font();
    for (const char32_t c : chars) {
      QImage img(48, 48, QImage::Format_RGB32);
      img.fill(Qt::white);
      QPainter p(&img);
      p.setFont(font);
      p.setPen(Qt::black);
      p.drawText(4, 36, QString::fromUcs4(&c, 1));
      p.end();
      // The background is white (255), so an empty glyph leaves no pixel below 160 and the count
      // stays 0.
      int dark = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 160;
      EXPECT_GT(dark, 0) << "area " << id << " U+" << std::hex << static_cast<unsigned>(c);
    }
  }
}

}  // namespace
