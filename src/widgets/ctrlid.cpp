#include "widgets/ctrlid.h"

#include <QVariant>
#include <QWidget>

void SetCtrlId(QWidget* w, int id, const QString& accessibleName) {
  w->setProperty("ctrlId", id);
  if (!accessibleName.isEmpty()) w->setAccessibleName(accessibleName);
}
