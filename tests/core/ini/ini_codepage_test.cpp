// Files in either code page: GB18030 files (as the older tools write them:
// GBK bytes, CR LF, no byte-order mark) and UTF-8 files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/codec/codepage.h"
#include "core/ini/ini.h"
#include "support/tempdir.h"

namespace {

// GBK bytes of the texts used here, written out so the fixtures do not
// depend on the encoder under test.
const std::string kGbProject = "\xB2\xE2\xCA\xD4\xB9\xA4\xB3\xCC";   // 测试工程
const std::string kGbSensor = "\xCE\xC2\xB6\xC8\xB4\xAB\xB8\xD0\xC6\xF7";  // 温度传感器
const std::string kGbGateway = "\xCD\xF8\xB9\xD8";  // 网关
const std::string kGbQuery = "\xB2\xE9\xD1\xAF\xD7\xB4\xCC\xAC";  // 查询状态
const std::string kGbNewPage = "\xD0\xC2\xBD\xA8\xD2\xB3\xC3\xE6";  // 新建页面
const std::string kGbHygrometer = "\xCA\xAA\xB6\xC8\xBC\xC6";  // 湿度计
const std::string kGbBracketTrail = "\xB3\x5D";  // 砞: its second byte is "]"

// A project as the older tools write it.
std::string GbProject() {
  std::string page = "worktype=1\r\nlport=5000\r\nrip=127.0.0.1\r\nrport=9000\r\nautoCon=0\r\n"
                     "disphex=0\r\nautoclear=0\r\nsendhex=0\r\nauto=0\r\ninterval=100\r\ncrc=0\r\ncurline=0\r\n";
  return "[dpj]\r\nname=" + kGbProject + "\r\ncount=3\r\nlstId=3\r\nwnd1=" + kGbSensor + "\r\nwnd2=" +
         kGbGateway + "1\r\nwnd3=" + kGbBracketTrail + "\r\n" +
         "[" + kGbSensor + "]\r\n" + page + "sendstr=" + kGbQuery + "{\\r\\n}" + kGbSensor + "\r\n" +
         "[" + kGbGateway + "1]\r\n" + page + "sendstr=\r\n" +
         "[" + kGbBracketTrail + "]\r\n" + page + "sendstr=AT\r\n";
}

class IniCodePage : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir.file("p.dpf");
};

TEST_F(IniCodePage, GbkProjectReadsRightNamesAndIsWrittenBackByteIdentical) {
  const std::string bytes = GbProject();
  WriteFileBytes(file, bytes);
  CIniFile ini(file);
  EXPECT_EQ(ini.GetCodePage(), CodePage::Gb18030);
  EXPECT_EQ(ini.Get("dpj", "name", "", kReadWhole), "测试工程");
  EXPECT_EQ(ini.Get("dpj", "wnd1", "", kReadWhole), "温度传感器");
  EXPECT_EQ(ini.Get("dpj", "wnd2", "", kReadWhole), "网关1");
  EXPECT_EQ(ini.Get("dpj", "wnd3", "", kReadWhole), "砞") << "a \"]\" byte inside a character";
  // Each page name finds its own section.
  EXPECT_EQ(ini.Get("温度传感器", "sendstr", "", kReadWhole), "查询状态{\\r\\n}温度传感器");
  EXPECT_EQ(ini.Get("网关1", "worktype", "", 20), "1");
  EXPECT_EQ(ini.Get("砞", "sendstr", "", 20), "AT");

  // Writing every key back as it was read changes no byte.
  const char* sections[] = {"dpj", "温度传感器", "网关1", "砞"};
  const char* keys[] = {"name", "count", "lstId", "wnd1", "wnd2", "wnd3", "worktype", "lport", "rip",
                        "rport", "autoCon", "disphex", "autoclear", "sendhex", "auto", "interval",
                        "crc", "curline", "sendstr"};
  for (const char* sec : sections)
    for (const char* key : keys) {
      const std::string v = ini.Get(sec, key, "\x01", kReadWhole);
      if (v != "\x01") ini.Set(sec, key, v);
    }
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFileBytes(file), bytes);

  // A changed value and a new page are written in GBK, the rest untouched.
  ini.Set("dpj", "wnd1", "湿度计");
  ini.Set("湿度计", "lport", "5001");
  ASSERT_TRUE(ini.Save());
  std::string expected = bytes;
  expected.replace(expected.find("wnd1=" + kGbSensor), 5 + kGbSensor.size(), "wnd1=" + kGbHygrometer);
  expected += "[" + kGbHygrometer + "]\r\nlport=5001\r\n";
  EXPECT_EQ(ReadFileBytes(file), expected);
  EXPECT_EQ(CIniFile(file).GetCodePage(), CodePage::Gb18030);
}

