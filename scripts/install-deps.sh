#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Corvane need, when any is missing.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libvulkan-dev
    libsodium-dev libsecret-1-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    python3 python3-aiosmtpd openssl
    dbus dbus-x11 gnome-keyring
    fonts-dejavu-core xvfb xauth
    # the Windows build of the settings store, tested under wine
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64
    # fuzzing and sanitizers
    clang libclang-rt-14-dev
)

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
