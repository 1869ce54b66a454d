/*
 * Checks the translation between INI text and the settings of pages, projects and the program,
 * comparing whole files byte for byte as well as the values read back. The tests share a fixture
 * that holds one path in a temporary directory: raw bytes are put there to test reading, or a
 * CIniFile is filled by the write functions, saved and opened again. Save has to come before the
 * file is looked at. Several expectations are built from one string of default keys, so a key that
 * gets written by default must be added there, in its place in the order.
 */
#include "core/settings/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "support/tempdir.h"

namespace {

// Section "pg" as WritePageParams writes default parameters: the described
// keys and nothing more.
const std::string kDefaultSection =
    "[pg]\r\nworktype=0\r\nlport=0\r\nrip=0.0.0.0\r\nrport=0\r\nautoCon=0\r\ndisphex=0\r\n"
    "autoclear=0\r\nsendhex=0\r\nauto=0\r\ninterval=0\r\ncrc=0\r\ncurline=0\r\nsendstr=\r\n";

using namespace settings;

// GoogleTest builds a new fixture object for each test, so no test starts with INI content that
// another one wrote. The file does not exist until Write or a Save creates it, which the test of
// the defaults relies on.
class Settings : public ::testing::Test {
 protected:
  // Must stay declared before `file`: members are initialised in the order of declaration, and
  // `file` is made by calling dir.file().
  TempDir dir;
  std::string file = dir.file("f.ini");
  // Returns the path so that a call can stand inside CIniFile(Write(...)). Loops call it again and
  // again and count on the new bytes replacing the old ones.
  std::string Write(const std::string& bytes) {
    WriteFileBytes(file, bytes);
    return file;
  }
  // Writes `p` as the section "pg" of the file, keeping what else it holds.
  void SaveParams(const settings::PageParams& p) {
    // Loaded from the file first, so a second save meets the keys of the one before. The tests of
    // optional keys depend on this: a default value is written when its key is already there and
    // left out when it is not.
    CIniFile ini(file);
    settings::WritePageParams(ini, "pg", p);
    // A failed ASSERT leaves this helper but not the test that called it, which is why the callers
    // wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(ini.Save());
  }
};

// The defaults for missing keys are not those of a fresh PageParams: reading nothing gives port
// 5000 and interval 100, while saving PageParams{} writes lport=0 and interval=0.
TEST_F(Settings, AMissingFileGivesEveryDefault) {
  const CIniFile ini(file);
  const PageParams p = ReadPageParams(ini, "page");
  EXPECT_EQ(p.workType, 0);
  EXPECT_EQ(p.localPort, 5000u);
  // The first octet is in the highest byte: C0.A8.01.05 is 192.168.1.5.
  EXPECT_EQ(p.remoteIp, 0xC0A80105u);
  EXPECT_EQ(p.remotePort, 9000u);
  EXPECT_FALSE(p.autoReconnect || p.hexDisplay || p.autoClear || p.hexSend || p.autoSend || p.autoCrc ||
               p.curLineOnly);
  EXPECT_EQ(p.interval, 100u);
  EXPECT_EQ(p.sendText, "");
  EXPECT_EQ(p.codePage, std::nullopt);
  // A page without a code page of its own gets the one passed in, here UTF-8, and not the
  // program's default of GB18030.
  EXPECT_EQ(PageCodePage(p, CodePage::Utf8), CodePage::Utf8);
  EXPECT_EQ(ReadDefaultCodePage(ini), CodePage::Gb18030) << "a fresh install";

  const NewPageSettings s = ReadNewPageSettings(ini);
  EXPECT_EQ(s.workType, 0);
  EXPECT_EQ(s.ports.lPort, 5000);
  EXPECT_TRUE(s.ports.autoLport);
  EXPECT_EQ(s.ports.lportStep, 1);
  // The remote port offered to new pages has its own default, 4000; a page section without `rport`
  // reads as 9000.
  EXPECT_EQ(s.ports.rPort, 4000);
  EXPECT_TRUE(s.ports.autoRport);
  EXPECT_EQ(s.ports.rportStep, 1);
  EXPECT_EQ(PackIp4(s.ports.rIp), 0xC0A80105u);
  EXPECT_FALSE(s.ports.autoRIp);
  EXPECT_EQ(s.ports.ripStep, 1);
  EXPECT_EQ(s.startup, 0);
  EXPECT_EQ(s.pagePrefix, "新建页面");
  EXPECT_EQ(ReadIdWidth(ini), 1);
  EXPECT_EQ(ReadDefaultProject(ini), "default.dpf");
  EXPECT_EQ(ReadLastProject(ini), "default.dpf");

  EXPECT_EQ(ReadProjectName(ini), "默认测试工程");
  EXPECT_EQ(ReadPageCount(ini), 0);
  EXPECT_EQ(ReadLastId(ini), 0);
  // The two lookups differ when the page is missing: the listed page falls back to a default name,
  // the search by id gives an empty string.
  EXPECT_EQ(ReadListedPage(ini, 1), "新建测试");
  EXPECT_EQ(ReadPageById(ini, 1), "");
}

TEST_F(Settings, PageParamsAreWrittenInOrderAndReadBack) {
  PageParams p;
  p.workType = 2;
  p.localPort = 6000;
  p.remoteIp = 0x7F000001;
  p.remotePort = 70000;  // no range check
  p.autoReconnect = true;
  p.autoClear = true;
  p.autoSend = true;
  p.interval = 250;
  p.curLineOnly = true;
  p.sendText = "A\r\nB";
  ASSERT_NO_FATAL_FAILURE(SaveParams(p));
  // The line break in the send text is stored as the visible characters {\r\n}, so the value stays
  // on one line of the file. Flags are written as 1 and 0, the address in dotted form.
  EXPECT_EQ(ReadFileBytes(file),
            "[pg]\r\nworktype=2\r\nlport=6000\r\nrip=127.0.0.1\r\nrport=70000\r\nautoCon=1\r\ndisphex=0\r\n"
            "autoclear=1\r\nsendhex=0\r\nauto=1\r\ninterval=250\r\ncrc=0\r\ncurline=1\r\nsendstr=A{\\r\\n}B\r\n");
  // A new CIniFile on the path reads from disk, so this covers the saved file and not just the
  // object that wrote it.
  const PageParams back = ReadPageParams(CIniFile(file), "pg");
  EXPECT_EQ(back.workType, 2);
  EXPECT_EQ(back.localPort, 6000u);
  EXPECT_EQ(back.remoteIp, 0x7F000001u);
  EXPECT_EQ(back.remotePort, 70000u);
  EXPECT_TRUE(back.autoReconnect && back.autoClear && back.autoSend && back.curLineOnly);
  EXPECT_FALSE(back.hexDisplay || back.hexSend || back.autoCrc);
  EXPECT_EQ(back.interval, 250u);
  EXPECT_EQ(back.sendText, "A\r\nB");
}

// `codepage` is written only for a page that has its own; a page without
// one (or with a text no code page has) follows the program's default.
TEST_F(Settings, PageCodePageIsOptional) {
  struct Case {
    // A missing key and an empty value are separate cases, though both must read as "no choice".
    const char* stored;  // nullptr: no key
    std::optional<CodePage> read;
  } cases[] = {
      {nullptr, std::nullopt},        {"GB18030", CodePage::Gb18030}, {"UTF-8", CodePage::Utf8},
      {"utf-8", CodePage::Utf8},      {"GBK", CodePage::Gb18030},     {"", std::nullopt},
      {"Big5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    const PageParams p =
        ReadPageParams(CIniFile(Write(std::string("[pg]\r\nlport=1\r\n") +
                                      (c.stored ? std::string("codepage=") + c.stored + "\r\n" : ""))),
                       "pg");
    EXPECT_EQ(p.codePage, c.read);
    // Tried with both defaults, so that a page's own choice is seen to win over either, and a page
    // without one to follow whichever is passed.
    EXPECT_EQ(PageCodePage(p, CodePage::Utf8), c.read.value_or(CodePage::Utf8));
    EXPECT_EQ(PageCodePage(p, CodePage::Gb18030), c.read.value_or(CodePage::Gb18030));
  }
  const std::string& keys = kDefaultSection;
  for (const std::optional<CodePage> cp : {std::optional<CodePage>(), std::optional(CodePage::Gb18030),
                                           std::optional(CodePage::Utf8)}) {
    // The rounds must not see each other's keys. Without this the first one would find the section
    // left by the table above, including its `codepage=Big5`, and the comparison of the whole file
    // would fail.
    std::remove(file.c_str());
    PageParams p;
    p.codePage = cp;
    ASSERT_NO_FATAL_FAILURE(SaveParams(p));
    EXPECT_EQ(ReadFileBytes(file), keys + (cp ? std::string("codepage=") + CodePageKey(*cp) + "\r\n" : ""));
    EXPECT_EQ(ReadPageParams(CIniFile(file), "pg").codePage, cp);
  }
}

// Reply rules and messages: counted lists, no key for a page without one,
// entries past a shorter list emptied, a damaged count bounded.
TEST_F(Settings, RuleAndMessageListsAreCounted) {
  const std::string& base = kDefaultSection;
  PageParams p;
  ASSERT_NO_FATAL_FAILURE(SaveParams(p));
  EXPECT_EQ(ReadFileBytes(file), base) << "no list, no key";
  p.replyRules = {"r1;", "r 2 ;"};
  p.messages = {"m1;"};
  ASSERT_NO_FATAL_FAILURE(SaveParams(p));
  // Entries are numbered from 1 after their count, and the space before the semicolon in "r 2 ;"
  // is kept.
  EXPECT_EQ(ReadFileBytes(file), base + "rules=2\r\nrule1=r1;\r\nrule2=r 2 ;\r\nmsgs=1\r\nmsg1=m1;\r\n");
  PageParams back = ReadPageParams(CIniFile(file), "pg");
  EXPECT_EQ(back.replyRules, p.replyRules);
  EXPECT_EQ(back.messages, p.messages);

  p.replyRules = {"only;"};
  p.messages.clear();
  ASSERT_NO_FATAL_FAILURE(SaveParams(p));
  // The empty message list now gets `msgs=0` because the key is in the file from the save before;
  // the first save in this test wrote no key for the same empty list. The surplus `rule2` and
  // `msg1` stay as empty keys.
  EXPECT_EQ(ReadFileBytes(file), base + "rules=1\r\nrule1=only;\r\nrule2=\r\nmsgs=0\r\nmsg1=\r\n");
  back = ReadPageParams(CIniFile(file), "pg");
  EXPECT_EQ(back.replyRules, p.replyRules);
  EXPECT_TRUE(back.messages.empty());

  // The huge count is cut to kMaxPageListSize, and the list has that full size although just
  // `rule1` exists. A negative count gives an empty list.
  Write("[pg]\r\nrules=2000000000\r\nrule1=a;\r\nmsgs=-3\r\n");
  back = ReadPageParams(CIniFile(file), "pg");
  EXPECT_EQ(back.replyRules.size(), static_cast<std::size_t>(kMaxPageListSize));
  EXPECT_EQ(back.replyRules[0], "a;");
  EXPECT_TRUE(back.messages.empty());
}

TEST_F(Settings, DefaultCodePageIsWrittenAndReadBack) {
  // The section already holds another key, which shows that `codePage` is added after it and
  // leaves it alone.
  CIniFile ini(Write("[proj]\r\nopen=1\r\n"));
  EXPECT_EQ(ReadDefaultCodePage(ini), CodePage::Gb18030);
  WriteDefaultCodePage(ini, CodePage::Utf8);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFileBytes(file), "[proj]\r\nopen=1\r\ncodePage=UTF-8\r\n");
  EXPECT_EQ(ReadDefaultCodePage(CIniFile(file)), CodePage::Utf8);
  WriteDefaultCodePage(ini, CodePage::Gb18030);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadDefaultCodePage(CIniFile(file)), CodePage::Gb18030);
  // A hand-edited text no code page has.
  EXPECT_EQ(ReadDefaultCodePage(CIniFile(Write("[proj]\r\ncodePage=latin1\r\n"))), CodePage::Gb18030);
  // Section and key names are matched without regard to case, and "utf8" without the hyphen is
  // understood too.
  EXPECT_EQ(ReadDefaultCodePage(CIniFile(Write("[PROJ]\r\nCODEPAGE=utf8\r\n"))), CodePage::Utf8);
}

