#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing (as root, or through sudo).
set -euo pipefail
PKGS=(cmake g++ make pkg-config ninja-build
      qt6-base-dev libqt6sql6-sqlite libgl-dev
      libsqlite3-dev sqlite3 libcups2-dev cups-daemon cups-client
      libgtest-dev
      fonts-ipafont-gothic fonts-ipafont-mincho qt6-translations-l10n
      xvfb xauth x11-utils xdg-utils
      zbar-tools poppler-utils
      e2fsprogs mount util-linux)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "deps.sh: missing Debian packages: ${missing[*]}; install them as root (sudo is not installed), e.g. su -c 'bash $(readlink -f "$0")'" >&2
      exit 1
    fi
    SUDO="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
