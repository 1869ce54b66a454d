#pragma once
// Private-profile INI files: "[section]" lines and "key=value" lines, CR LF
// line ends; the files the program creates have no byte-order mark.
//
// Code pages: a file whose bytes (after its byte-order marks) are valid
// UTF-8 is read as UTF-8, any other as GB18030, and is written back in that
// code page; a new file is UTF-8. Names and values go in and out as UTF-8
// text whatever the file's code page. A value that already reads back as
// the text written is not rewritten, so every line the program did not
// change keeps its exact bytes (also bytes the code page cannot read, which
// read as U+FFFD).
//
// Reading: a missing file, section or key gives the default. Section and key
// names match without regard to ASCII case. White space around the value and
// one pair of quotation marks enclosing the whole value are dropped. At most
// bufSize - 1 bytes of the file's code page come back (of UTF-8 for a
// missing file), never splitting a character; bufSize kReadWhole returns the
// whole value.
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
// file); an existing key's value is replaced where it stands. Every line the
// write does not change is kept byte for byte, its line end (LF, CR LF or
// none) included, and so are the byte-order marks the file starts with; new
// lines end with CR LF (a last line without an end gets one before a line is
// added after it). Nothing that is written can break a line or open a
// section (CR and LF in names and values become spaces). Every write
// replaces the file atomically (temporary file in the same folder, then
// rename; a write that changes nothing leaves the file alone). Returns false
// when the file could not be written: missing or read-only folder, or a
// file the user may not write (never replaced, even though its folder would
// allow the rename).
//
// Byte-order marks: any number of UTF-8 byte-order marks at the start of a
// file are skipped by reader and writer alike, so both see the same lines.
// Reading accepts LF or CR LF line ends.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/codec/codepage.h"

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
  // The code page the file was read in and is written in.
  CodePage GetCodePage() const { return m_cp; }

 private:
  // Small: a project has a line per page entry and per page key, and
  // every page's save loads the whole file.
  enum class End : unsigned char { None, Lf, CrLf };  // None: a last line without an end
  struct Line {
    std::string text;                  // UTF-8, without its line end
    std::unique_ptr<std::string> raw;  // the file's bytes of a non-ASCII line of a GB18030 file
    End end = End::CrLf;
    Line() = default;
    Line(const Line& o) : text(o.text), raw(o.raw ? std::make_unique<std::string>(*o.raw) : nullptr), end(o.end) {}
    Line& operator=(const Line& o) { return *this = Line(o); }
    Line(Line&&) noexcept = default;
    Line& operator=(Line&&) noexcept = default;
    const std::string& Bytes() const { return raw ? *raw : text; }
  };
  Line MakeLine(std::string text) const;
  // The lines of a file as read. Objects made from the same bytes share
  // them (a page reads its few keys from a project file of thousands of
  // lines, once per page) until one of them changes them.
  struct Data {
    std::string boms;  // the byte-order marks the file starts with
    CodePage cp = CodePage::Utf8;
    std::vector<Line> lines;  // raw lines, kept byte for byte
    // The first header line of each section (name in lower case), built
    // when first needed and dropped when lines move.
    mutable bool sectionsValid = false;
    mutable std::unordered_map<std::string, std::size_t> sections;
    std::size_t FindSection(std::string_view name) const;  // lines.size() when missing
  };
  static std::shared_ptr<Data> Parse(const std::string& content);
  static void Remember(const std::string& content, const std::shared_ptr<Data>& data);
  Data& Writable();  // this object's own copy of the lines
  void Insert(std::size_t at, std::string text);
  void IndexSection(const std::string& section);

  // Where Set finds keys: the section it wrote last, with its header line,
  // the line a new key goes to and the first line of each key (names in
  // lower case). Without it a save of thousands of page keys would scan
  // the section once per key.
  struct KeyIndex {
    bool valid = false;
    std::string section;
    std::size_t header = 0;    // == the line count when the section is missing
    std::size_t insertAt = 0;  // after the section's last non-blank line
    std::unordered_map<std::string, std::size_t> keys;
  };

  KeyIndex m_index;
  std::string m_path;
  CodePage m_cp = CodePage::Utf8;  // new files are UTF-8
  std::shared_ptr<Data> m_data;
  bool m_loaded = false;      // the file was read
  bool m_changed = false;     // a Set changed a line
  bool m_rejected = false;    // a Set had a key that cannot be stored
  bool m_unreadable = false;  // the file exists but could not be read
};

// What a file holds, for deciding whether it may be opened as a project
// (read in bounded slices: any size and any content is fine). The file is
// read in its code page, as the reader reads it; the probe stops early only
// when both readings have found the section.
enum class SectionProbe {
  Missing,     // no such file
  Empty,       // nothing but byte-order marks and white space
  Found,       // a section of that name (as the reader matches it)
  NotFound,    // other content
  NotRegular,  // a folder, device, pipe, ...
  Unreadable,  // exists but cannot be read
};
SectionProbe ProbeSection(const std::string& file, std::string_view section);

// Temporary files. A save of `file` first writes
// file + ".tmp" + pid + "-" + n beside it, pid being the writer's process.
std::string TempFileName(const std::string& file, long pid, unsigned n);
// Splits a file name of that form into the saved file's name and the pid;
// false for any other name.
bool ParseTempFileName(std::string_view name, std::string* base, long* pid);
// Removes the temporary files in `folder` (ends in '/') that a save
// interrupted by a crash left: those whose writer no longer runs. With
// `onlyBase` non-empty, only the temporaries of that file name. Call it
// while this process has no save under way (at start-up): its own pid
// counts as gone. Returns the number removed.
int RemoveStaleTempFiles(const std::string& folder, std::string_view onlyBase = {});
