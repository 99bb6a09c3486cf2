#!/bin/sh
# Installs the Debian packages the build needs when they are missing; with
# the argument "fuzz" also clang and its libFuzzer and sanitizer runtimes,
# which only the fuzz targets need.
#
# Without dpkg and apt-get (not a Debian machine) it only says, in one line,
# what the build needs, and leaves the rest to configuring, whose checks
# name whatever is really missing.
set -e
packages="g++ cmake make libsimdjson-dev libgtest-dev"
needs="a C++23 compiler (g++ 12 or newer), CMake, make, simdjson's development files and GoogleTest"
if [ "${1:-}" = fuzz ]; then
  packages="$packages clang-19 libclang-rt-19-dev"
  needs="$needs; for the fuzz targets clang 19 with libFuzzer and its sanitizer runtimes"
fi
if ! command -v dpkg >/dev/null 2>&1; then
  echo "note: no dpkg here, so nothing is installed: the build needs $needs" >&2
  exit 0
fi
missing=""
for pkg in $packages; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing="$missing $pkg"
done
[ -z "$missing" ] && exit 0
if ! command -v apt-get >/dev/null 2>&1; then
  echo "note: no apt-get here to install$missing: the build needs $needs" >&2
  exit 0
fi
echo "installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
