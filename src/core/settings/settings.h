#pragma once
// The keys of the project and settings files: each key's section, name,
// default, read size and encoding stand here once; the rest of the program
// reads and writes them through these types.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/codepage.h"
#include "core/ini/ini.h"
#include "core/ini/values.h"
#include "core/log/logtext.h"
#include "core/rules/newpage.h"

namespace settings {

// Read sizes: plain values keep 19 bytes, file names and project values 99.
constexpr std::size_t kValueBuf = 20;
constexpr std::size_t kLongValueBuf = 100;

// One key: its name, the default its readers pass and how much is read.
struct Key {
  const char* name;
  const char* def;
  std::size_t buf = kValueBuf;

  std::string Text(const CIniFile& ini, std::string_view section) const;
  int Int(const CIniFile& ini, std::string_view section) const { return AtoI(Text(ini, section)); }
  bool Flag(const CIniFile& ini, std::string_view section) const { return ReadFlag(Text(ini, section)); }
  void SetText(CIniFile& ini, std::string_view section, std::string_view value) const;
  void SetInt(CIniFile& ini, std::string_view section, long long value) const;
  void SetFlag(CIniFile& ini, std::string_view section, bool set) const;
};

// ---- A page's parameters: its own section of the project file.
// The defaults of a missing key come from the readers, not from here.
struct PageParams {
  int workType = 0;
  unsigned localPort = 0;
  std::uint32_t remoteIp = 0;
  unsigned remotePort = 0;
  bool autoReconnect = false;
  bool hexDisplay = false;
  bool autoClear = false;
  bool hexSend = false;
  bool autoSend = false;
  unsigned interval = 0;
  bool autoCrc = false;
  bool curLineOnly = false;
  std::string sendText;  // line breaks as typed (unescaped)
  // The page's own code page (`codepage`); nullopt while the page follows
  // the program's default: the key is missing or holds an unknown text.
  // Written only when set, so a page that follows the default adds no key;
  // a page that goes back to the default empties a key it had.
  std::optional<CodePage> codePage;
  // Reply rules (`rules`, `rule1`...) and ready messages (`msgs`,
  // `msg1`...), one escaped line each, as the page keeps them (the line
  // format is the reply library's). A page without either writes no key.
  std::vector<std::string> replyRules;
  std::vector<std::string> messages;
  // Several clients and datagram senders. At their defaults (one client,
  // both flags off) the keys are not written; a key already there is kept
  // up to date.
  int maxClients = 1;         // `maxclients`: a TcpServer serves so many at once (1 when absent or below)
  bool showSource = false;    // `showsrc`: a UDP page names each block's sender
  bool replySource = false;   // `replysrc`: a UDP page sends to the last datagram's sender
  // Logging to a file (`log`, `logfile`, `logfmt`). Written only once a
  // page has logged or chosen a file, so other pages add no key.
  bool log = false;
  std::string logFile;  // UTF-8 path; empty: a default name when logging starts
  logtext::Format logFormat = logtext::Format::Text;
  // `showctrl`: the receive area shows every byte of its text blocks, the
  // bytes that are no text escaped as in the log ("显示控制字符"). Not
  // written while off and absent.
  bool showControls = false;
};

// At most this many rules or messages are read from a section.
constexpr int kMaxPageListSize = 1000;

// The code page a page works in.
inline CodePage PageCodePage(const PageParams& p, CodePage programDefault) {
  return p.codePage.value_or(programDefault);
}

// Clients a TcpServer page serves at once at most, whatever its section says.
constexpr int kMaxClientsLimit = 1000;
// Brings the parameters within their bounds (maxClients 1..kMaxClientsLimit):
// what a section held and what a page is set to pass through here.
void ClampPageParams(PageParams* p);

PageParams ReadPageParams(const CIniFile& ini, std::string_view section);
void WritePageParams(CIniFile& ini, std::string_view section, const PageParams& p);

// ---- The settings file: new-page settings (`proj`) and the settings of
// the newest page (`pageparm`).

// The settings dialog's keys of `proj`, written in this order.
struct NewPageSettings {
  int workType = 0;
  NewPageInputs ports;
  int startup = 0;  // 0 no project, 1 the default one, 2 the last one
  std::string pagePrefix;
};
NewPageSettings ReadNewPageSettings(const CIniFile& sys);
void WriteNewPageSettings(CIniFile& sys, const NewPageSettings& s);

// The program's default code page (`codePage`); a fresh install, and an
// unknown text, give GB18030.
CodePage ReadDefaultCodePage(const CIniFile& sys);
void WriteDefaultCodePage(CIniFile& sys, CodePage cp);

// What the start-up opens (the dialog's `startup`).
int ReadStartup(const CIniFile& sys);

// Page naming: prefix and digit width.
std::string ReadPagePrefix(const CIniFile& sys);
int ReadIdWidth(const CIniFile& sys);
void WritePageNaming(CIniFile& sys, std::string_view prefix, int width);

// The project file names the start-up may open (bare names in the project
// folder).
std::string ReadDefaultProject(const CIniFile& sys);
void WriteDefaultProject(CIniFile& sys, std::string_view fileName);
std::string ReadLastProject(const CIniFile& sys);
void WriteLastProject(CIniFile& sys, std::string_view fileName);

// A new page takes the send settings of `pageparm`; the others of `p` stay.
void ReadNewestPageSendSettings(const CIniFile& sys, PageParams* p);
// Follows the newest page: its mode, its ports plus 1 (the local one only
// for a mode that listens, the remote one only for a mode that has a
// remote end), its address and its send settings.
void WriteNewestPage(CIniFile& sys, const PageParams& p);

// ---- The project file's own section.
inline constexpr const char* kProjectSection = "dpj";
inline constexpr const char* kDefaultProjectFile = "default.dpf";

std::string ReadProjectName(const CIniFile& project);
void WriteProjectName(CIniFile& project, std::string_view name);
int ReadPageCount(const CIniFile& project);
void WritePageCount(CIniFile& project, int count);
int ReadLastId(const CIniFile& project);
void WriteLastId(CIniFile& project, std::string_view digits);  // kept as written (leading zeros)
// The page names in list order, pos from 1. A listed position without a
// key reads as the list's placeholder name; a page opened by id without
// its key gets an empty name.
std::string ReadListedPage(const CIniFile& project, int pos);
std::string ReadPageById(const CIniFile& project, int id);
void WritePageEntry(CIniFile& project, int pos, std::string_view name);

}  // namespace settings
