#!/usr/bin/env bash
# Builds the Debian package from this build folder and checks it the way a user's machine would
# meet it: the desktop entry, icons and AppStream metadata pass their validators; every library
# the program links comes from a package the .deb depends on; and the package installs with dpkg
# and the installed program starts (offscreen, until its first frame) before it is removed again.
# Without root, or when a Mebrix package is already installed here, the program is started from
# the unpacked package instead of a real installation.
#
#   check_package.sh <build folder>
set -euo pipefail
build=$1
app_id=com.drovanta.Mebrix
work=$(mktemp -d /tmp/mebrix-package.XXXXXX)
installed=
cleanup() {
  if [ -n "$installed" ]; then dpkg --purge mebrix >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/mebrix_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package built"
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

# Contents in their standard places.
root="$work/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/Mebrix usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/$app_id.svg; do
  [ -f "$root/$file" ] || fail "missing /$file"
done
for size in 16 22 24 32 48 64 128 256 512; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [ -f "$png" ] || fail "missing icon ${size}x${size}"
  # Width and height from the PNG header (bytes 16-23, big-endian).
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "icon ${size}x${size} is $dims"
done
desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$app_id.metainfo.xml"

# Dependencies: every library the program links directly comes from a package it depends on.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/ //g' | grep -v '^$' | sort -u)
for required in libqt6widgets6 libqt6svg6 qt6-qpa-plugins libsecret-1-0; do
  echo "$names" | grep -qx "$required" || fail "Depends lacks $required"
done
ldd "$root/usr/bin/Mebrix" >"$work/ldd" || fail "ldd failed"
if grep -q "not found" "$work/ldd"; then cat "$work/ldd"; fail "unresolved libraries"; fi
for needed in $(readelf -d "$root/usr/bin/Mebrix" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  # "lib => path (addr)", or for the dynamic loader "path (addr)".
  path=$(awk -v lib="$needed" '$1 == lib { print $3 } $1 ~ ("/" lib "$") { print $1 }' "$work/ldd" | head -n 1)
  [ -n "$path" ] || fail "$needed not resolved"
  owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1) \
    || owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1) || true
  [ -n "$owner" ] || fail "$needed ($path) belongs to no package"
  echo "$names" | grep -qx "$owner" || fail "$needed comes from $owner, which Depends does not name"
done
# Every package named exists (it is installed here, as dpkg -i below requires; apt-cache is slow).
for name in $names; do
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "ok installed" || fail "package $name is not installed here"
done

# Install and start.
program="$root/usr/bin/Mebrix"
if [ "$(id -u)" -eq 0 ] && ! dpkg-query -W -f='${Status}' mebrix 2>/dev/null | grep -q "ok installed"; then
  installed=1
  dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
  program=/usr/bin/Mebrix
  for file in /usr/share/applications/$app_id.desktop /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
      /usr/share/icons/hicolor/48x48/apps/$app_id.png; do
    dpkg -S "$file" >/dev/null 2>&1 || fail "$file is not installed by the package"
  done
  echo "installed with dpkg -i"
fi
mkdir -p "$work/home"
output=$(cd "$work/home" && env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" MEBRIX_PROVIDED_APPLIANCES= \
  QT_QPA_PLATFORM=offscreen MEBRIX_EXIT_AFTER_FIRST_FRAME=1 timeout 60 "$program" 2>"$work/stderr") \
  || { cat "$work/stderr"; fail "$program did not start (exit $?)"; }
echo "$output" | grep -q "^first-frame" || { cat "$work/stderr"; fail "no first frame"; }
echo "started: $program ($output)"
