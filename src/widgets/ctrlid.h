#pragma once
// A control's id: the dynamic property "ctrlId" (how tests and the dialogs
// find a control by its id) and, when given, the name screen readers
// announce. A combo box is given none: it is announced by its current item
// and related to its label through the label's buddy (platform/ui/accessible.h).

#include <QString>

class QWidget;

void SetCtrlId(QWidget* w, int id, const QString& accessibleName = QString());
