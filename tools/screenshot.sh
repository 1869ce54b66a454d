#!/usr/bin/env bash
# Makes docs/screenshot.png: the main window with a demo project of two UDP
# pages open and a few datagrams in their receive areas.
#   tools/screenshot.sh [ZARN] [OUT.png]
# ZARN_GRAB names the zarn_grab helper (default: tests/zarn_grab beside ZARN,
# built on demand).
set -euo pipefail

zarn=$(realpath "${1:-build/zarn}")
out=$(realpath -m "${2:-docs/screenshot.png}")
build=$(dirname "$zarn")
grab=${ZARN_GRAB:-$build/tests/zarn_grab}
[[ -x $grab ]] || cmake --build "$build" --target zarn_grab
title='Zarn 网络调试助手-Zarn Project'

if [[ ${ZARN_SHOT_INNER:-} != 1 ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-shot-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home/proj" "$work/config"
  # Two free UDP ports on loopback.
  read -r p1 p2 < <(python3 - <<'PY'
import socket
socks = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(2)]
for s in socks: s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in socks])
PY
)
  crlf() { sed 's/$/\r/'; }
  crlf >"$work/home/sys.ini" <<INI
[proj]
rIp=127.0.0.1
open=1
default=demo.dpf
INI
  crlf >"$work/home/proj/demo.dpf" <<INI
[dpj]
name=演示工程
count=2
lstId=2
wnd1=温度采集
wnd2=控制终端
[温度采集]
worktype=2
lport=$p1
rip=127.0.0.1
rport=$p2
autoCon=1
interval=1000
sendstr=READ TEMP
[控制终端]
worktype=2
lport=$p2
rip=127.0.0.1
rport=$p1
autoCon=1
disphex=1
interval=1000
sendstr=01 03 00 00 00 02
sendhex=1
crc=1
INI
  export ZARN_HOME="$work/home/" XDG_CONFIG_HOME="$work/config" ZARN_SHOT_INNER=1 ZARN_SHOT_WORK="$work"
  export ZARN_SHOT_PORTS="$p1 $p2"
  unset QT_QPA_PLATFORM
  xvfb-run -a -s "-screen 0 1366x768x24" "$0" "$zarn" "$out"
  exit $?
fi

work=$ZARN_SHOT_WORK
read -r p1 p2 <<<"$ZARN_SHOT_PORTS"
"$zarn" --open-all >"$work/zarn.out" 2>&1 &
pid=$!
trap 'kill -TERM $pid 2>/dev/null || true' EXIT

win=
for _ in $(seq 1 150); do
  kill -0 "$pid" 2>/dev/null || { cat "$work/zarn.out" >&2; echo "zarn exited early" >&2; exit 1; }
  win=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" | awk '{print $1}' | head -n1 || true)
  if [[ -n $win ]] && xwininfo -id "$win" 2>/dev/null | grep -q 'Map State: IsViewable'; then break; fi
  win=
  sleep 0.2
done
[[ -n $win ]] || { echo "main window not mapped" >&2; exit 1; }
# The window keeps its first size: what a new user sees on a 1366×768
# screen.
sleep 1  # the pages open their endpoints once the loop runs

# Traffic for a few seconds, so the overview's rates and trend have
# something to show; the picture is taken while it flows.
python3 - "$p1" "$p2" <<'PY' &
import socket, sys, time
p1, p2 = int(sys.argv[1]), int(sys.argv[2])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for i in range(24):
    s.sendto(("TEMP=%.1f C, HUMI=%d%%, 状态正常\r\n" % (21.5 + (i % 8) * 0.3, 40 + i % 5)).encode(), ("127.0.0.1", p1))
    if i % 6 == 0:
        s.sendto(bytes([0x01, 0x03, 0x04, 0x00, 0xD7 + i // 6, 0x01, 0x90, 0x5A, 0x3C]), ("127.0.0.1", p2))
    time.sleep(0.25)
PY
sender=$!
sleep 4.5
mkdir -p "$(dirname "$out")"
"$grab" "$out" --window "$win" --min-colours 32
wait "$sender"
kill -TERM "$pid"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
trap - EXIT
echo "screenshot: $out"
