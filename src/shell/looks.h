#pragma once
// The visual looks 210 to 218, each a Qt style with a palette of its own.

#include <QPalette>
#include <QString>

#include "platform/winmsg.h"

struct LookInfo {
  QString style;     // Qt style key ("Windows", "Fusion")
  QPalette palette;  // the application palette of the look
};

// The look of `id`; ids outside 210..218 get the Office 2007 look in its
// default (blue) colouring, as the original did for unknown ids.
LookInfo LookFor(UINT id);

// Makes the look the application's style and palette. Only restyles when
// the style key changes.
void ApplyLook(UINT id);
