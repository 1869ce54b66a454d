#pragma once
// The open project: its file, its page list, and the numbering that names
// and numbers new pages. Qt Core only: the page-list pane shows it, the main
// frame's commands change it, and pages read their parameters through it.
//
// Files: Load reads and Save writes the page list (`dpj`), TakeName may
// write `lstId` into the project file and the naming into the settings file
// (through the settings store it is given), WritePageParams a page's
// section; every write keeps the lines it does not change byte for byte.
// A read-only project (a run without a window) writes nothing: every write
// reports success and the files keep what they hold.

#include <QList>
#include <QObject>
#include <QString>

#include "core/settings/settings.h"

class CSettingsStore;

// One entry of the page list: the page's id (a positive integer, distinct
// within the list) and its whole name.
struct PageEntry {
  int id = 0;
  QString name;
};

class CProject : public QObject {
  Q_OBJECT
 public:
  // Most entries a load takes: a hand-edited count in the billions would
  // hang the program filling the list; no real project comes near it.
  static constexpr int kMaxPages = 10000;

  enum class Mode { ReadWrite, ReadOnly };
  explicit CProject(CSettingsStore& settings, Mode mode = Mode::ReadWrite, QObject* parent = nullptr);
  bool IsReadOnly() const { return m_mode == Mode::ReadOnly; }

  // ---- the file
  // "" while no project is open; otherwise what was opened, which at
  // start-up may also be "none" or the project folder itself (an empty
  // `last`): neither is loaded or saved.
  QString Path() const { return m_strPath; }
  // The file's bare name; "" while no project is open (then the project
  // commands are disabled).
  QString FileName() const { return m_strFile; }
  bool IsOpen() const { return !m_strFile.isEmpty(); }
  // The part of `path` after its last '/'.
  static QString FileNameOf(const QString& path);
  // Names the project file. The entries and counters stay as they are.
  void SetFile(const QString& path, const QString& fileName);
  // The name (`name` of `dpj`) as the last Load read it; "" before.
  QString Name() const { return m_strName; }

  // ---- load and save
  // Replaces the entries with the file's page list (ids 1..count in file
  // order), reads the name and the last id, and raises the page counter by
  // one per entry. Does nothing while the path names no project file ("",
  // "none"). false when the list was cut to kMaxPages.
  bool Load();
  // Writes `name` (kept as it is), `count` and wnd1..wndC in one atomic
  // save, creating the file's folder first; other keys are left alone.
  // false only when the file could not be written; true also when there is
  // nothing to write (no project file named, or a folder).
  bool Save() const;

  // ---- the page list
  const QList<PageEntry>& Pages() const { return m_pages; }
  int PageCount() const { return static_cast<int>(m_pages.size()); }
  const PageEntry& PageAt(int index) const { return m_pages.at(index); }
  int IndexOfId(int id) const;  // -1 when no entry has it
  bool HasPageNamed(const QString& name) const;
  // The name of the page with the id: its entry's, or when no entry has it
  // the file's key of that number ("" when missing).
  QString PageNameForId(int id) const;
  // Appends an entry (pageAdded).
  void AddPage(int id, const QString& name);
  // Removes the entry at `index` and returns its id (pageRemoved); an
  // emptied list restarts the page counter. The file is not touched.
  int RemovePageAt(int index);
  // Empties the list and restarts the page counter (pagesReset).
  void RemoveAllPages();

  // ---- numbering
  // The id handed to the page added last; NewPageId hands out the next.
  int PageCounter() const { return m_nPageCounter; }
  int NewPageId() { return ++m_nPageCounter; }
  void RestartPageCounter() { m_nPageCounter = 0; }
  int LastId() const { return m_nLastId; }
  void SetLastId(int lastId) { m_nLastId = lastId; }
  QString PagePrefix() const { return m_strPagePrefix; }
  int IdWidth() const { return m_nIdWidth; }
  void SetPagePrefix(const QString& prefix) { m_strPagePrefix = prefix; }
  void SetNaming(const QString& prefix, int width);
  // The name the add-page dialog proposes.
  QString ProposedPageName() const;
  struct NameTaken {
    QString pageName;           // the name the page gets
    bool projectSaved = true;   // false: `lstId` could not be written
    bool settingsSaved = true;  // false: the naming could not be written
  };
  // Carries the numbering on from a name the user chose (core/rules/naming.h):
  // the last id, the prefix and the width follow it, and the rule decides
  // whether `lstId` goes into the project file and the naming into the
  // settings file.
  NameTaken TakeName(const QString& name);

  // ---- a page's parameters: its section of the project file
  settings::PageParams ReadPageParams(const QString& pageName) const;
  // Writes a page's section into `projectPath`, the file of the project the
  // page was opened in (it may no longer be this one). false when the file
  // could not be written.
  bool WritePageParams(const QString& projectPath, const QString& pageName, const settings::PageParams& p) const;

 signals:
  void nameChanged(const QString& name);  // by Load
  void pagesReset();                      // every entry may differ
  void pageAdded(int index);
  void pageRemoved(int index);

 private:
  CSettingsStore& m_settings;
  Mode m_mode;
  QString m_strPath;
  QString m_strFile;
  QString m_strName;
  QList<PageEntry> m_pages;
  int m_nPageCounter = 0;
  int m_nLastId = 0;
  QString m_strPagePrefix;
  int m_nIdWidth = 1;
};
