#!/usr/bin/python3
"""The real binary as a screen reader gets it, over the AT-SPI bus: a page's
drop-downs are named by their current item and labelled by their labels
(labelled-by), and the "发送列表" toggle, switched through its accessible
action, shows and hides the send-list pane as a click does.

Runs its own X server (Xvfb), session bus (dbus-run-session) and
accessibility bus (at-spi2-core, started on demand as on a desktop), so
nothing of the caller's session is used. Exits 77 (skipped) only when the
accessibility bus cannot be started; every wait is bounded.
   atspi.py ZARN
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

NAME = "atspi"
SKIP = 77
WAIT = 20.0  # generous: the machine may be loaded


def note(msg):
    print("%s: %s" % (NAME, msg), flush=True)


def fail(msg):
    print("%s: FAIL: %s" % (NAME, msg), file=sys.stderr, flush=True)
    raise SystemExit(1)


def skip(msg):
    print("%s: SKIP: %s" % (NAME, msg), flush=True)
    raise SystemExit(SKIP)


def wait_for(what, probe, bound=WAIT):
    """Polls PROBE until it returns something true, for at most BOUND seconds."""
    deadline = time.monotonic() + bound
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > deadline:
            fail("%s: not within %.0f s" % (what, bound))
        time.sleep(0.1)


# ---------------------------------------------------------------- outside

def outer(zarn):
    """Starts Xvfb and a private session bus, then runs the checks inside."""
    for tool in ("Xvfb", "dbus-run-session", "dbus-daemon"):
        if not shutil.which(tool):
            fail("%s is missing (make deps installs it)" % tool)
    work = tempfile.mkdtemp(prefix="zarn-atspi-")
    xvfb = None
    try:
        # -displayfd picks a free display itself: no race with other runs.
        rfd, wfd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1366x768x24", "-nolisten", "tcp"],
                                pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=open(work + "/xvfb.err", "w"))
        os.close(wfd)
        number = b""
        deadline = time.monotonic() + WAIT
        os.set_blocking(rfd, False)
        while not number.endswith(b"\n"):
            if xvfb.poll() is not None or time.monotonic() > deadline:
                fail("Xvfb did not start: " + open(work + "/xvfb.err").read())
            try:
                chunk = os.read(rfd, 16)
            except BlockingIOError:
                time.sleep(0.05)
                continue
            if not chunk:
                fail("Xvfb did not start: " + open(work + "/xvfb.err").read())
            number += chunk
        os.close(rfd)
        runtime = work + "/run"
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                            "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XAUTHORITY")}
        env.update(DISPLAY=":" + number.decode().strip(), XDG_RUNTIME_DIR=runtime, ZARN_ATSPI_WORK=work)
        inner_run = subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), zarn],
                                   env=env, timeout=150)
        if not os.path.exists(work + "/inside"):
            skip("no session bus: dbus-run-session ended with status %d" % inner_run.returncode)
        return inner_run.returncode
    finally:
        if xvfb and xvfb.poll() is None:
            xvfb.terminate()
            try:
                xvfb.wait(10)
            except subprocess.TimeoutExpired:
                xvfb.kill()
                xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


# ---------------------------------------------------------------- inside

def inner(zarn):
    open(os.environ["ZARN_ATSPI_WORK"] + "/inside", "w").close()
    # libatspi marks its per-interface getters deprecated; they are what it has.
    warnings.filterwarnings("ignore", category=DeprecationWarning)
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
    except (ImportError, ValueError) as e:
        fail("no AT-SPI bindings for %s (python3-gi, gir1.2-atspi-2.0): %s" % (sys.executable, e))

    # The accessibility bus and its registry start on demand, as on a
    # desktop; only here may the run be skipped.
    try:
        if Atspi.init() not in (0, 1):
            skip("AT-SPI could not be initialised")
        desktop = Atspi.get_desktop(0)
        desktop.get_child_count()
    except Exception as e:  # GLib.Error and friends: no accessibility bus
        skip("the accessibility bus does not start here: %s" % e)

    def states(acc):
        return acc.get_state_set()

    def showing(acc):
        return states(acc).contains(Atspi.StateType.SHOWING)

    def label_names(acc):
        names = []
        for rel in acc.get_relation_set():
            if rel.get_relation_type() == Atspi.RelationType.LABELLED_BY:
                names += [rel.get_target(i).get_name() for i in range(rel.get_n_targets())]
        return names

    def find_all(root, pred, limit=20000):
        """Every accessible under ROOT (breadth first, at most LIMIT visited) for which PRED holds."""
        found, queue, seen = [], [root], 0
        while queue and seen < limit:
            acc = queue.pop(0)
            seen += 1
            try:
                if pred(acc):
                    found.append(acc)
                # A combo's list holds its items: nothing to look for there.
                if acc.get_role() in (Atspi.Role.LIST, Atspi.Role.TABLE, Atspi.Role.MENU_BAR):
                    continue
                queue += [c for c in (acc.get_child_at_index(i) for i in range(acc.get_child_count())) if c]
            except Exception:
                continue  # gone while we looked
        return found

    work = os.environ["ZARN_ATSPI_WORK"]
    home = work + "/home/"
    os.makedirs(home + "proj")
    with open(home + "sys.ini", "wb") as f:
        f.write(b"[proj]\r\nrIp=127.0.0.1\r\n")
    project = home + "proj/a11y.dpf"
    # Two pages in two modes: the name follows each one's choice.
    with open(project, "wb") as f:
        f.write(("[dpj]\r\nname=读屏\r\ncount=2\r\nwnd1=甲\r\nwnd2=乙\r\n"
                 "[甲]\r\nworktype=0\r\nlport=0\r\nrip=127.0.0.1\r\nrport=9\r\ncodepage=UTF-8\r\n"
                 "[乙]\r\nworktype=2\r\nlport=0\r\nrip=127.0.0.1\r\nrport=9\r\n").encode("utf-8"))
    env = dict(os.environ, ZARN_HOME=home, HOME=work, XDG_CONFIG_HOME=work + "/config",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    err = open(work + "/zarn.err", "w")
    p = subprocess.Popen([zarn, "--open-all", project], env=env, stdout=err, stderr=subprocess.STDOUT, cwd=work)
    try:
        check(Atspi, desktop, p, find_all, label_names, showing, states)
        p.send_signal(signal.SIGTERM)
        try:
            status = p.wait(WAIT)
        except subprocess.TimeoutExpired:
            fail("zarn still running %.0f s after SIGTERM" % WAIT)
        if status != 0:
            fail("exit status %d after SIGTERM" % status)
    except BaseException:
        if p.poll() is None:
            p.kill()
            p.wait()
        err.close()
        for line in open(work + "/zarn.err", errors="replace"):
            print("  zarn: " + line.rstrip(), file=sys.stderr)
        raise
    note("ok")
    return 0


def check(Atspi, desktop, p, find_all, label_names, showing, states):
    def app():
        if p.poll() is not None:
            fail("zarn ended early (status %s)" % p.returncode)
        for i in range(desktop.get_child_count()):
            a = desktop.get_child_at_index(i)
            try:
                if a and a.get_process_id() == p.pid:
                    return a
            except Exception:
                pass
        return None

    zarn = wait_for("zarn on the accessibility bus", app)
    note("zarn registered as %r" % zarn.get_name())

    def combos_labelled(label):
        zarn.clear_cache()
        return find_all(zarn, lambda a: a.get_role() == Atspi.Role.COMBO_BOX and label in label_names(a))

    # Both pages are built once the open ends.
    modes = wait_for("two mode drop-downs labelled 通讯模式", lambda: len(combos_labelled("通讯模式:")) == 2 and
                     combos_labelled("通讯模式:"))
    names = sorted(c.get_name() for c in modes)
    note("mode drop-downs: %s" % names)
    if names != ["TcpServer", "UDP"]:
        fail("the mode drop-downs are named %s, not by their modes TcpServer and UDP" % names)
    server = next(c for c in modes if c.get_name() == "TcpServer")
    if label_names(server) != ["通讯模式:"]:
        fail("the mode drop-down is labelled by %s" % label_names(server))
    # The label says what it labels.
    label = next(r.get_target(0) for r in server.get_relation_set()
                 if r.get_relation_type() == Atspi.RelationType.LABELLED_BY)
    if label.get_role() != Atspi.Role.LABEL or label.get_name().rstrip(":") != "通讯模式":
        fail("the mode's label is %s %r" % (label.get_role_name(), label.get_name()))
    if not any(r.get_relation_type() == Atspi.RelationType.LABEL_FOR and r.get_target(0).get_name() == "TcpServer"
               for r in label.get_relation_set()):
        fail("the label 通讯模式 is no label-for of its drop-down")

    codes = combos_labelled("编码:")
    names = sorted(c.get_name() for c in codes)
    note("code-page drop-downs: %s" % names)
    if len(codes) != 2 or "UTF-8" not in names or any(not n or n.startswith("编码") for n in names):
        fail("the code-page drop-downs are named %s, not by their items" % names)

    # The connection overview: a table named by its tab, its columns by
    # their captions, each page's row read cell by cell.
    headers = ["序号", "连接名称", "本地端口", "远端IP", "远端端口", "接收字节数",
               "发送字节数", "连接状态", "接收速率", "发送速率", "接收趋势", "记录"]

    def overview():
        zarn.clear_cache()
        tables = find_all(zarn, lambda a: a.get_role() == Atspi.Role.TABLE and a.get_name() == "汇总")
        return tables[0] if len(tables) == 1 and tables[0].get_table_iface().get_n_rows() == 2 else None

    table = wait_for("the overview table 汇总 with two rows", overview).get_table_iface()
    if table.get_n_columns() != len(headers):
        fail("the overview has %d columns" % table.get_n_columns())
    columns = [table.get_column_description(c) for c in range(len(headers))]
    if columns != headers:
        fail("the overview's columns are announced as %s" % columns)
    cells = [[table.get_accessible_at(r, c).get_name() for c in range(len(headers))] for r in range(2)]
    note("overview rows: %s" % cells)
    if sorted((row[0], row[1]) for row in cells) != [("1", "甲"), ("2", "乙")]:
        fail("the overview's id and name cells read %s" % [row[:2] for row in cells])
    for row in cells:
        if row[5] != "0" or row[6] != "0" or row[8] != "0 B/s" or not row[10].startswith("最近60秒接收速率"):
            fail("an overview row reads %s" % row)

    # The send list of the TcpServer page: its toggle and its pane are the
    # drop-down's siblings.
    page = server.get_parent()
    buttons = (Atspi.Role.CHECK_BOX, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.PUSH_BUTTON)
    toggles = find_all(page, lambda a: a.get_role() in buttons and a.get_name() == "发送列表")
    if len(toggles) != 1 or not showing(toggles[0]):
        fail("the TcpServer page has %d 发送列表 toggles (%s)" % (len(toggles), [showing(t) for t in toggles]))
    toggle = toggles[0]
    action = toggle.get_action_iface()
    if action is None:
        fail("the 发送列表 toggle has no Action interface")
    actions = [action.get_action_name(i) for i in range(action.get_n_actions())]
    note("发送列表 is a %s with actions %s" % (toggle.get_role_name(), actions))
    which = next((n for n in ("Toggle", "Press") if n in actions), None)
    if which is None:
        fail("the 发送列表 toggle offers no Toggle or Press action: %s" % actions)
    if states(toggle).contains(Atspi.StateType.CHECKED):
        fail("发送列表 is on before it was used")

    def pane_buttons(shown):
        page.clear_cache()
        edit = find_all(page, lambda a: a.get_role() == Atspi.Role.PUSH_BUTTON and a.get_name() == "编辑…" and
                        showing(a))
        return bool(edit) == shown

    if not pane_buttons(False):
        fail("the send-list pane shows before it was asked for")
    action.do_action(actions.index(which))
    wait_for("发送列表 checked after its %s action" % which,
             lambda: toggle.clear_cache() or states(toggle).contains(Atspi.StateType.CHECKED))
    wait_for("the send-list pane (编辑…) showing after the %s action" % which, lambda: pane_buttons(True))
    note("%s showed the send-list pane" % which)
    action.do_action(actions.index(which))
    wait_for("发送列表 unchecked after a second %s" % which,
             lambda: toggle.clear_cache() or not states(toggle).contains(Atspi.StateType.CHECKED))
    wait_for("the send-list pane hidden after a second %s" % which, lambda: pane_buttons(False))
    note("a second %s hid it" % which)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    zarn = os.path.abspath(sys.argv[1])
    if os.environ.get("ZARN_ATSPI_WORK"):
        return inner(zarn)
    return outer(zarn)


if __name__ == "__main__":
    sys.exit(main())
