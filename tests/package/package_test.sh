#!/usr/bin/env bash
# The Debian package: build it with CPack from the build tree into a
# temporary folder, then check its name, its files, its desktop entry and
# MIME type, its declared run-time dependencies, and that lintian finds no
# error in it.
#   package_test.sh CPACK BUILD_DIR VERSION
set -euo pipefail

cpack=$1
build=$2
version=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "package: FAIL: $*" >&2; exit 1; }

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
arch=$(dpkg --print-architecture)
deb=$work/zarn_${version}_${arch}.deb
[[ -f $deb ]] || { ls "$work" >&2; fail "no $(basename "$deb")"; }

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == zarn ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"

# Files.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/files"
for f in /usr/bin/zarn \
         /usr/share/applications/zarn.desktop \
         /usr/share/icons/hicolor/scalable/apps/zarn.svg \
         /usr/share/man/man1/zarn.1.gz \
         /usr/share/doc/zarn/copyright \
         /usr/share/doc/zarn/changelog.gz \
         /usr/share/mime/packages/zarn.xml \
         /usr/share/doc/zarn/README.md \
         /usr/share/doc/zarn/docs/replies.md \
         /usr/share/doc/zarn/docs/screenshot.png \
         /usr/share/doc/zarn/docs/examples/modbus-slave.dpf \
         /usr/share/doc/zarn/docs/examples/zarn-headless.service; do
  grep -qxF "$f" "$work/files" || { cat "$work/files" >&2; fail "missing $f"; }
done
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
file -b "$work/root/usr/bin/zarn" | grep -q 'ELF.*, stripped' || fail "binary: $(file -b "$work/root/usr/bin/zarn")"
gzip -dc "$work/root/usr/share/man/man1/zarn.1.gz" | grep -q '^\.SH SIGNALS' || fail "manual page without its sections"
grep -q 'MIT licence' "$work/root/usr/share/doc/zarn/copyright" || fail "copyright does not name the licence"
gzip -dc "$work/root/usr/share/doc/zarn/changelog.gz" | head -n1 | grep -qF "zarn ($version)" ||
  fail "the changelog's latest entry is not $version"

# A project opens by double-click: the desktop entry is valid, names the
# program with the file (%f) and the MIME type the package registers for
# *.dpf, which the shared MIME database takes.
root=$work/root
desktop=$root/usr/share/applications/zarn.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects zarn.desktop"
grep -qx 'Exec=zarn %f' "$desktop" || fail "the desktop entry does not pass the file: $(grep '^Exec=' "$desktop")"
mimetype=$(sed -n 's/^MimeType=//p' "$desktop")
[[ $mimetype == 'application/x-zarn-project;' ]] || fail "MimeType=$mimetype"
mkdir -p "$work/mime/packages"
cp "$root/usr/share/mime/packages/zarn.xml" "$work/mime/packages/"
XDG_DATA_HOME=$work XDG_DATA_DIRS=$work update-mime-database "$work/mime" >"$work/mime.log" 2>&1 || { cat "$work/mime.log" >&2; fail "update-mime-database failed"; }
[[ ! -s $work/mime.log ]] || { cat "$work/mime.log" >&2; fail "update-mime-database warns about zarn.xml"; }
grep -qxF '50:application/x-zarn-project:*.dpf' "$work/mime/globs2" ||
  { cat "$work/mime/globs2" >&2; fail "*.dpf is not application/x-zarn-project"; }
grep -q '<comment xml:lang="zh_CN">' "$work/mime/application/x-zarn-project.xml" || fail "no Chinese name of the type"
# The guide 帮助 → 使用说明 opens keeps its links to docs/.
grep -q '](docs/replies.md)' "$root/usr/share/doc/zarn/README.md" || fail "the guide's README does not link docs/"

# Dependencies: the package of every Qt library the program links, the CJK
# font and Qt's Chinese translations.
depends=$(field Depends)
echo "Depends: $depends"
has_dep() { tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | grep -qxF "$1"; }
qtlibs=$(readelf -d "$work/root/usr/bin/zarn" | sed -n 's/.*Shared library: \[\(libQt6[^]]*\)\].*/\1/p')
[[ -n $qtlibs ]] || fail "the program links no Qt library?"
for lib in $qtlibs; do
  pkg=$(dpkg -S "*/$lib" 2>/dev/null | head -n1 | cut -d: -f1)
  [[ -n $pkg ]] || fail "no installed package has $lib"
  has_dep "$pkg" || fail "Depends lacks $pkg (for $lib)"
done
for pkg in fonts-wqy-microhei fonts-dejavu-core qt6-translations-l10n; do
  has_dep "$pkg" || fail "Depends lacks $pkg"
done

# lintian: no error (warnings are listed, not fatal). It exits 2 when it
# found an error, 1 when it could not check.
status=0
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log"
case $status in
  0) ;;
  2) fail "lintian reports errors" ;;
  *) fail "lintian could not check the package (status $status)" ;;
esac
echo "package: OK ($(basename "$deb"))"
