/*
 * Maps program settings and project files to structs and back. A table of Key constants gives each
 * value its name and its default text, so reader and writer of a value cannot disagree, and an
 * absent section reads as a complete set of defaults. Page sections and `pageparm` share the send
 * settings through one pair of helpers. Several writers look at what the file already holds before
 * they change it: optional keys appear only once they are needed, and old values are overwritten
 * when a setting returns to its default.
 */
#include "core/settings/settings.h"

#include <algorithm>
#include <string>

namespace settings {

namespace {

// `proj` holds what applies to new pages and to start-up; `pageparm` holds the values carried over
// from the newest page.
constexpr const char* kProj = "proj";
constexpr const char* kPageParm = "pageparm";

constexpr const char* kDefaultRemoteIp = "192.168.1.5";

// A page section and `pageparm` share these names and defaults.
constexpr Key kWorkType{"worktype", "0"};
// The key texts are the file format. Changing one makes values already saved read as absent, and
// changing a default alters each file that lacks the key.
constexpr Key kLocalPort{"lport", "5000"};
constexpr Key kRemoteIp{"rip", kDefaultRemoteIp};
constexpr Key kRemotePort{"rport", "9000"};
constexpr Key kAutoReconnect{"autoCon", "0"};
constexpr Key kHexDisplay{"disphex", "0"};
constexpr Key kAutoClear{"autoclear", "0"};
constexpr Key kHexSend{"sendhex", "0"};
constexpr Key kAutoSend{"auto", "0"};
constexpr Key kInterval{"interval", "100"};
constexpr Key kAutoCrc{"crc", "0"};
constexpr Key kCurLine{"curline", "0"};
// Read whole: a cut text could end inside an escape.
constexpr Key kSendText{"sendstr", "", kReadWhole};
// Missing: the page follows the program's default.
constexpr Key kPageCodePage{"codepage", ""};

// A numbered list: its count and one key per entry (`rule1`...). Absent
// keys: an empty list.
struct ListKeys {
  Key count;
  const char* prefix;
};
constexpr ListKeys kReplyRules{{"rules", "0"}, "rule"};
constexpr ListKeys kMessages{{"msgs", "0"}, "msg"};
// Logging to a file. The file name is read whole: a cut path names another file.
constexpr Key kLog{"log", "0"};
constexpr Key kLogFile{"logfile", "", kReadWhole};
constexpr Key kLogFormat{"logfmt", "text"};

// Several clients and datagram senders; written only once away from the
// default (see WriteOptional).
constexpr Key kMaxClients{"maxclients", "1"};
constexpr Key kShowSource{"showsrc", "0"};
constexpr Key kReplySource{"replysrc", "0"};
// The receive area's "显示控制字符"; written only once set (WriteOptional).
constexpr Key kShowControls{"showctrl", "0"};

// `proj`
constexpr Key kNewWorkType{"workType", "0"};
constexpr Key kNewLocalPort{"lPort", "5000"};
constexpr Key kAutoLocalPort{"autoLport", "1"};
// The key text is used exactly as spelled here; any other spelling would miss saved steps and read
// 1 instead.
constexpr Key kLocalPortStep{"lportSetp", "1"};
// Not the same default as a page section, where a missing `rport` reads as 9000.
constexpr Key kNewRemotePort{"rPort", "4000"};
constexpr Key kAutoRemotePort{"autoRport", "1"};
constexpr Key kRemotePortStep{"rportSetp", "1"};
constexpr Key kNewRemoteIp{"rIp", kDefaultRemoteIp};
constexpr Key kAutoRemoteIp{"autoRIp", "0"};
constexpr Key kRemoteIpStep{"ripStep", "1"};
constexpr Key kStartup{"open", "0"};
constexpr Key kPagePrefix{"pagePre", "新建页面"};
constexpr Key kIdWidth{"iWidth", "1"};
constexpr Key kDefaultProject{"default", kDefaultProjectFile, kLongValueBuf};
constexpr Key kLastProject{"last", kDefaultProjectFile, kLongValueBuf};
constexpr Key kDefaultCodePageKey{"codePage", "GB18030"};

// `dpj`. The names are read whole: a cut page name would no longer name its
// section.
constexpr Key kProjectName{"name", "默认测试工程", kReadWhole};
constexpr Key kPageCount{"count", "0", kLongValueBuf};
constexpr Key kLastId{"lstId", "0", kLongValueBuf};
constexpr const char* kListedPageDefault = "新建测试";

std::string PageKey(int i) { return "wnd" + std::to_string(i); }

// Unsigned members go out as the signed value with the same bits ("%d").
long long Signed(unsigned v) { return static_cast<int>(v); }

// Counterpart of ReadSendSettings; a field added to one has to be added to the other, and it then
// applies to page sections and to `pageparm` alike.
void WriteSendSettings(CIniFile& ini, std::string_view sec, const PageParams& p) {
  kHexDisplay.SetFlag(ini, sec, p.hexDisplay);
  kAutoClear.SetFlag(ini, sec, p.autoClear);
  kHexSend.SetFlag(ini, sec, p.hexSend);
  kAutoSend.SetFlag(ini, sec, p.autoSend);
  kInterval.SetInt(ini, sec, Signed(p.interval));
  kAutoCrc.SetFlag(ini, sec, p.autoCrc);
  kCurLine.SetFlag(ini, sec, p.curLineOnly);
  kSendText.SetText(ini, sec, EscapeSendText(p.sendText));
}

void ReadSendSettings(const CIniFile& ini, std::string_view sec, PageParams* p) {
  p->hexDisplay = kHexDisplay.Flag(ini, sec);
  p->autoClear = kAutoClear.Flag(ini, sec);
  p->hexSend = kHexSend.Flag(ini, sec);
  p->autoSend = kAutoSend.Flag(ini, sec);
  // Reverses Signed: 4294967295 is written as "-1" and the cast brings back the same 32 bits.
  p->interval = static_cast<unsigned>(kInterval.Int(ini, sec));
  p->autoCrc = kAutoCrc.Flag(ini, sec);
  p->curLineOnly = kCurLine.Flag(ini, sec);
  p->sendText = UnescapeSendText(kSendText.Text(ini, sec));
}

std::vector<std::string> ReadList(const CIniFile& ini, std::string_view sec, const ListKeys& keys) {
  // The count comes from a file, so it is limited before it sizes the list: -3 gives an empty
  // list, and a huge number cannot cause a huge loop.
  const int n = std::clamp(keys.count.Int(ini, sec), 0, kMaxPageListSize);
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(n));
  // Entries are numbered from 1. A missing one becomes an empty string and is not skipped, so
  // later entries keep their positions.
  for (int i = 1; i <= n; ++i) lines.push_back(ini.Get(sec, keys.prefix + std::to_string(i), "", kReadWhole));
  return lines;
}

void WriteList(CIniFile& ini, std::string_view sec, const ListKeys& keys, const std::vector<std::string>& lines) {
  // Must be read before the new count replaces it, because the last loop needs it: going from 5
  // entries to 3, it empties entries 4 and 5.
  const int old = std::clamp(keys.count.Int(ini, sec), 0, kMaxPageListSize);
  // Read with "" in place of the key's default, which would make an absent count look like a
  // stored "0".
  const bool had = !ini.Get(sec, keys.count.name, "", kValueBuf).empty();
  if (lines.empty() && !had) return;  // a page that never had a list adds no key
  keys.count.SetInt(ini, sec, static_cast<long long>(lines.size()));
  for (std::size_t i = 0; i < lines.size(); ++i) ini.Set(sec, keys.prefix + std::to_string(i + 1), lines[i]);
  // Entries past the new count are emptied; the count alone decides.
  for (int i = static_cast<int>(lines.size()) + 1; i <= old; ++i) ini.Set(sec, keys.prefix + std::to_string(i), "");
}

// A key that a page at its default does not write: set when the value
// differs from the default or the key is there already.
void WriteOptional(CIniFile& ini, std::string_view sec, const Key& key, std::string_view value) {
  // The second condition matters when a value returns to its default: with `maxclients` stored as
  // 3, a new value of 1 must be written or the 3 would come back. The comparison is between texts,
  // so callers have to format the value as the default is spelled.
  if (value == key.def && ini.Get(sec, key.name, "", kValueBuf).empty()) return;
  key.SetText(ini, sec, value);
}

}  // namespace

