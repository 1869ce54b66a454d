#pragma once
// The program's settings file (sys.ini), owned by one object: read once and
// kept in memory, read and written through the schema (core/settings), each
// write one atomic save as the INI layer makes it. The main frame makes it
// and hands it on (dialogs, the project, pages through their host).
//
// The file may also change under the program (another instance, an edit by
// hand): every read first compares the file's identity, size and
// modification time with those of the lines held, and reads it again when
// they differ or when the lines held were read within the file system's
// time resolution of its last change (a change in the same tick would show
// the same time). Every write starts from the file as it is then, so the
// keys it does not touch keep what the other writer put there.
//
// A read-only store (a run without a window) writes nothing: a write
// changes neither the file nor the lines held and reports success, so the
// program goes on as if it had saved and reads what the file holds.

#include <QObject>
#include <functional>
#include <string>
#include <utility>

#include "core/codec/codepage.h"
#include "core/ini/ini.h"

class CSettingsStore : public QObject {
  Q_OBJECT
 public:
  enum class Mode { ReadWrite, ReadOnly };
  explicit CSettingsStore(std::string path, Mode mode = Mode::ReadWrite, QObject* parent = nullptr);

  const std::string& Path() const { return m_path; }
  bool IsReadOnly() const { return m_mode == Mode::ReadOnly; }

  // `read` is one of the schema's readers of the settings file (such as
  // settings::ReadPagePrefix) or a function that calls several; it must
  // not write through the store.
  template <class Read>
  decltype(auto) Get(Read&& read) const {
    return std::forward<Read>(read)(Current());
  }
  // `change` sets keys through the schema's writers; one save follows.
  // false when the file could not be written: the lines held are then the
  // file's as it is, without the change.
  bool Set(const std::function<void(CIniFile&)>& change);

 signals:
  // A write through this store changed the program's default code page.
  void defaultCodePageChanged(CodePage cp);

 private:
  // What tells a changed file from the one whose lines are held.
  struct Stamp {
    bool exists = false;
    unsigned long long dev = 0, ino = 0;
    long long size = 0, mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp StampOf(const std::string& path);
  const CIniFile& Current() const;  // the lines held, read again when the file changed
  void Load() const;

  std::string m_path;
  Mode m_mode;
  // Stamp and clock are taken before the read: a change in between shows
  // as one to the next read.
  mutable Stamp m_stamp;
  mutable long long m_loadedNs = 0;  // wall clock when the lines were read
  mutable CIniFile m_ini;
};
