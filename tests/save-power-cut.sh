#!/usr/bin/env bash
# save-power-cut.sh BUILD_DIR: a power cut right after corvanel-thin exits 0
# must not lose what it saved. On an ext4 file system in a loop-mounted
# image, corvanel-thin replaces one file, creates another, and creates one
# as another user in a drop folder (one that user may write but not list);
# at once the file system is shut down without flushing its journal
# (FS_IOC_SHUTDOWN with EXT4_GOING_FLAGS_NOLOGFLUSH, as a power cut leaves
# it), mounted again, and the files must be there and whole. Three rounds.
# The journal is committed only every 60 s, so only the program's own syncs
# (the file, then its folder) can have put the new names on the disk. Needs
# the superuser and loop devices; says SKIPPED where the system refuses.
set -euo pipefail

build=$(cd "${1:?usage: save-power-cut.sh BUILD_DIR}" && pwd)
thin=$build/cli/corvanel-thin

skip() {
    echo "save-power-cut: SKIPPED: $*"
    exit 0
}
[ "$(id -u)" -eq 0 ] || skip "needs the superuser to mount a file system"
command -v mkfs.ext4 >/dev/null || skip "mkfs.ext4 is missing (e2fsprogs)"
id nobody >/dev/null 2>&1 || skip "no user nobody to save into a drop folder as"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvanel-power-cut.XXXXXX")
disk=$work/mnt
cleanup() {
    umount "$disk" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$disk"
truncate -s 256M "$work/disk.img"
mkfs.ext4 -q -F "$work/disk.img"
mount_disk() { mount -o loop,commit=60 "$work/disk.img" "$disk"; }
mount_disk 2>/dev/null || skip "cannot mount a loop device here"

# Shuts the file system down as a power cut would: what the journal has not
# committed is lost.
power_cut() {
    /usr/bin/python3 - "$disk" <<'EOF'
import fcntl, os, struct, sys
FS_IOC_SHUTDOWN = 0x8004587D           # _IOR('X', 125, __u32)
EXT4_GOING_FLAGS_NOLOGFLUSH = 2
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.ioctl(fd, FS_IOC_SHUTDOWN, struct.pack("I", EXT4_GOING_FLAGS_NOLOGFLUSH))
EOF
}

# A picture to thin, and what thinning it gives.
/usr/bin/python3 - "$work/in.bmp" <<'EOF'
import struct, sys
width, height = 1500, 1000
row = width * 3
header = b"BM" + struct.pack("<IHHI", 54 + row * height, 0, 0, 54)
header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, row * height, 0, 0, 0, 0)
rows = []
for y in range(height):
    black = (y // 100) % 2 == 0
    rows.append(bytes(0 if black and (x // 150) % 2 == 0 else 255 for x in range(row)))
open(sys.argv[1], "wb").write(header + b"".join(rows))
EOF
"$thin" "$work/in.bmp" "$work/expected.bmp"

# The other user reads the picture from the disk and saves into the drop
# folder.
chmod 755 "$work"
mkdir -m 755 "$disk/input"
cp "$work/in.bmp" "$disk/input/in.bmp"
chmod 644 "$disk/input/in.bmp"
mkdir -m 300 "$disk/drop"
chown nobody "$disk/drop"
as_nobody() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$@"; }

failures=0
for round in 1 2 3; do
    rm -f "$disk"/*.bmp "$disk"/drop/*
    printf 'old picture' >"$disk/replaced.bmp"
    sync -f "$disk"
    "$thin" "$work/in.bmp" "$disk/replaced.bmp"
    "$thin" "$work/in.bmp" "$disk/new.bmp"
    as_nobody "$thin" "$disk/input/in.bmp" "$disk/drop/new.bmp"
    power_cut
    umount "$disk"
    mount_disk
    for name in replaced.bmp new.bmp drop/new.bmp; do
        if ! cmp -s "$work/expected.bmp" "$disk/$name"; then
            echo "save-power-cut: FAIL (round $round): $name is" \
                "$( [ -e "$disk/$name" ] && echo "not the new picture" || echo "missing")"
            failures=$((failures + 1))
        fi
    done
    left=$({ ls -A "$disk"; ls -A "$disk/drop"; } |
        grep -v -x -e lost+found -e input -e drop -e replaced.bmp -e new.bmp || true)
    if [ -n "$left" ]; then
        echo "save-power-cut: FAIL (round $round): left behind:" $left
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "save-power-cut: 3 rounds, the saved files survived every power cut"
[ "$failures" -eq 0 ]