std::string Key::Text(const CIniFile& ini, std::string_view section) const {
  return ini.Get(section, name, def, buf);
}
void Key::SetText(CIniFile& ini, std::string_view section, std::string_view value) const {
  ini.Set(section, name, value);
}
void Key::SetInt(CIniFile& ini, std::string_view section, long long value) const {
  ini.Set(section, name, FormatInt(value));
}
void Key::SetFlag(CIniFile& ini, std::string_view section, bool set) const {
  ini.Set(section, name, FormatFlag(set));
}

// Reads a section without changing the file. Numbers are taken as they stand, with one exception:
// maxClients is brought into its range at the end, so callers never get a value outside it from
// here.
PageParams ReadPageParams(const CIniFile& ini, std::string_view sec) {
  PageParams p;
  p.workType = kWorkType.Int(ini, sec);
  p.localPort = static_cast<unsigned>(kLocalPort.Int(ini, sec));
  p.remoteIp = ReadIpInetAddr(kRemoteIp.Text(ini, sec));
  p.remotePort = static_cast<unsigned>(kRemotePort.Int(ini, sec));
  p.autoReconnect = kAutoReconnect.Flag(ini, sec);
  ReadSendSettings(ini, sec, &p);
  p.codePage = ParseCodePage(kPageCodePage.Text(ini, sec));
  p.replyRules = ReadList(ini, sec, kReplyRules);
  p.messages = ReadList(ini, sec, kMessages);
  p.maxClients = kMaxClients.Int(ini, sec);
  p.showSource = kShowSource.Flag(ini, sec);
  p.replySource = kReplySource.Flag(ini, sec);
  p.log = kLog.Flag(ini, sec);
  p.logFile = kLogFile.Text(ini, sec);
  p.logFormat = logtext::ParseFormat(kLogFormat.Text(ini, sec));
  p.showControls = kShowControls.Flag(ini, sec);
  ClampPageParams(&p);
  return p;
}

