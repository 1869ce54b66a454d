#!/usr/bin/python3
"""The receive area's menu as a screen reader gets it over the AT-SPI bus:
right-click the area of an open page (XTest, as a mouse would), move to the
last entry with Up and hear, from the focus event, "显示控制字符" not
checked; trigger it through its accessible action; opened again it is
heard checked. (Qt 6.4's bridge gives a checkable menu entry the role
"menu item" and no "checkable" state; its "checked" state is what tells.)
   atspi_recvmenu.py ZARN ZARN_HOME
"""
import ctypes, os, subprocess, sys, time
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib

ZARN, home = sys.argv[1], sys.argv[2]
env = dict(os.environ, ZARN_HOME=home, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
p = subprocess.Popen([ZARN, "--open-all", home + "proj/a.dpf"], env=env)

def fail(msg):
    print("atspi: FAIL: " + msg)
    p.kill()
    sys.exit(1)

def walk(acc, depth=0):
    if acc is None or depth > 40:
        return
    yield acc
    for i in range(acc.get_child_count()):
        try:
            yield from walk(acc.get_child_at_index(i), depth + 1)
        except GLib.Error:
            pass

def pump(seconds):
    ctx = GLib.MainContext.default()
    t0 = time.monotonic()
    while time.monotonic() - t0 < seconds:
        while ctx.iteration(False):
            pass
        time.sleep(0.02)

def wait(pred, what, bound=20.0):
    t0 = time.monotonic()
    while time.monotonic() - t0 < bound:
        r = pred()
        if r:
            return r
        pump(0.2)
    fail("no " + what)

def find_app():
    desk = Atspi.get_desktop(0)
    for i in range(desk.get_child_count()):
        a = desk.get_child_at_index(i)
        if a and "zarn" in (a.get_name() or "").lower():
            return a

app = wait(find_app, "application on the bus")
def recv_area():
    for a in walk(app):
        try:
            if a.get_role() == Atspi.Role.TEXT and a.get_name() == "收发数据区" and \
                    a.get_state_set().contains(Atspi.StateType.SHOWING):
                return a
        except GLib.Error:
            pass
area = wait(recv_area, "receive area 收发数据区")

focused = []
def on_focus(e):
    if e.detail1 == 1:
        focused.append(e.source)
listener = Atspi.EventListener.new(on_focus)
listener.register("object:state-changed:focused")

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
dpy = ctypes.c_void_p(x11.XOpenDisplay(None))
UP = x11.XKeysymToKeycode(dpy, ctypes.c_ulong(0xff52))
ESC = x11.XKeysymToKeycode(dpy, ctypes.c_ulong(0xff1b))

def key(code):
    xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
    xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
    x11.XFlush(dpy)

def last_entry():
    """Opens the menu with a right click in the area and goes to its last entry."""
    ext = area.get_extents(Atspi.CoordType.SCREEN)
    xtst.XTestFakeMotionEvent(dpy, -1, ext.x + ext.width // 2, ext.y + ext.height // 2, 0)
    xtst.XTestFakeButtonEvent(dpy, 3, 1, 0)
    xtst.XTestFakeButtonEvent(dpy, 3, 0, 0)
    x11.XFlush(dpy)
    pump(0.8)
    del focused[:]
    key(UP)
    r = wait(lambda: next((a for a in reversed(focused) if a.get_role() in
                           (Atspi.Role.CHECK_MENU_ITEM, Atspi.Role.MENU_ITEM)), None), "focused menu entry", 8)
    return r

it = last_entry()
st = it.get_state_set()
print("atspi: heard %r, %s, checkable %s, checked %s" % (it.get_name(), it.get_role_name(),
      st.contains(Atspi.StateType.CHECKABLE), st.contains(Atspi.StateType.CHECKED)))
if it.get_name() != "显示控制字符":
    fail("the last entry is %r (%s)" % (it.get_name(), it.get_role_name()))
if st.contains(Atspi.StateType.CHECKED):
    fail("checked by default")
if it.get_n_actions() < 1:
    fail("the entry has no action")
it.do_action(0)
pump(1.5)
key(ESC)  # the action triggers the entry; a menu still open goes
pump(0.5)
it = last_entry()
checked = it.get_state_set().contains(Atspi.StateType.CHECKED)
print("atspi: after its action, opened again: %r checked %s" % (it.get_name(), checked))
key(ESC)
pump(0.3)
x11.XCloseDisplay(dpy)
p.terminate()
p.wait(timeout=10)
if not checked:
    fail("not checked after its action")
print("atspi: PASS")
