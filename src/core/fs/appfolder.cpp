/*
 * Picks the folder that holds the settings and projects, and creates folders level by level.
 * GetAppFolder tries its candidates in order and reads the environment anew on each call, so the
 * two getters built on it follow a changed variable. Of these paths only the per-user fallback is
 * created here; the project folder is just named.
 */
#include "core/fs/appfolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s.push_back('/');
  return s;
}

std::string ExecutableFolder() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink adds no terminating zero, and a count equal to the buffer size may mean a cut path,
  // so that counts as failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

std::string UserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return WithSlash(xdg) + "zarn/";
  const char* home = std::getenv("HOME");
  std::string h = home && home[0] ? home : "";
  if (h.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
  }
  if (h.empty()) h = "/tmp";
  return WithSlash(h) + ".local/share/zarn/";
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string GetAppFolder() {
  if (const char* home = std::getenv("ZARN_HOME"); home && home[0]) return WithSlash(home);
  const std::string exe = ExecutableFolder();
  if (!exe.empty() && ::access(exe.c_str(), W_OK) == 0) return exe;
  const std::string user = UserDataFolder();
  EnsureFolder(user);
  return user;
}

std::string GetSettingsFile() { return GetAppFolder() + kSettingsFileName; }

std::string GetProjectFolder() { return GetAppFolder() + "proj/"; }

bool EnsureFolder(std::string path) {
  if (path.empty()) return false;
  if (path.back() != '/') path.push_back('/');
  // For "/a/b" the levels tried are "/a", then "/a/b"; the slash added above brings in the last
  // one.
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (slash == 0) continue;  // the root
    // Without its slash, so that a file of that name counts as existing.
    const std::string prefix = path.substr(0, slash);
    // The result of mkdir is not looked at, since the stat below decides.
    if (!Exists(prefix)) ::mkdir(prefix.c_str(), 0777);
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