// Brings 0 and negative numbers to 1. WritePageParams does not call this, so a PageParams filled
// in some other way should pass here first.
void ClampPageParams(PageParams* p) { p->maxClients = std::clamp(p->maxClients, 1, kMaxClientsLimit); }

// Needs the section's old contents while it writes: the code page, the lists and the optional keys
// each compare with what is stored before they replace it. Emptying the section beforehand would
// change which keys are written.
void WritePageParams(CIniFile& ini, std::string_view sec, const PageParams& p) {
  kWorkType.SetInt(ini, sec, p.workType);
  kLocalPort.SetInt(ini, sec, Signed(p.localPort));
  kRemoteIp.SetText(ini, sec, FormatIp(p.remoteIp));
  kRemotePort.SetInt(ini, sec, Signed(p.remotePort));
  kAutoReconnect.SetFlag(ini, sec, p.autoReconnect);
  WriteSendSettings(ini, sec, p);
  // Without a choice of its own the page must lose a stored code page, or the next read would
  // bring it back. A stored text that ParseCodePage does not recognise already reads as no choice
  // and stays.
  if (p.codePage)
    kPageCodePage.SetText(ini, sec, CodePageKey(*p.codePage));
  else if (ParseCodePage(kPageCodePage.Text(ini, sec)))
    kPageCodePage.SetText(ini, sec, "");  // back to the default; an absent key stays absent
  WriteList(ini, sec, kReplyRules, p.replyRules);
  WriteList(ini, sec, kMessages, p.messages);
  WriteOptional(ini, sec, kMaxClients, FormatInt(p.maxClients));
  WriteOptional(ini, sec, kShowSource, FormatFlag(p.showSource));
  WriteOptional(ini, sec, kReplySource, FormatFlag(p.replySource));
  // Keys at their defaults need not be written over when they are absent.
  const bool hadLog = kLog.Flag(ini, sec) || !kLogFile.Text(ini, sec).empty() ||
                      logtext::ParseFormat(kLogFormat.Text(ini, sec)) != logtext::Format::Text;
  // The three log keys are written together or not at all. `hadLog` was worked out before these
  // writes, so turning logging off and clearing the name still replaces the old values; once they
  // are at their defaults, later calls leave them alone.
  if (p.log || !p.logFile.empty() || p.logFormat != logtext::Format::Text || hadLog) {
    kLog.SetFlag(ini, sec, p.log);
    kLogFile.SetText(ini, sec, p.logFile);
    kLogFormat.SetText(ini, sec, logtext::FormatKey(p.logFormat));
  }
  WriteOptional(ini, sec, kShowControls, FormatFlag(p.showControls));
}

