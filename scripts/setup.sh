#!/usr/bin/env bash
# Installs the Debian packages Kestrova needs (only those missing), then configures
# and builds it in ./build. Run as root on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  qt6-charts-dev libqt6opengl6-dev  # the price chart (Debian's Qt Charts package leaves out the OpenGL one its CMake files need)
  libxlsxwriter-dev libsodium-dev libsqlite3-dev
  # the import: .xlsx unzipped by QuaZip (its Qt 6 build pulls in Qt's Core5Compat)
  libquazip1-qt6-dev
  # run: Chinese fonts and the X11 platform plugin
  fonts-wqy-microhei fonts-arphic-uming fonts-arphic-ukai qt6-qpa-plugins
  # tests and benchmarks (locales: a desktop number format with a decimal comma)
  xvfb xauth poppler-utils python3-openpyxl sqlite3 locales
  # the desktop tests: a window manager on a virtual X display, and a look at its windows
  openbox x11-utils xdotool
  # the server engine: libpq, and a server for the store tests
  libpq-dev postgresql-15 postgresql-common
  # fuzzing the import's readers (scripts/fuzz.sh): clang with libFuzzer and the sanitizers
  clang-14 libclang-rt-14-dev
  # the Debian package (cpack): its dependency list (dpkg-shlibdeps), and its checks
  # (scripts/check-package.sh), which install it into a throw-away Debian root
  dpkg-dev lintian desktop-file-utils appstream mmdebstrap
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The tests' "_decimal_comma" variants run under de_DE (decimal comma): make the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Making the locale de_DE.UTF-8 for the tests."
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "Could not make de_DE.UTF-8: the decimal-comma tests will skip."
fi
# A server whose messages are Chinese (lc_messages) for the server password tests.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  echo "Making the locale zh_CN.UTF-8 for the tests."
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 || echo "Could not make zh_CN.UTF-8: the Chinese-server case will skip."
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
cmake --build build -j"$(nproc)"
