#pragma once
// The registry-backed profile: QSettings under the organisation
// "应用程序向导生成的本地应用程序" and the product title. Holds the look
// ("ApplicationLook"), the window, toolbar and dock layout and the user
// toolbars. Honours QSettings::setPath (tests point it at a temp folder).

#include <QSettings>

#include "platform/winmsg.h"

class CProfile : public QSettings {
 public:
  CProfile();
};

// Profile keys.
inline constexpr const char* kKeyLook = "ApplicationLook";
inline constexpr const char* kKeyGeometry = "MainFrame/Geometry";
inline constexpr const char* kKeyState = "MainFrame/State";
inline constexpr UINT kDefaultLook = 214;
