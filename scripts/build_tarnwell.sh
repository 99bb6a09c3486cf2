#!/bin/sh
# Rebuilds the program and installs it, as `make install` does: the
# profile-guided release build, installed into PREFIX/bin (PREFIX, or else
# CMAKE_INSTALL_PREFIX, from the environment; /usr/local when neither is
# set). The program names this script when it is marked out of date
# (VESKARI_BINARY_STALE). It runs from any folder; a relative prefix is taken
# from the folder it was started in.
#
#   scripts/build_tarnwell.sh
#   PREFIX=$HOME/.local scripts/build_tarnwell.sh
set -eu
absolute() {
  case $1 in
    "" | /*) printf '%s' "$1" ;;
    *) printf '%s/%s' "$PWD" "$1" ;;
  esac
}
if [ -n "${PREFIX:-}" ]; then
  PREFIX=$(absolute "$PREFIX")
  export PREFIX
fi
if [ -n "${CMAKE_INSTALL_PREFIX:-}" ]; then
  CMAKE_INSTALL_PREFIX=$(absolute "$CMAKE_INSTALL_PREFIX")
  export CMAKE_INSTALL_PREFIX
fi
cd "$(dirname "$0")/.."
make install
echo "installed ${PREFIX:-${CMAKE_INSTALL_PREFIX:-/usr/local}}/bin/tarnwell"