// Files of the older tools are GBK: the schema reads them as UTF-8 text,
// with the 20-byte buffers counting GBK bytes.
TEST_F(Settings, GbkFilesReadThroughTheSchema) {
  const std::string sensor = "\xCE\xC2\xB6\xC8\xB4\xAB\xB8\xD0\xC6\xF7";  // 温度传感器
  const CIniFile project(Write("[dpj]\r\nname=" + sensor + "\r\ncount=1\r\nwnd1=" + sensor + "\r\n[" + sensor +
                               "]\r\nworktype=2\r\nsendstr=" + sensor + "{\\r\\n}\r\n"));
  // These bytes are not valid UTF-8, since CE would need a continuation byte and C2 is none. The
  // file is taken as GB18030.
  ASSERT_EQ(project.GetCodePage(), CodePage::Gb18030);
  EXPECT_EQ(ReadProjectName(project), "温度传感器");
  EXPECT_EQ(ReadListedPage(project, 1), "温度传感器");
  // The page name comes out of the list as UTF-8 and must still find the section whose name is
  // stored in GBK.
  const PageParams p = ReadPageParams(project, ReadListedPage(project, 1));
  EXPECT_EQ(p.workType, 2);
  EXPECT_EQ(p.sendText, "温度传感器\r\n");
  EXPECT_EQ(p.codePage, std::nullopt);

  const std::string newPage = "\xD0\xC2\xBD\xA8\xD2\xB3\xC3\xE6";  // 新建页面
  const CIniFile sys(Write("[proj]\r\npagePre=" + newPage + newPage + newPage + "\r\n"));
  // Three times four characters are 24 GBK bytes. A 20-byte buffer keeps 19 of them beside the
  // terminator, which is nine whole characters and half of a tenth; the half is dropped.
  EXPECT_EQ(ReadPagePrefix(sys), "新建页面新建页面新");
  EXPECT_EQ(ReadNewPageSettings(sys).pagePrefix, "新建页面新建页面新");
}

