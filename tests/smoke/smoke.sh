#!/usr/bin/env bash
# Smoke test of the real binary: start Zarn under Xvfb, wait until its main
# window is mapped, take a screenshot and check it is not blank, then stop
# it with SIGTERM and check that it shut down in order (exit status 0 and
# `last=` written to sys.ini). A last run at QT_SCALE_FACTOR=2 checks that
# the first window fits the 1920x1080 screen.
#   smoke.sh ZARN ZARN_GRAB
set -euo pipefail

zarn=$1
grab=$2
title='Zarn 网络调试助手-Zarn Project'

if [[ ${ZARN_SMOKE_INNER:-} != 1 ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-smoke-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home" "$work/config"
  printf '[proj]\r\nrIp=127.0.0.1\r\n' >"$work/home/sys.ini"
  export ZARN_HOME="$work/home/" XDG_CONFIG_HOME="$work/config" ZARN_SMOKE_WORK="$work" ZARN_SMOKE_INNER=1
  unset QT_QPA_PLATFORM
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$zarn" "$grab"
fi

work=$ZARN_SMOKE_WORK
fail() { echo "smoke: FAIL: $*" >&2; [[ -n ${pid:-} ]] && kill -KILL "$pid" 2>/dev/null; exit 1; }

# One run: start, wait for the window, (first run) take a screenshot, (scaled
# run) check that the window fits the screen, send the signal, check the
# orderly exit.
run_once() {
  local sig=$1 shot=$2 scale=${3:-}
  printf '[proj]\r\nrIp=127.0.0.1\r\n' >"$work/home/sys.ini"
  # A fresh profile: no saved window size.
  rm -rf "$work/config" && mkdir -p "$work/config"
  if [[ -n $scale ]]; then
    QT_SCALE_FACTOR=$scale "$zarn" >"$work/zarn.out" 2>&1 &
  else
    "$zarn" >"$work/zarn.out" 2>&1 &
  fi
  pid=$!

  # Wait (bounded) for the main window with the expected title to be mapped.
  local win=
  for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || { cat "$work/zarn.out" >&2; fail "zarn exited early"; }
    win=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" | awk '{print $1}' | head -n1 || true)
    if [[ -n $win ]] && xwininfo -id "$win" 2>/dev/null | grep -q 'Map State: IsViewable'; then break; fi
    win=
    sleep 0.2
  done
  [[ -n $win ]] || fail "no mapped window titled '$title' within 30 s"
  echo "smoke: window $win mapped"

  if [[ $shot == yes ]]; then
    "$grab" "$work/screen.png" --min-colours 24 || fail "screenshot blank or not taken"
  fi

  if [[ -n $scale ]]; then
    local info x y w h sw sh
    info=$(xwininfo -id "$win")
    x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
    w=$(awk '/Width:/ {print $2}' <<<"$info")
    h=$(awk '/Height:/ {print $2}' <<<"$info")
    read -r sw sh < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
    echo "smoke: scale $scale: window ${w}x${h}+${x}+${y} on ${sw}x${sh}"
    (( x >= 0 && y >= 0 && x + w <= sw && y + h <= sh )) || fail "window does not fit the screen at scale $scale"
  fi

  kill "-$sig" "$pid"
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "zarn still running 10 s after SIG$sig"
  local status=0
  wait "$pid" || status=$?
  pid=
  [[ $status -eq 0 ]] || { cat "$work/zarn.out" >&2; fail "exit status $status after SIG$sig"; }
  grep -q '^last=' "$work/home/sys.ini" || fail "sys.ini has no last= after SIG$sig (shutdown did not run)"
  echo "smoke: SIG$sig: orderly exit"
}

run_once TERM yes
run_once INT no
run_once TERM no 2
echo "smoke: OK"
