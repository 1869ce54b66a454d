#include "platform/ui/shellopen.h"

#include <QDesktopServices>

namespace {
ShellOpenHook g_hook;
}

bool ShellOpen(const QUrl& url) {
  if (g_hook) return g_hook(url);
  return QDesktopServices::openUrl(url);
}

void SetShellOpenHook(ShellOpenHook hook) { g_hook = std::move(hook); }
