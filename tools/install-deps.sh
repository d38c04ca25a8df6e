#!/usr/bin/env bash
# Installs every Debian package Quorvex needs to build, run and test.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang lld libclang-rt-14-dev
  libsdl2-dev libepoxy-dev libglu1-mesa-dev mesa-common-dev libgl1-mesa-dri
  libfreetype-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev
  liblua5.1-0-dev libbox2d-dev libboost-dev
  libopenal-dev libsndfile1-dev
  xvfb xauth x11-utils
  xdotool  # the session tests play a game through real X input before replaying it
  libgtest-dev libgmock-dev libbenchmark-dev
  libstb-dev imagemagick
  binutils fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}; run as root" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
