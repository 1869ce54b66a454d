// The page's section of the project file, the new-page defaults of sys.ini
// and the section `pageparm` that follows the newest page.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "widgets/ipaddressctrl.h"
#include "page/page_fixture.h"
#include "core/ini/ini.h"

namespace {

class ParamsTest : public PageTest {
 protected:
  std::string SysIni() const { return dir.file("sys.ini"); }
  std::string PageParm(const char* key) const {
    return GetPrivateProfileString("pageparm", key, "<none>", kReadWhole, SysIni());
  }
  std::string Project(const QString& section, const char* key) const {
    return GetPrivateProfileString(section.toStdString(), key, "<none>", kReadWhole, host.projectPath.toStdString());
  }
  // The text of sys.ini from its [pageparm] line on.
  std::string PageParmSection() const {
    // Runs to the end of the file, so an exact comparison also requires [pageparm] to be the last
    // section; without the section the result is empty.
    const std::string all = ReadFileBytes(SysIni());
    const std::size_t at = all.find("[pageparm]");
    return at == std::string::npos ? std::string() : all.substr(at);
  }
};

TEST_F(ParamsTest, SaveWritesTheKeysInOrder) {
  CZarnView* v = OpenPage(1, QStringLiteral("页面1"));
  Ctrl<QComboBox>(v, IDC_WORKTYPE)->setCurrentIndex(2);
  Ctrl<QLineEdit>(v, IDC_LOCALPORT)->setText("6000");
  Ctrl<QLineEdit>(v, IDC_REMOTEPORT)->setText("7000");
  Ctrl<CIPAddressCtrl>(v, IDC_REMOTEIP)->SetAddress(0x0A010203);
  Ctrl<QCheckBox>(v, IDC_AUTORECONNECT)->setChecked(true);
  Ctrl<QCheckBox>(v, IDC_HEXDISPLAY)->setChecked(true);
  Ctrl<QCheckBox>(v, IDC_INTERVAL)->setChecked(true);
  Ctrl<QLineEdit>(v, IDC_INTERVALVALUE)->setText("250");
  Ctrl<QCheckBox>(v, IDC_CRC)->setChecked(true);
  // The one newline in the box becomes the literal text {\r\n} in the file, which keeps sendstr on
  // a single line.
  Ctrl<QPlainTextEdit>(v, IDC_SEND)->setPlainText(QStringLiteral("A\n中B"));
  v->SavePageParams();
  EXPECT_EQ(ReadFileBytes(host.projectPath.toStdString()),
            "[页面1]\r\nworktype=2\r\nlport=6000\r\nrip=10.1.2.3\r\nrport=7000\r\nautoCon=1\r\ndisphex=1\r\n"
            "autoclear=0\r\nsendhex=0\r\nauto=1\r\ninterval=250\r\ncrc=1\r\ncurline=0\r\n"
            "sendstr=A{\\r\\n}中B\r\n");
  EXPECT_TRUE(host.statusMessages.isEmpty());
}

TEST_F(ParamsTest, LoadReadsTheSectionBack) {
  // Of the keys a save writes, only autoCon is left out, so autoReconnect must come from its
  // default, false.
  WriteSection(QStringLiteral("p"), {{"worktype", "1"},
                                     {"lport", "1234"},
                                     {"rip", "10.0.0.9"},
                                     {"rport", "4321"},
                                     {"disphex", "1"},
                                     {"autoclear", "1"},
                                     {"sendhex", "1"},
                                     {"auto", "1"},
                                     {"interval", "75"},
                                     {"crc", "1"},
                                     {"curline", "1"},
                                     {"sendstr", "01 02{\\r\\n}03"}});
  CZarnView* v = OpenPage(1, QStringLiteral("p"));
  EXPECT_EQ(v->Params().workType, 1);
  EXPECT_EQ(v->Params().localPort, 1234u);
  EXPECT_EQ(v->Params().remoteIp, 0x0A000009u);
  EXPECT_EQ(v->Params().remotePort, 4321u);
  EXPECT_FALSE(v->Params().autoReconnect);
  EXPECT_TRUE(v->Params().hexDisplay && v->Params().autoClear && v->Params().hexSend && v->Params().autoSend && v->Params().autoCrc &&
              v->Params().curLineOnly);
  EXPECT_EQ(v->Params().interval, 75u);
  // The stored {\r\n} becomes CR LF in SendText, while the text box below holds the same break as
  // a single LF.
  EXPECT_EQ(v->SendText(), QStringLiteral("01 02\r\n03"));
  // ... and the controls show them.
  EXPECT_EQ(Ctrl<QComboBox>(v, IDC_WORKTYPE)->currentIndex(), 1);
  // Loading a page with worktype 1 keeps its stored local port; it is a switch to that mode in the
  // box that puts 0 there.
  EXPECT_EQ(Ctrl<QLineEdit>(v, IDC_LOCALPORT)->text(), "1234");
  EXPECT_EQ(Ctrl<CIPAddressCtrl>(v, IDC_REMOTEIP)->GetAddress(), 0x0A000009u);
  EXPECT_EQ(Ctrl<QPlainTextEdit>(v, IDC_SEND)->toPlainText(), QStringLiteral("01 02\n03"));
  EXPECT_TRUE(Ctrl<QCheckBox>(v, IDC_INTERVAL)->isChecked());
  EXPECT_EQ(Ctrl<QLineEdit>(v, IDC_INTERVALVALUE)->text(), "75");
  EXPECT_EQ(Ctrl<QPushButton>(v, IDC_CONNECT)->text(), QStringLiteral("连接"));
  EXPECT_TRUE(Ctrl<QPushButton>(v, IDC_SENDBTN)->isEnabled());
}

TEST_F(ParamsTest, AMissingSectionGivesTheDefaults) {
  WriteSection(QStringLiteral("other"), {{"worktype", "2"}});
  CZarnView* v = OpenPage(1, QStringLiteral("p"));
  EXPECT_EQ(v->Params().workType, 0);
  EXPECT_EQ(v->Params().localPort, 5000u);
  EXPECT_EQ(v->Params().remoteIp, 0xC0A80105u);
  EXPECT_EQ(v->Params().remotePort, 9000u);
  EXPECT_EQ(v->Params().interval, 100u);
  EXPECT_FALSE(v->Params().autoReconnect || v->Params().hexDisplay || v->Params().autoClear || v->Params().hexSend || v->Params().autoSend ||
               v->Params().autoCrc || v->Params().curLineOnly);
  EXPECT_TRUE(v->SendText().isEmpty());
  EXPECT_EQ(v->State(), STATE_CLOSED);
  EXPECT_EQ(Ctrl<QPushButton>(v, IDC_CONNECT)->text(), QStringLiteral("启动"));
}

TEST_F(ParamsTest, AnAddressThatDoesNotParseReadsAsAllOnes) {
  WriteSection(QStringLiteral("p"), {{"rip", "not an address"}});
  CZarnView* v = OpenPage(1, QStringLiteral("p"));
  EXPECT_EQ(v->Params().remoteIp, 0xFFFFFFFFu);
}

TEST_F(ParamsTest, APageWithoutANameNeitherLoadsNorSaves) {
  // A section with an empty name is on disk, so a page that used its empty name as a section would
  // load port 1.
  WriteSection(QStringLiteral(""), {{"lport", "1"}});
  const std::string before = ReadFileBytes(host.projectPath.toStdString());
  CZarnView* v = OpenPage(1, QString());
  // Zero and not 5000: without a name even the load's defaults are not applied.
  EXPECT_EQ(v->Params().localPort, 0u);
  EXPECT_EQ(v->Params().interval, 0u);
  Ctrl<QLineEdit>(v, IDC_LOCALPORT)->setText("42");
  v->SavePageParams();
  EXPECT_EQ(ReadFileBytes(host.projectPath.toStdString()), before);
}

TEST_F(ParamsTest, AFailedSaveIsShownInTheStatusBar) {
  host.projectPath = QString::fromStdString(dir.file("missing/x.dpf"));
  CZarnView* v = OpenPage(1, QStringLiteral("p"));
  v->SavePageParams();
  ASSERT_EQ(host.statusMessages.size(), 1);
  EXPECT_TRUE(host.statusMessages[0].contains(host.projectPath));
}

// Settings made and left without a connect or send are in the page's
// section once the page is closed, with the keys of SavePageParams in
// their order.
TEST_F(ParamsTest, ClosingAPageWritesWhatTheUserSetAndLeft) {
  // Puts another section in the file first, so the comparison at the end shows that it survives
  // and that [p] is added after it.
  WriteSection(QStringLiteral("other"), {{"lport", "1"}});
  CZarnView* v = OpenPage(1, QStringLiteral("p"));
  Ctrl<QComboBox>(v, IDC_WORKTYPE)->setCurrentIndex(2);
  QLineEdit* interval = Ctrl<QLineEdit>(v, IDC_INTERVALVALUE);
  // Typed keys replace a selection; without this they would be added to the 100 already in the
  // box.
  interval->selectAll();
  QTest::keyClicks(interval, QStringLiteral("250"));
  Ctrl<QCheckBox>(v, IDC_CRC)->click();
  QPlainTextEdit* send = Ctrl<QPlainTextEdit>(v, IDC_SEND);
  send->setFocus();
  QTest::keyClicks(send, QStringLiteral("AT"));
  QTest::keyClick(send, Qt::Key_Return);
  QTest::keyClicks(send, QStringLiteral("OK"));
  EXPECT_EQ(Project(QStringLiteral("p"), "interval"), "<none>");  // nothing written so far

  ClosePage(v);
  EXPECT_EQ(ReadFileBytes(host.projectPath.toStdString()),
            "[other]\r\nlport=1\r\n"
            "[p]\r\nworktype=2\r\nlport=5000\r\nrip=192.168.1.5\r\nrport=9000\r\nautoCon=0\r\ndisphex=0\r\n"
            "autoclear=0\r\nsendhex=0\r\nauto=0\r\ninterval=250\r\ncrc=1\r\ncurline=0\r\n"
            "sendstr=AT{\\r\\n}OK\r\n");
  EXPECT_TRUE(host.statusMessages.isEmpty());
}

// A page's section belongs to the project it was opened from, also when it
// closes after another project has been opened.
TEST_F(ParamsTest, APageClosingAfterTheProjectChangedWritesItsOwnProject) {
  // Copied before the path changes below, since the section is looked for in this first project.
  const QString first = host.projectPath;
  CZarnView* v = OpenPage(1, QStringLiteral("p"));
  Ctrl<QLineEdit>(v, IDC_INTERVALVALUE)->setText("33");
  host.projectPath = QString::fromStdString(dir.file("second.dpf"));
  ClosePage(v);
  EXPECT_EQ(GetPrivateProfileString("p", "interval", "<none>", kReadWhole, first.toStdString()), "33");
  EXPECT_FALSE(std::filesystem::exists(dir.file("second.dpf")));
}

// A page without a name (a Ctrl+N page) or without a project writes nothing.
TEST_F(ParamsTest, ClosingAPageWithoutNameOrProjectWritesNothing) {
  CZarnView* unnamed = OpenPage(1, QString());
  Ctrl<QLineEdit>(unnamed, IDC_INTERVALVALUE)->setText("5");
  ClosePage(unnamed);
  // Cleared before the page opens, because a page keeps the project it was opened with and would
  // otherwise write there on closing.
  host.projectPath.clear();
  CZarnView* orphan = OpenPage(2, QStringLiteral("p"));
  Ctrl<QLineEdit>(orphan, IDC_INTERVALVALUE)->setText("5");
  ClosePage(orphan);
  EXPECT_FALSE(std::filesystem::exists(dir.file("test.dpf")));
  EXPECT_TRUE(host.statusMessages.isEmpty());
}

TEST_F(ParamsTest, FreshInstallationNumbersConsecutivePages) {
  std::filesystem::remove(SysIni());
  host.pageCounter = 1;
  CZarnView* first = OpenPage(1, QStringLiteral("新建页面1"), /*newest=*/true);
  EXPECT_EQ(first->Params().workType, 0);
  // The base ports 5000 and 4000 plus the page counter, 1.
  EXPECT_EQ(first->Params().localPort, 5001u);
  EXPECT_EQ(first->Params().remotePort, 4001u);
  EXPECT_EQ(first->Params().remoteIp, 0xC0A80105u);
  EXPECT_EQ(Ctrl<CIPAddressCtrl>(first, IDC_REMOTEIP)->GetAddress(), 0xC0A80105u);
  EXPECT_EQ(Ctrl<QLineEdit>(first, IDC_LOCALPORT)->text(), "5001");
  EXPECT_FALSE(first->Params().autoReconnect);
  // Stored at once: its own section, the page list, pageparm.
  EXPECT_EQ(Project(QStringLiteral("新建页面1"), "lport"), "5001");
  EXPECT_EQ(Project(QStringLiteral("新建页面1"), "rport"), "4001");
  EXPECT_EQ(host.savePageListCalls, 1);
  // pageparm holds the page's port plus one, 5001 + 1; in mode 0 no remote port is stored there.
  EXPECT_EQ(PageParm("lport"), "5002");
  EXPECT_EQ(PageParm("rport"), "<none>");

  // While it is the newest page its send settings follow it into pageparm.
  Ctrl<QPlainTextEdit>(first, IDC_SEND)->setPlainText(QStringLiteral("hi\nthere"));
  EXPECT_EQ(PageParm("sendstr"), "");  // typing in the send area rewrites nothing
  // These edits do rewrite pageparm, and the send text set earlier goes in along with them.
  Ctrl<QCheckBox>(first, IDC_CRC)->click();
  Ctrl<QLineEdit>(first, IDC_INTERVALVALUE)->setText("250");
  EXPECT_EQ(PageParm("interval"), "250");
  EXPECT_EQ(PageParm("crc"), "1");
  EXPECT_EQ(PageParm("sendstr"), "hi{\\r\\n}there");

  // Only a frame marked newest writes pageparm; clearing the flag by hand keeps the first page
  // from overwriting it while the second one is open.
  first->GetParentFrame()->m_bNewest = FALSE;
  host.pageCounter = 2;
  CZarnView* second = OpenPage(2, QStringLiteral("新建页面2"), /*newest=*/true);
  // 5000 + 2, which is also the lport the first page left in pageparm, so this value alone does
  // not tell the two sources apart. The remote port is 4000 + 2, with no rport stored.
  EXPECT_EQ(second->Params().localPort, 5002u);
  EXPECT_EQ(second->Params().remotePort, 4002u);
  EXPECT_EQ(second->Params().interval, 250u);
  EXPECT_TRUE(second->Params().autoCrc);
  EXPECT_EQ(second->SendText(), QStringLiteral("hi\r\nthere"));
  EXPECT_EQ(host.savePageListCalls, 2);
}

// One row gives the settings, the page counter and the values a new page must then start with.
struct DefaultsCase {
  const char* proj;  // lines of [proj]
  int n;
  int workType;
  unsigned localPort, remotePort;
  std::uint32_t remoteIp;
};

// A numbered port is base + n * step. Fourth row: 100 + 4 * 5 = 120 and 200 - 4 * 2 = 192. Missing
// keys count as base 5000 or 4000 with step 1, so the first row gives 5002 and 4002. With
// autoLport and autoRport at 0 the third row stays at 5000 and 4000 despite n = 7. With autoRIp=1
// the last address field moves the same way and wraps at 256: 250 + 2 * 10 = 270 becomes 14
// (0x0E), and 1 - 3 = -2 becomes 254 (0xFE).
const DefaultsCase kDefaultsCases[] = {
    {"rIp=192.168.1.250\r\nautoRIp=1\r\nripStep=10\r\n", 2, 0, 5002, 4002, 0xC0A8010E},
    {"lPort=5000\r\nlportSetp=-1\r\nrIp=127.0.0.1\r\n", 3, 0, 4997, 4003, 0x7F000001},
    {"autoLport=0\r\nautoRport=0\r\nrIp=127.0.0.1\r\n", 7, 0, 5000, 4000, 0x7F000001},
    {"workType=1\r\nlPort=100\r\nlportSetp=5\r\nrPort=200\r\nrportSetp=-2\r\nrIp=127.0.0.1\r\n", 4, 1, 120, 192,
     0x7F000001},
    {"workType=2\r\nrIp=10.0.0.1\r\nautoRIp=1\r\nripStep=-1\r\n", 3, 2, 5003, 4003, 0x0A0000FE},
};

TEST_F(ParamsTest, NewPageDefaultsFollowTheSettings) {
  int id = 0;
  for (const DefaultsCase& c : kDefaultsCases) {
    SCOPED_TRACE(c.proj);
    // Replaces the whole file, so the pageparm written by the previous round's page cannot
    // influence this one.
    WriteSysIni(std::string("[proj]\r\n") + c.proj);
    host.pageCounter = c.n;
    ++id;
    CZarnView* v = OpenPage(id, QStringLiteral("n%1").arg(id), /*newest=*/true);
    EXPECT_EQ(v->Params().workType, c.workType);
    EXPECT_EQ(v->Params().localPort, c.localPort);
    EXPECT_EQ(v->Params().remotePort, c.remotePort);
    EXPECT_EQ(v->Params().remoteIp, c.remoteIp);
    EXPECT_EQ(Ctrl<CIPAddressCtrl>(v, IDC_REMOTEIP)->GetAddress(), c.remoteIp);
    // Otherwise this page, still open, would also be marked newest in the next round.
    v->GetParentFrame()->m_bNewest = FALSE;
  }
}

TEST_F(ParamsTest, PageParmIsWrittenInOrderWithItsConditions) {
  // Numbering is off, so the page itself gets 6000 and 7000, yet pageparm still holds one more,
  // 6001 and 7001. Mode 2 stores both ports.
  WriteSysIni("[proj]\r\nworkType=2\r\nlPort=6000\r\nautoLport=0\r\nrPort=7000\r\nautoRport=0\r\nrIp=127.0.0.1\r\n");
  OpenPage(1, QStringLiteral("u"), /*newest=*/true);
  EXPECT_EQ(PageParmSection(),
            "[pageparm]\r\nworktype=2\r\nlport=6001\r\nrip=127.0.0.1\r\nrport=7001\r\ndisphex=0\r\nautoclear=0\r\n"
            "sendhex=0\r\nauto=0\r\ninterval=100\r\ncrc=0\r\ncurline=0\r\nsendstr=\r\n");
}

TEST_F(ParamsTest, TheNewestPageSwitchedToUdpWritesBothPorts) {
  CZarnView* v = OpenPage(1, QStringLiteral("n"), /*newest=*/true);
  Ctrl<QComboBox>(v, IDC_WORKTYPE)->setCurrentIndex(2);
  Ctrl<QLineEdit>(v, IDC_LOCALPORT)->setText("6000");
  Ctrl<QLineEdit>(v, IDC_REMOTEPORT)->setText("7000");
  EXPECT_EQ(PageParm("worktype"), "2");
  EXPECT_EQ(PageParm("lport"), "6001");
  EXPECT_EQ(PageParm("rport"), "7001");
  // A field of the address control rewrites it too.
  Ctrl<CIPAddressCtrl>(v, IDC_REMOTEIP)->Field(3)->setText("9");
  // Raised by hand, so that the page hears of the new field whatever a text set by code raises.
  emit Ctrl<CIPAddressCtrl>(v, IDC_REMOTEIP)->fieldChanged(3, 9);
  EXPECT_EQ(PageParm("rip"), "127.0.0.9");
}

TEST_F(ParamsTest, ATcpClientPageWritesOnlyTheRemotePort) {
  CZarnView* v = OpenPage(1, QStringLiteral("c"), /*newest=*/true);
  // Stored when the page opened in mode 0: port 5001 plus one. The same value is checked again
  // after the switch.
  ASSERT_EQ(PageParm("lport"), "5002");
  Ctrl<QComboBox>(v, IDC_WORKTYPE)->setCurrentIndex(1);
  // Choosing mode 1 sets the local port box to 0; were that written, lport would turn into 1.
  EXPECT_EQ(Ctrl<QLineEdit>(v, IDC_LOCALPORT)->text(), "0");
  Ctrl<QLineEdit>(v, IDC_REMOTEPORT)->setText("8000");
  EXPECT_EQ(PageParm("worktype"), "1");
  EXPECT_EQ(PageParm("rport"), "8001");
  EXPECT_EQ(PageParm("lport"), "5002");  // the older value stays
  // The mode change itself is not written to the project.
  EXPECT_EQ(Project(QStringLiteral("c"), "worktype"), "0");
}

TEST_F(ParamsTest, OnlyTheNewestPageWritesPageParm) {
  CZarnView* v = OpenPage(1, QStringLiteral("old"));
  const std::string before = ReadFileBytes(SysIni());
  Ctrl<QComboBox>(v, IDC_WORKTYPE)->setCurrentIndex(2);
  Ctrl<QLineEdit>(v, IDC_INTERVALVALUE)->setText("5");
  Ctrl<QCheckBox>(v, IDC_AUTOCLEAR)->click();
  EXPECT_EQ(ReadFileBytes(SysIni()), before);
  EXPECT_EQ(v->Params().interval, 5u);  // the members still follow the controls
  EXPECT_TRUE(v->Params().autoClear);

  // 1037 on the newest page saves the project section, not pageparm.
  CZarnView* n = OpenPage(2, QStringLiteral("new"), /*newest=*/true);
  const std::string parm = PageParmSection();
  unsigned port = 0;
  // Keeps the port bound without listening, so a connect to it is refused; it has to outlive the
  // handler call below.
  Fd refusing = TcpBoundOnly(&port);
  settings::PageParams p = n->Params();
  p.workType = 1;
  p.remotePort = port;
  n->SetParams(p);
  n->UpdateControls();
  // setChecked raises no clicked signal, so the handler is called directly on the next line.
  Ctrl<QCheckBox>(n, IDC_AUTORECONNECT)->setChecked(true);
  n->OnBnClickedAutoReconnect();
  EXPECT_EQ(PageParmSection(), parm);
  EXPECT_EQ(Project(QStringLiteral("new"), "autoCon"), "1");
  // The page is still open here; a reconnect timer left running could start another attempt before
  // the fixture deletes it.
  n->KillTimer(TIMER_RECONNECT);
}

TEST_F(ParamsTest, AFailedPageParmWriteIsShownInTheStatusBar) {
  CZarnView* v = OpenPage(1, QStringLiteral("n"), /*newest=*/true);
  ASSERT_TRUE(host.statusMessages.isEmpty());
  // A folder where the settings file should be.
  std::filesystem::remove(SysIni());
  // A directory under the file's name makes the write fail even for a process running as root,
  // which a read-only permission would not stop.
  std::filesystem::create_directory(SysIni());
  Ctrl<QLineEdit>(v, IDC_INTERVALVALUE)->setText("7");
  EXPECT_EQ(host.statusMessages.size(), 1);
  // remove() deletes the directory only while it is empty. The newest page is still open, so the
  // settings go back in place before the fixture's teardown deletes it.
  std::filesystem::remove(SysIni());
  UseTestProgramFolder(dir);
}

}  // namespace

