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

// Log files the user chose ("…") or allowed when a project asked for them.
// Kept in the user's own profile, never in the program folder: its sys.ini
// lies beside projects and may travel with them, so a list there could be
// handed over together with the project that names the file. Paths are
// absolute and clean; the newest kAllowedLogFilesMax are kept.
bool IsAllowedLogFile(const QString& path);
void AddAllowedLogFile(const QString& path);
inline constexpr int kAllowedLogFilesMax = 1000;

// Profile keys.
inline constexpr const char* kKeyLook = "ApplicationLook";
inline constexpr const char* kKeyGeometry = "MainFrame/Geometry";
inline constexpr const char* kKeyState = "MainFrame/State";
inline constexpr const char* kKeyAllowedLogFiles = "LogFiles/Allowed";
inline constexpr UINT kDefaultLook = 214;