TEST_F(IniCodePage, UnreadableBytesAndQuotedValuesKeepTheirBytesWhenSetAsRead) {
  // 0x80 is no GB18030 character; the quotes and spaces are dropped on
  // reading, so writing back what was read would otherwise change them.
  const std::string bytes = "[dpj]\r\nwnd1=\x80" + kGbSensor + "\r\nname = \"" + kGbProject + "\" \r\nx=\xFF\r\n";
  WriteFileBytes(file, bytes);
  CIniFile ini(file);
  ASSERT_EQ(ini.GetCodePage(), CodePage::Gb18030);
  EXPECT_EQ(ini.Get("dpj", "wnd1", "", kReadWhole), "\xEF\xBF\xBD温度传感器");
  EXPECT_EQ(ini.Get("dpj", "name", "", kReadWhole), "测试工程");
  for (const char* key : {"wnd1", "name", "x"}) ini.Set("dpj", key, ini.Get("dpj", key, "", kReadWhole));
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFileBytes(file), bytes);
}

TEST_F(IniCodePage, FilesKeepTheirCodePage) {
  struct Case {
    const char* name;
    std::string before;  // "" for no file
    CodePage cp;
    std::string after;  // after setting name=新名 in [页面]
  };
  const Case cases[] = {
      {"NewFile", "", CodePage::Utf8, "[页面]\r\nname=新名\r\n"},
      {"Utf8", "[页面]\r\nname=温度\r\n", CodePage::Utf8, "[页面]\r\nname=新名\r\n"},
      {"Utf8WithMark", "\xEF\xBB\xBF[页面]\nname=温度\n", CodePage::Utf8, "\xEF\xBB\xBF[页面]\nname=新名\n"},
      {"AsciiOnly", "[p]\r\n", CodePage::Utf8, "[p]\r\n[页面]\r\nname=新名\r\n"},
      {"Gbk", "[\xD2\xB3\xC3\xE6]\r\nname=\xCE\xC2\xB6\xC8\r\n", CodePage::Gb18030,
       "[\xD2\xB3\xC3\xE6]\r\nname=\xD0\xC2\xC3\xFB\r\n"},
      {"GbkMixedCaseSection", "[Tcp\xD2\xB3\xC3\xE6]\r\nname=\xCE\xC2\r\n", CodePage::Gb18030,
       "[Tcp\xD2\xB3\xC3\xE6]\r\nname=\xCE\xC2\r\n[\xD2\xB3\xC3\xE6]\r\nname=\xD0\xC2\xC3\xFB\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(file.c_str());
    if (!c.before.empty()) WriteFileBytes(file, c.before);
    CIniFile ini(file);
    EXPECT_EQ(ini.GetCodePage(), c.cp);
    ini.Set("页面", "name", "新名");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadFileBytes(file), c.after);
    EXPECT_EQ(CIniFile(file).Get("页面", "name", "", 20), "新名");
  }
  // Names match without regard to ASCII case in a GBK file too.
  WriteFileBytes(file, "[Tcp\xD2\xB3\xC3\xE6]\r\nLPort=1\r\n");
  EXPECT_EQ(CIniFile(file).Get("TCP页面", "lport", "", 20), "1");
}

// Invalid UTF-8 handed in never turns a UTF-8 file into one read as GB18030.
TEST_F(IniCodePage, InvalidTextWrittenIntoAUtf8FileIsMended) {
  WriteFileBytes(file, "[s]\r\na=温度\r\n");
  ASSERT_TRUE(WritePrivateProfileString("s", "b", "x\xCE\xC2y", file));
  EXPECT_EQ(ReadFileBytes(file), "[s]\r\na=温度\r\nb=x\xEF\xBF\xBD\xEF\xBF\xBDy\r\n");
  EXPECT_EQ(GetPrivateProfileString("s", "a", "", 20, file), "温度");
  // A name is mended alike for writing, reading and probing.
  ASSERT_TRUE(WritePrivateProfileString("t\xFF", "k", "1", file));
  EXPECT_EQ(GetPrivateProfileString("t\xFF", "k", "", 20, file), "1");
  EXPECT_EQ(CIniFile(file).Get("t\xFF", "k", "", 20), "1");
  EXPECT_EQ(ProbeSection(file, "t\xFF"), SectionProbe::Found);
  EXPECT_EQ(CIniFile(file).GetCodePage(), CodePage::Utf8);
}

