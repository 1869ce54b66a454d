/*
 * Checks the numbering of page names in both directions. ProposePageName builds the next name from
 * a prefix, the last number and a width; TakeNumbering splits an accepted name back into those
 * parts and says which of them are to be stored. The parameterized test chains the two, so a
 * change in how names are split also shows up as a wrong following proposal.
 */
#include "core/rules/naming.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The number is lastId + 1, padded with zeros to the width: 9 at width 3 gives "010". A minus sign
// takes up one place, so -5 at width 3 gives "-04", and INT_MAX wraps to the lowest int.
TEST(Naming, ProposePageName) {
  struct Case {
    const char* prefix;
    int lastId, width;
    const char* name;
  } cases[] = {
      {"新建页面", 0, 1, "新建页面1"},
      {"Tcp", 9, 3, "Tcp010"},
      {"Tcp", 7, 2, "Tcp08"},
      {"", 12, 2, "13"},
      {"p", 4, 0, "p5"},
      {"p", 99, 2, "p100"},       // the width is a minimum
      {"p", 4, -3, "p5  "},       // negative width: spaces after the number
      {"p", 4, -1, "p5"},
      {"p%d%s", 0, 1, "p%d%s1"},  // the prefix is literal
      {"p", -5, 3, "p-04"},
      {"x", INT_MAX, 1, "x-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProposePageName(c.prefix, c.lastId, c.width), c.name) << c.prefix;
  // One character of prefix plus a number padded to at most 1000; the bound holds for negative
  // widths too.
  EXPECT_EQ(ProposePageName("p", 0, INT_MAX).size(), 1001u) << "absurd widths are bounded";
  EXPECT_EQ(ProposePageName("p", 0, INT_MIN).size(), 1001u);
}

struct NumberingCase {
  const char* name;
  const char* pageName;
  // False when the name does not end or begin with a number; the stored number then stays as it
  // was, so "abc" after 4 is followed by "abc5".
  bool setLastId;
  int lastId;
  bool writeLstId;
  // The number as typed, with its zeros: "07" next to the lastId 7.
  const char* lstId;
  const char* prefix;
  int width;
  // False exactly in the rows whose prefix is empty.
  bool writeSysIni;
  int lastIdBefore;
  const char* next;  // the following proposal
};

class TakeNumberingTest : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(TakeNumberingTest, CarriesTheNumberingOn) {
  const NumberingCase& c = GetParam();
  const NumberingUpdate u = TakeNumbering(c.name);
  EXPECT_EQ(u.pageName, c.pageName);
  EXPECT_EQ(u.setLastId, c.setLastId);
  if (c.setLastId) {
    EXPECT_EQ(u.lastId, c.lastId);
  }
  EXPECT_EQ(u.writeLstId, c.writeLstId);
  if (c.writeLstId) {
    EXPECT_EQ(u.lstId, c.lstId);
  }
  EXPECT_EQ(u.prefix, c.prefix);
  EXPECT_EQ(u.width, c.width);
  EXPECT_EQ(u.writeSysIni, c.writeSysIni);
  // Zero is a valid new number: for the name "0" the old 9 is dropped and "1" follows, not "10".
  const int lastId = u.setLastId ? u.lastId : c.lastIdBefore;
  EXPECT_EQ(ProposePageName(u.prefix, lastId, u.width), c.next);
}

// In "12abc" the number leads, so the prefix is empty and the width is that of the whole text, 5,
// which makes "00013" the next name. "页面 7 " ends in a space, so it has no number and becomes a
// prefix as a whole.
INSTANTIATE_TEST_SUITE_P(
    Naming, TakeNumberingTest,
    ::testing::Values(
        //             name        page        set  id  lst   lstId    prefix      w  sys  before next
        NumberingCase{"新建页面1", "新建页面1", true, 1, true, "1", "新建页面", 1, true, 0, "新建页面2"},
        NumberingCase{"Tcp07", "Tcp07", true, 7, true, "07", "Tcp", 2, true, 0, "Tcp08"},
        NumberingCase{"12", "12", true, 12, true, "12", "", 2, false, 0, "13"},
        NumberingCase{"abc", "abc", false, 0, false, "", "abc", 0, true, 4, "abc5"},
        NumberingCase{"0", "0", true, 0, true, "0", "", 1, false, 9, "1"},
        NumberingCase{"-3", "-3", true, 3, true, "3", "-", 1, true, 0, "-4"},
        NumberingCase{" 12 ", "12", true, 12, true, " 12 ", "", 2, false, 0, "13"},
        NumberingCase{"12abc", "12abc", true, 12, true, "12abc", "", 5, false, 0, "00013"},
        NumberingCase{"a1b2", "a1b2", true, 2, true, "2", "a1b", 1, true, 0, "a1b3"},
        NumberingCase{"页面 7 ", "页面 7 ", false, 0, false, "", "页面 7 ", 0, true, 2, "页面 7 3"},
        NumberingCase{"Udp009", "Udp009", true, 9, true, "009", "Udp", 3, true, 0, "Udp010"},
        NumberingCase{"p%05", "p%05", true, 5, true, "05", "p%", 2, true, 0, "p%06"}));

}  // namespace
