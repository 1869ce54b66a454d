#include "project/model/project.h"

#include <string>

#include "core/fs/appfolder.h"
#include "core/ini/ini.h"
#include "core/rules/naming.h"
#include "project/model/settingsstore.h"

namespace {

std::string U8(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

bool NamesProject(const QString& path) { return !path.isEmpty() && path != QLatin1String("none"); }

}  // namespace

CProject::CProject(CSettingsStore& settings, Mode mode, QObject* parent)
    : QObject(parent), m_settings(settings), m_mode(mode) {}

QString CProject::FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

void CProject::SetFile(const QString& path, const QString& fileName) {
  m_strPath = path;
  m_strFile = fileName;
}

bool CProject::Load() {
  if (!NamesProject(m_strPath)) return true;
  const CIniFile ini(U8(m_strPath));
  m_strName = Q(settings::ReadProjectName(ini));
  int count = settings::ReadPageCount(ini);
  // A count of 12000 fills the first 10000 entries and returns false; the cut list is still
  // usable.
  const bool whole = count <= kMaxPages;
  if (!whole) count = kMaxPages;
  m_nLastId = settings::ReadLastId(ini);
  m_pages.clear();
  // A negative count reserves nothing and skips the loop, leaving an empty list.
  m_pages.reserve(count > 0 ? count : 0);
  for (int i = 1; i <= count; ++i) {
    // The id is the position in the file: pages saved with ids 1 and 3 come back as 1 and 2.
    m_pages.append({i, Q(settings::ReadListedPage(ini, i))});
    ++m_nPageCounter;
  }
  emit nameChanged(m_strName);
  emit pagesReset();
  return whole;
}

bool CProject::Save() const {
  // A path that names a folder (the start-up's empty `last`) is no project
  // file: there is nothing to save.
  if (!NamesProject(m_strPath) || m_strPath.endsWith(u'/') || IsReadOnly()) return true;
  const std::string file = U8(m_strPath);
  if (const std::size_t slash = file.rfind('/'); slash != std::string::npos && slash > 0)
    EnsureFolder(file.substr(0, slash));
  CIniFile ini(file);
  settings::WriteProjectName(ini, settings::ReadProjectName(ini));
  settings::WritePageCount(ini, PageCount());
  for (int i = 0; i < PageCount(); ++i) settings::WritePageEntry(ini, i + 1, U8(m_pages[i].name));
  return ini.Save();
}

int CProject::IndexOfId(int id) const {
  // A list as loaded holds id n at entry n - 1: found without a walk.
  if (id >= 1 && id <= PageCount() && m_pages[id - 1].id == id) return id - 1;
  // With id 2 removed from 1, 2, 3, id 3 exceeds the count of 2, so the shortcut fails and the
  // walk finds it at index 1.
  for (int i = 0; i < PageCount(); ++i)
    if (m_pages[i].id == id) return i;
  return -1;
}

bool CProject::HasPageNamed(const QString& name) const {
  for (const PageEntry& e : m_pages)
    if (e.name == name) return true;
  return false;
}

QString CProject::PageNameForId(int id) const {
  // After deletions the file's key of that number may name another page:
  // the entry that carries the id comes first.
  if (const int i = IndexOfId(id); i >= 0) return m_pages[i].name;
  return Q(settings::ReadPageById(CIniFile(U8(m_strPath)), id));
}

void CProject::AddPage(int id, const QString& name) {
  m_pages.append({id, name});
  emit pageAdded(PageCount() - 1);
}

int CProject::RemovePageAt(int index) {
  if (index < 0 || index >= PageCount()) return -1;
  const int id = m_pages.takeAt(index).id;
  // Numbering restarts only once no entry is left whose id a new page could repeat.
  if (m_pages.isEmpty()) m_nPageCounter = 0;
  emit pageRemoved(index);
  return id;
}

void CProject::RemoveAllPages() {
  m_pages.clear();
  m_nPageCounter = 0;
  emit pagesReset();
}

void CProject::SetNaming(const QString& prefix, int width) {
  m_strPagePrefix = prefix;
  m_nIdWidth = width;
}

QString CProject::ProposedPageName() const { return Q(ProposePageName(U8(m_strPagePrefix), m_nLastId, m_nIdWidth)); }

CProject::NameTaken CProject::TakeName(const QString& name) {
  const NumberingUpdate n = TakeNumbering(U8(name));
  NameTaken taken;
  if (n.setLastId) m_nLastId = n.lastId;
  if (n.writeLstId && !IsReadOnly()) {
    CIniFile project(U8(m_strPath));
    settings::WriteLastId(project, n.lstId);
    taken.projectSaved = project.Save();
  }
  SetNaming(Q(n.prefix), n.width);
  if (n.writeSysIni && !IsReadOnly())
    taken.settingsSaved = m_settings.Set([&n](CIniFile& sys) { settings::WritePageNaming(sys, n.prefix, n.width); });
  taken.pageName = Q(n.pageName);
  return taken;
}

settings::PageParams CProject::ReadPageParams(const QString& pageName) const {
  return settings::ReadPageParams(CIniFile(U8(m_strPath)), U8(pageName));
}

bool CProject::WritePageParams(const QString& projectPath, const QString& pageName,
                               const settings::PageParams& p) const {
  if (IsReadOnly()) return true;
  CIniFile ini(U8(projectPath));
  settings::WritePageParams(ini, U8(pageName), p);
  return ini.Save();
}