TEST_F(IniCodePage, ReadLimitsCountTheFilesOwnBytes) {
  const std::string twelve = "新建页面新建页面新建页面";
  struct Case {
    const char* name;
    CodePage cp;
    std::string value;  // UTF-8
    std::size_t buf;
    std::string read;
  };
  const Case cases[] = {
      // The 20-byte buffer of `pagePre`: 9 characters of GBK, 6 of UTF-8.
      {"GbPrefix", CodePage::Gb18030, twelve, 20, "新建页面新建页面新"},
      {"Utf8Prefix", CodePage::Utf8, twelve, 20, "新建页面新建"},
      {"GbOddStart", CodePage::Gb18030, "a" + twelve, 20, "a新建页面新建页面新"},
      {"GbEvenStart", CodePage::Gb18030, "ab" + twelve, 20, "ab新建页面新建页面"},
      {"GbFourByteAtLimit", CodePage::Gb18030, "新建页面新建页面¥", 20, "新建页面新建页面"},
      {"GbLongBuffer", CodePage::Gb18030, twelve + twelve + twelve + twelve + twelve, 100,
       std::string(twelve + twelve + twelve + twelve).append("新")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A GB18030 file is one that is not valid UTF-8.
    WriteFileBytes(file, c.cp == CodePage::Gb18030 ? "[proj]\r\nx=" + kGbNewPage + "\r\n" : "[proj]\r\n");
    ASSERT_TRUE(WritePrivateProfileString("proj", "pagePre", c.value, file));
    CIniFile ini(file);
    ASSERT_EQ(ini.GetCodePage(), c.cp);
    EXPECT_EQ(ini.Get("proj", "pagePre", "", c.buf), c.read);
    EXPECT_EQ(GetPrivateProfileString("proj", "pagePre", "", c.buf, file), c.read);
    // Defaults are cut the same way.
    EXPECT_EQ(ini.Get("proj", "missing", c.value, c.buf), c.read);
    EXPECT_EQ(GetPrivateProfileString("proj", "missing", c.value, c.buf, file), c.read);
  }
  // The page name prefix as the older tools write it.
  WriteFileBytes(file, "[proj]\r\npagePre=" + kGbNewPage + kGbNewPage + kGbNewPage + "\r\n");
  EXPECT_EQ(GetPrivateProfileString("proj", "pagePre", "", 20, file), "新建页面新建页面新");
}

TEST_F(IniCodePage, FreeFunctionsSpeakUtf8ToGbkFiles) {
  WriteFileBytes(file, GbProject());
  EXPECT_EQ(GetPrivateProfileString("dpj", "wnd1", "", 100, file), "温度传感器");
  EXPECT_EQ(GetPrivateProfileString("温度传感器", "worktype", "", 20, file), "1");
  EXPECT_EQ(GetPrivateProfileString("砞", "sendstr", "", 20, file), "AT");
  ASSERT_TRUE(WritePrivateProfileString("dpj", "name", "网关", file));
  EXPECT_NE(ReadFileBytes(file).find("name=" + kGbGateway + "\r\n"), std::string::npos);
  EXPECT_EQ(GetPrivateProfileString("dpj", "name", "", 100, file), "网关");
}

// The probe reads a file as the reader would: a "]" byte inside a GBK
// character does not end a section line, one after a UTF-8 character does.
TEST_F(IniCodePage, ProbeReadsTheFileInItsOwnCodePage) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string section;
    SectionProbe expected;
  };
  const Case cases[] = {
      {"GbkProject", GbProject(), "dpj", SectionProbe::Found},
      {"GbkSectionName", GbProject(), "温度传感器", SectionProbe::Found},
      {"GbkBracketTrail", GbProject(), "砞", SectionProbe::Found},
      {"GbkMissing", GbProject(), "湿度计", SectionProbe::NotFound},
      // E4 B8 AD 5D: "中]" in UTF-8, two characters in GB18030.
      {"Utf8BracketAfterCharacter", "[dpj] \xE4\xB8\xAD]\n", "dpj", SectionProbe::NotFound},
      {"GbSameBytesIsSectionLine", "[dpj] \xE4\xB8\xAD]\n\x80", "dpj", SectionProbe::Found},
      {"GbTrailAfterSection", "[dpj]" + kGbBracketTrail + "\r\n", "dpj", SectionProbe::Found},
      {"Utf8Chinese", "[页面]\r\nk=1\r\n", "页面", SectionProbe::Found},
      {"GbkWithMark", "\xEF\xBB\xBF[" + kGbSensor + "]\r\n", "温度传感器", SectionProbe::Found},
      {"GbkText", kGbSensor + "\r\n", "dpj", SectionProbe::NotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(file, c.bytes);
    EXPECT_EQ(ProbeSection(file, c.section), c.expected);
  }
  // A late byte that is not UTF-8 decides after the section was seen.
  WriteFileBytes(file, "[dpj] \xE4\xB8\xAD]\n" + std::string(200'000, 'x') + "\xCE\xC2");
  EXPECT_EQ(ProbeSection(file, "dpj"), SectionProbe::Found);
}

}  // namespace