TEST_F(Settings, ReadSizesAndConversions) {
  // Longer than both the 20-byte and the 100-byte reads, so each limit shows up as a cut.
  const std::string longText(150, 'x');
  const CIniFile ini(Write("[pg]\r\nlport=12345678901234567890123\r\nrip=bad\r\nsendstr=" + longText +
                           "\r\n[proj]\r\npagePre=" + longText + "\r\nrIp=10.1\r\ndefault=" + longText +
                           "\r\n[dpj]\r\nname=" + longText + "\r\nlstId=007x\r\nwnd2=" + longText + "\r\n"));
  const PageParams p = ReadPageParams(ini, "pg");
  // The stored number has 23 digits, of which the first 19 are converted. The expectation goes
  // through AtoI as well, so it fixes where the text is cut and not how an overflow turns out.
  EXPECT_EQ(p.localPort, static_cast<unsigned>(AtoI("1234567890123456789")));  // 19 bytes
  // Text that is no address gives all bits set.
  EXPECT_EQ(p.remoteIp, 0xFFFFFFFFu);
  EXPECT_EQ(p.sendText, longText);  // whole
  EXPECT_EQ(ReadPagePrefix(ini), longText.substr(0, 19));
  EXPECT_EQ(PackIp4(ReadNewPageSettings(ini).ports.rIp), 0x0A010000u);
  EXPECT_EQ(ReadDefaultProject(ini), longText.substr(0, 99));
  EXPECT_EQ(ReadProjectName(ini), longText);  // whole
  // Leading zeros are skipped and the number ends at the first other character, so "007x" is 7.
  EXPECT_EQ(ReadLastId(ini), 7);
  EXPECT_EQ(ReadListedPage(ini, 2), longText);
  EXPECT_EQ(ReadPageById(ini, 2), longText);
}

