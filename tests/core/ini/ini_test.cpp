#include "core/ini/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace {

class Ini : public ::testing::Test {
 protected:
  TempDir dir;
  // Built from dir, so dir has to be declared first: members are initialised in declaration order.
  // The path names a file that does not exist until a test writes it.
  std::string file = dir.file("p.dpf");

  // buf counts one byte more than can be returned, as a C buffer with its terminator would, so the
  // default of 100 lets at most 99 bytes through.
  std::string Read(std::string_view sec, std::string_view key, std::string_view def = "DEF",
                   std::size_t buf = 100) {
    return GetPrivateProfileString(sec, key, def, buf, file);
  }
  // Compares the prefix at offset 0 and after each '\n'. For "[a]\nx=1\n[b]" and prefix "[" the
  // result is 2. A byte-order mark in front of the first '[' hides that line from the count.
  int CountLines(const std::string& prefix) {
    const std::string content = ReadFileBytes(file);
    int n = 0;
    std::size_t pos = 0;
    while (pos < content.size()) {
      if (content.compare(pos, prefix.size(), prefix) == 0) ++n;
      const std::size_t nl = content.find('\n', pos);
      // A last line without '\n' has already been compared at this point, so leaving the loop
      // loses nothing.
      if (nl == std::string::npos) break;
      pos = nl + 1;
    }
    return n;
  }
};

// The default stands in for three different gaps: no file, no such section, and a section that
// lacks the key.
TEST_F(Ini, MissingFileSectionOrKeyGivesDefault) {
  EXPECT_EQ(Read("dpj", "name", "默认测试工程"), "默认测试工程");
  EXPECT_FALSE(std::filesystem::exists(file)) << "reading never creates the file";
  WriteFileBytes(file, "[dpj]\r\nname=p\r\n");
  EXPECT_EQ(Read("proj", "name"), "DEF");
  EXPECT_EQ(Read("dpj", "count", "0"), "0");
  EXPECT_EQ(Read("dpj", "name"), "p");
}

// The fourth write returns to [dpj] after [页面1] exists, so lstId must be inserted above the later
// section rather than appended to the file.
TEST_F(Ini, FirstWritesCreateFileSectionAndKeyInOrder) {
  ASSERT_TRUE(WritePrivateProfileString("dpj", "name", "工程", file));
  ASSERT_TRUE(WritePrivateProfileString("dpj", "count", "2", file));
  ASSERT_TRUE(WritePrivateProfileString("页面1", "lport", "5001", file));
  ASSERT_TRUE(WritePrivateProfileString("dpj", "lstId", "1", file));
  EXPECT_EQ(ReadFileBytes(file),
            "[dpj]\r\nname=工程\r\ncount=2\r\nlstId=1\r\n"
            "[页面1]\r\nlport=5001\r\n");
}

// A replaced line is rebuilt as key=value: the spaces in "name = 工程 " go, but the key keeps the
// spelling found in the file, so writing LPORT still leaves lport. The comment, the blank line and
// the line without '=' pass through as they are.
TEST_F(Ini, ValueReplacedWhereItStandsOtherLinesUntouched) {
  const std::string before =
      "; written by hand\r\n"
      "[dpj]\r\n"
      "name = 工程 \r\n"
      "count=2\r\n"
      "\r\n"
      "[Tcp01]\r\n"
      "lport=5001\r\n"
      "stray line\r\n"
      "rport=9000\r\n";
  WriteFileBytes(file, before);
  ASSERT_TRUE(WritePrivateProfileString("dpj", "name", "新名", file));
  ASSERT_TRUE(WritePrivateProfileString("TCP01", "LPORT", "6000", file));
  EXPECT_EQ(ReadFileBytes(file),
            "; written by hand\r\n"
            "[dpj]\r\n"
            "name=新名\r\n"
            "count=2\r\n"
            "\r\n"
            "[Tcp01]\r\n"
            "lport=6000\r\n"
            "stray line\r\n"
            "rport=9000\r\n");
}

