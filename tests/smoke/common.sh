# Sourced by the scripts that drive the real binary: `fail` and `note`
# naming the script ($smoke_name). fail kills the program ($pid) if it
# runs and shows what it wrote to $work/zarn.err.
fail() {
  echo "$smoke_name: FAIL: $*" >&2
  if [[ -n ${pid:-} ]]; then kill -KILL "$pid" 2>/dev/null || true; fi
  if [[ -f $work/zarn.err ]]; then sed 's/^/  zarn: /' "$work/zarn.err" >&2; fi
  exit 1
}
note() { echo "$smoke_name: $*"; }
