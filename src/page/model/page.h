#pragma once
// One debug page without its widgets: what the page is set to, as the
// project file keeps it. The window's page view (CZarnView) shows it and
// sends the user's edits here; nothing else keeps a copy of a parameter.
#include <QObject>
#include <utility>

#include "core/settings/settings.h"

class CPage : public QObject {
  Q_OBJECT
 public:
  explicit CPage(QObject* parent = nullptr);
  ~CPage() override;

  // The page's parameters, the one copy: within the schema's bounds.
  const settings::PageParams& Params() const { return m_params; }
  // All of them at once (a section read, the controls read back).
  void SetParams(settings::PageParams params);
  // One or a few changed in place, without copying the lists:
  // `page.Change([](settings::PageParams& p) { p.localPort = 0; })`.
  template <class Edit>
  void Change(Edit&& edit) {
    std::forward<Edit>(edit)(m_params);
    Changed();
  }

 signals:
  // After any change of the parameters.
  void paramsChanged();

 private:
  void Changed();
  settings::PageParams m_params;
};
