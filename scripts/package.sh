#!/usr/bin/env bash
# Builds the Debian package for a lab machine (the programs, their libraries
# and bundles in /usr/lib/ombrix-student, the service installed where systemd
# runs) and prints its path. Only the programs are built for it, not the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
"$root/scripts/setup.sh" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target ombrix_installed >&2
(cd "$build" && cpack -G DEB) >&2
ls "$build"/package/ombrix-student_*.deb
