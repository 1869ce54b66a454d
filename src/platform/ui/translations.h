#pragma once
#include <QLocale>
// Qt's own texts (standard buttons, file dialogs, editor context menus) in
// Chinese whatever the system locale.

// Loads Qt's zh_CN translation of its base module into the application and
// returns true, or returns false when no translation file is found (the
// boxes of modal.h still read Chinese then). Call once the application
// object exists; a second call changes nothing.
bool InstallChineseTranslations();

// Undoes InstallChineseTranslations (for tests).
void RemoveChineseTranslations();

// The program's locale is Chinese (China) for its own texts, whatever the
// system's: numbers, sizes and dates Qt formats for it (the file dialog's
// columns) and the MIME descriptions where they are translated.
QLocale ChineseLocale();
void UseChineseLocale();
