#!/usr/bin/env bash
# Runs a test program as an unprivileged user. Root may read and write any
# file, so the cases about files the user may not write or read mean
# something only without it (run as root, they skip themselves).
#   as_unprivileged.sh PROGRAM [ARGS...]
# Exit status 77 (skipped) when root cannot be dropped.
set -euo pipefail

if [[ $(id -u) -ne 0 ]]; then exec "$@"; fi
if command -v setpriv >/dev/null; then
  drop=(setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups)
elif command -v runuser >/dev/null; then
  drop=(runuser -u nobody --)
else
  echo "SKIP: neither setpriv nor runuser is available to run these cases as an unprivileged user"
  exit 77
fi
if ! "${drop[@]}" test -x "$1"; then
  echo "SKIP: $1 cannot be run by user nobody (a folder on its path is private)"
  exit 77
fi
home=$(mktemp -d "${TMPDIR:-/tmp}/zarn-unprivileged-XXXXXX")
trap 'rm -rf "$home"' EXIT
chown nobody "$home"
HOME=$home TMPDIR=$home "${drop[@]}" "$@"
