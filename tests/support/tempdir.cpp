/*
 * Gives tests a private folder and byte-exact file helpers, which the program-folder setup builds
 * on.
 */
#include "support/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "zarn-test-XXXXXX").string();
  // mkdtemp overwrites the X's in templ, so the path is taken only afterwards.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  m_path = templ + "/";
}

TempDir::~TempDir() {
  // With ec, a filesystem error is not thrown out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

// A file that cannot be opened gives an empty string.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void UseTestProgramFolder(const TempDir& dir) {
  setenv("ZARN_HOME", dir.path().c_str(), 1);
  WriteFileBytes(dir.file("sys.ini"), "[proj]\r\nrIp=127.0.0.1\r\n");
}
