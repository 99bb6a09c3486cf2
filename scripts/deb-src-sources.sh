#!/bin/sh
# Writes the source-package counterpart of this machine's package sources
# into FOLDER: sources.list and sources.list.d/ as apt reads them, every
# `deb` entry turned into `deb-src`, everything else (address, suites,
# components, options, Signed-By) as it is. The machine's own files are read
# where apt reads them (Dir::Etc::SourceList and Dir::Etc::SourceParts) and
# never changed.
#
#   sh scripts/deb-src-sources.sh FOLDER
set -eu
out=${1:?usage: scripts/deb-src-sources.sh FOLDER}
mkdir -p "$out/sources.list.d"
: >"$out/sources.list"

sourcelist=""
sourceparts=""
eval "$(apt-config shell sourcelist Dir::Etc::SourceList/f sourceparts Dir::Etc::SourceParts/d)"

# One-line format: each `deb` line as a `deb-src` line.
from_list() {
  sed -n 's/^[[:space:]]*deb[[:space:]]\{1,\}/deb-src /p' "$1"
}
# deb822 format: each stanza whose Types hold `deb`, with its Types field
# (and any continuation of it) replaced by `Types: deb-src`; the rest, an
# `Enabled: no` too, is kept as it is.
from_sources() {
  awk '
    function flush(  i) {
      if (n > 0 && deb) {
        if (printed++) print ""
        for (i = 1; i <= n; i++) {
          if (field[i] != "types") print line[i]
          else if (line[i] ~ /^[^ \t]/) print "Types: deb-src"
        }
      }
      n = 0; deb = 0
    }
    /^[ \t]*$/ { flush(); next }
    /^#/ { next }
    {
      if ($0 ~ /^[^ \t]/) {
        name = tolower(substr($0, 1, index($0, ":") - 1))
        value = substr($0, index($0, ":") + 1)
      } else {
        value = $0
      }
      line[++n] = $0
      field[n] = name
      if (name == "types" && (" " value " ") ~ /[ \t]deb[ \t]/) deb = 1
    }
    END { flush() }
  ' "$1"
}

[ -f "$sourcelist" ] && from_list "$sourcelist" >>"$out/sources.list"
[ -d "$sourceparts" ] || exit 0
for file in "$sourceparts"*; do
  [ -f "$file" ] || continue
  name=${file##*/}
  # apt reads only these names there and ignores every other file.
  case $name in *[!A-Za-z0-9_.-]*) continue ;; esac
  case $name in
    *.list) from_list "$file" >>"$out/sources.list" ;;
    *.sources) from_sources "$file" >"$out/sources.list.d/$name" ;;
  esac
done
