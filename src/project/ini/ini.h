#pragma once
// Private-profile INI files: "[section]" lines and "key=value" lines, CR LF
// line ends, UTF-8 bytes, no byte-order mark.
//
// Reading: a missing file, section or key gives the default. Section and key
// names match without regard to ASCII case. White space around the value and
// one pair of quotation marks enclosing the whole value are dropped. At most
// bufSize - 1 bytes come back, never splitting a UTF-8 character; bufSize
// kReadWhole returns the whole value.
//
// Writing: the first write creates file, section and key; an existing key's
// value is replaced where it stands. Nothing that is written can break a
// line or open a section (CR and LF in names and values become spaces).
// Every write replaces the file atomically (temporary file in the same
// folder, then rename). Returns false when the file could not be written.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr std::size_t kReadWhole = 0;

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::size_t bufSize, const std::string& file);
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& file);

// Several reads and writes on one file with one parse and one atomic save,
// with the same semantics as the two functions above.
class CIniFile {
 public:
  explicit CIniFile(std::string path);  // loads the file if it exists
  std::string Get(std::string_view section, std::string_view key, std::string_view def,
                  std::size_t bufSize) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool Save() const;  // atomic; false on failure
  const std::string& Path() const { return m_path; }

 private:
  struct Line {
    std::string text;  // the raw line without its line end
  };
  std::string m_path;
  std::vector<std::string> m_lines;
};
