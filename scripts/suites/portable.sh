#!/usr/bin/env bash
# Old-distribution suite: the plug-in as users on older Linux systems get it.
#
# Builds the package (scripts/package deb: the binaries linked against Debian 11's C library),
# checks that every shipped binary needs no glibc symbol version newer than GLIBC_2.28 and no
# library beyond the C library and libgcc_s, then, inside a minimal Debian 11 root file system
# (debootstrap, with WebKitGTK 4.0 as Debian 11 has it, no development files): installs the .deb
# with dpkg, renders the demo through /usr/lib/clap/nivora.clap with nivora-render and checks it
# is wet and finite, saves and restores state through a small host of ours, and opens the editor
# on a private X server outside the root (a screenshot with many colours).
#
# The root is made once and cached, keyed by its package list, in
# ${XDG_CACHE_HOME:-~/.cache}/nivora/rootfs; each run works on an overlay of it, so nothing a
# run does reaches the cache. Needs root (chroot, mounts), as CI runs. Everything runs in a
# mount namespace of its own, so the mounts go away with the suite whatever happens.
# Prints "N passed, N failed" as its last line.
#
# Environment: NIVORA_BUILD_DIR (the main build; the portable one is <it>-portable), NIVORA_JOBS,
# NIVORA_DEBIAN_MIRROR.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${NIVORA_BUILD_DIR:-$root/build}
portable=${build}-portable
work=$build/portable-suite
mirror=${NIVORA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
start=$(date +%s)

passed=0
failed=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
step() { echo "-- $1 ($(($(date +%s) - start)) s)"; }
finish() {
    echo "portable: $(($(date +%s) - start)) s in all"
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
    exit $?
}

if [ "$(id -u)" -ne 0 ]; then
    fail "the old-distribution suite needs root (chroot and mounts)"
    finish
fi
# Mounts made below belong to this namespace alone and vanish with it.
if [ -z "${NIVORA_PORTABLE_NAMESPACE:-}" ]; then
    NIVORA_PORTABLE_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

# ---------------------------------------------------------------- tools and the package

step "tools"
need=()
command -v debootstrap >/dev/null 2>&1 || need+=(debootstrap)
command -v Xvfb >/dev/null 2>&1 || need+=(xvfb)
command -v cc >/dev/null 2>&1 || need+=(gcc)
[ -e /usr/include/sndfile.h ] || need+=(libsndfile1-dev)
[ -e /usr/include/X11/Xlib.h ] || need+=(libx11-dev)
[ -e /usr/include/zlib.h ] || need+=(zlib1g-dev)
if [ ${#need[@]} -gt 0 ]; then
    echo "Installing: ${need[*]}"
    if ! { DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null; }; then
        fail "installing ${need[*]}"
        finish
    fi
fi
rm -rf "$work"
mkdir -p "$work/bin"
if ! cc -std=c11 -O2 -Wall -Wextra -Werror -o "$work/bin/wav_tool" "$root/tests/qtractor/wav_tool.c" -lsndfile -lm ||
    ! cc -std=c11 -O2 -Wall -Wextra -Werror -o "$work/bin/x11_tool" "$root/tests/qtractor/x11_tool.c" -lX11 -lz; then
    fail "building the suite's helpers"
    finish
fi

step "package (build against the old C library)"
if ! NIVORA_PORTABLE_BUILD_DIR="$portable" "$root/scripts/package" deb >"$work/package.log" 2>&1; then
    tail -40 "$work/package.log"
    fail "scripts/package deb"
    finish
fi
deb=$(ls -1 "$portable"/packages/nivora_*_amd64.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
    fail "no .deb in $portable/packages"
    finish
fi
pass "package $(basename "$deb")"

# ---------------------------------------------------------------- what the binaries need

step "symbol versions"
check_binary() { # FILE [ALSO_NEEDED]
    local out
    if out=$(cmake -DFILE="$1" -DALSO_NEEDED="${2:-}" -P "$root/tests/portable/check_portable_binary.cmake" 2>&1); then
        pass "$(sed -nE 's/^-- //p' <<<"$out" | head -1)"
    else
        echo "$out" | tail -5
        fail "$(basename "$1") would not load on older systems"
    fi
}
check_binary "$portable/plugin/nivora.clap"
check_binary "$portable/editor/nivora-editor"
check_binary "$portable/tools/nivora-render" libsndfile.so.1
check_binary "$portable/tests/portable/nivora-old-system-host"

# ---------------------------------------------------------------- the Debian 11 root

# Runtime packages only: WebKitGTK 4.0 (what Debian 11 has) for the editor, libsndfile for
# nivora-render, fonts for the document's text.
suite=bullseye
packages=(libwebkit2gtk-4.0-37 libgtk-3-0 libx11-6 libsndfile1 fonts-dejavu-core)
layout=1 # bump when the making below changes
cache=${XDG_CACHE_HOME:-$HOME/.cache}/nivora/rootfs
key=$(printf '%s\n' "$suite" "$mirror" "$layout" "${packages[@]}" | sha256sum | cut -c1-16)
base=$cache/$suite-$key

mount_system() { # ROOT: what programs inside need from the running system
    mount -t proc proc "$1/proc" &&
        mount --bind /dev "$1/dev" &&
        mount --bind /sys "$1/sys"
}
unmount_system() {
    umount "$1/sys" "$1/dev" "$1/proc" 2>/dev/null
    true
}

if [ ! -f "$base/.complete" ]; then
    step "make the Debian 11 root (cached afterwards)"
    made=$(date +%s)
    mkdir -p "$cache"
    rm -rf "$cache"/*.making
    making=$cache/$suite-$key.making
    if ! debootstrap --variant=minbase "$suite" "$making" "$mirror" >"$work/debootstrap.log" 2>&1; then
        tail -20 "$work/debootstrap.log"
        fail "debootstrap $suite"
        finish
    fi
    cp /etc/resolv.conf "$making/etc/resolv.conf"
    if ! mount_system "$making" ||
        ! chroot "$making" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >"$work/apt.log" 2>&1 ||
        ! chroot "$making" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${packages[@]}" >>"$work/apt.log" 2>&1; then
        unmount_system "$making"
        tail -20 "$work/apt.log"
        fail "installing ${packages[*]} in the root"
        finish
    fi
    chroot "$making" apt-get clean
    unmount_system "$making"
    touch "$making/.complete"
    mv "$making" "$base"
    echo "root made in $(($(date +%s) - made)) s: $(du -sh "$base" | cut -f1)"
else
    echo "root from the cache: $base"
fi

# An overlay keeps the cached root as it was made.
step "start the root"
target=$work/root
mkdir -p "$work/upper" "$work/overlay-work" "$target"
if ! mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/overlay-work" "$target" 2>/dev/null; then
    echo "no overlay file system here: copying the root"
    cp -a "$base/." "$target/"
fi
if ! mount_system "$target"; then
    fail "mounting /proc, /dev and /sys in the root"
    finish
fi
mkdir -p "$target/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$target/tmp/.X11-unix"
in_root() { chroot "$target" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

glibc=$(in_root ldd --version 2>/dev/null | head -1 | grep -oE '[0-9]+\.[0-9]+$')
echo "the root's C library: glibc $glibc"

# ---------------------------------------------------------------- inside the root

step "install the .deb"
cp "$deb" "$target/tmp/nivora.deb"
if in_root dpkg -i /tmp/nivora.deb >"$work/dpkg.log" 2>&1 && [ -f "$target/usr/lib/clap/nivora.clap" ]; then
    pass "dpkg -i installs /usr/lib/clap/nivora.clap on glibc $glibc"
else
    cat "$work/dpkg.log"
    fail "dpkg -i $(basename "$deb")"
fi
install -m 0755 "$portable/tools/nivora-render" "$portable/tests/portable/nivora-old-system-host" "$target/usr/local/bin/"

step "render the demo"
if in_root nivora-render --plugin /usr/lib/clap/nivora.clap --out /tmp/wet.wav --dry-out /tmp/dry.wav \
    >"$work/render.log" 2>&1; then
    line=$("$work/bin/wav_tool" wet "$target/tmp/wet.wav" "$target/tmp/dry.wav" 2>&1)
    if [ $? -eq 0 ]; then
        pass "demo rendered through /usr/lib/clap/nivora.clap: $line"
    else
        fail "demo output is not wet and finite: $line"
    fi
else
    cat "$work/render.log"
    fail "nivora-render in the root"
fi

step "state"
if line=$(in_root nivora-old-system-host state /usr/lib/clap/nivora.clap 2>"$work/state.log"); then
    pass "$line"
else
    tail -5 "$work/state.log"
    fail "state saved and restored in the root: $line"
fi

step "editor"
display=:$((60 + RANDOM % 30))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
editor_seconds=15
in_root env DISPLAY="$display" nivora-old-system-host editor /usr/lib/clap/nivora.clap "$editor_seconds" \
    >"$work/editor.out" 2>"$work/editor.log" &
host=$!
window=""
for _ in $(seq 100); do
    window=$(sed -nE 's/^window: (0x[0-9a-f]+).*/\1/p' "$work/editor.out")
    [ -n "$window" ] && break
    kill -0 "$host" 2>/dev/null || break
    sleep 0.1
done
colours=0
if [ -n "$window" ]; then
    # The document draws within a few seconds; shots until one is fully drawn.
    for _ in $(seq 10); do
        sleep 1
        line=$(DISPLAY=$display "$work/bin/x11_tool" shot "$window" "$work/editor.png" 2>&1)
        colours=$(sed -nE 's/.*colours=([0-9]+).*/\1/p' <<<"$line")
        [ "${colours:-0}" -ge 500 ] && break
    done
fi
wait "$host"
host_rc=$?
if [ "${colours:-0}" -ge 500 ]; then
    pass "editor drawn with WebKitGTK 4.0 in the root: $colours colours ($work/editor.png)"
else
    tail -20 "$work/editor.log"
    fail "editor in the root: ${colours:-0} colours, window '${window}'"
fi
if [ $host_rc -eq 0 ] && grep -q "^editor: closed" "$work/editor.out" && ! pgrep -f nivora-editor >/dev/null; then
    pass "editor closed, no editor process left"
else
    fail "editor close: host exit $host_rc, $(pgrep -fc nivora-editor) editor processes left"
    pkill -9 -f nivora-editor
fi
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null

finish