// Blank lines at the end of a section do not count as its last line. z=3 goes straight after x=1,
// and the empty line still separates [a] from [b].
TEST_F(Ini, NewKeyGoesAfterTheLastLineOfItsSection) {
  WriteFileBytes(file, "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
  ASSERT_TRUE(WritePrivateProfileString("a", "z", "3", file));
  EXPECT_EQ(ReadFileBytes(file), "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n");
}

// The first spelling written stays in the file; later writes under another case change the value
// alone.
TEST_F(Ini, NamesMatchWithoutRegardToCase) {
  ASSERT_TRUE(WritePrivateProfileString("proj", "lPort", "5000", file));
  EXPECT_EQ(Read("PROJ", "lport"), "5000");
  EXPECT_EQ(Read("Proj", "LPORT"), "5000");
  ASSERT_TRUE(WritePrivateProfileString("PROJ", "LPORT", "7000", file));
  EXPECT_EQ(ReadFileBytes(file), "[proj]\r\nlPort=7000\r\n");
}

// Outer white space goes first, then one pair of quotes if both ends have one. Spaces inside the
// quotes survive, which is how a value can keep leading or trailing blanks. A quote at one end
// only is text.
TEST_F(Ini, WhiteSpaceAndOnePairOfQuotesDropped) {
  struct Case {
    const char* stored;
    const char* read;
  } cases[] = {
      {"  plain  ", "plain"},
      {"\"quoted\"", "quoted"},
      {" \"  inner spaces  \" ", "  inner spaces  "},
      {"\"\"twice\"\"", "\"twice\""},
      {"\"open", "\"open"},
      {"a\"b\"", "a\"b\""},
      {"\"\"", ""},
      {"\t tab \t", "tab"},
  };
  std::string content = "[s]\r\n";
  // Each case gets its own key, k0 to k7, so one file serves the whole table.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    content += "k" + std::to_string(i) + "=" + cases[i].stored + "\r\n";
  WriteFileBytes(file, content);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Read("s", "k" + std::to_string(i)), cases[i].read) << cases[i].stored;
}

// The limit is in bytes, and a character that does not fit entirely is dropped. With a buffer of
// 20, 19 bytes are allowed, and six 3-byte characters use 18 of them.
TEST_F(Ini, ReadLimitCutsToBufferSizeMinusOneNeverSplittingCharacters) {
  ASSERT_TRUE(WritePrivateProfileString("s", "ascii", std::string(30, 'x'), file));
  EXPECT_EQ(Read("s", "ascii", "", 20), std::string(19, 'x'));
  // 8 characters of 3 bytes: 19 bytes would split the seventh.
  ASSERT_TRUE(WritePrivateProfileString("s", "cjk", "新建页面新建页面", file));
  EXPECT_EQ(Read("s", "cjk", "", 20), "新建页面新建");
  EXPECT_EQ(Read("s", "cjk", "", 100), "新建页面新建页面");
  // A 2-byte character right at the limit.
  ASSERT_TRUE(WritePrivateProfileString("s", "mixed", std::string(18, 'a') + "é", file));
  // The value is 18 + 2 = 20 bytes long. A buffer of 20 allows 19, so the é goes; a buffer of 21
  // allows the full 20.
  EXPECT_EQ(Read("s", "mixed", "", 20), std::string(18, 'a'));
  EXPECT_EQ(Read("s", "mixed", "", 21), std::string(18, 'a') + "é");
  // The default is cut by the same rule as a stored value: 7 allows 6 bytes, which is two
  // characters.
  EXPECT_EQ(Read("s", "missing", "新建页面", 7), "新建");
  // A buffer of 1 has room for no text at all, even though the key exists.
  EXPECT_EQ(Read("s", "ascii", "", 1), "");
}

// The text is 2500 x 9 = 22500 bytes, longer than the 20000 limit. kReadWhole lifts the limit;
// with 20000, 19999 bytes are allowed, and the nearest multiple of 3 below that is 19998.
TEST_F(Ini, ReadWholeAndSendTextLimit) {
  std::string big;
  for (int i = 0; i < 2500; ++i) big += "数据数";  // 9 bytes each
  ASSERT_GT(big.size(), 20000u);
  ASSERT_TRUE(WritePrivateProfileString("s", "sendstr", big, file));
  EXPECT_EQ(Read("s", "sendstr", "", kReadWhole), big);
  const std::string cut = Read("s", "sendstr", "", 20000);
  EXPECT_EQ(cut, big.substr(0, 19998)) << "19999 bytes would split a character";
}

