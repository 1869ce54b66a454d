#!/usr/bin/env python3
"""The real binary run without a window and without a display: a TcpServer
page with a reply rule answers a peer, --print shows the blocks on standard
output as they happen, a page on a port in use is told on standard error,
with the port and the reason, while the others run (and ends a --strict run
with status 1), a run in which no page opens ends with status 1, SIGTERM ends
the run with status 0, and the settings and project files are left byte for
byte. A project's log files are written only when the run allows them. Loopback only; every wait is bounded.
   headless.py ZARN
"""
import os
import re
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ZARN = os.path.abspath(sys.argv[1])
# The machine may be loaded: generous bounds, never fixed sleeps.
WAIT = 20.0
END_BOUND = 5.0


def fail(msg):
    print("headless: FAIL: " + msg, file=sys.stderr)
    raise SystemExit(1)


def ping_pong(port, what):
    """One client of PORT sends b"ping" and must get b"pong" back; else fails with WHAT."""
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT) as peer:
        peer.sendall(b"ping")
        peer.settimeout(WAIT)
        if peer.recv(16) != b"pong":
            fail(what)


def note(msg):
    print("headless: " + msg, flush=True)


class Run:
    """Zarn in the background, its two streams read line by line."""
    started = []  # killed at the end should a check fail

    def __init__(self, home, user_home, *args):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                            "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME")}
        env.update(ZARN_HOME=home, HOME=user_home)
        self.p = subprocess.Popen([ZARN, *args], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, cwd=user_home)
        Run.started.append(self.p)
        self.sel = selectors.DefaultSelector()
        self.buf = {}
        self.lines = {"out": [], "err": []}
        for name, f in (("out", self.p.stdout), ("err", self.p.stderr)):
            os.set_blocking(f.fileno(), False)
            self.sel.register(f, selectors.EVENT_READ, name)
            self.buf[name] = b""

    def _pump(self, timeout):
        for key, _ in self.sel.select(timeout):
            data = os.read(key.fileobj.fileno(), 65536)
            if not data:
                self.sel.unregister(key.fileobj)
                continue
            self.buf[key.data] += data
            *whole, self.buf[key.data] = self.buf[key.data].split(b"\n")
            self.lines[key.data] += [w.decode("utf-8", "replace") for w in whole]

    def wait_line(self, stream, pattern, what):
        """The first line of `stream` matching `pattern` (searched from the start)."""
        rx = re.compile(pattern)
        deadline = time.monotonic() + WAIT
        while True:
            for line in self.lines[stream]:
                m = rx.search(line)
                if m:
                    return m
            if time.monotonic() > deadline:
                self.dump()
                fail("no line for %s within %.0f s" % (what, WAIT))
            if self.p.poll() is not None and not self.sel.get_map():
                self.dump()
                fail("zarn ended (status %s) before %s" % (self.p.returncode, what))
            self._pump(0.2)

    def wait_end(self, bound, what):
        t0 = time.monotonic()
        while self.p.poll() is None and time.monotonic() - t0 < bound:
            self._pump(0.05)
        if self.p.poll() is None:
            self.p.kill()
            self.p.wait()
            self.dump()
            fail("%s: still running %.0f s later" % (what, bound))
        while self.sel.get_map():
            self._pump(0.2)
        return self.p.returncode, time.monotonic() - t0

    def end_by(self, sig, bound, what):
        """Sends SIG; the run must end within BOUND with status 0. Returns how long it took."""
        self.p.send_signal(sig)
        status, took = self.wait_end(bound, what)
        if status != 0:
            self.dump()
            fail("exit status %d after %s" % (status, what))
        return took

    def dump(self):
        for name in ("out", "err"):
            for line in self.lines[name]:
                print("  zarn %s: %s" % (name, line), file=sys.stderr)


STAMP = r"\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]"
# A text block with bytes the receive area does not show, and how --print
# and the text log write it.
BINARY = b"AB\x00CD\x01\\\xff"
BINARY_SHOWN = "AB\\x00CD\\x01\\\\\\xFF"

