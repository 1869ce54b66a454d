#!/usr/bin/env bash
# The real binary under Xvfb, logging two pages to files (one in the text
# format, one raw) while a loopback peer floods them; SIGTERM right after
# the pages answered the last block must leave every received byte in the
# files, and the files that were there before must only have grown.
#   log_signal.sh ZARN
set -euo pipefail

zarn=$1
title='Zarn 网络调试助手-Zarn Project'

if [[ ${ZARN_LOG_INNER:-} != 1 ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-log-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  export ZARN_LOG_WORK="$work" ZARN_LOG_INNER=1
  unset QT_QPA_PLATFORM
  xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$zarn"
  exit $?
fi

work=$ZARN_LOG_WORK
pid=
smoke_name=log_signal
# shellcheck source=tests/smoke/common.sh
source "$(dirname "$0")/common.sh"

mkdir -p "$work/home/proj" "$work/config"
printf '[proj]\r\nrIp=127.0.0.1\r\n' >"$work/home/sys.ini"
# Two free ports, found by binding port 0.
read -r port1 port2 < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
printf 'before\r\n' >"$work/text.log"
# Each page answers a block ending in "#" (the last one of the flood) with
# "OK": once the peer has the answer, the page has handled every block.
{
  printf '[dpj]\r\nname=Log\r\ncount=2\r\nwnd1=text\r\nwnd2=raw\r\n'
  printf '[text]\r\nworktype=0\r\nautoCon=1\r\nlport=%d\r\ncodepage=UTF-8\r\nlog=1\r\nlogfile=%s\r\nlogfmt=text\r\n' \
    "$port1" "$work/text.log"
  printf 'rules=1\r\nrule1=1;re;text;#$;text;0;0;OK;\r\n'
  printf '[raw]\r\nworktype=0\r\nautoCon=1\r\nlport=%d\r\ncodepage=UTF-8\r\nlog=1\r\nlogfile=%s\r\nlogfmt=raw\r\n' \
    "$port2" "$work/raw.bin"
  printf 'rules=1\r\nrule1=1;re;text;#$;text;0;0;OK;\r\n'
} >"$work/home/proj/log.dpf"

# The user chose both files before (they are outside the program's folder).
mkdir -p "$work/config/应用程序向导生成的本地应用程序"
printf '[LogFiles]\nAllowed=%s, %s\n' "$work/text.log" "$work/raw.bin" \
  >"$work/config/应用程序向导生成的本地应用程序/Zarn.conf"

ZARN_HOME="$work/home/" XDG_CONFIG_HOME="$work/config" HOME="$work/config" \
  "$zarn" --open-all "$work/home/proj/log.dpf" >"$work/zarn.out" 2>"$work/zarn.err" &
pid=$!

# The peer: connects to both pages (bounded retries while they open), sends
# each a flood of text without line breaks ending in "#", and waits for
# both answers. It writes what it sent to the two files named.
python3 - "$port1" "$port2" "$work/sent1" "$work/sent2" <<'PY' || fail "the peer did not get both answers"
import socket, sys, time
ports, outs = [int(sys.argv[1]), int(sys.argv[2])], sys.argv[3:5]
deadline = time.monotonic() + 30
socks = []
for p in ports:
    while True:
        try:
            socks.append(socket.create_connection(("127.0.0.1", p), timeout=5))
            break
        except OSError:
            if time.monotonic() > deadline: sys.exit("no page listens on %d" % p)
            time.sleep(0.1)
for i, (s, out) in enumerate(zip(socks, outs)):
    data = b"".join(b"%d," % n for n in range(60000 + i)) + b"#"
    open(out, "wb").write(data)
    s.settimeout(30)
    s.sendall(data)
for s in socks:
    got = b""
    while not got.endswith(b"OK"):
        chunk = s.recv(100)
        if not chunk: sys.exit("connection closed before the answer")
        got += chunk
PY

before1=$(stat -c %s "$work/text.log")
before2=$(stat -c %s "$work/raw.bin" 2>/dev/null || echo 0)
kill -TERM "$pid"
for _ in $(seq 1 500); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.02
done
kill -0 "$pid" 2>/dev/null && fail "still running 10 s after SIGTERM"
status=0
wait "$pid" || status=$?
pid=
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"
note "before SIGTERM the files held $before1 and $before2 bytes"

cmp -s "$work/raw.bin" "$work/sent2" || fail "the raw log is not exactly the bytes sent ($(stat -c %s "$work/raw.bin") of $(stat -c %s "$work/sent2"))"
# The text log: what was there, then the blocks' data after each "收→◆",
# every line ending in CR LF.
python3 - "$work/text.log" "$work/sent1" <<'PY' || fail "the text log does not hold every block"
import re, sys
text, sent = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
assert text.startswith(b"before\r\n"), "the earlier content is gone"
lines = text[len(b"before\r\n"):].split(b"\r\n")
assert lines[-1] == b"", "the last line has no CR LF"
assert all(b"\n" not in l and b"\r" not in l for l in lines), "a line break other than CR LF"
mark = "收→◆".encode()
stamp = re.compile(rb"^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]")
got = b"".join(l.split(mark, 1)[1] for l in lines if mark in l and stamp.match(l))
assert got == sent, "%d of %d bytes" % (len(got), len(sent))
assert any("发→◇OK".encode() in l for l in lines), "no echo of the answer"
assert any(b"127.0.0.1" in l and mark not in l for l in lines), "no line for the client"
PY
note OK