// Each CR and each LF turns into one space, so CR LF leaves two spaces and a lone LF leaves one.
// Without this a value could carry its own section line into the file. Reads find such entries
// under the names with spaces.
TEST_F(Ini, LineBreaksInNamesAndValuesCannotOpenASection) {
  ASSERT_TRUE(WritePrivateProfileString("s", "a", "x\r\n[evil]\r\nk=v", file));
  ASSERT_TRUE(WritePrivateProfileString("s\n[evil2]", "b\r\nk", "1", file));
  EXPECT_EQ(CountLines("["), 2);  // [s] and the section "s [evil2]"
  EXPECT_EQ(Read("s", "a"), "x  [evil]  k=v");
  EXPECT_EQ(Read("evil", "k"), "DEF");
  EXPECT_EQ(Read("evil2", "k"), "DEF");
  EXPECT_EQ(Read("s [evil2]", "b  k"), "1");
  EXPECT_EQ(ReadFileBytes(file), "[s]\r\na=x  [evil]  k=v\r\n[s [evil2]]\r\nb  k=1\r\n");
}

// The name lies between the first '[' and the last ']' of the line. "[a]b]" is therefore the
// section "a]b", and "[[x]" is the section "[x".
TEST_F(Ini, SectionNameRunsToLastBracket) {
  ASSERT_TRUE(WritePrivateProfileString("a]b", "k", "1", file));
  ASSERT_TRUE(WritePrivateProfileString("[x", "k", "2", file));
  EXPECT_EQ(Read("a]b", "k"), "1");
  EXPECT_EQ(Read("[x", "k"), "2");
  EXPECT_EQ(Read("a", "k"), "DEF");
}

// A line "a=b=2" would read back as key a with value "b=2", and a key "[t]" would start a line
// that looks like a section. Such keys and blank ones make the write return false with the file's
// bytes unchanged.
TEST_F(Ini, KeysThatWouldReadBackAsSomethingElseAreRefused) {
  ASSERT_TRUE(WritePrivateProfileString("s", "a", "1", file));
  const std::string before = ReadFileBytes(file);
  EXPECT_FALSE(WritePrivateProfileString("s", "a=b", "2", file));
  EXPECT_FALSE(WritePrivateProfileString("s", "[t]", "2", file));
  EXPECT_FALSE(WritePrivateProfileString("s", "  ", "2", file));
  EXPECT_EQ(ReadFileBytes(file), before);
  EXPECT_EQ(Read("s", "a"), "1");
  EXPECT_EQ(Read("s", "a=b"), "DEF");
}

// Twenty writes go round the keys k0 to k4. The last, i = 19, lands on 19 % 5 = 4, hence the value
// 19 for k4. One directory entry at the end means that no write left its temporary file behind.
TEST_F(Ini, WritesAreAtomicAndLeaveNoTemporaryFiles) {
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(WritePrivateProfileString("s", "k" + std::to_string(i % 5), std::to_string(i), file));
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
    EXPECT_EQ(e.path().filename(), "p.dpf");
  }
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(Read("s", "k4"), "19");
}

// The mode must survive a write that changes the value. Writing the same value again must leave
// the inode as it was, which shows that the file was not swapped for a new one.
TEST_F(Ini, KeepsFileModeAndSkipsWritesThatChangeNothing) {
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "1", file));
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "2", file));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  const ino_t inode = st.st_ino;
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "2", file));
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);
}

// The writer does not create missing folders. With CIniFile the failure shows at Save, since Set
// works on the lines in memory.
TEST_F(Ini, FailedWritesReturnFalse) {
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", dir.file("missing/p.dpf")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
  CIniFile ini(dir.file("missing/q.dpf"));
  ini.Set("s", "k", "v");
  EXPECT_FALSE(ini.Save());
  // Not writable even for root.
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "/proc/zarn-test.ini"));
}