TEST_F(Settings, TheNewestPageWritesItsPortsPlusOneByMode) {
  struct Case {
    int workType;
    const char* expected;
  } cases[] = {
      {0, "[pageparm]\r\nworktype=0\r\nlport=6001\r\nrip=127.0.0.1\r\n"},
      {1, "[pageparm]\r\nworktype=1\r\nrip=127.0.0.1\r\nrport=7001\r\n"},
      {2, "[pageparm]\r\nworktype=2\r\nlport=6001\r\nrip=127.0.0.1\r\nrport=7001\r\n"},
  };
  // The same for each mode. `autoCon` is not among the keys written here, unlike in a page's own
  // section.
  const std::string sendKeys =
      "disphex=1\r\nautoclear=0\r\nsendhex=0\r\nauto=0\r\ninterval=100\r\ncrc=0\r\ncurline=0\r\nsendstr=s\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workType);
    // A port key from the round before would otherwise remain: mode 0 writes `lport=6001`, which
    // mode 1 does not write and does not expect.
    std::remove(file.c_str());
    PageParams p;
    p.workType = c.workType;
    p.localPort = 6000;
    p.remotePort = 7000;
    p.remoteIp = 0x7F000001;
    p.hexDisplay = true;
    p.interval = 100;
    p.sendText = "s";
    CIniFile ini(file);
    WriteNewestPage(ini, p);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadFileBytes(file), c.expected + sendKeys);

    PageParams next;
    // Differs from the mode stored in the rounds for 0 and 2, so a reader that took over
    // `worktype` would be noticed there.
    next.workType = 1;
    ReadNewestPageSendSettings(CIniFile(file), &next);
    EXPECT_EQ(next.workType, 1);  // not taken
    EXPECT_TRUE(next.hexDisplay);
    EXPECT_EQ(next.sendText, "s");
  }
}

