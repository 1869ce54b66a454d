#include "project/model/settingsstore.h"

#include <sys/stat.h>

#include <ctime>

#include "core/settings/settings.h"

namespace {

// The coarsest modification times of a local file system (FAT's two
// seconds); the kernel itself stamps files from a clock of a few
// milliseconds.
constexpr long long kTimeResolutionNs = 2'000'000'000;

long long NowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

CSettingsStore::CSettingsStore(std::string path, Mode mode, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_mode(mode), m_stamp(StampOf(m_path)), m_loadedNs(NowNs()),
      m_ini(m_path) {}

CSettingsStore::Stamp CSettingsStore::StampOf(const std::string& path) {
  struct stat st {};
  Stamp s;
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return s;
}

void CSettingsStore::Load() const {
  // Stamp first: a change during the read makes the next read look again.
  const Stamp stamp = StampOf(m_path);
  const long long now = NowNs();
  m_ini = CIniFile(m_path);
  m_stamp = stamp;
  m_loadedNs = now;
}

const CIniFile& CSettingsStore::Current() const {
  const Stamp now = StampOf(m_path);
  const bool racy = now.exists && now.mtimeNs + kTimeResolutionNs >= m_loadedNs;
  if (!(now == m_stamp) || racy) Load();
  return m_ini;
}

bool CSettingsStore::Set(const std::function<void(CIniFile&)>& change) {
  if (IsReadOnly()) return true;
  const CIniFile& before = Current();
  const CodePage cpBefore = settings::ReadDefaultCodePage(before);
  CIniFile ini = before;
  change(ini);
  const bool saved = ini.Save();
  // Read back: what the next reader of the file gets, code page included.
  Load();
  const CodePage cpAfter = settings::ReadDefaultCodePage(m_ini);
  if (cpAfter != cpBefore) emit defaultCodePageChanged(cpAfter);
  return saved;
}
