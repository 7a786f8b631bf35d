#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree, unpacks it into
# a scratch root, and checks that what a desktop and man look for is there
# and works: the programs, the menu entry, the icons, the manual pages.
# Then desktop-file-validate on the entry and lintian on the package, which
# must report no errors (its warnings are printed, not counted). Where the
# tree has the Python module, the same for its package python3-corvanel.
#
#   packaging/check-package.sh [build-folder]     (default: build)
#
# Needs dpkg-deb, desktop-file-validate (desktop-file-utils) and lintian.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

build=$(realpath "${1:-build}")
scratch=$(mktemp -d /tmp/corvanel-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0

pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
differ() { ! cmp -s "$1" "$2"; }
finish() {
  echo "check-package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

# --- build and unpack ---------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  fail "cpack builds the package"
  finish
fi
debs=("$scratch"/out/corvanel_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "cpack writes exactly one corvanel_*.deb (found: ${debs[*]})"
  finish
fi
deb=${debs[0]}
pass "cpack builds $(basename "$deb")"

root=$scratch/root
if ! dpkg-deb -x "$deb" "$root"; then
  fail "dpkg-deb -x unpacks the package"
  finish
fi

# --- control fields -----------------------------------------------------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || version=$(sed -n 's/^project(Corvanel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
check "package version is the project version ($version)" \
  test "$(dpkg-deb -f "$deb" Version)" = "$version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo fonts-ipafont-gothic qt6-qpa-plugins; do
  check "depends on $package" grep -Eq "(^|, )$package( |,|$)" <<<"$depends"
done

# --- files where the menu and man look ----------------------------------------
for program in corvanel corvanel-thin; do
  check "usr/bin/$program is an executable" test -x "$root/usr/bin/$program" -a -f "$root/usr/bin/$program"
done
entry=$root/usr/share/applications/corvanel.desktop
check "usr/share/applications/corvanel.desktop" test -s "$entry"

# The icon sizes the folder names promise, read from the PNG header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" 2>/dev/null |
    awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}
for size in 48x48 256x256; do
  icon=$root/usr/share/icons/hicolor/$size/apps/corvanel.png
  check "hicolor $size icon is a $size PNG" test "$(png_size "$icon")" = "$size"
done

for page in corvanel corvanel-thin; do
  found=$(man --manpath="$root/usr/share/man" -w "$page" 2>/dev/null)
  check "man finds $page(1) in the package" test "$found" = "$root/usr/share/man/man1/$page.1.gz"
done
check "copyright file" test -s "$root/usr/share/doc/corvanel/copyright"

# --- the entry ---------------------------------------------------------------
check "desktop-file-validate passes" desktop-file-validate "$entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
icon_name=$(sed -n 's/^Icon=//p' "$entry")
check "Exec= names an installed program ($exec_line)" test -x "$root/usr/bin/${exec_line%% *}"
check "Icon= names the installed icon ($icon_name)" \
  test -f "$root/usr/share/icons/hicolor/48x48/apps/$icon_name.png"
check "entry has an English comment" grep -q '^Comment=' "$entry"
check "entry has a Japanese comment" grep -q '^Comment\[ja\]=' "$entry"
check "entry is in Graphics and 2DGraphics" grep -Eq '^Categories=Graphics;2DGraphics;' "$entry"

# --- the installed command line and its manual ---------------------------------
thin=$root/usr/bin/corvanel-thin
check "installed corvanel-thin --version prints $version" \
  test "$("$thin" --version)" = "corvanel-thin $version"
# A 5 x 5 white bitmap with a 3 x 3 black square in the middle (24-bit,
# bottom-up, rows padded to 16 bytes). The packaged, stripped program must
# thin it exactly as the tested one in the build folder does.
white='\xff\xff\xff' black='\x00\x00\x00' pad='\x00'
{
  printf 'BM\x86\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00'
  printf '\x28\x00\x00\x00\x05\x00\x00\x00\x05\x00\x00\x00\x01\x00\x18\x00'
  printf '\x00\x00\x00\x00\x50\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
  printf %b "$white$white$white$white$white$pad"
  for _ in 1 2 3; do printf %b "$white$black$black$black$white$pad"; done
  printf %b "$white$white$white$white$white$pad"
} >"$scratch/square.bmp"
if "$thin" "$scratch/square.bmp" "$scratch/thin.bmp" &&
  "$build/cli/corvanel-thin" "$scratch/square.bmp" "$scratch/thin-build.bmp"; then
  check "installed corvanel-thin changes the square" differ "$scratch/square.bmp" "$scratch/thin.bmp"
  check "installed corvanel-thin thins as the built one does" cmp "$scratch/thin.bmp" "$scratch/thin-build.bmp"
else
  fail "installed and built corvanel-thin run on a small bitmap"
fi

# The installed program speaks English, and the window's Japanese under a
# Japanese locale, from the catalogue built into it (nothing to install).
printf 'BM' >"$scratch/bad.bmp"
told() { env -i "$@" "$thin" "$scratch/bad.bmp" "$scratch/bad-out.bmp" 2>&1; }
check "installed corvanel-thin speaks English by default" \
  test "$(told)" = "corvanel-thin: cannot load $scratch/bad.bmp: bitmap image is not valid"
check "installed corvanel-thin speaks Japanese under LANG=ja_JP.UTF-8" \
  test "$(told LANG=ja_JP.UTF-8)" = "corvanel-thin: cannot load $scratch/bad.bmp: ビットマップ イメージは有効ではありません"

manual=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/corvanel-thin.1.gz" 2>"$scratch/man.err")
check "corvanel-thin(1) renders without groff warnings" test ! -s "$scratch/man.err"
[ -s "$scratch/man.err" ] && cat "$scratch/man.err"
# Every option the program's own help lists, and every exit status it names,
# has its place in the manual.
for option in $("$thin" --help | grep -Eo '^  --[a-z-]+'); do
  check "manual describes $option" grep -Eq "^ +$option" <<<"$manual"
done
for status in 0 1 2 3; do
  check "manual explains exit status $status" \
    awk -v s="$status" '/^EXIT STATUS/ { in_section = 1; next } /^[A-Z]/ { in_section = 0 }
                        in_section && $1 == s { found = 1 } END { exit !found }' <<<"$manual"
done
check "manual has an example" grep -q '^EXAMPLES' <<<"$manual"

# --- the Python module's package -------------------------------------------------
debs_to_lint=("$deb")
if grep -q '^CORVANEL_PYTHON:BOOL=ON' "$build/CMakeCache.txt"; then
  python_deb=$(ls "$scratch"/out/python3-corvanel_*.deb 2>/dev/null)
  python_root=$scratch/python-root
  if [ -f "$python_deb" ] && dpkg-deb -x "$python_deb" "$python_root"; then
    debs_to_lint+=("$python_deb")
    pass "cpack builds $(basename "$python_deb")"
    python_depends=$(dpkg-deb -f "$python_deb" Depends)
    echo "Depends: $python_depends"
    for package in python3 python3-numpy libjpeg62-turbo; do
      check "python3-corvanel depends on $package" grep -Eq "(^|, )$package( |,|$)" <<<"$python_depends"
    done
    site=$python_root/usr/lib/python3/dist-packages
    check "the module's type stub is beside it" test -f "$site/corvanel.pyi"
    check "python3-corvanel copyright file" test -s "$python_root/usr/share/doc/python3-corvanel/copyright"
    # Debian's python3, which has NumPy, imports the packaged module and
    # thins the square as the built corvanel-thin does.
    check "installed module imports and thins as corvanel-thin" env PYTHONPATH="$site" /usr/bin/python3 -c '
import sys, corvanel
corvanel.write(sys.argv[2], corvanel.thin(corvanel.binarize(corvanel.read(sys.argv[1]))))
assert corvanel.__file__.startswith(sys.argv[3])' "$scratch/square.bmp" "$scratch/thin-python.bmp" "$site"
    check "the module's result is corvanel-thin's file" cmp "$scratch/thin-python.bmp" "$scratch/thin-build.bmp"
  else
    fail "cpack builds and dpkg-deb unpacks python3-corvanel_*.deb"
  fi
fi

# --- lintian -------------------------------------------------------------------
for package_file in "${debs_to_lint[@]}"; do
  lintian --fail-on error --tag-display-limit 0 "$package_file" >"$scratch/lintian.log" 2>&1
  lintian_status=$?
  grep -v 'running with root privileges' "$scratch/lintian.log"
  check "lintian reports no errors on $(basename "$package_file")" \
    test "$lintian_status" -eq 0 -a -z "$(grep '^E:' "$scratch/lintian.log")"
done

finish