// Failing to read an existing file must not be treated like a missing file. If it were taken as
// empty, the write would replace its contents with the one new key and lose the rest, here
// other=1.
TEST_F(Ini, FileThatCannotBeReadIsNeverOverwritten) {
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder.dpf")));
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", dir.file("folder.dpf")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.dpf")));
  if (geteuid() == 0) return;  // root reads any file
  WriteFileBytes(file, "[s]\r\nother=1\r\n");
  // Mode 0200 lets the owner write but not read, so the failure has to come from the reading step.
  // The mode is opened up again below so that the test itself can read the bytes.
  ASSERT_EQ(chmod(file.c_str(), 0200), 0);
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", file));
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  EXPECT_EQ(ReadFileBytes(file), "[s]\r\nother=1\r\n");
}

// Only the folder's mode changes here. Mode 0555 forbids creating or renaming entries in it, and
// the old value must still be readable after the failed write.
TEST_F(Ini, WriteIntoReadOnlyFolderReturnsFalseAndKeepsOldValue) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string ro = dir.file("ro");
  ASSERT_TRUE(std::filesystem::create_directory(ro));
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "old", ro + "/p.dpf"));
  ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "new", ro + "/p.dpf"));
  EXPECT_EQ(GetPrivateProfileString("s", "k", "", 20, ro + "/p.dpf"), "old");
  // Entries cannot be removed from a folder without write permission, so the mode is put back
  // before the test ends.
  chmod(ro.c_str(), 0755);
}

// The mark in front of "[proj]" is skipped when the section is looked up, and a last line with no
// line end still yields its value.
TEST_F(Ini, ReadsLfOnlyFilesAndByteOrderMark) {
  WriteFileBytes(file, "\xEF\xBB\xBF[proj]\nrIp=10.0.0.1\n[pageparm]\ninterval=250");
  EXPECT_EQ(Read("proj", "rIp"), "10.0.0.1");
  EXPECT_EQ(Read("pageparm", "interval"), "250");
  ASSERT_TRUE(WritePrivateProfileString("proj", "open", "1", file));
  // Lines the write did not change keep their bytes, the mark included; the
  // new line ends with CR LF; the last line gets an end once a line follows.
  EXPECT_EQ(ReadFileBytes(file), "\xEF\xBB\xBF[proj]\nrIp=10.0.0.1\nopen=1\r\n[pageparm]\ninterval=250");
  ASSERT_TRUE(WritePrivateProfileString("pageparm", "crc", "1", file));
  EXPECT_EQ(ReadFileBytes(file),
            "\xEF\xBB\xBF[proj]\nrIp=10.0.0.1\nopen=1\r\n[pageparm]\ninterval=250\r\ncrc=1\r\n");
}

// Each case holds the whole file before and after one write. A lone CR is part of a line's text,
// not a line end: "k=1\r" at the end of the file gets CR LF after it when a key follows, which
// gives "\r\r\n".
TEST_F(Ini, UnchangedLinesKeepTheirBytesAndLineEnds) {
  struct Case {
    std::string before, section, key, value, after;
  };
  const Case cases[] = {
      // A changed value keeps its line's own end.
      {"[s]\nk=1\r\nj=2\n", "s", "k", "9", "[s]\nk=9\r\nj=2\n"},
      {"[s]\nk=1\nj=2\n", "s", "j", "9", "[s]\nk=1\nj=9\n"},
      {"[s]\r\nk=1", "s", "k", "9", "[s]\r\nk=9"},
      // A new key after a last line without an end.
      {"[s]\nk=1", "s", "n", "9", "[s]\nk=1\r\nn=9\r\n"},
      // A new section at the end; blank lines, comments and a lone CR kept.
      {"; c\r\n\n[s]\nk=1\r\n\n", "t", "n", "9", "; c\r\n\n[s]\nk=1\r\n\n[t]\r\nn=9\r\n"},
      {"[s]\nk=a\rb\n", "s", "n", "9", "[s]\nk=a\rb\nn=9\r\n"},
      // The first of a doubled key or section is the one written.
      {"[s]\nk=1\nk=2\n", "s", "K", "9", "[s]\nk=9\nk=2\n"},
      {"[s]\nk=1\n[S]\nk=2\n", "S", "k", "9", "[s]\nk=9\n[S]\nk=2\n"},
      {"[s]\nk=1\r", "s", "n", "9", "[s]\nk=1\r\r\nn=9\r\n"},
      // Byte-order marks, any number of them, stay where they are.
      {"\xEF\xBB\xBF\xEF\xBB\xBF[s]\nk=1\n", "s", "k", "2", "\xEF\xBB\xBF\xEF\xBB\xBF[s]\nk=2\n"},
      {"\xEF\xBB\xBF", "s", "k", "2", "\xEF\xBB\xBF[s]\r\nk=2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    WriteFileBytes(file, c.before);
    ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file));
    EXPECT_EQ(ReadFileBytes(file), c.after);
    // Reading back after the byte check shows that the reader picks the same line the writer
    // changed, which matters for the doubled keys and sections.
    EXPECT_EQ(Read(c.section, c.key), c.value);
  }
}

