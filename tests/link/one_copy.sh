#!/usr/bin/env bash
# one_copy.sh <list of ELF files>
# Fails when a program or shared library of ours, with the shared libraries of
# ours it loads, holds one of our definitions twice: a static library linked
# into two of the objects a process loads gives that process two copies of its
# code and of its static state (singletons, registries, caches), and which copy
# a caller reaches then depends on symbol interposition.
#
# A definition is a global, non-weak symbol of the ombrix namespace (code,
# data, read-only data, zero-filled data): weak ones (inline functions,
# templates) are expected in every object that uses them, and the dynamic
# linker keeps one of each. The list names every program and shared library
# the build makes, one path a line; one not built (yet) is passed over.
set -uo pipefail

list=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each file's definitions ("D <file> <symbol>") and the libraries it needs
# ("N <file> <file name>"), read once, four files at a time. A program's
# copy-relocated data is no copy of its own: the dynamic linker points the
# library that defines it at the program's.
read_file() {
  readelf -rW "$1" 2>/dev/null | awk '$3 ~ /_COPY$/ { print $5 }' | sort -u >"$2.copied"
  nm --defined-only --extern-only "$1" 2>/dev/null |
    awk -v f="$1" -v copied="$2.copied" '
      BEGIN { while ((getline s <copied) > 0) skip[s] = 1 }
      $2 ~ /^[TDBR]$/ && $3 ~ /^_Z[A-Z]*N?6ombrix/ && !($3 in skip) { print "D", f, $3 }'
  rm -f "$2.copied"
  readelf -d "$1" 2>/dev/null | sed -n "s|.*(NEEDED).*\[\(.*\)\]|N $1 \1|p"
}
export -f read_file
grep -v '^$' "$list" | while IFS= read -r file; do [ -f "$file" ] && echo "$file"; done >"$work/built"
[ -s "$work/built" ] || { echo "none of the files listed in $list is built"; exit 1; }
mkdir "$work/read"
xargs -P 4 -I{} bash -c 'out=$2/read/$(echo "$1" | md5sum | cut -c1-32); read_file "$1" "$out" >"$out"' _ {} "$work" <"$work/built"
cat "$work"/read/* >"$work/table"

# For every file, the files of ours it loads (itself first, then what they
# need, found by file name among the built ones); a symbol that two of them
# define is a copy. One line per file and group of files holding the same
# definitions: the count and one example.
awk '
  function base(p) { sub(/.*\//, "", p); return p }
  FNR == NR { path[base($0)] = $0; files[++nfiles] = $0; next }
  $1 == "N" { if ($3 in path) needs[$2] = needs[$2] " " path[$3]; next }
  $1 == "D" { defs[$2] = defs[$2] " " $3; next }
  END {
    for (i = 1; i <= nfiles; i++) {
      top = files[i]
      delete seen; delete where; delete count; delete example
      queue[1] = top; head = 1; tail = 1; seen[top] = 1
      while (head <= tail) {
        f = queue[head++]
        n = split(needs[f], parts, " ")
        for (j = 1; j <= n; j++) if (!(parts[j] in seen)) { seen[parts[j]] = 1; queue[++tail] = parts[j] }
      }
      if (tail < 2) continue
      for (k = 1; k <= tail; k++) {
        f = queue[k]
        n = split(defs[f], syms, " ")
        for (j = 1; j <= n; j++) where[syms[j]] = where[syms[j]] " " base(f)
      }
      for (s in where) if (split(where[s], w, " ") > 1) { count[where[s]]++; if (!(where[s] in example)) example[where[s]] = s }
      for (g in count) printf "%s\t%d definitions in%s, e.g.\t%s\n", base(top), count[g], g, example[g]
    }
  }' "$work/built" "$work/table" | sort >"$work/copies"

[ -s "$work/copies" ] || exit 0
current=""
while IFS=$'\t' read -r file group example; do
  [ "$file" = "$current" ] || echo "$file loads more than one copy of:"
  current=$file
  echo "  $group $(echo "$example" | c++filt)"
done <"$work/copies"
exit 1
