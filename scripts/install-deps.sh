#!/usr/bin/env bash
# Installs the Debian packages Corvanel needs to build, run and test.
# Only what is missing is installed; apt-get update runs at most once.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools
  libjpeg62-turbo-dev libjpeg-turbo-progs
  libspng-dev libtiff-dev libtiff-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-ipafont-gothic fontconfig
  python3-pil
  pybind11-dev python3-dev python3-numpy python3-pytest python3-dask python3-distributed
  desktop-file-utils lintian
  e2fsprogs
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
