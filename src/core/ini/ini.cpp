#include "core/ini/ini.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "core/codec/codepage.h"
#include "core/cspace.h"
#include "core/ini/values.h"

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsCSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsCSpace(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // the usual case, and fast for names of megabytes
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string LowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = Lower(c);
  return out;
}

// CR and LF would end the line; both become spaces.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string CleanName(std::string_view name) { return std::string(Trim(OneLine(name))); }

bool IsAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Text that is not valid UTF-8 would turn a UTF-8 file into one read as
// GB18030: invalid sequences become U+FFFD before they are stored.
std::string Mend(std::string s) {
  if (IsValidUtf8(s)) return s;
  return EncodeText(s, CodePage::Utf8);
}

// A name as it is matched, without copying it when it needs no change (a
// page name can be megabytes long, and a page reads a dozen keys).
class NameView {
 public:
  explicit NameView(std::string_view name) {
    if (name.find('\n') == std::string_view::npos && name.find('\r') == std::string_view::npos) {
      m_view = Trim(name);
    } else {
      m_storage = CleanName(name);
      m_view = m_storage;
    }
  }
  std::string_view view() const { return m_view; }
  // Names are stored mended (see Set). A valid name is its own mended form,
  // so a lookup mends only after a miss: true when that changed the name.
  bool Mend() {
    if (IsValidUtf8(m_view)) return false;
    m_storage = ::Mend(std::string(m_view));
    m_view = m_storage;
    return true;
  }

 private:
  std::string m_storage;
  std::string_view m_view;
};

bool StorableKey(std::string_view key) {
  return !key.empty() && key.front() != '[' && key.find('=') == std::string_view::npos;
}

// A section line: optional white space, "[", the name up to the last "]".
bool ParseSection(std::string_view line, std::string_view* name) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return false;
  const std::size_t close = t.rfind(']');
  if (close == std::string_view::npos || close == 0) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

// A key line: the key is the text before the first "=", the value all after.
bool ParseKey(std::string_view line, std::string_view* key, std::string_view* value) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  *key = Trim(line.substr(0, eq));
  *value = line.substr(eq + 1);
  return true;
}

