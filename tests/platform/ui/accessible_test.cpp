// Plain words from menu and button texts.
#include "platform/ui/accessible.h"

#include <gtest/gtest.h>

// A bracketed mnemonic goes together with its brackets, a tab cuts off the shortcut behind it,
// "&&" becomes one "&" even inside brackets, and an unfinished "(&" loses only its ampersand.
TEST(StripMnemonic, DropsTheWholeMnemonicAndKeepsTheWords) {
  const struct {
    const char* text;
    const char* plain;
  } cases[] = {
      {"Windows 2000(&2)", "Windows 2000"},
      {"Office XP(&X)", "Office XP"},
      {"蓝色样式(&B)", "蓝色样式"},
      {"视图(&V)", "视图"},
      {"窗口(&W)...", "窗口..."},
      {"新建(&N)\tCtrl+N", "新建"},
      {"&Open", "Open"},
      {"Save &As", "Save As"},
      {"A && B", "A & B"},
      {"(&&)", "(&)"},
      {"(&", "("},
      {"自定义...", "自定义..."},
      {"", ""},
      {"&", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StripMnemonic(QString::fromUtf8(c.text)), QString::fromUtf8(c.plain)) << c.text;
}
