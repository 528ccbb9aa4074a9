#!/usr/bin/env bash
# Installs what is needed, builds the pupil program and starts it. Arguments
# go to the program (--help lists them): on a display it is the tray
# application; with --headless, or without a display, it shows the session's
# events as JSON lines and takes commands on its input.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# What the set-up and the build say goes to standard error: the program's
# standard output is its own (the JSON lines of --headless).
"$root/scripts/setup.sh" >&2
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_BENCH=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target OmbrixStudent ombrix-reg >&2
exec "$root/build/release/student_app/OmbrixStudent" "$@"
