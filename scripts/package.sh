#!/usr/bin/env bash
# Makes the Debian package: installs what is missing and builds (scripts/setup.sh), then
# runs cpack in build/, which writes build/kestrova_<version>_amd64.deb. Install it with
#   apt install ./build/kestrova_*.deb
# and check it with scripts/check-package.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
rm -f build/kestrova_*.deb
(cd build && cpack -G DEB)
ls -l build/kestrova_*.deb
