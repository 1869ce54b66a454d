#include "core/ini/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/ini/values.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// CR and LF would end the line; both become spaces.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string CleanName(std::string_view name) { return std::string(Trim(OneLine(name))); }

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

std::string Limit(std::string_view s, std::size_t bufSize) {
  if (bufSize == kReadWhole) return std::string(s);
  return CutUtf8(s, bufSize - 1);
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
  char buf[16384];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content->append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::string_view SkipBom(std::string_view content) {
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  return content;
}

// Calls fn(line) for every line (LF or CR LF ends); stops when fn returns false.
template <typename Fn>
void ForEachLine(std::string_view content, Fn&& fn) {
  content = SkipBom(content);
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? content.size() : end + 1;
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!fn(line)) return;
    pos = next;
  }
}

bool LookUp(std::string_view content, std::string_view section, std::string_view key, std::string_view* value) {
  bool inSection = false, found = false;
  ForEachLine(content, [&](std::string_view line) {
    std::string_view name;
    if (ParseSection(line, &name)) {
      if (inSection) return false;  // only the first section of that name counts
      inSection = SameName(name, section);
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

// Writes `content` to a new file beside `path` and renames it over `path`,
// so a reader (or a crash) sees either the old or the new file, never half.
bool ReplaceFile(const std::string& path, std::string_view content) {
  static unsigned counter = 0;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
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

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::size_t bufSize, const std::string& file) {
  const std::string sec = CleanName(section);
  const std::string k = CleanName(key);
  std::string content;
  std::string_view value;
  if (StorableKey(k) && ReadFile(file, &content) && LookUp(content, sec, k, &value))
    return Limit(Unquote(value), bufSize);
  return Limit(def, bufSize);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& file) {
  CIniFile ini(file);
  ini.Set(section, key, value);
  return ini.Save();
}

CIniFile::CIniFile(std::string path) : m_path(std::move(path)) {
  std::string content;
  bool missing = false;
  if (!ReadFile(m_path, &content, &missing)) {
    // Saving what could not be read would wipe the file's other keys.
    m_unreadable = !missing;
    return;
  }
  ForEachLine(content, [this](std::string_view line) {
    m_lines.emplace_back(line);
    return true;
  });
}

std::string CIniFile::Get(std::string_view section, std::string_view key, std::string_view def,
                          std::size_t bufSize) const {
  const std::string sec = CleanName(section);
  const std::string k = CleanName(key);
  if (!StorableKey(k)) return Limit(def, bufSize);
  bool inSection = false;
  for (const std::string& line : m_lines) {
    std::string_view name, lk, v;
    if (ParseSection(line, &name)) {
      if (inSection) break;
      inSection = SameName(name, sec);
    } else if (inSection && ParseKey(line, &lk, &v) && SameName(lk, k)) {
      return Limit(Unquote(v), bufSize);
    }
  }
  return Limit(def, bufSize);
}

void CIniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string sec = CleanName(section);
  const std::string k = CleanName(key);
  if (!StorableKey(k)) {
    m_rejected = true;
    return;
  }
  const std::string v = OneLine(value);
  std::size_t header = m_lines.size();
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    std::string_view name;
    if (ParseSection(m_lines[i], &name) && SameName(name, sec)) {
      header = i;
      break;
    }
  }
  if (header == m_lines.size()) {
    m_lines.push_back("[" + sec + "]");
    m_lines.push_back(k + "=" + v);
    return;
  }
  std::size_t insertAt = header + 1;
  for (std::size_t i = header + 1; i < m_lines.size(); ++i) {
    std::string_view name, lk, lv;
    if (ParseSection(m_lines[i], &name)) break;
    if (ParseKey(m_lines[i], &lk, &lv) && SameName(lk, k)) {
      m_lines[i] = std::string(lk) + "=" + v;
      return;
    }
    if (!Trim(m_lines[i]).empty()) insertAt = i + 1;
  }
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), k + "=" + v);
}

bool CIniFile::Save() const {
  if (m_rejected || m_unreadable) return false;
  std::string content;
  std::size_t size = 0;
  for (const std::string& line : m_lines) size += line.size() + 2;
  content.reserve(size);
  for (const std::string& line : m_lines) {
    content += line;
    content += "\r\n";
  }
  std::string current;
  if (ReadFile(m_path, &current) && current == content) return true;
  return ReplaceFile(m_path, content);
}