// White space around the value, then one pair of enclosing quotes, go.
std::string_view Unquote(std::string_view value) {
  value = Trim(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

// The buffer counts bytes of the file's code page.
std::string Limit(std::string_view s, std::size_t bufSize, CodePage cp) {
  if (bufSize == kReadWhole) return std::string(s);
  return CutText(s, cp, bufSize - 1);
}

// False when the file cannot be read; `missing` tells whether it simply
// does not exist.
bool ReadFile(const std::string& path, std::string* content, bool* missing = nullptr) {
  if (missing) *missing = false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (missing) *missing = errno == ENOENT;
    return false;
  }
  content->clear();
  struct stat st {};
  if (::fstat(::fileno(f), &st) == 0 && st.st_size > 0) content->reserve(static_cast<std::size_t>(st.st_size));
  char buf[16384];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content->append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The byte-order marks a file starts with: all of them, so that the first
// line reads the same whatever number there are.
std::size_t BomLength(std::string_view content) {
  std::size_t n = 0;
  while (content.substr(n, kBom.size()) == kBom) n += kBom.size();
  return n;
}

// Calls fn(line, end) for every line, after the byte-order marks; `end` is
// the line's end ("\r\n", "\n", or "" for a last line without one). Stops
// when fn returns false.
template <typename Fn>
void ForEachLine(std::string_view content, Fn&& fn) {
  content.remove_prefix(BomLength(content));
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? content.size() : end + 1;
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r' && end < content.size()) line.remove_suffix(1);
    if (!fn(line, content.substr(pos + line.size(), next - pos - line.size()))) return;
    pos = next;
  }
}

// `sectionSeen`: whether the section was there.
bool LookUp(std::string_view content, std::string_view section, std::string_view key, std::string_view* value,
            bool* sectionSeen) {
  bool inSection = false, found = false;
  ForEachLine(content, [&](std::string_view line, std::string_view) {
    std::string_view name;
    if (ParseSection(line, &name)) {
      if (inSection) return false;  // only the first section of that name counts
      inSection = SameName(name, section);
      if (inSection) *sectionSeen = true;
      return true;
    }
    std::string_view k, v;
    if (inSection && ParseKey(line, &k, &v) && SameName(k, key)) {
      *value = v;
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A file that exists and that the user may not write is never replaced:
// the rename would succeed wherever the folder is writable.
bool MayReplace(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
  return errno == ENOENT;
}

// Writes `content` to a new file beside `path` and renames it over `path`,
// so a reader (or a crash) sees either the old or the new file, never half.
bool ReplaceFile(const std::string& path, std::string_view content) {
  static unsigned counter = 0;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = TempFileName(path, ::getpid(), ++counter);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  struct stat st {};
  bool ok = WriteAll(fd, content);
  if (ok && ::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Passes a byte stream on without the byte-order marks it starts with.
class BomSkipper {
 public:
  // The bytes of `bytes` that follow the marks (a mark cut by the chunk's
  // end waits; if it turns out to be no mark, its bytes come first).
  std::string_view Feed(std::string_view bytes) {
    if (m_pos < 0) return bytes;
    std::size_t i = 0;
    for (; i < bytes.size(); ++i) {
      if (bytes[i] != kBom[static_cast<std::size_t>(m_pos)]) break;
      m_pos = (m_pos + 1) % static_cast<int>(kBom.size());
    }
    if (i == bytes.size()) return {};
    m_held.assign(kBom.substr(0, static_cast<std::size_t>(m_pos)));  // a broken mark is text
    m_held.append(bytes.substr(i));
    m_pos = -1;
    return m_held;
  }
  // At the end: a cut mark is text.
  std::string_view Finish() {
    if (m_pos <= 0) return {};
    m_held.assign(kBom.substr(0, static_cast<std::size_t>(m_pos)));
    m_pos = -1;
    return m_held;
  }

 private:
  int m_pos = 0;  // bytes of a mark matched; -1 after the marks
  std::string m_held;
};

// Decides, byte by byte, whether a text has a section line of one name, as
// ParseSection and SameName would read its lines: white space, "[", white
// space, the name, white space, "]", then anything without another "]".
class SectionScanner {
 public:
  explicit SectionScanner(std::string want) : m_want(std::move(want)) {}

  void Feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (m_found) return;
      Step(c);
    }
  }
  bool FoundSoFar() const { return m_found; }
  // At the end of the text.
  bool Found() {
    if (m_state == State::Closed) m_found = true;
    return m_found;
  }
  bool SawContent() const { return m_sawContent; }

 private:
  enum class State { LineStart, AfterOpen, Name, AfterName, Closed, Skip };

  void Step(char c) {
    if (c == '\n') {
      if (m_state == State::Closed) m_found = true;
      m_state = State::LineStart;
      return;
    }
    if (!IsCSpace(c)) m_sawContent = true;
    switch (m_state) {
      case State::LineStart:
        if (c == '[') {
          m_state = State::AfterOpen;
        } else if (!IsCSpace(c)) {
          m_state = State::Skip;
        }
        break;
      case State::AfterOpen:
        if (IsCSpace(c)) break;
        m_matched = 0;
        m_state = State::Name;
        [[fallthrough]];
      case State::Name:
        if (m_matched < m_want.size()) {
          if (Lower(c) == Lower(m_want[m_matched]))
            ++m_matched;
          else
            m_state = State::Skip;
          break;
        }
        m_state = State::AfterName;
        [[fallthrough]];
      case State::AfterName:
        if (c == ']')
          m_state = State::Closed;
        else if (!IsCSpace(c))
          m_state = State::Skip;
        break;
      case State::Closed:
        // A later "]" would make the name run on to it.
        if (c == ']') m_state = State::Skip;
        break;
      case State::Skip:
        break;
    }
  }

  const std::string m_want;
  State m_state = State::LineStart;
  std::size_t m_matched = 0;
  bool m_found = false;
  bool m_sawContent = false;
};

bool ProcessRuns(long pid) {
  if (pid <= 0) return false;
  if (pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::size_t bufSize, const std::string& file) {
  NameView sec(section), k(key);
  std::string content;
  if (!StorableKey(k.view()) || !ReadFile(file, &content)) return Limit(def, bufSize, CodePage::Utf8);
  const std::string_view body = std::string_view(content).substr(BomLength(content));
  const CodePage cp = DetectCodePage(body);
  if (cp != CodePage::Utf8) content = DecodeText(body, cp);
  std::string_view value;
  bool seen = false;
  if (LookUp(content, sec.view(), k.view(), &value, &seen)) return Limit(Unquote(value), bufSize, cp);
  const bool mendedSection = !seen && sec.Mend();
  const bool mended = k.Mend() || mendedSection;
  if (mended && LookUp(content, sec.view(), k.view(), &value, &seen)) return Limit(Unquote(value), bufSize, cp);
  return Limit(def, bufSize, cp);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& file) {
  CIniFile ini(file);
  ini.Set(section, key, value);
  return ini.Save();
}

// The last files read or written, by their bytes: opening many pages reads
// one project file again and again, and parsing it each time made the cost
// grow with the square of the page count.
namespace {
struct ParsedFile {
  std::string content;
  std::shared_ptr<void> data;
};
constexpr std::size_t kParsedFiles = 2;
std::mutex g_parsedLock;
std::vector<ParsedFile> g_parsed;  // most recent first
}  // namespace

std::shared_ptr<CIniFile::Data> CIniFile::Parse(const std::string& content) {
  {
    const std::lock_guard<std::mutex> lock(g_parsedLock);
    for (const ParsedFile& f : g_parsed)
      if (f.content == content) return std::static_pointer_cast<Data>(f.data);
  }
  auto data = std::make_shared<Data>();
  data->boms = content.substr(0, BomLength(content));
  const CodePage cp = DetectCodePage(std::string_view(content).substr(data->boms.size()));
  data->cp = cp;
  std::vector<Line>& lines = data->lines;
  // Growing the array would copy it and touch fresh memory again and again.
  lines.reserve(static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1);
  ForEachLine(content, [&lines, cp](std::string_view line, std::string_view end) {
    Line& l = lines.emplace_back();
    l.end = end.empty() ? End::None : end.size() == 1 ? End::Lf : End::CrLf;
    if (cp == CodePage::Utf8 || IsAscii(line)) {
      l.text = line;
    } else {
      l.text = DecodeText(line, cp);
      l.raw = std::make_unique<std::string>(line);
    }
    return true;
  });
  Remember(content, data);
  return data;
}

void CIniFile::Remember(const std::string& content, const std::shared_ptr<Data>& data) {
  const std::lock_guard<std::mutex> lock(g_parsedLock);
  std::erase_if(g_parsed, [&content](const ParsedFile& f) { return f.content == content; });
  g_parsed.insert(g_parsed.begin(), ParsedFile{content, data});
  if (g_parsed.size() > kParsedFiles) g_parsed.resize(kParsedFiles);
}

CIniFile::Data& CIniFile::Writable() {
  if (m_data.use_count() > 1) m_data = std::make_shared<Data>(*m_data);
  return *m_data;
}

std::size_t CIniFile::Data::FindSection(std::string_view name) const {
  if (!sectionsValid) {
    sections.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string_view found;
      if (ParseSection(lines[i].text, &found)) sections.emplace(LowerName(found), i);  // the first one counts
    }
    sectionsValid = true;
  }
  const auto it = sections.find(LowerName(name));
  return it == sections.end() ? lines.size() : it->second;
}

CIniFile::CIniFile(std::string path) : m_path(std::move(path)) {
  std::string content;
  bool missing = false;
  if (!ReadFile(m_path, &content, &missing)) {
    m_data = std::make_shared<Data>();
    // Saving what could not be read would wipe the file's other keys.
    m_unreadable = !missing;
    return;
  }
  m_loaded = true;
  m_data = Parse(content);
  m_cp = m_data->cp;
}

CIniFile::Line CIniFile::MakeLine(std::string text) const {
  Line line;
  if (m_cp != CodePage::Utf8 && !IsAscii(text)) line.raw = std::make_unique<std::string>(EncodeText(text, m_cp));
  line.text = std::move(text);
  return line;
}

std::string CIniFile::Get(std::string_view section, std::string_view key, std::string_view def,
                          std::size_t bufSize) const {
  NameView sec(section), k(key);
  if (!StorableKey(k.view())) return Limit(def, bufSize, m_cp);
  const std::vector<Line>& lines = m_data->lines;
  std::size_t header = m_data->FindSection(sec.view());
  auto find = [&](std::string_view* value) {
    for (std::size_t i = header + 1; i < lines.size(); ++i) {
      std::string_view name, lk, v;
      if (ParseSection(lines[i].text, &name)) break;
      if (ParseKey(lines[i].text, &lk, &v) && SameName(lk, k.view())) {
        *value = v;
        return true;
      }
    }
    return false;
  };
  std::string_view value;
  if (find(&value)) return Limit(Unquote(value), bufSize, m_cp);
  const bool mendedSection = header == lines.size() && sec.Mend();
  const bool mended = k.Mend() || mendedSection;
  if (mendedSection) header = m_data->FindSection(sec.view());
  if (mended && find(&value)) return Limit(Unquote(value), bufSize, m_cp);
  return Limit(def, bufSize, m_cp);
}

// A new line ends with CR LF; the line before it gets an end if it had none.
void CIniFile::Insert(std::size_t at, std::string text) {
  Data& d = Writable();
  if (at > 0 && d.lines[at - 1].end == End::None) d.lines[at - 1].end = End::CrLf;
  d.lines.insert(d.lines.begin() + static_cast<std::ptrdiff_t>(at), MakeLine(std::move(text)));
  d.sectionsValid = false;
  m_changed = true;
}

void CIniFile::IndexSection(const std::string& section) {
  const std::vector<Line>& lines = m_data->lines;
  m_index = KeyIndex();
  m_index.valid = true;
  m_index.section = section;
  m_index.header = m_data->FindSection(section);
  if (m_index.header == lines.size()) return;
  m_index.insertAt = m_index.header + 1;
  for (std::size_t i = m_index.header + 1; i < lines.size(); ++i) {
    std::string_view name, lk, lv;
    if (ParseSection(lines[i].text, &name)) break;
    if (ParseKey(lines[i].text, &lk, &lv)) m_index.keys.emplace(LowerName(lk), i);  // the first one counts
    if (!Trim(lines[i].text).empty()) m_index.insertAt = i + 1;
  }
}

void CIniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  // Text that is not UTF-8 is stored mended; the indexed section's name
  // is, so a name that matches it needs no check.
  std::string sec = CleanName(section);
  const bool indexed = m_index.valid && SameName(m_index.section, sec);
  if (!indexed) sec = Mend(std::move(sec));
  const std::string k = Mend(CleanName(key));
  if (!StorableKey(k)) {
    m_rejected = true;
    return;
  }
  const std::string v = Mend(OneLine(value));
  if (!indexed && (!m_index.valid || !SameName(m_index.section, sec))) IndexSection(sec);
  if (m_index.header == m_data->lines.size()) {
    Insert(m_data->lines.size(), "[" + sec + "]");
    Insert(m_data->lines.size(), k + "=" + v);
    m_index.valid = false;
    return;
  }
  const std::string lower = LowerName(k);
  if (const auto it = m_index.keys.find(lower); it != m_index.keys.end()) {
    const Line& line = m_data->lines[it->second];
    std::string_view lk, lv;
    ParseKey(line.text, &lk, &lv);
    // A value that already reads back as written keeps its bytes, and
    // copies no lines.
    if (Unquote(lv) == v) return;
    Line changed = MakeLine(std::string(lk) + "=" + v);
    changed.end = line.end;
    Writable().lines[it->second] = std::move(changed);
    m_changed = true;
    return;
  }
  // Every key of the section lies before the new line: no index moves.
  const std::size_t at = m_index.insertAt;
  Insert(at, k + "=" + v);
  m_index.keys.emplace(lower, at);
  m_index.insertAt = at + 1;
}

bool CIniFile::Save() const {
  if (m_rejected || m_unreadable) return false;
  if (!MayReplace(m_path)) return false;
  // Lines as they were read: the file already holds them.
  if (m_loaded && !m_changed) return true;
  std::string content;
  std::size_t size = m_data->boms.size();
  auto endText = [](End end) { return end == End::CrLf ? std::string_view("\r\n") : end == End::Lf ? "\n" : ""; };
  for (const Line& line : m_data->lines) size += line.Bytes().size() + endText(line.end).size();
  content.reserve(size);
  content += m_data->boms;
  for (const Line& line : m_data->lines) {
    content += line.Bytes();
    content += endText(line.end);
  }
  std::string current;
  if (ReadFile(m_path, &current) && current == content) return true;
  if (!ReplaceFile(m_path, content)) return false;
  // Kept for the next reader only if it would read the bytes the same way.
  if (DetectCodePage(std::string_view(content).substr(m_data->boms.size())) == m_cp) Remember(content, m_data);
  return true;
}

SectionProbe ProbeSection(const std::string& file, std::string_view section) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? SectionProbe::Missing : SectionProbe::Unreadable;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return SectionProbe::Unreadable;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return SectionProbe::NotRegular;
  }
  // The file is read as UTF-8 and as GB18030 at once; which reading counts
  // is known at its end, unless both find the section before.
  const std::string want = Mend(CleanName(section));
  SectionScanner asUtf8(want), asGb(want);
  Utf8Checker check;
  TextDecoder gb(CodePage::Gb18030);
  BomSkipper boms;
  std::string decoded;
  auto feed = [&](std::string_view body) {
    asUtf8.Feed(body);
    check.Feed(body);
    decoded.clear();
    gb.Decode(body, &decoded);
    asGb.Feed(decoded);
  };
  char buf[65536];
  while (!(asUtf8.FoundSoFar() && asGb.FoundSoFar())) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return SectionProbe::Unreadable;
    }
    if (n == 0) break;
    feed(boms.Feed(std::string_view(buf, static_cast<std::size_t>(n))));
  }
  ::close(fd);
  feed(boms.Finish());
  decoded.clear();
  gb.Flush(&decoded);
  asGb.Feed(decoded);
  SectionScanner& scan = check.Valid() ? asUtf8 : asGb;
  if (scan.Found()) return SectionProbe::Found;
  return scan.SawContent() ? SectionProbe::NotFound : SectionProbe::Empty;
}

