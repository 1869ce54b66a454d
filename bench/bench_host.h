#pragma once
// The main frame as a benchmark's pages see it: an overview pane and
// nothing else (no project, no status bar, the settings' defaults).
#include <QString>
#include <functional>
#include <string>

#include "overview/outputwnd.h"
#include "page/pagehost.h"

namespace bench {

class BenchHost : public CPageHost {
 public:
  explicit BenchHost(COutputWnd* ov) : m_ov(ov) {}
  COverviewModel* Overview() override { return m_ov ? m_ov->Model() : nullptr; }
  QString ProjectPath() const override { return {}; }
  int PageCounter() const override { return 1; }
  int OpenPageIndex(int) const override { return -1; }
  void SavePageList() override {}
  QObject* HostWindow() override { return nullptr; }
  void ShowStatusMessage(const QString&) override {}
  void ReadSettings(const std::function<void(const CIniFile&)>& read) const override { read(CIniFile(std::string())); }
  bool WriteSettings(const std::function<void(CIniFile&)>&) override { return true; }
  QString SettingsPath() const override { return {}; }
  // A benchmark names its own log files.
  bool LogFileAllowed(const QString&) const override { return true; }

 private:
  COutputWnd* m_ov;
};

}  // namespace bench
