#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh (cpack) made:
#   scripts/check-package.sh [build/kestrova_<version>_amd64.deb]
#  1. the control fields: name, version (the project's), architecture, and a Depends line
#     that names the libraries the program links and what it loads at run time;
#  2. the contents: the program in /usr/bin, the desktop entry, the icon in every size, the
#     AppStream metadata, the manual page and the Debian documents, all owned by root, and
#     nothing outside /usr;
#  3. lintian: errors and warnings fail (the accepted ones are overridden, each with its
#     reason, in packaging/lintian-overrides);
#  4. the desktop entry (desktop-file-validate) and the AppStream metadata (appstreamcli);
#  5. the program unpacked from the package: no RPATH or RUNPATH (nothing leads into the
#     build tree), every library found, --version, and a start on Qt's offscreen platform
#     that keeps its data in the user's data folder and writes nothing beside the program;
#  6. apt resolves the dependencies (apt-get install --simulate);
#  7. the package installed with apt into a throw-away Debian 12 root (mmdebstrap; needs
#     root and Debian's mirror): started as a user from its desktop entry's Exec line, the
#     program makes its database in ~/.local/share/Kestrova and leaves a data file and a
#     "portable" marker found in /usr/bin alone. KESTROVA_PACKAGE_ROOT=0 skips this step;
#     it is skipped too (with a note) when the root itself cannot be made here.
# Every check runs; the script fails when any of them did.
set -euo pipefail
cd "$(dirname "$0")/.."

deb=${1:-}
if [ -z "$deb" ]; then
  debs=(build/kestrova_*.deb)
  [ -e "${debs[0]}" ] || { echo "no package in build/: run scripts/package.sh first" >&2; exit 1; }
  deb=${debs[-1]}
fi
deb=$(realpath "$deb")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
app_id=$(sed -n 's/^set(KESTROVA_APP_ID "\(.*\)")$/\1/p' CMakeLists.txt)
icon_sizes="16 22 24 32 48 64 128 256"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }
step() { echo; echo "== $*"; }

work=$(mktemp -d)
# mmdebstrap unmounts what it mounted in the throw-away root; should a mount be left
# there all the same, the folder is left alone rather than removed through it.
cleanup() {
  if grep -qF " $work/" /proc/mounts; then
    echo "mounts left under $work: not removed"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

step "package file"
[ "$(basename "$deb")" = "kestrova_${version}_amd64.deb" ] \
  && pass "named kestrova_${version}_amd64.deb" \
  || fail "named $(basename "$deb"), expected kestrova_${version}_amd64.deb"

step "control fields (dpkg-deb --info)"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kestrova ] && pass "Package: kestrova" || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] && pass "Version: $version" || fail "Version: $(field Version), the project is $version"
[ "$(field Architecture)" = amd64 ] && pass "Architecture: amd64" || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
# The libraries the program links (found by dpkg-shlibdeps), and what it loads without
# linking: the platform plugins, Qt's Chinese translations and a Chinese font.
# The package names in it, one a line, without versions.
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libsqlite3-0 libpq5 \
           libsodium23 libxlsxwriter4 libc6 libstdc++6 qt6-qpa-plugins qt6-translations-l10n \
           fonts-wqy-microhei; do
  grep -qxF "$dep" <<<"$depends_names" && pass "Depends names $dep" || fail "Depends lacks $dep"
done
grep -q "fonts-arphic-uming" <<<"$(field Recommends)" && pass "Recommends the 宋体/楷体 fonts" \
  || fail "Recommends lacks fonts-arphic-uming"
dpkg-deb --info "$deb" md5sums >/dev/null 2>&1 && pass "md5sums present" || fail "no md5sums"

step "contents (dpkg-deb --contents)"
dpkg-deb --contents "$deb" >"$work/contents"
paths=$(awk '{print $6}' "$work/contents")
expect=(./usr/bin/kestrova
        "./usr/share/applications/$app_id.desktop"
        "./usr/share/metainfo/$app_id.metainfo.xml"
        ./usr/share/man/man1/kestrova.1.gz
        ./usr/share/doc/kestrova/copyright
        ./usr/share/doc/kestrova/changelog.gz)
for size in $icon_sizes; do
  expect+=("./usr/share/icons/hicolor/${size}x${size}/apps/kestrova.png")
done
for path in "${expect[@]}"; do
  grep -qxF "$path" <<<"$paths" && pass "holds $path" || fail "lacks $path"