TEST_F(Settings, ProjAndDpjAreWrittenInTheirOrder) {
  CIniFile ini(file);
  NewPageSettings s = ReadNewPageSettings(CIniFile(""));  // the defaults
  s.workType = 1;
  s.ports.lPort = -1;
  s.ports.autoLport = false;
  s.ports.lportStep = -2;
  s.ports.rIp = ScanIp4("10.0.0.300");
  s.startup = 2;
  s.pagePrefix = "P";
  WriteNewPageSettings(ini, s);
  // Overwrites the prefix "P" written just before. `pagePre` keeps its place in the file and
  // `iWidth` follows it.
  WritePageNaming(ini, "Q", 3);
  WriteDefaultProject(ini, "d.dpf");
  WriteLastProject(ini, "");
  WriteProjectName(ini, "N");
  WritePageCount(ini, 2);
  // The id is written as the given text, zeros included, and read back as the number 7.
  WriteLastId(ini, "007");
  WritePageEntry(ini, 1, "a");
  WritePageEntry(ini, 2, "b");
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFileBytes(file),
            "[proj]\r\nworkType=1\r\nlPort=-1\r\nautoLport=0\r\nlportSetp=-2\r\nrPort=4000\r\nautoRport=1\r\n"
            "rportSetp=1\r\nrIp=10.0.0.44\r\nautoRIp=0\r\nripStep=1\r\nopen=2\r\npagePre=Q\r\niWidth=3\r\n"
            "default=d.dpf\r\nlast=\r\n"
            "[dpj]\r\nname=N\r\ncount=2\r\nlstId=007\r\nwnd1=a\r\nwnd2=b\r\n");
  EXPECT_EQ(ReadLastId(CIniFile(file)), 7);
  // An empty value that is present stays empty; the name "default.dpf" is used when the key is
  // missing.
  EXPECT_EQ(ReadLastProject(CIniFile(file)), "");
}

