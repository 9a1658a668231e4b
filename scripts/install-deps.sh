#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tool need, only those
# that are missing. Uses sudo only when not running as root.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libopenimageio-dev libopencolorio-dev zlib1g-dev liblcms2-dev libheif-dev libwebp-dev libtiff-dev openimageio-tools
          libcli11-dev nlohmann-json3-dev binutils libavformat-dev libavcodec-dev libavutil-dev
          libswscale-dev clang-14 libclang-rt-14-dev clang-format-14 help2man zsh g++-aarch64-linux-gnu
          qemu-user googletest)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