done
grep -E '^-rwxr-xr-x root/root .* \./usr/bin/kestrova$' "$work/contents" >/dev/null \
  && pass "the program is rwxr-xr-x root/root" || fail "the program's mode or owner: $(grep ' ./usr/bin/kestrova$' "$work/contents")"
outside=$(grep -vE '^\./$|^\./usr(/|$)' <<<"$paths" || true)
[ -z "$outside" ] && pass "nothing outside /usr" || fail "files outside /usr: $outside"
notroot=$(awk '$2 != "root/root"' "$work/contents")
[ -z "$notroot" ] && pass "everything owned by root" || fail "not owned by root: $notroot"

step "lintian"
lintian_args=(--fail-on error,warning --display-info)
if lintian "${lintian_args[@]}" "$deb" >"$work/lintian" 2>&1; then
  pass "lintian: no errors or warnings"
else
  fail "lintian"
fi
sed 's/^/  /' "$work/lintian"

step "unpacked program"
root=$work/unpacked
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/kestrova
runpath=$(readelf -d "$program" | grep -E 'R(UN)?PATH' || true)
[ -z "$runpath" ] && pass "no RPATH or RUNPATH" || fail "the program carries a library path: $runpath"
missing=$(ldd "$program" | grep 'not found' || true)
[ -z "$missing" ] && pass "ldd finds every library" || fail "libraries not found: $missing"
if ldd "$program" | grep -F "$PWD" >/dev/null; then
  fail "links a library from the source or build tree: $(ldd "$program" | grep -F "$PWD")"
else
  pass "links nothing from the source or build tree"
fi
said=$("$program" --version 2>&1 || true)
[ "$said" = "kestrova $version" ] && pass "--version says \"$said\"" || fail "--version said: $said"

desktop=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" >"$work/dfv" 2>&1 && [ ! -s "$work/dfv" ] \
  && pass "desktop-file-validate" || fail "desktop-file-validate: $(cat "$work/dfv")"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Name)" = Kestrova ] && pass "Name=Kestrova" || fail "Name=$(entry Name)"
[ -n "$(entry 'Name\[zh_CN\]')" ] && pass "Name[zh_CN]=$(entry 'Name\[zh_CN\]')" || fail "no Name[zh_CN]"
[ "$(entry Categories)" = "Office;" ] && pass "Categories=Office;" || fail "Categories=$(entry Categories)"
[ -x "$root/usr/bin/$(entry Exec | cut -d' ' -f1)" ] && pass "Exec names the installed program" \
  || fail "Exec=$(entry Exec) is not in /usr/bin"
for size in $icon_sizes; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$(entry Icon).png
  # A PNG's width and height: bytes 16-23, in its IHDR chunk.
  dims=$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
  [ "$dims" = "${size}x${size}" ] && pass "icon ${size}x${size}" || fail "icon $png is ${dims:-missing}"
done
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$work/asv" 2>&1 \
  && pass "appstreamcli validate" || fail "appstreamcli validate: $(cat "$work/asv")"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
  && pass "the metadata launches the desktop entry" || fail "the metadata's launchable is not $app_id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" && pass "the metadata names release $version" \
  || fail "the metadata has no release $version"

# A start as a user would make it, on the offscreen platform: the program chooses its data
# folder at once (its single-instance lock appears there) and runs on (at the login
# window) until it is stopped; nothing is written beside it.
home=$work/home
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
before=$(ls -A "$root/usr/bin")
env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
  XDG_RUNTIME_DIR="$work/runtime" "$program" >"$work/run.log" 2>&1 &
