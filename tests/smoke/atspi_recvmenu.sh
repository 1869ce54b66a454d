#!/usr/bin/env bash
# The receive area's menu of the real binary as a screen reader gets it,
# over the AT-SPI bus: Zarn under Xvfb on a session bus of its own (the
# accessibility bus is started on demand), one page open (--open-all), and
# atspi_recvmenu.py listening.
#   atspi_recvmenu.sh ZARN
set -euo pipefail
zarn=$1
here=$(cd "$(dirname "$0")" && pwd)

if [[ ${ZARN_ATSPI_INNER:-} != 1 ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-atspi-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home/proj" "$work/config" "$work/run"
  chmod 700 "$work/run"
  printf '[proj]\r\nrIp=127.0.0.1\r\n' >"$work/home/sys.ini"
  # A UDP page that is not opened: nothing goes on any network.
  printf '[dpj]\r\nname=a\r\ncount=1\r\nwnd1=p1\r\n[p1]\r\nworktype=2\r\nlport=0\r\nrip=127.0.0.1\r\nrport=9\r\n' \
    >"$work/home/proj/a.dpf"
  export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" ZARN_ATSPI_INNER=1
  unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
  exec xvfb-run -a -s "-screen 0 1366x768x24" dbus-run-session -- "$0" "$zarn" "$work/home/"
fi
exec timeout 90 /usr/bin/python3 "$here/atspi_recvmenu.py" "$zarn" "$2"
