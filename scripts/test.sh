#!/usr/bin/env bash
# Sets up and builds Kestrova if needed, then runs every test (unit, data and window
# tests; windows run on Qt's offscreen platform). The store tests run a second time
# against a PostgreSQL server: a throw-away cluster made by pg_virtualenv for this run
# (it sets PGHOST, PGPORT, PGUSER and the password; each test makes and drops its own
# database there). Without pg_virtualenv those server runs are skipped.
# Then the desktop tests (ctest label "desktop": window activation and the keyboard
# focus, which the offscreen platform does not show) run on two virtual X displays of
# their own, one with a window manager (openbox) and one without.
# Then the fuzz targets of the import's readers run for a bounded time each
# (scripts/fuzz.sh: a clang build of their own in build-fuzz; KESTROVA_FUZZ_SECONDS per
# target, 60 unless set; skipped with a note without clang), failing the run on a fault.
# Last, the Debian package is made from this build (cpack) and checked
# (scripts/check-package.sh: its fields and files, lintian, the desktop entry and the
# AppStream metadata, and an install with apt into a throw-away Debian 12 root).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
run_ctest='ctest --test-dir build --output-on-failure -j2 --timeout 900 -LE desktop'
status=0
if command -v pg_virtualenv >/dev/null 2>&1; then
  # -t: the cluster in a temporary folder, even as root; fsync=off: it is thrown away.
  pg_virtualenv -t -o fsync=off bash -c "export KESTROVA_TEST_SERVER='dbname=postgres'; $run_ctest" || status=$?
else
  echo "pg_virtualenv is missing: the store tests run on the SQLite file only."
  $run_ctest || status=$?
fi

# Starts an X server on a free display; prints its name (":N") once it takes clients.
start_display() {
  local numberFile=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
  echo $! >"$numberFile.pid"
  for _ in $(seq 100); do
    [ -s "$numberFile" ] && { echo ":$(head -n1 "$numberFile")"; return 0; }
    sleep 0.1
  done
  echo "Xvfb did not start" >&2
  return 1
}

work=$(mktemp -d)
pids=()
stop_displays() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop_displays EXIT
wm_display=$(start_display "$work/wm")
pids+=("$(cat "$work/wm.pid")")
bare_display=$(start_display "$work/bare")
pids+=("$(cat "$work/bare.pid")")
DISPLAY=$wm_display openbox >/dev/null 2>&1 &
pids+=("$!")
# openbox manages the display once it names itself on the root window.
for _ in $(seq 100); do
  DISPLAY=$wm_display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
KESTROVA_TEST_WM_DISPLAY=$wm_display KESTROVA_TEST_BARE_DISPLAY=$bare_display \
  ctest --test-dir build --output-on-failure -j2 --timeout 900 -L desktop || status=$?

bash scripts/fuzz.sh "${KESTROVA_FUZZ_SECONDS:-60}" || status=$?

rm -f build/kestrova_*.deb
if (cd build && cpack -G DEB); then
  bash scripts/check-package.sh || status=$?
else
  echo "cpack could not make the package"
  status=1
fi
exit $status
