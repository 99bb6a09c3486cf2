#!/bin/sh
# Installs the Debian packages the build needs when they are missing; with
# the argument "fuzz" also clang and its libFuzzer and sanitizer runtimes,
# which only the fuzz targets need.
set -e
packages="g++ cmake make libsimdjson-dev libgtest-dev"
[ "${1:-}" = fuzz ] && packages="$packages clang-19 libclang-rt-19-dev"
missing=""
for pkg in $packages; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing="$missing $pkg"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
