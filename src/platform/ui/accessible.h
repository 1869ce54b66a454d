#pragma once
// What assistive technology hears: controls are announced with their visible
// label or caption, and switching a check box through its accessibility
// action is a click, so the control's click handler runs. A combo box is
// announced by its current item and related to its label (the label's
// buddy), as Qt does on Linux; give it no accessible name.

#include <QString>

// Installs the accessibility interfaces for check boxes and radio buttons.
// Call once after the application object exists;
// later calls do nothing.
void InstallAccessibleFactory();

// A menu or button text as plain words: a whole mnemonic "(&X)" goes, "&&"
// becomes "&", any other "&" is dropped, and an accelerator after a tab
// ("新建(&N)\tCtrl+N") is cut off. "Windows 2000(&2)" -> "Windows 2000".
QString StripMnemonic(const QString& text);
