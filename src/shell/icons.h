#pragma once
// The program's own icons, drawn with QPainter at any size (so they stay
// sharp at 48 pixels and on high-density screens).

#include <QIcon>

#include "platform/winmsg.h"

// The toolbar image of a command (null icon when the command has none).
QIcon CommandIcon(UINT id);
// The application icon (window, about box).
QIcon AppIcon();
// The small icons of the two panes.
QIcon ProjectPaneIcon();
QIcon OverviewPaneIcon();
