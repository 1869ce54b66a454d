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
// Names: section and key names are compared with white space around them
// dropped. A section line is "[" name "]" where the name runs to the last
// "]" of the line, so any section name can be stored. A key cannot be empty,
// contain "=" or start with "[" (it would read back as another key or as a
// section): such a key is never written (the write returns false) and reads
// as missing. The program's keys are fixed names, so this never limits it.
//
// Writing: the first write creates file, section and key (a new key goes
// after the last line of its section, a new section at the end of the
// file); an existing key's value is replaced where it stands, every other
// line is kept byte for byte (with a CR LF end). Nothing that is written can break a line or
// open a section (CR and LF in names and values become spaces). Every write
// replaces the file atomically (temporary file in the same folder, then
// rename; a write that changes nothing leaves the file alone). Returns false
// when the file could not be written (missing or read-only folder, ...).
// Reading accepts LF or CR LF line ends; writing emits CR LF.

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
  // Atomic; false on failure, when a Set was refused (see key rules), or
  // when the file exists but could not be read (it is then left alone).
  bool Save() const;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
  std::vector<std::string> m_lines;  // raw lines without their line ends
  bool m_rejected = false;           // a Set had a key that cannot be stored
  bool m_unreadable = false;         // the file exists but could not be read
};
