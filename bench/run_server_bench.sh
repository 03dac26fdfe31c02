#!/usr/bin/env bash
# Runs bench_server inside a throw-away PostgreSQL cluster on this machine (made by
# pg_virtualenv from postgresql-common, dropped afterwards; fsync off, since it is thrown
# away), over the cluster's Unix socket. Build first (bash scripts/setup.sh).
# Usage: bench/run_server_bench.sh [products]   (KESTROVA_BENCH_TCP=1: over localhost TCP)
set -euo pipefail
cd "$(dirname "$0")/.."
bench="$PWD/build/bench/bench_server"
[ -x "$bench" ] || { echo "build bench_server first: cmake --build build --target bench_server" >&2; exit 1; }
exec pg_virtualenv -t -o fsync=off bash -c '
  if [ -z "${KESTROVA_BENCH_TCP:-}" ]; then
    # The socket asks for the password too (the cluster lets only its owner in by peer).
    hba=$(psql -XAtc "SHOW hba_file")
    sed -i "s/^\(local .*\)peer\$/\1scram-sha-256/" "$hba"
    psql -XAtqc "SELECT pg_reload_conf()" >/dev/null
    PGHOST=$(psql -XAtc "SHOW unix_socket_directories" | cut -d, -f1)
    export PGHOST
  fi
  echo "server: PGHOST=$PGHOST PGPORT=$PGPORT"
  exec "$0" "$1"' "$bench" "${1:-100000}"
