#pragma once
// A temporary folder removed at the end of the test, and a program folder
// ($ZARN_HOME) inside it whose sys.ini aims new pages at 127.0.0.1.
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }  // ends in '/'
  std::string file(const std::string& name) const { return m_path + name; }

 private:
  std::string m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Points ZARN_HOME at `dir` and writes a sys.ini there with rIp=127.0.0.1
// (no page of a test ever aims at the default remote address).
void UseTestProgramFolder(const TempDir& dir);