namespace {

// The controls edit the page's one copy of its parameters, and show what
// the page is set to; a maximum of clients past the limit is kept at it.
TEST_F(ParamsTest, TheControlsEditAndShowThePagesOneCopy) {
  CZarnView* v = OpenPage(1, QStringLiteral("页面1"));
  Ctrl<QLineEdit>(v, IDC_LOCALPORT)->setText("6001");
  EXPECT_EQ(v->Page()->Params().localPort, 6001u);
  // 5000 is above the limit, so the page keeps the limit; the box itself is compared only after
  // SetParams has refreshed the controls.
  Ctrl<QLineEdit>(v, IDC_MAXCLIENTS)->setText("5000");
  EXPECT_EQ(v->Page()->Params().maxClients, settings::kMaxClientsLimit);
  EXPECT_EQ(v->MaxClients(), settings::kMaxClientsLimit);

  // This is a copy, so the edits reach the page only through SetParams, which also updates the
  // controls.
  settings::PageParams p = v->Params();
  p.remotePort = 7002;
  p.autoCrc = true;
  v->SetParams(p);
  EXPECT_EQ(v->Page()->Params().remotePort, 7002u);
  EXPECT_EQ(Ctrl<QLineEdit>(v, IDC_REMOTEPORT)->text(), QStringLiteral("7002"));
  EXPECT_TRUE(Ctrl<QCheckBox>(v, IDC_CRC)->isChecked());
  EXPECT_EQ(Ctrl<QLineEdit>(v, IDC_MAXCLIENTS)->text(), QString::number(settings::kMaxClientsLimit));
}

}  // namespace