// Steps and ports are passed on without range checks, as ComputeNewPagePorts expects them.
// Start-up and prefix go through the same readers that other callers use, so both ways give the
// same values.
NewPageSettings ReadNewPageSettings(const CIniFile& sys) {
  NewPageSettings s;
  s.workType = kNewWorkType.Int(sys, kProj);
  s.ports.lPort = kNewLocalPort.Int(sys, kProj);
  s.ports.autoLport = kAutoLocalPort.Flag(sys, kProj);
  s.ports.lportStep = kLocalPortStep.Int(sys, kProj);
  s.ports.rPort = kNewRemotePort.Int(sys, kProj);
  s.ports.autoRport = kAutoRemotePort.Flag(sys, kProj);
  s.ports.rportStep = kRemotePortStep.Int(sys, kProj);
  s.ports.rIp = ScanIp4(kNewRemoteIp.Text(sys, kProj));
  s.ports.autoRIp = kAutoRemoteIp.Flag(sys, kProj);
  s.ports.ripStep = kRemoteIpStep.Int(sys, kProj);
  s.startup = ReadStartup(sys);
  s.pagePrefix = ReadPagePrefix(sys);
  return s;
}

// Leaves `iWidth` alone; that key changes only through WritePageNaming.
void WriteNewPageSettings(CIniFile& sys, const NewPageSettings& s) {
  kNewWorkType.SetInt(sys, kProj, s.workType);
  kNewLocalPort.SetInt(sys, kProj, s.ports.lPort);
  kAutoLocalPort.SetFlag(sys, kProj, s.ports.autoLport);
  kLocalPortStep.SetInt(sys, kProj, s.ports.lportStep);
  kNewRemotePort.SetInt(sys, kProj, s.ports.rPort);
  kAutoRemotePort.SetFlag(sys, kProj, s.ports.autoRport);
  kRemotePortStep.SetInt(sys, kProj, s.ports.rportStep);
  // Packing keeps the low 8 bits of each number, so an octet of 300 is stored as 44 (300 - 256).
  kNewRemoteIp.SetText(sys, kProj, FormatIp(PackIp4(s.ports.rIp)));
  kAutoRemoteIp.SetFlag(sys, kProj, s.ports.autoRIp);
  kRemoteIpStep.SetInt(sys, kProj, s.ports.ripStep);
  kStartup.SetInt(sys, kProj, s.startup);
  kPagePrefix.SetText(sys, kProj, s.pagePrefix);
}

CodePage ReadDefaultCodePage(const CIniFile& sys) {
  // Two fallbacks: an absent key reads as the key's default text, and a text that names no known
  // code page gives kDefaultCodePage.
  return ParseCodePageOr(kDefaultCodePageKey.Text(sys, kProj), kDefaultCodePage);
}
void WriteDefaultCodePage(CIniFile& sys, CodePage cp) { kDefaultCodePageKey.SetText(sys, kProj, CodePageKey(cp)); }