// If the writer did not skip marks the way the reader does, it would miss the first section and
// append a second [dpj]. The read of count would then fail, because the first section of a name
// wins.
TEST_F(Ini, ReaderAndWriterSeeTheSameLinesWhateverByteOrderMarks) {
  for (int marks = 0; marks <= 3; ++marks) {
    SCOPED_TRACE(marks);
    std::string boms;
    for (int i = 0; i < marks; ++i) boms += "\xEF\xBB\xBF";
    WriteFileBytes(file, boms + "[dpj]\r\nname=p\r\n");
    EXPECT_EQ(Read("dpj", "name"), "p");
    ASSERT_TRUE(WritePrivateProfileString("dpj", "count", "3", file));
    EXPECT_EQ(Read("dpj", "count"), "3");
    EXPECT_EQ(Read("dpj", "name"), "p");
    EXPECT_EQ(ReadFileBytes(file), boms + "[dpj]\r\nname=p\r\ncount=3\r\n");
    // With a mark the first line starts with the byte EF, so CountLines finds no '[' there. A
    // wrongly added second section would raise the count to 1.
    EXPECT_EQ(CountLines("["), marks == 0 ? 1 : 0) << "one section only";
  }
  // A broken mark is text: the first line is no section for either side.
  WriteFileBytes(file, "\xEF\xBB[dpj]\r\nname=p\r\n");
  EXPECT_EQ(Read("dpj", "name"), "DEF");
  // The writer finds no [dpj] in the broken first line either, so it appends a section and the
  // next read finds the new value there.
  ASSERT_TRUE(WritePrivateProfileString("dpj", "name", "q", file));
  EXPECT_EQ(Read("dpj", "name"), "q");
  EXPECT_EQ(ReadFileBytes(file), "\xEF\xBB[dpj]\r\nname=p\r\n[dpj]\r\nname=q\r\n");
}

// On POSIX, renaming over a file needs rights on the folder and not on the file itself. A
// read-only file therefore has to be refused explicitly, both by the free function and by Save.
TEST_F(Ini, FileTheUserMayNotWriteIsNeverReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file; this case runs as an unprivileged user";
  const std::string before = "[s]\nk=old\n";
  WriteFileBytes(file, before);
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "new", file));
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "old", file)) << "a write fails even when it changes nothing";
  CIniFile ini(file);
  ini.Set("t", "k", "v");
  EXPECT_FALSE(ini.Save());
  EXPECT_EQ(ReadFileBytes(file), before);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file left";
}

