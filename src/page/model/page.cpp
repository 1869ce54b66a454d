#include "page/model/page.h"

CPage::CPage(QObject* parent) : QObject(parent) {}

CPage::~CPage() = default;

void CPage::SetParams(settings::PageParams params) {
  m_params = std::move(params);
  Changed();
}

void CPage::Changed() {
  settings::ClampPageParams(&m_params);
  emit paramsChanged();
}