int ReadStartup(const CIniFile& sys) { return kStartup.Int(sys, kProj); }
std::string ReadPagePrefix(const CIniFile& sys) { return kPagePrefix.Text(sys, kProj); }
int ReadIdWidth(const CIniFile& sys) { return kIdWidth.Int(sys, kProj); }
// Prefix and width belong together, as TakeNumbering gets both from one name: "Test07" gives
// "Test" and 2. Storing only one would build the next name from two different names.
void WritePageNaming(CIniFile& sys, std::string_view prefix, int width) {
  kPagePrefix.SetText(sys, kProj, prefix);
  kIdWidth.SetInt(sys, kProj, width);
}

std::string ReadDefaultProject(const CIniFile& sys) { return kDefaultProject.Text(sys, kProj); }
void WriteDefaultProject(CIniFile& sys, std::string_view fileName) { kDefaultProject.SetText(sys, kProj, fileName); }
std::string ReadLastProject(const CIniFile& sys) { return kLastProject.Text(sys, kProj); }
void WriteLastProject(CIniFile& sys, std::string_view fileName) { kLastProject.SetText(sys, kProj, fileName); }

// Fills only the send settings; work type, addresses, ports and the other fields of `p` keep what
// the caller put there.
void ReadNewestPageSendSettings(const CIniFile& sys, PageParams* p) { ReadSendSettings(sys, kPageParm, p); }

void WriteNewestPage(CIniFile& sys, const PageParams& p) {
  kWorkType.SetInt(sys, kPageParm, p.workType);
  // Each work type advances only certain ports: 0 the local one, 1 the remote one, 2 both, 3 the
  // remote one. A port that is not advanced keeps its stored value. After a page on 5000, 5001 is
  // stored; adding 1u keeps the sum unsigned, so it wraps and cannot overflow.
  if (p.workType % 2 == 0) kLocalPort.SetInt(sys, kPageParm, Signed(p.localPort + 1u));
  kRemoteIp.SetText(sys, kPageParm, FormatIp(p.remoteIp));
  if (p.workType > 0) kRemotePort.SetInt(sys, kPageParm, Signed(p.remotePort + 1u));
  WriteSendSettings(sys, kPageParm, p);
}

std::string ReadProjectName(const CIniFile& project) { return kProjectName.Text(project, kProjectSection); }
void WriteProjectName(CIniFile& project, std::string_view name) { kProjectName.SetText(project, kProjectSection, name); }
// Not limited here, unlike the list counts in ReadList.
int ReadPageCount(const CIniFile& project) { return kPageCount.Int(project, kProjectSection); }
void WritePageCount(CIniFile& project, int count) { kPageCount.SetInt(project, kProjectSection, count); }
int ReadLastId(const CIniFile& project) { return kLastId.Int(project, kProjectSection); }
// Takes text and not a number, so digits such as "007" keep their leading zeros in the file.
void WriteLastId(CIniFile& project, std::string_view digits) { kLastId.SetText(project, kProjectSection, digits); }

std::string ReadListedPage(const CIniFile& project, int pos) {
  // A position without an entry gives a placeholder name, so a listed page always has some text to
  // show.
  return project.Get(kProjectSection, PageKey(pos), kListedPageDefault, kReadWhole);
}
std::string ReadPageById(const CIniFile& project, int id) {
  // Uses the same keys as ReadListedPage, but a missing entry gives "", which lets the caller tell
  // that there is none.
  return project.Get(kProjectSection, PageKey(id), "", kReadWhole);
}
// Sets this one entry only; the page count has to be written separately with WritePageCount.
void WritePageEntry(CIniFile& project, int pos, std::string_view name) {
  project.Set(kProjectSection, PageKey(pos), name);
}

}  // namespace settings
