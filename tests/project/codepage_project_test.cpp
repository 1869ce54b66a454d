// Project files in either code page through the frame: a file with GBK
// names as the older tools write it (CR LF, no byte-order mark) lists and
// opens its pages with their own parameters and is written back byte for
// byte; a UTF-8 file stays UTF-8.
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>

#include "core/codec/codepage.h"
#include "core/ini/ini.h"
#include "project/app_fixture.h"

namespace {

// GBK bytes of the names and texts.
const std::string kProjectGbk = "\xCE\xC2\xB6\xC8\xB9\xA4\xB3\xCC";      // 温度工程
const std::string kSensorGbk = "\xCE\xC2\xB6\xC8\xB4\xAB\xB8\xD0\xC6\xF7";  // 温度传感器
const std::string kTerminalGbk = "\xBF\xD8\xD6\xC6\xD6\xD5\xB6\xCB";     // 控制终端
const std::string kQueryGbk = "\xB2\xE9\xD1\xAF\xCE\xC2\xB6\xC8";        // 查询温度
const std::string kStartGbk = "\xBF\xAA\xCA\xBC\xB2\xC9\xBC\xAF";        // 开始采集
const std::string kHumidityGbk = "\xB6\xC1\xC8\xA1\xCA\xAA\xB6\xC8";     // 读取湿度

// A project in the layout the pages write: two pages that open no socket
// by themselves (a TcpServer on port 0, a TcpClient aimed at 127.0.0.1,
// neither connecting on open).
std::string ProjectBytes(const std::string& project, const std::string& sensor, const std::string& terminal,
                         const std::string& query, const std::string& start) {
  auto section = [](const std::string& name, int mode, int interval, const std::string& send) {
    return "[" + name + "]\r\nworktype=" + std::to_string(mode) +
           "\r\nlport=0\r\nrip=127.0.0.1\r\nrport=4001\r\nautoCon=0\r\ndisphex=0\r\nautoclear=0\r\n"
           "sendhex=0\r\nauto=0\r\ninterval=" +
           std::to_string(interval) + "\r\ncrc=0\r\ncurline=0\r\nsendstr=" + send + "\r\n";
  };
  return "[dpj]\r\nname=" + project + "\r\ncount=2\r\nwnd1=" + sensor + "\r\nwnd2=" + terminal + "\r\n" +
         section(sensor, 0, 1500, query) + section(terminal, 1, 200, start);
}

class CodePageProjectTest : public AppFixture {
 protected:
  CZarnView* OpenListed(int row) {
    frame()->OnOpenPage(static_cast<WPARAM>(ListIds().at(row)), 0);
    CChildFrame* f = OpenFrameNamed(ListTexts().at(row));
    return f ? f->GetActiveView() : nullptr;
  }
  // 全部关闭: the closes are posted, each page saving its parameters.
  void CloseAll() {
    frame()->OnCloseAll();
    ASSERT_TRUE(WaitUntil([&] { return frame()->MdiArea()->subWindowList().isEmpty(); }));
  }
  static QString Interval(CZarnView* v) { return FindCtrl<QLineEdit>(v, IDC_INTERVALVALUE)->text(); }
  static QString SendBox(CZarnView* v) { return FindCtrl<QPlainTextEdit>(v, IDC_SEND)->toPlainText(); }
};

TEST_F(CodePageProjectTest, GbkProjectLoadsOpensAndIsWrittenBackByteForByte) {
  const std::string bytes = ProjectBytes(kProjectGbk, kSensorGbk, kTerminalGbk, kQueryGbk, kStartGbk);
  ASSERT_EQ(DetectCodePage(bytes), CodePage::Gb18030);
  WriteProject("temp.dpf", bytes);
  const std::string path = ProjFile("temp.dpf");
  StartFrame(QString::fromStdString(path));
  ASSERT_EQ(frame()->Project().FileName(), "temp.dpf");
  EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral("温度传感器"), QStringLiteral("控制终端")}));

  // Saved with none of its pages opened.
  frame()->OnSaveProject();
  EXPECT_EQ(ReadFileBytes(path), bytes);

  CZarnView* sensor = OpenListed(0);
  CZarnView* terminal = OpenListed(1);
  ASSERT_TRUE(sensor && terminal);
  EXPECT_EQ(sensor->PageName(), QStringLiteral("温度传感器"));
  EXPECT_EQ(terminal->PageName(), QStringLiteral("控制终端"));
  EXPECT_EQ(sensor->Params().interval, 1500u);
  EXPECT_EQ(Interval(sensor), "1500");
  EXPECT_EQ(sensor->SendText(), QStringLiteral("查询温度"));
  EXPECT_EQ(SendBox(sensor), QStringLiteral("查询温度"));
  EXPECT_EQ(terminal->Params().workType, 1);
  EXPECT_EQ(Interval(terminal), "200");
  EXPECT_EQ(SendBox(terminal), QStringLiteral("开始采集"));
  EXPECT_FALSE(sensor->HasEndpoint());
  EXPECT_FALSE(terminal->HasEndpoint());

  // Saved with the pages open, then again after closing them all.
  frame()->OnSaveProject();
  EXPECT_EQ(ReadFileBytes(path), bytes);
  CloseAll();
  frame()->OnSaveProject();
  EXPECT_EQ(ReadFileBytes(path), bytes);
  EXPECT_TRUE(m_boxes.empty());

  // A changed text goes out in the file's code page; every other byte stays.
  terminal = OpenListed(1);
  ASSERT_NE(terminal, nullptr);
  FindCtrl<QPlainTextEdit>(terminal, IDC_SEND)->setPlainText(QStringLiteral("读取湿度"));
  frame()->OnSaveProject();
  EXPECT_EQ(ReadFileBytes(path), ProjectBytes(kProjectGbk, kSensorGbk, kTerminalGbk, kQueryGbk, kHumidityGbk));
  EndFrame();

  // Reopened, the names still lead to the pages' own sections.
  StartFrame(QString::fromStdString(path));
  EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral("温度传感器"), QStringLiteral("控制终端")}));
  terminal = OpenListed(1);
  ASSERT_NE(terminal, nullptr);
  EXPECT_EQ(SendBox(terminal), QStringLiteral("读取湿度"));
  EXPECT_EQ(Interval(terminal), "200");
}

TEST_F(CodePageProjectTest, Utf8ProjectStaysUtf8) {
  const std::string bytes = ProjectBytes("温度工程", "温度传感器", "控制终端", "查询温度", "开始采集");
  ASSERT_EQ(DetectCodePage(bytes), CodePage::Utf8);
  WriteProject("utf.dpf", bytes);
  const std::string path = ProjFile("utf.dpf");
  StartFrame(QString::fromStdString(path));
  EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral("温度传感器"), QStringLiteral("控制终端")}));
  frame()->OnSaveProject();
  EXPECT_EQ(ReadFileBytes(path), bytes);

  CZarnView* sensor = OpenListed(0);
  ASSERT_NE(sensor, nullptr);
  EXPECT_EQ(Interval(sensor), "1500");
  EXPECT_EQ(SendBox(sensor), QStringLiteral("查询温度"));
  FindCtrl<QPlainTextEdit>(sensor, IDC_SEND)->setPlainText(QStringLiteral("读取湿度"));
  CloseAll();
  frame()->OnSaveProject();
  EXPECT_EQ(ReadFileBytes(path), ProjectBytes("温度工程", "温度传感器", "控制终端", "读取湿度", "开始采集"));
  EXPECT_EQ(CIniFile(path).GetCodePage(), CodePage::Utf8);
  EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