// Empty means nothing but marks and white space; NotFound means there is text but no such section.
// Missing, NotRegular and Unreadable describe the path rather than the contents.
TEST_F(Ini, ProbeTellsProjectsFromOtherFiles) {
  struct Case {
    std::string bytes;
    SectionProbe expected;
  };
  // The probe trims the name and ignores case, so "[ DPJ ]" matches, and text after the last ']'
  // does no harm. In "[dpj]x]" the last bracket makes the name "dpj]x". The binary case passes its
  // length explicitly, because its zero bytes would otherwise end the string early.
  const Case cases[] = {
      {"", SectionProbe::Empty},
      {"\xEF\xBB\xBF\xEF\xBB\xBF \r\n\t\n", SectionProbe::Empty},
      {"[dpj]\r\ncount=0\r\n", SectionProbe::Found},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[dpj]\n", SectionProbe::Found},
      {"; c\n[p1]\nk=1\n  [ DPJ ] \r\nname=x", SectionProbe::Found},
      {"[dpj] trailing text", SectionProbe::Found},
      {"x\n[dpj]", SectionProbe::Found},
      {"[dpj]x]\n", SectionProbe::NotFound},
      {"[dp j]\n[dpjx]\n[xdpj]\nx[dpj]\n[dpj\n", SectionProbe::NotFound},
      {"\xEF\xBB[dpj]\n", SectionProbe::NotFound},
      {"# Notes\n\nSome text.\n", SectionProbe::NotFound},
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), SectionProbe::NotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    WriteFileBytes(file, c.bytes);
    EXPECT_EQ(ProbeSection(file, "dpj"), c.expected);
  }
  // The probe finds every section the writer makes, whatever its name.
  for (const std::string name : {"", "a", "[x", "a]b", "a] ", " a b ", "页面 1", "x]]", "DPJ"}) {
    SCOPED_TRACE(name);
    WriteFileBytes(file, "\xEF\xBB\xBF; c\n[other]\nk=1\n");
    ASSERT_TRUE(WritePrivateProfileString(name, "k", "v", file));
    EXPECT_EQ(ProbeSection(file, name), SectionProbe::Found);
    // One more letter must turn the match into a miss, so the whole name is compared and not just
    // its beginning.
    EXPECT_EQ(ProbeSection(file, name + "x"), SectionProbe::NotFound);
  }
  // A section line far into a large file, after a very long line.
  WriteFileBytes(file, std::string(3'000'000, 'x') + "\n" + std::string(200'000, ' ') + "[dpj]\n");
  // The section line starts more than 3,000,000 bytes in and has 200,000 spaces before its '['.
  // Probing just the head of the file, or a line prefix of fixed size, would miss it.
  EXPECT_EQ(ProbeSection(file, "dpj"), SectionProbe::Found);
  EXPECT_EQ(ProbeSection(dir.file("missing.dpf"), "dpj"), SectionProbe::Missing);
  EXPECT_EQ(ProbeSection(dir.path(), "dpj"), SectionProbe::NotRegular);
  // Reading /dev/zero never reaches an end, so the kind of file has to settle the answer, not its
  // contents.
  EXPECT_EQ(ProbeSection("/dev/zero", "dpj"), SectionProbe::NotRegular);
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(file.c_str(), 0200), 0);
    EXPECT_EQ(ProbeSection(file, "dpj"), SectionProbe::Unreadable);
  }
}

// A temporary name is the target's path, ".tmp", a process id, '-' and a number. Parsing splits at
// the last ".tmp", so "a.tmp1-2.tmp3-4" belongs to "a.tmp1-2" and process 3. An empty target, a
// missing number or an id of eleven digits is refused.
TEST_F(Ini, TemporaryFileNames) {
  EXPECT_EQ(TempFileName("/a/t.dpf", 24908, 1), "/a/t.dpf.tmp24908-1");
  struct Case {
    std::string name;
    bool ok;
    std::string base;
    long pid;
  };
  const Case cases[] = {
      {"t.dpf.tmp24908-1", true, "t.dpf", 24908},
      {"sys.ini.tmp7-123", true, "sys.ini", 7},
      {"a.tmp1-2.tmp3-4", true, "a.tmp1-2", 3},
      {".tmp1-2", false, "", 0},
      {"t.dpf.tmp-1", false, "", 0},
      {"t.dpf.tmp12-", false, "", 0},
      {"t.dpf.tmp12", false, "", 0},
      {"t.dpf.tmpx12-1", false, "", 0},
      {"t.dpf", false, "", 0},
      {"t.dpf.tmp12345678901-1", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string base;
    long pid = 0;
    EXPECT_EQ(ParseTempFileName(c.name, &base, &pid), c.ok);
    // After a refusal the outputs are not looked at; callers should rely on the result alone.
    if (!c.ok) continue;
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(pid, c.pid);
  }
}

// The process id in the name decides: a file goes if that process no longer runs or is the calling
// process, and stays while another live process, here the parent, owns it. A folder with a
// matching name is left alone.
TEST_F(Ini, StaleTemporaryFilesAreRemovedLiveOnesKept) {
  const std::string gone = std::to_string(999999999L);  // above any pid
  const std::string live = std::to_string(static_cast<long>(getppid()));
  const std::string own = std::to_string(static_cast<long>(getpid()));
  const std::vector<std::string> files = {"t.dpf.tmp" + gone + "-1", "t.dpf.tmp" + own + "-3",
                                          "sys.ini.tmp" + gone + "-2", "t.dpf.tmp" + live + "-1",
                                          "t.dpf", "notes.tmp", "x.tmp12"};
  for (const std::string& f : files) WriteFileBytes(dir.file(f), "x");
  std::filesystem::create_directory(dir.file("d.dpf.tmp" + gone + "-1"));

  // With a target name given, just that target's leftovers go. The stale t.dpf file next to it has
  // to wait for the unrestricted call.
  EXPECT_EQ(RemoveStaleTempFiles(dir.path(), "sys.ini"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("sys.ini.tmp" + gone + "-2")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("t.dpf.tmp" + gone + "-1")));

  // Two files go here: the one of the dead process and the one carrying this process's own id.
  EXPECT_EQ(RemoveStaleTempFiles(dir.path()), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.file("t.dpf.tmp" + gone + "-1")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("t.dpf.tmp" + own + "-3")));
  for (const char* kept : {"t.dpf", "notes.tmp", "x.tmp12"}) EXPECT_TRUE(std::filesystem::exists(dir.file(kept)));
  EXPECT_TRUE(std::filesystem::exists(dir.file("t.dpf.tmp" + live + "-1"))) << "its writer still runs";
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("d.dpf.tmp" + gone + "-1")));
  // A folder that does not exist counts as having nothing to remove.
  EXPECT_EQ(RemoveStaleTempFiles(dir.file("missing/")), 0);
}

