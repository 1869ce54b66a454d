// Kept apart: Xlib's macros (KeyPress, None, ...) clash with Qt's names.
#include <QGuiApplication>

#include "shell/lockkeys.h"

#ifdef ZARN_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <QtGui/qguiapplication_platform.h>
#endif

// Leaves out untouched unless all three indicators could be read.
bool QueryLockKeys(LockKeyState* out) {
#ifdef ZARN_HAVE_X11
  // The interface is null when Qt runs on another platform than X11, which ends in the false
  // below.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* dpy = x11 ? x11->display() : nullptr;
  if (!dpy) return false;
  // Atoms are per display connection; the application keeps one.
  static Display* s_dpy = nullptr;
  static Atom s_atoms[3] = {};
  // Interning asks the server, so the atoms are looked up again only when the connection differs
  // from the remembered one.
  if (s_dpy != dpy) {
    s_dpy = dpy;
    s_atoms[0] = XInternAtom(dpy, "Caps Lock", False);
    s_atoms[1] = XInternAtom(dpy, "Num Lock", False);
    s_atoms[2] = XInternAtom(dpy, "Scroll Lock", False);
  }
  bool on[3] = {};
  for (int i = 0; i < 3; ++i) {
    Bool state = False;
    if (!XkbGetNamedIndicator(dpy, s_atoms[i], nullptr, &state, nullptr, nullptr)) return false;
    on[i] = state != False;
  }
  out->caps = on[0];
  out->num = on[1];
  out->scroll = on[2];
  return true;
#else
  (void)out;
  return false;
#endif
}

