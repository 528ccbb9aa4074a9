#!/bin/sh
# Runs the compile command it is given with -fsyntax-only, so that the
# compiler checks the unit and makes no code, then leaves an empty file where
# the command names its object: the build tool wants that output to exist.
# The dependency file is still written, so a changed header checks again.
out=""
prev=""
for arg in "$@"; do
  if [ "$prev" = "-o" ]; then
    out=$arg
  fi
  prev=$arg
done
"$@" -fsyntax-only || exit $?
if [ -n "$out" ]; then
  : >"$out"
fi
