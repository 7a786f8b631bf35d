#!/usr/bin/env bash
# Installs the Debian packages Corvanel needs to build, run and test.
# Only what is missing is installed; apt-get update runs at most once.
#   scripts/install-deps.sh               the project's packages
#   scripts/install-deps.sh --pictures    and what scripts/screenshot.sh and
#                                         scripts/make-readme-pictures.sh need
#   scripts/install-deps.sh PACKAGE...    and these (bench/peers/run.sh names
#                                         the libraries it compares against)
set -euo pipefail

packages=(
  build-essential cmake pkg-config gettext
  clang clang-format clang-tidy libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools
  libjpeg62-turbo-dev libjpeg-turbo-progs
  libspng-dev libtiff-dev libtiff-tools
  libgtest-dev
  fonts-ipafont-gothic fontconfig
  python3-pil
  pybind11-dev python3-dev python3-numpy python3-pytest python3-dask python3-distributed
  # The skeleton graph's tables and centre lines, read back by other programs.
  python3-pandas python3-networkx python3-svgelements python3-ezdxf python3-geojson librsvg2-bin
  python3-skimage
  desktop-file-utils lintian
  e2fsprogs
  # The peak memory of a batch in a memory control group (/usr/bin/time).
  time
)
# A virtual display, the window driven in it, its screenshots.
picture_packages=(xvfb xdotool x11-utils imagemagick fonts-dejavu-core)

for argument in "$@"; do
  case "$argument" in
    --pictures) packages+=("${picture_packages[@]}") ;;
    -*) echo "install-deps.sh: unknown option $argument" >&2; exit 2 ;;
    *) packages+=("$argument") ;;
  esac
done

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
