#!/usr/bin/env bash
# Installs what is needed, builds everything and starts the student program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/release" -j "$(nproc)"
program="$root/build/release/student_app/OmbrixStudent"
if [ -x "$program" ]; then
  exec "$program" "$@"
fi
echo "Built the libraries; the student program itself is not part of the build yet."