work = tempfile.mkdtemp(prefix="zarn-headless-")
try:
    home = os.path.join(work, "home") + "/"
    user_home = os.path.join(work, "user")
    os.makedirs(home + "proj")
    os.makedirs(user_home)
    with open(home + "sys.ini", "wb") as f:
        f.write(b"[proj]\r\nrIp=127.0.0.1\r\nlast=other.dpf\r\n")
    # A port in use: held here, refused to the page.
    held = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    held.bind(("127.0.0.1", 0))
    held.listen(1)
    busy_port = held.getsockname()[1]
    # A device a TcpClient page connects to, without automatic reconnection.
    device = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    device.bind(("127.0.0.1", 0))
    device.listen(8)
    device.settimeout(WAIT)
    device_port = device.getsockname()[1]
    project = home + "proj/bench.dpf"
    with open(project, "wb") as f:
        f.write(("[dpj]\r\nname=试验台\r\ncount=4\r\nwnd1=应答\r\nwnd2=占用\r\nwnd3=数据报\r\nwnd4=客户\r\n"
                 "[应答]\r\nworktype=0\r\nlport=0\r\nrip=127.0.0.1\r\nrport=9000\r\n"
                 "rules=2\r\nrule1=1;eq;text;ping;text;0;0;pong;\r\nrule2=1;like;text;x;text;0;0;y;\r\n"
                 "msgs=1\r\nmsg1=m;mail;0;0;d;\r\n"
                 "[占用]\r\nworktype=0\r\nlport=%d\r\nrip=127.0.0.1\r\nrport=9000\r\n"
                 "[数据报]\r\nworktype=2\r\nlport=0\r\nrip=127.0.0.1\r\nrport=9\r\n"
                 "[客户]\r\nworktype=1\r\nlport=0\r\nrip=127.0.0.1\r\nrport=%d\r\nautoCon=0\r\n"
                 % (busy_port, device_port)).encode("utf-8"))
    before = {p: open(p, "rb").read() for p in (home + "sys.ini", project)}

    def files_untouched(what):
        for path, data in before.items():
            if open(path, "rb").read() != data:
                fail("%s: %s was changed" % (what, path))
        extra = sorted(set(os.listdir(home)) ^ {"sys.ini", "proj"}) + \
            sorted(set(os.listdir(home + "proj")) ^ {"bench.dpf"}) + os.listdir(user_home)
        if extra:
            fail("%s: files were created: %s" % (what, extra))

    # ---- a run with --print: the rule answers, blocks and events on stdout
    run = Run(home, user_home, "--headless", project, "--print")
    port = int(run.wait_line("out", "^" + STAMP + r" 应答 在端口 (\d+) 打开$", "the server listening").group(1))
    run.wait_line("out", "^" + STAMP + r" 数据报 在端口 \d+ 打开$", "the UDP page open")
    run.wait_line("err", "^" + STAMP + r" 占用 创建失败，请检查端口是否冲突$", "the port in use")
    run.wait_line("err", "^" + STAMP + r" 占用 端口 %d 已被占用$" % busy_port, "the port and the reason")
    run.wait_line("err", "^" + STAMP + r" 应答 规则 2 无法读取，原样保留：1;like;text;x;text;0;0;y;$",
                  "the unreadable rule")
    run.wait_line("err", "^" + STAMP + r" 应答 消息 1 无法读取，原样保留：m;mail;0;0;d;$", "the unreadable message")
    run.wait_line("out", "^" + STAMP + r" 客户 已连接到 127\.0\.0\.1:%d$" % device_port, "the client connected")
    conn, _ = device.accept()
    conn.close()
    run.wait_line("out", "^" + STAMP + r" 客户 与 127\.0\.0\.1:%d 的连接已关闭$" % device_port, "the client closed")
    note("the pages open, a TcpClient without reconnection too; the one on a port in use and the lines "
         "a page cannot read are told on stderr")
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT) as peer:
        me = "127.0.0.1:%d" % peer.getsockname()[1]
        run.wait_line("out", "^" + STAMP + r" 应答 客户端 %s 已连接$" % re.escape(me), "the client accepted")
        peer.sendall(b"ping")
        answer = b""
        deadline = time.monotonic() + WAIT
        while answer != b"pong" and time.monotonic() < deadline:
            chunk = peer.recv(16)
            if not chunk:
                break
            answer += chunk
        if answer != b"pong":
            run.dump()
            fail("the rule answered %r, expected b'pong'" % answer)
        # Seen while the connection is still up: the lines come as it happens.
        run.wait_line("out", "^" + STAMP + r" 应答 收→◆ping$", "the received block")
        run.wait_line("out", "^" + STAMP + r" 应答 发→◇pong$", "the sent block")
        # Every byte of a text block: a zero, a control and a byte that is
        # no GB18030 text are escaped, a backslash doubled.
        peer.sendall(BINARY)
        run.wait_line("out", "^" + STAMP + r" 应答 收→◆" + re.escape(BINARY_SHOWN) + "$", "the escaped block")
    run.wait_line("out", "^" + STAMP + r" 应答 客户端 %s 已断开$" % re.escape(me), "the client gone")
    note("the reply rule answers; events and blocks reach stdout as they happen, every byte kept")
    # Nobody reads standard output for a while: far more than a pipe holds
    # piles up, and the page answers all the same; then every line arrives.
    exchanges = 1500
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT) as peer:
        for i in range(exchanges):
            peer.sendall(b"ping")
            if peer.recv(16) != b"pong":
                fail("no answer while standard output was not read (exchange %d)" % i)
    deadline = time.monotonic() + WAIT
    while sum(1 for l in run.lines["out"] if l.endswith(" 应答 发→◇pong")) < exchanges + 1:
        if time.monotonic() > deadline:
            fail("the lines written while nobody read did not all arrive")
        run._pump(0.2)
    note("a stalled reader of stdout holds nothing up; its %d lines arrive later" % (2 * exchanges))
    took = run.end_by(signal.SIGTERM, END_BOUND, "SIGTERM")
    if any("收→" in l or "发→" in l for l in run.lines["err"]):
        fail("blocks on stderr")
    files_untouched("--print run")
    note("SIGTERM: ended in %.0f ms with status 0; sys.ini and the project unchanged" % (took * 1000))

    # ---- without --print: events only
    run = Run(home, user_home, "--headless", project)
    port = int(run.wait_line("out", r"应答 在端口 (\d+) 打开$", "the server listening").group(1))
    ping_pong(port, "no answer without --print")
    run.wait_line("out", r" 应答 客户端 127\.0\.0\.1:\d+ 已断开$", "the client gone")
    run.end_by(signal.SIGINT, END_BOUND, "SIGINT")
    if any("收→" in l or "发→" in l for l in run.lines["out"]):
        run.dump()
        fail("blocks on stdout without --print")
    files_untouched("plain run")
    note("without --print only the events; SIGINT ends with status 0")

    # ---- --strict: the port in use ends the run with status 1
    run = Run(home, user_home, "--headless", project, "--strict")
    status, _ = run.wait_end(WAIT, "--strict")
    if status != 1:
        run.dump()
        fail("--strict: exit status %d, expected 1" % status)
    if not any(re.search(" 占用 创建失败，请检查端口是否冲突$", l) for l in run.lines["err"]):
        run.dump()
        fail("--strict: the failure was not told")
    if not any(re.search(" 应答 在端口 \\d+ 打开$", l) for l in run.lines["out"]):
        run.dump()
        fail("--strict: the page before it did not open")
    files_untouched("--strict run")
    note("--strict: the port in use ends the run with status 1")

    # ---- a page that logs to a file does so without a window too
    logged = home + "proj/logged.dpf"
    log_file = os.path.join(work, "logged.log")
    with open(logged, "wb") as f:
        f.write(("[dpj]\r\nname=记录\r\ncount=1\r\nwnd1=记\r\n"
                 "[记]\r\nworktype=0\r\nlport=0\r\nrip=127.0.0.1\r\nrport=9000\r\n"
                 "rules=1\r\nrule1=1;eq;text;ping;text;0;0;pong;\r\nlog=1\r\nlogfile=%s\r\n"
                 % log_file).encode("utf-8"))
    before[logged] = open(logged, "rb").read()
    # A file outside the program's log folder: allowed for this run.
    run = Run(home, user_home, "--headless", logged, "--allow-log", log_file)
    port = int(run.wait_line("out", r" 记 在端口 (\d+) 打开$", "the logging page listening").group(1))
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT) as peer:
        peer.sendall(b"ping")
        peer.settimeout(WAIT)
        if peer.recv(16) != b"pong":
            fail("the logging page did not answer")
        peer.sendall(BINARY)
    # The close is told after every byte before it was read.
    run.wait_line("out", r" 记 客户端 127\.0\.0\.1:\d+ 已断开$", "the client gone")
    run.end_by(signal.SIGTERM, END_BOUND, "SIGTERM of the logging run")
    # In the page's code page: the program's default, GB18030.
    text = open(log_file, "rb").read().decode("gb18030", "replace")
    for want in ("]收→◆ping\r\n", "]发→◇pong\r\n", "]收→◆" + BINARY_SHOWN + "\r\n", " 记 在端口 %d 打开\r\n" % port):
        if want not in text:
            fail("the log lacks %r:\n%s" % (want, text))
    os.remove(logged)
    del before[logged]
    files_untouched("logging run")
    note("a page logs to its file in a run without a window; SIGTERM writes it out")

    # ---- no page could open: the run ends by itself, --strict or not
    dead = home + "proj/dead.dpf"
    with open(dead, "wb") as f:
        f.write(("[dpj]\r\nname=死\r\ncount=1\r\nwnd1=占用\r\n"
                 "[占用]\r\nworktype=0\r\nlport=%d\r\nrip=127.0.0.1\r\nrport=9000\r\n"
                 % busy_port).encode("utf-8"))
    before[dead] = open(dead, "rb").read()
    run = Run(home, user_home, "--headless", dead)
    status, _ = run.wait_end(WAIT, "a run with no page open")
    if status != 1 or not any(re.search("^" + STAMP + " 没有能打开的页面，结束运行$", l) for l in run.lines["err"]):
        run.dump()
        fail("no page open: status %d" % status)
    os.remove(dead)
    del before[dead]
    files_untouched("no page open")
    note("no page could open: told on stderr, status 1 without --strict")

    # ---- a project from elsewhere names the user's files: never written
    # unless the run allows them; never through a link; a relative name is
    # the project's
    victim = os.path.join(work, "victim")
    os.makedirs(victim)
    bashrc = os.path.join(victim, ".bashrc")
    with open(bashrc, "wb") as f:
        f.write(b"export PATH=$HOME/bin:$PATH\n")
    link = os.path.join(victim, "link.log")
    os.symlink(bashrc, link)
    hostile = home + "proj/hostile.dpf"
    page = ("[%s]\r\nworktype=0\r\nlport=0\r\nrip=127.0.0.1\r\nrport=9000\r\n"
            "rules=1\r\nrule1=1;eq;text;ping;text;0;0;pong;\r\nlog=1\r\nlogfmt=raw\r\nlogfile=%s\r\n")
    with open(hostile, "wb") as f:
        f.write(("[dpj]\r\nname=外来\r\ncount=3\r\nwnd1=rc\r\nwnd2=ln\r\nwnd3=rel\r\n"
                 + page % ("rc", bashrc) + page % ("ln", link) + page % ("rel", "x.bin")).encode("utf-8"))
    before[hostile] = open(hostile, "rb").read()
    rel_log = home + "proj/x.bin"
    # The link allowed relative to where the run starts (the user's home).
    run = Run(home, user_home, "--headless", hostile, "--allow-log", os.path.relpath(link, user_home),
              "--allow-log", rel_log)
    ports = {}
    for name in ("rc", "ln", "rel"):
        ports[name] = int(run.wait_line("out", r" %s 在端口 (\d+) 打开$" % name, "page %s listening" % name).group(1))
    run.wait_line("err", "^" + STAMP + r" rc：工程要求记录到 %s，未被允许，不记录（允许它：--allow-log %s）$"
                  % (re.escape(bashrc), re.escape(bashrc)), "the refused file told")
    run.wait_line("err", "^" + STAMP + r" ln：无法写入记录文件 %s（是符号链接），已停止记录$" % re.escape(link),
                  "the link refused")
    for name in ("rc", "ln", "rel"):
        ping_pong(ports[name], "page %s did not answer" % name)
    run.wait_line("out", r" rel 客户端 127\.0\.0\.1:\d+ 已断开$", "the client of rel gone")
    run.end_by(signal.SIGTERM, END_BOUND, "SIGTERM of the hostile run")
    if open(bashrc, "rb").read() != b"export PATH=$HOME/bin:$PATH\n" or not os.path.islink(link):
        fail("the hostile project changed %s or its link" % bashrc)
    if open(rel_log, "rb").read() != b"ping":
        fail("the relative log file in the project's folder holds %r" % open(rel_log, "rb").read())
    os.remove(rel_log)
    os.remove(hostile)
    del before[hostile]
    files_untouched("hostile run")
    note("a project's log files: refused unless --allow-log names them, never through a link, "
         "a relative name in the project's folder")

    # ---- no project to run
    run = Run(home, user_home, "--headless", home + "proj/missing.dpf")
    status, _ = run.wait_end(WAIT, "missing project")
    if status != 1 or not any("找不到工程文件" in l for l in run.lines["err"]):
        run.dump()
        fail("a missing project: status %d" % status)
    files_untouched("missing project")
    note("a missing project: told on stderr, status 1, nothing created")
    # ---- a signal while the pages of a large project still open
    big = home + "proj/big.dpf"
    n = 600
    with open(big, "wb") as f:
        f.write(("[dpj]\r\nname=大\r\ncount=%d\r\n" % n).encode("utf-8"))
        f.write("".join("wnd%d=u%d\r\n" % (i, i) for i in range(1, n + 1)).encode())
        f.write("".join("[u%d]\r\nworktype=2\r\nlport=0\r\nrip=127.0.0.1\r\nrport=9\r\n" % i
                        for i in range(1, n + 1)).encode())
    before[big] = open(big, "rb").read()
    run = Run(home, user_home, "--headless", big)
    run.wait_line("out", r" u1 在端口 \d+ 打开$", "the first page open")
    took = run.end_by(signal.SIGTERM, END_BOUND * 2, "SIGTERM while opening")
    opened = sum(1 for l in run.lines["out"] if "在端口" in l)
    os.remove(big)
    del before[big]
    files_untouched("signal while opening")
    note("SIGTERM while %d of %d pages were open: ended in %.0f ms with status 0" % (opened, n, took * 1000))
    held.close()
    device.close()
finally:
    for p in Run.started:
        if p.poll() is None:
            p.kill()
            p.wait()
    shutil.rmtree(work, ignore_errors=True)
note("PASS")
