#!/usr/bin/env bash
# Runs bench_server inside a throw-away PostgreSQL cluster on this machine (made by
# pg_virtualenv from postgresql-common, dropped afterwards; fsync off, since it is thrown
# away). Build first (bash scripts/setup.sh). Usage: bench/run_server_bench.sh [products]
set -euo pipefail
cd "$(dirname "$0")/.."
bench="$PWD/build/bench/bench_server"
[ -x "$bench" ] || { echo "build bench_server first: cmake --build build --target bench_server" >&2; exit 1; }
exec pg_virtualenv -t -o fsync=off "$bench" "${1:-100000}"
