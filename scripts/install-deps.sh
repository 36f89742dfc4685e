#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that Corvane needs, when any is missing.
#
#   scripts/install-deps.sh build   what building and running the program need (scripts/start.sh)
#   scripts/install-deps.sh [all]   that, and what every test, benchmark and check needs (scripts/test.sh)
set -euo pipefail

set_of=${1:-all}
case $set_of in
    build | all) ;;
    *) echo "usage: $0 [build|all]" >&2; exit 2 ;;
esac

# Building and running: the compiler and build tools, Qt 6 (its Gui module's CMake files look for
# the OpenGL and Vulkan headers), libsodium, libsecret and zlib.
packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libvulkan-dev
    libsodium-dev libsecret-1-dev zlib1g-dev
)
if [ "$set_of" = all ]; then packages+=(
    # tests and benchmarks
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    python3 python3-aiosmtpd openssl
    dbus dbus-x11 gnome-keyring
    fonts-dejavu-core xvfb xauth
    # the real program driven on a desktop of the tests' own: window manager, mouse and keys, clipboard
    openbox x11-utils xdotool xclip
    # the Windows build of the Qt-free layers (the settings store, the log readers), tested under wine
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev wine wine64
    # fuzzing and sanitizers, and the formatting check
    clang libclang-rt-14-dev clang-format
    # the Debian package and the checks of it and of the desktop entry and AppStream data
    dpkg-dev file lintian desktop-file-utils appstream
); fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
