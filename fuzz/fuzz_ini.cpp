// Writes an arbitrary section, key and value into a small project file,
// UTF-8 or GBK, and checks that the file keeps its shape and its code page:
// no section appears or disappears except the one written, the value reads
// back, other keys keep theirs, and the project probe finds the section
// written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/codec/codepage.h"
#include "core/ini/ini.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const std::string kBase = "[dpj]\r\nname=p\r\ncount=1\r\n[Tcp01]\r\nlport=5001\r\n";
// The comment (测试, in GBK) keeps the file GB18030 whatever is written.
const std::string kGbBase = "; \xB2\xE2\xCA\xD4\r\n" + kBase;

// Plain arrays: they outlive every static destructor, so the exit handler
// can still use them.
char g_folder[] = "/tmp/zarn-fuzz-XXXXXX";
char g_file[sizeof g_folder + 8];

std::string FilePath() {
  if (!g_file[0]) {
    if (!mkdtemp(g_folder)) std::abort();
    std::snprintf(g_file, sizeof g_file, "%s/p.dpf", g_folder);
    std::atexit([] {
      ::unlink(g_file);
      ::rmdir(g_folder);
    });
  }
  return g_file;
}

std::string Slurp(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

void Put(const std::string& path, const std::string& s) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(s.data(), 1, s.size(), f);
  std::fclose(f);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

std::string Clean(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  std::size_t b = 0, e = out.size();
  while (b < e && IsSpace(out[b])) ++b;
  while (e > b && IsSpace(out[e - 1])) --e;
  return out.substr(b, e - b);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int SectionLines(const std::string& content) {
  int n = 0;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t nl = content.find('\n', pos);
    if (nl == std::string::npos) nl = content.size();
    std::string_view line(content.data() + pos, nl - pos);
    while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
    if (!line.empty() && line.front() == '[' && line.rfind(']') != std::string_view::npos && line.rfind(']') > 0) ++n;
    pos = nl + 1;
  }
  return n;
}

}  // namespace

// Input: a byte whose low bit picks the GBK file, then section 0xFF key
// 0xFF value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool gb = data[0] & 1;
  const CodePage cp = gb ? CodePage::Gb18030 : CodePage::Utf8;
  const std::string& base = gb ? kGbBase : kBase;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t a = in.find('\xFF');
  if (a == std::string_view::npos) return 0;
  const std::size_t b = in.find('\xFF', a + 1);
  if (b == std::string_view::npos) return 0;
  const std::string_view section = in.substr(0, a), key = in.substr(a + 1, b - a - 1), value = in.substr(b + 1);

  const std::string file = FilePath();
  Put(file, base);
  const bool ok = WritePrivateProfileString(section, key, value, file);
  const std::string after = Slurp(file);
  // Names and values are UTF-8 text: invalid bytes come out as U+FFFD.
  const std::string sec = EncodeText(Clean(section), CodePage::Utf8), k = EncodeText(Clean(key), CodePage::Utf8);
  const bool storable = !k.empty() && k[0] != '[' && k.find('=') == std::string::npos;
  Check(ok == storable);
  if (!ok) {
    Check(after == base);
    return 0;
  }
  const bool newSection = !SameName(sec, "dpj") && !SameName(sec, "Tcp01");
  Check(SectionLines(after) == 2 + (newSection ? 1 : 0));
  Check(CIniFile(file).GetCodePage() == cp);
  // The project probe sees the section the writer made, as the reader does.
  Check(ProbeSection(file, section) == SectionProbe::Found);

  // What the file's code page can hold of the value.
  std::string expected = DecodeText(EncodeText(Clean(value), cp), cp);
  if (expected.size() >= 2 && expected.front() == '"' && expected.back() == '"')
    expected = expected.substr(1, expected.size() - 2);
  Check(GetPrivateProfileString(section, key, "<none>", kReadWhole, file) == expected);

  auto untouched = [&](std::string_view s, std::string_view kk, std::string_view v) {
    if (!(SameName(sec, s) && SameName(k, kk))) Check(GetPrivateProfileString(s, kk, "", kReadWhole, file) == v);
  };
  untouched("dpj", "name", "p");
  untouched("dpj", "count", "1");
  untouched("Tcp01", "lport", "5001");
  return 0;
}
