#!/usr/bin/env bash
# The real binary under Xvfb, tried the ways that used to hurt: files named
# on the command line that are no project, single-dash arguments, a signal
# while a start-up box is open or while --open-all is opening thousands of
# pages, temporary files of a crashed save, and (as an unprivileged user)
# read-only project and settings files. Every run must end with exit status
# 0 within seconds of SIGTERM and leave the files as they must be.
#   files_signals.sh ZARN
set -euo pipefail

zarn=$1
title='Zarn 网络调试助手-Zarn Project'

if [[ ${ZARN_FS_INNER:-} != 1 ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-files-XXXXXX")
  chmod 755 "$work"
  trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
  export ZARN_FS_WORK="$work" ZARN_FS_INNER=1
  unset QT_QPA_PLATFORM
  # -ac: an unprivileged user may use the display too.
  xvfb-run -a -s "-ac -screen 0 1280x800x24" "$0" "$zarn"
  exit $?
fi

work=$ZARN_FS_WORK
pid=
smoke_name=files_signals
# shellcheck source=tests/smoke/common.sh
source "$(dirname "$0")/common.sh"

# A fresh program folder and window profile for each run.
fresh_home() {
  rm -rf "$work/home" "$work/config"
  mkdir -p "$work/home/proj" "$work/config"
  printf '[proj]\r\nrIp=127.0.0.1\r\n' >"$work/home/sys.ini"
}

# start [PREFIX...] -- ARGS...: starts Zarn in the background as $pid.
start() {
  local prefix=()
  while [[ $1 != -- ]]; do prefix+=("$1"); shift; done
  shift
  ZARN_HOME="$work/home/" XDG_CONFIG_HOME="$work/config" HOME="$work/config" \
    "${prefix[@]}" "$zarn" "$@" >"$work/zarn.out" 2>"$work/zarn.err" &
  pid=$!
}

# Waits (bounded) until a window titled $1 is mapped.
wait_window() {
  local name=$1 win
  for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || fail "zarn exited early while waiting for '$name'"
    win=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$name\"" | awk '{print $1}' || true)
    for w in $win; do
      xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
    done
    sleep 0.2
  done
  fail "no mapped window titled '$name' within 30 s"
}

# Sends SIGTERM and checks an orderly end with status 0. The bound catches an
# end that waits on something; it is no speed figure (tests run side by side
# on a loaded machine, where the 2000-page case has taken over a second).
term_and_check() {
  local what=$1 t0 t1 ms status=0
  t0=$(date +%s%N)
  kill -TERM "$pid"
  for _ in $(seq 1 500); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  t1=$(date +%s%N)
  kill -0 "$pid" 2>/dev/null && fail "$what: still running 10 s after SIGTERM"
  wait "$pid" || status=$?
  pid=
  ms=$(((t1 - t0) / 1000000))
  [[ $status -eq 0 ]] || fail "$what: exit status $status after SIGTERM"
  ((ms <= 3000)) || fail "$what: took $ms ms to end after SIGTERM"
  note "$what: ended in $ms ms with status 0"
}

has_line() { grep -qx -- "$2" < <(tr -d '\r' <"$1"); }
# The page list: the [dpj] section, byte for byte. Open pages also write their
# own sections when the program ends, so the rest of the file may grow.
dpj_of() { awk '/^\[/{in_dpj = ($0 ~ /^\[dpj\]\r?$/)} in_dpj' "$1"; }
same_page_list() { cmp -s <(dpj_of "$1") <(dpj_of "$2"); }

# ---- the command line: -h and unknown single-dash options create nothing
mkdir -p "$work/cwd" "$work/emptyhome"
(cd "$work/cwd" && ZARN_HOME="$work/emptyhome/" "$zarn" -h >"$work/help.out" 2>&1) ||
  fail "zarn -h: exit status $?"
grep -q '^Usage: ' "$work/help.out" || fail "zarn -h printed no help"
(cd "$work/cwd" && ZARN_HOME="$work/emptyhome/" "$zarn" --help) | cmp -s - "$work/help.out" ||
  fail "zarn -h and zarn --help differ"
(cd "$work/cwd" && ZARN_HOME="$work/emptyhome/" "$zarn" --version) | grep -q '^Zarn [0-9]' ||
  fail "zarn --version printed no version"
status=0
(cd "$work/cwd" && ZARN_HOME="$work/emptyhome/" "$zarn" -platform offscreen >"$work/opt.out" 2>&1) || status=$?
[[ $status -eq 2 ]] || fail "zarn -platform offscreen: exit status $status, expected 2"
grep -q "unknown option '-platform'" "$work/opt.out" || fail "zarn -platform: no unknown-option message"
created=$(find "$work/cwd" "$work/emptyhome" -mindepth 1)
[[ -z $created ]] || fail "files were created: $created"
note "-h shows the help, --version the version, -platform is an unknown option, no file created"

# ---- files that are no project, named on the command line: never written
printf '# Notes\n\nSome text\nkey=value\n[section]\nno line end' >"$work/notes.txt"
{ printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR'; head -c 96000 /dev/urandom; } >"$work/picture.png"
for f in notes.txt picture.png; do
  fresh_home
  cp "$work/$f" "$work/$f.orig"
  start -- "$work/$f"
  wait_window "$title"
  wait_window '提示'  # "不是工程文件 ..."
  term_and_check "$f (signal while its message is open)"
  cmp -s "$work/$f" "$work/$f.orig" || fail "$f was changed"
  has_line "$work/home/sys.ini" 'last=' || fail "$f: last= not written"
done

# ---- SIGTERM while a start-up box is open (--open-all, port in use)
fresh_home
# Two servers on one port: whichever fails (the second, or both when
# another program holds the port) shows the box. Nothing connects.
port=$((20000 + RANDOM % 20000))
{
  printf '[dpj]\r\nname=Busy\r\ncount=3\r\nwnd1=s1\r\nwnd2=s2\r\nwnd3=s3\r\n'
  for s in s1 s2; do printf '[%s]\r\nworktype=0\r\nautoCon=1\r\nlport=%d\r\n' "$s" "$port"; done
} >"$work/home/proj/busy.dpf"
cp "$work/home/proj/busy.dpf" "$work/busy.orig"
start -- --open-all "$work/home/proj/busy.dpf"
wait_window "$title"
wait_window '提示'  # "创建失败，请检查端口是否冲突"
term_and_check "start-up box"
has_line "$work/home/sys.ini" 'last=busy.dpf' || fail "start-up box: last=busy.dpf not written"
same_page_list "$work/home/proj/busy.dpf" "$work/busy.orig" || fail "start-up box: the page list was not kept"

# ---- SIGTERM two seconds into opening 2000 pages
fresh_home
{
  printf '[dpj]\r\nname=Many\r\ncount=2000\r\n'
  for i in $(seq 1 2000); do printf 'wnd%d=p%d\r\n' "$i" "$i"; done
} >"$work/home/proj/many.dpf"
cp "$work/home/proj/many.dpf" "$work/many.orig"
start -- --open-all "$work/home/proj/many.dpf"
wait_window "$title"
sleep 2  # the scenario: the signal comes while the pages are opening
kill -0 "$pid" 2>/dev/null || fail "2000 pages: zarn ended by itself"
term_and_check "2000 pages"
has_line "$work/home/sys.ini" 'last=many.dpf' || fail "2000 pages: last=many.dpf not written"
same_page_list "$work/home/proj/many.dpf" "$work/many.orig" || fail "2000 pages: the page list was not kept"

# ---- temporary files of a crashed save are gone after a start
fresh_home
printf '[dpj]\r\ncount=0\r\n' >"$work/home/proj/t.dpf"
head -c 100000 /dev/zero >"$work/home/proj/t.dpf.tmp999999999-1"
head -c 100 /dev/zero >"$work/home/sys.ini.tmp999999999-7"
start --
wait_window "$title"
[[ ! -e $work/home/proj/t.dpf.tmp999999999-1 && ! -e $work/home/sys.ini.tmp999999999-7 ]] ||
  fail "stale temporary files are still there"
[[ -e $work/home/proj/t.dpf ]] || fail "the project beside the temporary file went too"
term_and_check "stale temporary files"

# ---- read-only project and sys.ini, as a user who may not write them
unpriv=()
if [[ $(id -u) -ne 0 ]]; then
  unpriv=()
elif command -v setpriv >/dev/null; then
  unpriv=(setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups)
elif command -v runuser >/dev/null; then
  unpriv=(runuser -u nobody --)
else
  note "SKIP read-only files: neither setpriv nor runuser can drop root, and root may write anything"
  unpriv=(none)
fi
if [[ ${unpriv[0]:-} != none ]]; then
  fresh_home
  # A save would change both files: the count is missing, last differs.
  printf '[dpj]\nname=RO\nwnd1=a\nwnd2=b\n[a]\nlport=7\n' >"$work/home/proj/ro.dpf"
  printf '[proj]\r\nrIp=127.0.0.1\r\nopen=2\r\nlast=ro.dpf\r\nlPort=1' >"$work/home/sys.ini"
  printf '[proj]\r\nrIp=127.0.0.1\r\nopen=2\r\nlast=ro.dpf\r\nlPort=1' >"$work/sys.orig"
  cp "$work/home/proj/ro.dpf" "$work/ro.orig"
  chmod 0444 "$work/home/proj/ro.dpf" "$work/home/sys.ini"
  [[ $(id -u) -eq 0 ]] && chown -R nobody "$work/home" "$work/config"
  start "${unpriv[@]}" --
  wait_window "$title"
  term_and_check "read-only files"
  cmp -s "$work/home/proj/ro.dpf" "$work/ro.orig" || fail "read-only project was changed"
  cmp -s "$work/home/sys.ini" "$work/sys.orig" || fail "read-only sys.ini was changed"
  [[ $(stat -c %a "$work/home/proj/ro.dpf") == 444 && $(stat -c %a "$work/home/sys.ini") == 444 ]] ||
    fail "read-only files changed mode"
  grep -qF "无法保存工程文件 $work/home/proj/ro.dpf" "$work/zarn.err" || fail "no message for the project file"
  grep -qF "无法保存设置文件 $work/home/sys.ini" "$work/zarn.err" || fail "no message for sys.ini"
  [[ -z $(find "$work/home" -name '*.tmp*') ]] || fail "temporary files left: $(find "$work/home" -name '*.tmp*')"
  note "read-only files: unchanged, both failures reported"
fi

note OK
