#pragma once
// Qt's own texts (standard buttons, file dialogs, editor context menus) in
// Chinese whatever the system locale.

// Loads Qt's zh_CN translation of its base module into the application and
// returns true, or returns false when no translation file is found (the
// boxes of modal.h still read Chinese then). Call once the application
// object exists; a second call changes nothing.
bool InstallChineseTranslations();

// Undoes InstallChineseTranslations (for tests).
void RemoveChineseTranslations();