std::string TempFileName(const std::string& file, long pid, unsigned n) {
  return file + ".tmp" + std::to_string(pid) + "-" + std::to_string(n);
}

bool ParseTempFileName(std::string_view name, std::string* base, long* pid) {
  // <base>.tmp<digits>-<digits>
  std::size_t i = name.size();
  while (i > 0 && IsDigit(name[i - 1])) --i;
  if (i == name.size() || i == 0 || name[i - 1] != '-') return false;
  const std::size_t dash = i - 1;
  i = dash;
  while (i > 0 && IsDigit(name[i - 1])) --i;
  if (i == dash || dash - i > 9) return false;  // a pid has at most 7 digits
  constexpr std::string_view kTmp = ".tmp";
  if (i < kTmp.size() + 1 || name.substr(i - kTmp.size(), kTmp.size()) != kTmp) return false;
  *pid = std::stol(std::string(name.substr(i, dash - i)));
  *base = std::string(name.substr(0, i - kTmp.size()));
  return true;
}

int RemoveStaleTempFiles(const std::string& folder, std::string_view onlyBase) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(dir)) {
    std::string base;
    long pid = 0;
    if (!ParseTempFileName(e->d_name, &base, &pid)) continue;
    if (!onlyBase.empty() && base != onlyBase) continue;
    if (ProcessRuns(pid)) continue;
    stale.emplace_back(e->d_name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : stale) {
    const std::string path = folder + name;
    struct stat st {};
    // Only files: a folder of that name is none of ours.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}