// Sections of the same name are not merged. j stands in the second one, [S], so it cannot be
// reached and the default comes back.
TEST_F(Ini, FirstSectionOfANameAndFirstKeyWin) {
  WriteFileBytes(file, "[s]\r\nk=1\r\nk=2\r\n[t]\r\n[S]\r\nk=3\r\nj=4\r\n");
  EXPECT_EQ(Read("s", "k"), "1");
  EXPECT_EQ(Read("s", "j"), "DEF");
}

// The page keys and the project keys have different names, so both sets can live in one section
// without overwriting each other.
TEST_F(Ini, PageSectionNamedDpjSharesTheProjectSection) {
  ASSERT_TRUE(WritePrivateProfileString("dpj", "name", "工程", file));
  ASSERT_TRUE(WritePrivateProfileString("dpj", "count", "1", file));
  ASSERT_TRUE(WritePrivateProfileString("dpj", "lstId", "0", file));
  ASSERT_TRUE(WritePrivateProfileString("dpj", "wnd1", "dpj", file));
  const char* keys[] = {"worktype", "lport", "rip", "rport", "autoCon", "sendstr"};
  for (const char* k : keys) ASSERT_TRUE(WritePrivateProfileString("dpj", k, std::string("v_") + k, file));
  EXPECT_EQ(Read("dpj", "name"), "工程");
  EXPECT_EQ(Read("dpj", "count"), "1");
  EXPECT_EQ(Read("dpj", "wnd1"), "dpj");
  for (const char* k : keys) EXPECT_EQ(Read("dpj", k), std::string("v_") + k);
  EXPECT_EQ(CountLines("["), 1);
}

TEST_F(Ini, BatchFileSeesItsOwnChangesAndSavesOnce) {
  WriteFileBytes(file, "[proj]\r\nlPort=5000\r\n");
  CIniFile ini(file);
  EXPECT_EQ(ini.Get("PROJ", "lport", "", 20), "5000");
  ini.Set("proj", "lPort", "6000");
  ini.Set("proj", "rIp", "\"127.0.0.1\"");
  ini.Set("pageparm", "sendstr", "x");
  EXPECT_EQ(ini.Get("proj", "lPort", "", 20), "6000");
  EXPECT_EQ(ini.Get("proj", "rip", "", 20), "127.0.0.1");
  EXPECT_EQ(ini.Get("proj", "none", "d", 20), "d");
  EXPECT_EQ(ReadFileBytes(file), "[proj]\r\nlPort=5000\r\n") << "nothing written before Save";
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFileBytes(file), "[proj]\r\nlPort=6000\r\nrIp=\"127.0.0.1\"\r\n[pageparm]\r\nsendstr=x\r\n");
}

