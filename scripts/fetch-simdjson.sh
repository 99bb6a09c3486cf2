#!/bin/sh
# Fetches the source of the simdjson release that Debian's libsimdjson-dev
# ships (3.0.1, its two amalgamated files) into .deps/simdjson, so the
# program can be linked statically: a dynamically linked start-up (loading
# libstdc++ and libsimdjson) costs about a millisecond on every hook event,
# more than the work of most events.
#
# The archive comes from Debian's mirror and is checked against the SHA-256
# that Debian's signed source description gives for it; a mismatch keeps
# nothing. Without network access, or on any failure, the build links the
# shared simdjson instead and says so: the program behaves the same, only its
# start-up is slower.
#
# One local change is applied to the source (simdjson-unescape.patch): the
# AVX-512 kernel decodes every escape of a 64-byte block at once, where the
# release copies the rest of the string again after each one. The state file
# of a working turn holds escaped source code, tens of thousands of escapes,
# and its parse took three times longer because of them. The decoded strings
# and the errors are the same (tests/json/simdjson_strings_test.cpp). Should
# the patch not apply, the release is built as it is and the build says so.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dest="$root/.deps/simdjson"
version=3.0.1
sha256=156b1bc5eb0561b2bd166b46d191fd3d95a3e709cc63761477d3b7aec2b6e9ed
patch_file="$root/scripts/simdjson-unescape.patch"
# What the folder holds: the release and the patch applied to it.
stamp="$version $(sha256sum <"$patch_file" | cut -d' ' -f1)"
url="${TARNWELL_DEBIAN_MIRROR:-http://deb.debian.org/debian}/pool/main/s/simdjson/simdjson_${version}.orig.tar.gz"

if [ -f "$dest/VERSION" ] && [ "$(cat "$dest/VERSION")" = "$stamp" ] &&
   [ -f "$dest/simdjson.cpp" ] && [ -f "$dest/simdjson.h" ]; then
  exit 0
fi

fail() {
  echo "note: $1; linking the shared simdjson (slower start-up)" >&2
  exit 0
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-simdjson.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
if command -v curl >/dev/null 2>&1; then
  curl -fsS --max-time 120 -o "$tmp/src.tar.gz" "$url" 2>/dev/null ||
    fail "could not download $url"
elif command -v wget >/dev/null 2>&1; then
  wget -q -T 120 -O "$tmp/src.tar.gz" "$url" || fail "could not download $url"
else
  fail "neither curl nor wget is installed"
fi
echo "$sha256  $tmp/src.tar.gz" | sha256sum -c --status ||
  fail "the simdjson source archive does not match its checksum"
tar -xzf "$tmp/src.tar.gz" -C "$tmp" \
  "simdjson-$version/singleheader/simdjson.cpp" \
  "simdjson-$version/singleheader/simdjson.h" \
  "simdjson-$version/LICENSE" || fail "could not unpack the simdjson source"
src="$tmp/simdjson-$version/singleheader"
if command -v patch >/dev/null 2>&1 &&
   patch -s -p1 -F0 -d "$src" --no-backup-if-mismatch <"$patch_file" >/dev/null 2>&1; then
  : # patched
else
  echo "note: could not apply $patch_file; building simdjson $version as released" >&2
  tar -xzf "$tmp/src.tar.gz" -C "$tmp" "simdjson-$version/singleheader/simdjson.cpp"
fi
rm -rf "$dest"
mkdir -p "$dest"
cp "$src/simdjson.cpp" "$src/simdjson.h" "$tmp/simdjson-$version/LICENSE" "$dest/"
echo "$stamp" >"$dest/VERSION"
