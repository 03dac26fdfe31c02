#!/usr/bin/env bash
# Sets up and builds Kestrova if needed, then runs every test (unit, data and window
# tests; windows run on Qt's offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
ctest --test-dir build --output-on-failure -j2 --timeout 900
