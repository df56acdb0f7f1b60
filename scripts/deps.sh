#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
set -euo pipefail
PKGS=(cmake g++ make pkg-config ninja-build
      qt6-base-dev libqt6sql6-sqlite libgl-dev
      libsqlite3-dev sqlite3 libcups2-dev cups-daemon cups-client
      libgtest-dev libgmock-dev libbenchmark-dev
      fonts-ipafont-gothic fonts-ipafont-mincho qt6-translations-l10n
      xvfb xauth x11-utils xdg-utils
      zbar-tools poppler-utils)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
