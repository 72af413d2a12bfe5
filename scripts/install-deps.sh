#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Only what is missing is installed (apt-get, through sudo when not root).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-charts-dev
  libsqlite3-dev libicu-dev libsodium-dev libgtest-dev pxlib-dev libquazip1-qt6-dev libssl-dev
  fonts-ipafont-gothic fonts-noto-cjk
  xvfb xauth imagemagick sqlite3 poppler-utils
  clang libclang-rt-14-dev clang-format git
  postgresql-15 libpq-dev libcpp-httplib-dev
  librsvg2-bin desktop-file-utils appstream man-db
  dpkg-dev file x11-utils
  chromium
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ]; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "These packages are missing and sudo is not available: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