// Inserting a line shifts those below it, so any remembered position must move too. [c] is created
// before the 3000 keys go into [a] above it, and must still be found in its new place.
TEST_F(Ini, BatchWritesBetweenSectionsLandInTheRightLines) {
  WriteFileBytes(file, "[b]\r\nx=1\r\n\r\n[a]\r\ny=1\r\n");
  CIniFile ini(file);
  ini.Set("a", "z", "1");
  ini.Set("b", "w", "1");  // moves every line of [a]
  ini.Set("a", "y", "2");
  ini.Set("A", "Z", "2");
  ini.Set("c", "k", "1");
  ini.Set("b", "x", "2");
  ini.Set("c", "k", "2");
  for (int i = 1; i <= 3000; ++i) ini.Set("a", "wnd" + std::to_string(i), std::to_string(i));
  // Steps of 7 down from 3000 reach 2993, 2986 and so on to 4. Those keys get a "v" before the
  // number, which the (3000 - i) % 7 test below repeats; the upper-case WND must not change the
  // stored spelling.
  for (int i = 3000; i >= 1; i -= 7) ini.Set("a", "WND" + std::to_string(i), "v" + std::to_string(i));
  ASSERT_TRUE(ini.Save());
  std::string expected = "[b]\r\nx=2\r\nw=1\r\n\r\n[a]\r\ny=2\r\nz=2\r\n";
  for (int i = 1; i <= 3000; ++i)
    expected += "wnd" + std::to_string(i) + "=" + ((3000 - i) % 7 == 0 ? "v" : "") + std::to_string(i) + "\r\n";
  expected += "[c]\r\nk=2\r\n";
  EXPECT_EQ(ReadFileBytes(file), expected);
  EXPECT_EQ(ini.Path(), file);
}

// Save writes the object's own full set of lines, not a merge with the file. The later Save from
// second therefore undoes the change that first had saved.
TEST_F(Ini, ObjectsReadFromTheSameBytesKeepTheirOwnChanges) {
  WriteFileBytes(file, "[a]\r\nk=1\r\n[b]\r\nk=2\r\n");
  CIniFile first(file), second(file);
  first.Set("a", "k", "9");
  EXPECT_EQ(second.Get("a", "k", "", 20), "1") << "a change stays in the object that made it";
  ASSERT_TRUE(first.Save());
  EXPECT_EQ(second.Get("a", "k", "", 20), "1");
  EXPECT_EQ(CIniFile(file).Get("a", "k", "", 20), "9");
  second.Set("b", "k", "3");  // from its own lines: [a] k=1 comes back
  ASSERT_TRUE(second.Save());
  EXPECT_EQ(ReadFileBytes(file), "[a]\r\nk=1\r\n[b]\r\nk=3\r\n");

  // Another writer's bytes, same length: read afresh, never the lines kept.
  WriteFileBytes(file, "[a]\r\nk=5\r\n[b]\r\nk=6\r\n");
  // Both contents have the same length, so size alone could not tell them apart.
  EXPECT_EQ(CIniFile(file).Get("b", "k", "", 20), "6");
  EXPECT_EQ(Read("a", "k"), "5");
}

// [a] starts as the third line, and fifty keys added to [b] push it to the fifty-third. Lookups
// must follow it there and still prefer it to the later [A].
TEST_F(Ini, SectionsAreFoundAfterLinesMove) {
  WriteFileBytes(file, "[b]\r\nx=1\r\n[a]\r\ny=1\r\n[A]\r\ny=0\r\n");
  CIniFile ini(file);
  EXPECT_EQ(ini.Get("A", "y", "", 20), "1") << "the first section of the name";
  for (int i = 0; i < 50; ++i) ini.Set("b", "n" + std::to_string(i), "v");  // moves [a]
  ini.Set("c", "z", "1");
  EXPECT_EQ(ini.Get("a", "y", "", 20), "1");
  EXPECT_EQ(ini.Get("b", "n49", "", 20), "v");
  EXPECT_EQ(ini.Get("c", "z", "", 20), "1");
  EXPECT_EQ(ini.Get("d", "z", "none", 20), "none");
  ini.Set("a", "y", "2");
  EXPECT_EQ(ini.Get("a", "y", "", 20), "2");
}

}  // namespace
