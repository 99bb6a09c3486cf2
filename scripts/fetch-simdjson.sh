#!/bin/sh
# Puts the two amalgamated files of simdjson (simdjson.h, simdjson.cpp) into
# .deps/simdjson, so that the program can be linked statically: a dynamic
# start-up (loading libstdc++ and libsimdjson) is paid on every hook event.
#
# They come from Debian's source package of simdjson, of the version of the
# installed libsimdjson-dev, fetched by apt-get source: apt checks the index
# signatures and the archive's hashes. The package sources are this machine's
# own, their `deb` entries turned into `deb-src` in a private folder, and
# apt runs on private lists and caches there, so the machine's apt
# configuration and state are left as they are. The release is built as
# released: nothing is patched.
#
# On any failure nothing is kept; configuring then says that the program is
# linked dynamically and what that costs. The failure is remembered in
# .deps/simdjson-source.failed (the version wanted, then the reason): on a
# machine that cannot reach a source index, every build would otherwise
# wait on apt's timeouts again. With --no-retry, as the builds call it, an
# earlier failure for the same version is only mentioned; without it, as
# `make deps` calls it, the fetch is tried again. A success removes the mark.
#
#   sh scripts/fetch-simdjson.sh [--no-retry]
#
# TARNWELL_DEPS_DIR names another folder than .deps.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${TARNWELL_DEPS_DIR:-$root/.deps}
dest="$deps/simdjson"
failed="$deps/simdjson-source.failed"

# The version wanted: the installed libsimdjson-dev's source version, or
# whatever the sources offer when it is not installed.
version=$(dpkg-query -W -f='${source:Version}' libsimdjson-dev 2>/dev/null || true)
if [ -f "$dest/simdjson.cpp" ] && [ -f "$dest/simdjson.h" ] && [ -f "$dest/VERSION" ] &&
   { [ -z "$version" ] || [ "$(cat "$dest/VERSION")" = "$version" ]; }; then
  exit 0
fi
if [ "${1:-}" = --no-retry ] && [ -f "$failed" ] && [ "$(sed -n 1p "$failed")" = "$version" ]; then
  echo "note: simdjson's source was not fetched earlier ($(sed -n 2p "$failed")); \`make deps\` tries again; linked dynamically" >&2
  exit 0
fi

fail() {
  mkdir -p "$deps"
  printf '%s\n%s\n' "$version" "$1" >"$failed"
  echo "note: $1; without simdjson's source the program is linked dynamically" >&2
  exit 0
}
command -v apt-get >/dev/null 2>&1 && command -v apt-config >/dev/null 2>&1 ||
  fail "apt-get is not installed"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-simdjson.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
# apt downloads as its unprivileged user when run as root.
chmod 0755 "$tmp"
mkdir -p "$tmp/lists/partial" "$tmp/cache/archives/partial" "$tmp/download"
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
  chown _apt "$tmp/lists/partial" "$tmp/cache/archives/partial" "$tmp/download"
fi

sh "$root/scripts/deb-src-sources.sh" "$tmp" || fail "could not read the package sources"

apt_private() {
  apt-get -q \
    -o Dir::Etc::SourceList="$tmp/sources.list" \
    -o Dir::Etc::SourceParts="$tmp/sources.list.d" \
    -o Dir::State::Lists="$tmp/lists" \
    -o Dir::Cache="$tmp/cache" \
    "$@"
}
apt_private update >"$tmp/update.log" 2>&1 || fail "apt-get update found no source package index"
wanted=simdjson
[ -n "$version" ] && wanted="simdjson=$version"
(cd "$tmp/download" && apt_private source --download-only "$wanted") >"$tmp/source.log" 2>&1 ||
  fail "apt-get source $wanted failed ($(tail -n 1 "$tmp/source.log"))"

orig=$(ls "$tmp/download"/simdjson_*.orig.tar.* 2>/dev/null | head -n 1)
[ -n "$orig" ] || fail "the simdjson source package has no orig archive"
# The release's two amalgamated files and its licence, at the archive's top.
members=$(tar -tf "$orig" | grep -E '^[^/]+/(singleheader/simdjson\.(h|cpp)|LICENSE)$' || true)
[ "$(echo "$members" | grep -c .)" -eq 3 ] ||
  fail "the simdjson source archive has no singleheader/simdjson.h and simdjson.cpp"
mkdir "$tmp/unpacked"
# shellcheck disable=SC2086
tar -xf "$orig" -C "$tmp/unpacked" $members || fail "could not unpack $orig"
got=$(cd "$tmp/download" && ls simdjson_*.dsc | sed 's/^simdjson_\(.*\)\.dsc$/\1/')
rm -rf "$dest"
mkdir -p "$dest"
for member in $members; do
  cp "$tmp/unpacked/$member" "$dest/"
done
echo "${version:-$got}" >"$dest/VERSION"
rm -f "$failed"