pid=$!
for _ in $(seq 150); do
  [ -e "$home/.local/share/Kestrova/kestrova.lock" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
sleep 2
if kill -0 $pid 2>/dev/null; then
  pass "started, and running"
  kill $pid
else
  fail "the program ended by itself: $(cat "$work/run.log")"
fi
wait $pid 2>/dev/null || true
[ -e "$home/.local/share/Kestrova/kestrova.lock" ] && pass "its data folder is ~/.local/share/Kestrova" \
  || fail "no lock file in ~/.local/share/Kestrova: $(find "$home" | head)"
[ "$(ls -A "$root/usr/bin")" = "$before" ] && pass "nothing written beside the program" \
  || fail "written beside the program: $(ls -A "$root/usr/bin")"

step "dependencies resolve (apt-get install --simulate)"
if apt-get install --simulate "$deb" >"$work/apt" 2>&1 \
   || { apt-get update -qq >/dev/null 2>&1 && apt-get install --simulate "$deb" >"$work/apt" 2>&1; }; then
  pass "apt resolves every dependency"
else
  fail "apt cannot install the package: $(tail -n 20 "$work/apt")"
fi

step "installed into a throw-away Debian 12 root"
if [ "${KESTROVA_PACKAGE_ROOT:-1}" = 0 ]; then
  echo "skipped: KESTROVA_PACKAGE_ROOT=0"
elif [ "$(id -u)" != 0 ] || ! command -v mmdebstrap >/dev/null; then
  echo "skipped: needs root and mmdebstrap"
else
  # Run inside the new root, as root, once the package's file is in /tmp.
  cat >"$work/inside.sh" <<INSIDE
set -eu
echo "root made"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q /tmp/$(basename "$deb") >/tmp/apt-install.log 2>&1 || { tail -n 30 /tmp/apt-install.log; echo "FAIL: apt install"; exit 1; }
echo "ok:   apt installed the package and \$(apt-mark showauto | wc -l) packages it needs"
useradd -m sales
# An installed program is not portable and takes no data out of its folder: a data file
# and a portable marker put beside it are left as they are.
echo "not a database" >/usr/bin/house.vdp
touch /usr/bin/portable
ls -A /usr/bin >/tmp/bin-before
# Started as the desktop starts it: the Exec line of the desktop entry. The data folder is
# chosen at once (the single-instance lock appears there); the database is made at the
# first login, which needs a display.
exec_line=\$(sed -n 's/^Exec=//p' /usr/share/applications/$app_id.desktop)
data=/home/sales/.local/share/Kestrova
runuser -u sales -- sh -c 'echo \$\$ >/tmp/kestrova.pid; exec env -i PATH=/usr/bin:/bin HOME=/home/sales LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/runtime-sales '"\$exec_line" >/tmp/run.log 2>&1 &
for _ in \$(seq 150); do
  [ -e \$data/kestrova.lock ] && break
  kill -0 \$! 2>/dev/null || break
  sleep 0.1
done
sleep 2
failed=0
if kill -0 "\$(cat /tmp/kestrova.pid)" 2>/dev/null; then
  echo "ok:   '\$exec_line' started as a user, and running"
  kill "\$(cat /tmp/kestrova.pid)"
else
  echo "FAIL: '\$exec_line' ended by itself:"; cat /tmp/run.log; failed=1
fi
wait
if [ -e \$data/kestrova.lock ]; then echo "ok:   its data folder is \$data"
else echo "FAIL: no lock file in \$data"; failed=1; fi
if [ ! -e \$data/house.vdp ]; then echo "ok:   nothing moved into the data folder"
else echo "FAIL: \$data/house.vdp came from /usr/bin"; failed=1; fi
if [ "\$(cat /usr/bin/house.vdp)" = "not a database" ] && [ "\$(ls -A /usr/bin)" = "\$(cat /tmp/bin-before)" ]
then echo "ok:   /usr/bin left as it was"
else echo "FAIL: /usr/bin changed"; failed=1; fi
[ "\$(runuser -u sales -- kestrova --version)" = "kestrova $version" ] && echo "ok:   kestrova --version" \
  || { echo "FAIL: kestrova --version"; failed=1; }
exit \$failed
INSIDE
  # The host's package sources (Debian's mirror), whichever form they are kept in.
  sources=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && sources+=("$f")
  done
  [ ${#sources[@]} -gt 0 ] || sources=("deb http://deb.debian.org/debian bookworm main")
  if mmdebstrap --mode=root --variant=apt --quiet \
       --customize-hook="copy-in $deb $work/inside.sh /tmp" \
       --customize-hook='chroot "$1" sh /tmp/inside.sh' \
       bookworm "$work/root" "${sources[@]}" </dev/null >"$work/root.log" 2>&1; then
    grep -E '^(ok|FAIL):' "$work/root.log"
    pass "installed and started in a throw-away root"
  elif grep -qx "root made" "$work/root.log"; then
    grep -E '^(ok|FAIL):' "$work/root.log" || cat "$work/root.log"
    fail "installing into a throw-away root"
  else
    # The root itself could not be made (no way to Debian's mirror, or no right to mount
    # in this machine): that says nothing about the package.
    tail -n 20 "$work/root.log"
    echo "skipped: mmdebstrap could not make a Debian 12 root here"
  fi
fi

echo
if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every check passed"
