#pragma once
// The program's folder and folder creation.

#include <string>

// Where the program keeps "sys.ini" and "proj/": $ZARN_HOME when set;
// otherwise the executable's folder when it is writable; otherwise
// $XDG_DATA_HOME/zarn/ (default ~/.local/share/zarn/). Always ends in '/'.
std::string GetAppFolder();
// The settings file's name in that folder.
inline constexpr const char* kSettingsFileName = "sys.ini";
// GetAppFolder() + "sys.ini" (also known as "SYS.INI": one file).
std::string GetSettingsFile();
// GetAppFolder() + "proj/".
std::string GetProjectFolder();

// Creates every missing level of `path`. Returns whether `path` is a folder
// afterwards: true when it was one already, false when a level could not be
// made or a file stands in the way (and for an empty path).
bool EnsureFolder(std::string path);
