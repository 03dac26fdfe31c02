#!/usr/bin/env bash
# Sets up and builds Kestrova if needed, then runs every test (unit, data and window
# tests; windows run on Qt's offscreen platform). The store tests run a second time
# against a PostgreSQL server: a throw-away cluster made by pg_virtualenv for this run
# (it sets PGHOST, PGPORT, PGUSER and the password; each test makes and drops its own
# database there). Without pg_virtualenv those server runs are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
run_ctest='ctest --test-dir build --output-on-failure -j2 --timeout 900'
if command -v pg_virtualenv >/dev/null 2>&1; then
  # -t: the cluster in a temporary folder, even as root; fsync=off: it is thrown away.
  pg_virtualenv -t -o fsync=off bash -c "export KESTROVA_TEST_SERVER='dbname=postgres'; $run_ctest"
else
  echo "pg_virtualenv is missing: the store tests run on the SQLite file only."
  $run_ctest
fi
