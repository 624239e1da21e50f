#!/usr/bin/env bash
# Installs the Debian packages a script needs, only when some are missing.
# Usage: ensure_packages pkg...
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null || { echo "apt-get update failed" >&2; return 1; }
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || {
    echo "apt-get install failed: ${missing[*]}" >&2; return 1; }
}

# What building the program needs.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6dbus6 libgl-dev fonts-dejavu-core
  libsqlite3-dev libpq-dev libmariadb-dev nlohmann-json3-dev libssl-dev zlib1g-dev)

# What the tests need on top: test frameworks, servers, a display, a private session bus, the
# accessibility bus and a screen-reader client (AT-SPI), libFuzzer.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-19 libclang-rt-19-dev
  postgresql mariadb-server mariadb-client openssl iproute2 xvfb xauth dbus dbus-daemon sqlite3
  at-spi2-core python3-pyatspi
  sqlitebrowser libxcb1-dev desktop-file-utils appstream x11-utils)
