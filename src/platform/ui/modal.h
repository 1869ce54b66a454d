#pragma once
// Every modal interaction goes through one hookable function, so a test can
// answer it (and record its text and caption) without blocking the loop.

#include <QString>
#include <functional>

#include "platform/winmsg.h"

class QDialog;
class QWidget;

// Buttons and answers, with the desktop platform's values.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Modal message box. `type` is MB_OK, MB_OKCANCEL or MB_YESNO (optionally
// with an icon flag). Returns IDOK, IDCANCEL, IDYES or IDNO. The buttons read
// "确定", "取消", "是", "否" whatever the locale.
int MessageBox(QWidget* owner, const QString& text, const QString& caption, UINT type = MB_OK);

// Runs `dlg` modally and returns its result (IDOK / IDCANCEL, i.e.
// QDialog::Accepted maps to IDOK).
int DoModal(QDialog* dlg);

// Open-file dialog (Qt's own, in Chinese): the chosen file's full path, or
// "" when cancelled.
// `title` and `initialFolder` are ignored when empty; `filter` "" lists all
// files, otherwise it holds name filters separated by ";;", the first one
// chosen ("工程文件 (*.dpf);;所有文件 (*)").
QString BrowseOpenFile(const QString& title, const QString& fileName, const QString& filter,
                       const QString& initialFolder);

// The platform's simple beep.
void MessageBeep();

// The program is ending (a termination signal): every open message box,
// dialog, file dialog and popup menu is dismissed with its cancel answer
// (IDNO, IDOK, IDCANCEL, ""), and every later one is answered so at once,
// without being shown, so nothing can hold the end up. For good.
void DismissAllModals();
bool ModalsDismissed();

// Test hooks. Each replaces the real interaction while set; pass {} to
// restore it.
using MessageBoxHook = std::function<int(QWidget* owner, const QString& text, const QString& caption, UINT type)>;
using ModalHook = std::function<int(QDialog& dlg)>;
using OpenFileHook = std::function<QString(const QString& title, const QString& fileName, const QString& filter,
                                           const QString& initialFolder)>;
void SetMessageBoxHook(MessageBoxHook hook);
void SetModalHook(ModalHook hook);
void SetOpenFileHook(OpenFileHook hook);
int BeepCount();  // beeps since start, for tests
void ResetModalsDismissed();  // undoes DismissAllModals, for tests

// Save-file dialog (Qt's own, in Chinese): the chosen full path, or "" when
// cancelled. With `confirmOverwrite` an existing file must be confirmed.
// `filter` as for BrowseOpenFile.
QString BrowseSaveFile(const QString& title, const QString& fileName, const QString& filter,
                       bool confirmOverwrite);
using SaveFileHook = std::function<QString(const QString& title, const QString& fileName, const QString& filter)>;
void SetSaveFileHook(SaveFileHook hook);
