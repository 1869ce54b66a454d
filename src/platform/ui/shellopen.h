#pragma once
// The shell open of a file or web address (the desktop's viewer for it),
// through one hookable function so a test sees the address and opens nothing.

#include <QUrl>
#include <functional>

// Hands `url` to the desktop (QDesktopServices::openUrl); false when no
// viewer could be started.
bool ShellOpen(const QUrl& url);

// Test hook: replaces the shell open while set; pass {} to restore it.
using ShellOpenHook = std::function<bool(const QUrl& url)>;
void SetShellOpenHook(ShellOpenHook hook);
