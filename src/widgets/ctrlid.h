#pragma once
// A control's id: the dynamic property "ctrlId" (how tests and the dialogs
// find a control by its id) and the name screen readers announce.

#include <QString>

class QWidget;

void SetCtrlId(QWidget* w, int id, const QString& accessibleName);
