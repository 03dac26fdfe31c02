#!/usr/bin/env bash
# Sets up and builds Kestrova if needed, then starts it. Extra arguments go to the
# program (for instance --data-dir DIR to keep the database elsewhere).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Kestrova on a virtual X display (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1280x800x24" ./build/app/kestrova "$@"
fi
exec ./build/app/kestrova "$@"
