#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with; skips what is there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libcpp-httplib-dev libpugixml-dev
  nlohmann-json3-dev libatasmart-dev libsystemd-dev dbus-daemon zlib1g-dev libjpeg-dev libjemalloc-dev
  lua5.4 liblua5.4-dev
  qt6-base-dev qt6-svg-dev qt6-webengine-dev xvfb xauth xdotool
  desktop-file-utils
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests run the programs under a decimal-comma locale too.
locale -a | grep -qix 'de_DE.utf-\?8' || $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