// Logging keys: none for a page that never logged, read back as written,
// and switched off (not removed) once a page had them.
TEST_F(Settings, LogKeysOnlyOncePageLogged) {
  const std::string& keys = kDefaultSection;
  ASSERT_NO_FATAL_FAILURE(SaveParams(PageParams{}));
  EXPECT_EQ(ReadFileBytes(file), keys);
  PageParams p;
  p.log = true;
  p.logFile = "/tmp/日志 a.log";
  p.logFormat = logtext::Format::Raw;
  ASSERT_NO_FATAL_FAILURE(SaveParams(p));
  EXPECT_EQ(ReadFileBytes(file), keys + "log=1\r\nlogfile=/tmp/日志 a.log\r\nlogfmt=raw\r\n");
  const PageParams back = ReadPageParams(CIniFile(file), "pg");
  EXPECT_TRUE(back.log);
  EXPECT_EQ(back.logFile, p.logFile);
  EXPECT_EQ(back.logFormat, logtext::Format::Raw);
  // Saved over the file that has the three keys, so they go back to their defaults instead of
  // disappearing.
  ASSERT_NO_FATAL_FAILURE(SaveParams(PageParams{}));
  EXPECT_EQ(ReadFileBytes(file), keys + "log=0\r\nlogfile=\r\nlogfmt=text\r\n");
}

}  // namespace

namespace {
using namespace settings;

// `showctrl` ("显示控制字符"): no key while off, written once on and kept
// up to date after that.
TEST_F(Settings, ShowControlsKeyIsWrittenOnlyOnceSet) {
  const std::string& base = kDefaultSection;
  PageParams p;
  ASSERT_NO_FATAL_FAILURE(SaveParams(p));
  EXPECT_EQ(ReadFileBytes(file), base);
  EXPECT_FALSE(ReadPageParams(CIniFile(file), "pg").showControls);
  p.showControls = true;
  // The key is added after the default ones. The next save finds it there and writes 0 rather than
  // leaving it out.
  ASSERT_NO_FATAL_FAILURE(SaveParams(p));
  EXPECT_EQ(ReadFileBytes(file), base + "showctrl=1\r\n");
  EXPECT_TRUE(ReadPageParams(CIniFile(file), "pg").showControls);
  ASSERT_NO_FATAL_FAILURE(SaveParams(PageParams{}));
  EXPECT_EQ(ReadFileBytes(file), base + "showctrl=0\r\n");
}

// `maxclients`, `showsrc` and `replysrc`: no key at the defaults, written
// once changed and kept up to date after that; an absent or unusable
// `maxclients` means one client.
TEST_F(Settings, ClientAndSenderKeysAreWrittenOnlyAwayFromTheirDefaults) {
  const std::string& base = kDefaultSection;
  PageParams p;
  ASSERT_NO_FATAL_FAILURE(SaveParams(p));
  EXPECT_EQ(ReadFileBytes(file), base);
  const PageParams none = ReadPageParams(CIniFile(file), "pg");
  // One client is the default, so a page with `maxClients` at 1 has no key until some other value
  // has been stored.
  EXPECT_EQ(none.maxClients, 1);
  EXPECT_FALSE(none.showSource || none.replySource);

  p.maxClients = 3;
  p.showSource = true;
  p.replySource = true;
  ASSERT_NO_FATAL_FAILURE(SaveParams(p));
  EXPECT_EQ(ReadFileBytes(file), base + "maxclients=3\r\nshowsrc=1\r\nreplysrc=1\r\n");
  const PageParams back = ReadPageParams(CIniFile(file), "pg");
  EXPECT_EQ(back.maxClients, 3);
  EXPECT_TRUE(back.showSource && back.replySource);

  // Back to the defaults: the keys that are there say so.
  ASSERT_NO_FATAL_FAILURE(SaveParams(PageParams{}));
  EXPECT_EQ(ReadFileBytes(file), base + "maxclients=1\r\nshowsrc=0\r\nreplysrc=0\r\n");

  for (const char* stored : {"0", "-4", "abc", ""})
    EXPECT_EQ(ReadPageParams(CIniFile(Write(std::string("[pg]\r\nmaxclients=") + stored + "\r\n")), "pg").maxClients,
              1)
        << stored;
}
}  // namespace
