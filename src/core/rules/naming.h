#pragma once
// Generated page names and how a chosen name carries the numbering on.

#include <string>

// prefix + (lastId + 1) padded on the left with zeros to `width` digits; a
// negative width -n pads with spaces after the number up to n characters.
// The prefix is literal ("%" is an ordinary character).
std::string ProposePageName(const std::string& prefix, int lastId, int width);

// What a name the user gave does to the numbering state.
struct NumberingUpdate {
  std::string pageName;   // the name the page gets (trimmed under rule a)
  bool setLastId = false; // m_nLastId changes
  int lastId = 0;
  bool writeLstId = false;  // `lstId` is written into the project file
  std::string lstId;        // its value
  std::string prefix;       // new m_strPagePrefix
  int width = 0;            // new m_nIdWidth
  bool writeSysIni = false; // `pagePre` = prefix, `iWidth` = width go to sys.ini
};

// Rule a: the name reads (atoi) as a number > 0: last id = that number,
// lstId = the untrimmed name, empty prefix, width = length of the trimmed
// name in bytes, page named by the trimmed name, sys.ini untouched.
// Rule b otherwise: k trailing ASCII digits; if k > 0 last id = their value
// and lstId = those digits; prefix = the rest, width = k; sys.ini written
// when the prefix is not empty.
NumberingUpdate TakeNumbering(const std::string& name);
