#!/usr/bin/env bash
# Runs every test: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threading tests under ThreadSanitizer, and the
# fuzz targets for a bounded time.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
# The fuzz targets share one budget of wall time, run $jobs at a time, so
# that more targets mean less time each rather than a longer run; each gets
# at least the floor. OMBRIX_FUZZ_SECONDS fixes the time of each instead.
fuzz_budget=${OMBRIX_FUZZ_BUDGET:-240}
fuzz_floor=${OMBRIX_FUZZ_MIN_SECONDS:-20}

"$root/scripts/setup.sh" || { echo "setup failed"; exit 1; }

# Wall and processor seconds so far into $stage_time, for the stage lines: on a
# shared machine the wall time alone does not tell a slower stage from a busier
# machine. `times` reports the shell's children only when run in the shell
# itself, not in a command substitution.
times_file=$(mktemp)
stage_time=""
note_stage_time() {
  times >"$times_file"
  stage_time="${SECONDS}s so far, $(tail -1 "$times_file" | awk '{ t = 0; for (i = 1; i <= NF; i++) { split($i, f, /[ms]/); t += f[1] * 60 + f[2] } printf "%d", t }') CPU-s"
}

passed=0
failed=0
retried=()
status=0

# One virtual X server for the tests that need a display. It picks a free
# display number and writes it once it accepts connections; -noreset keeps it
# from resetting (and refusing connections meanwhile) each time its last
# client leaves.
xvfb_pid=""
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  fi
}
trap 'stop_xvfb; rm -f "$times_file"' EXIT
start_xvfb() {
  local ready number=""
  ready=$(mktemp -u)
  mkfifo "$ready" || return 1
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 3>"$ready" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 30 number <"$ready"
  rm -f "$ready"
  [ -n "$number" ] || return 1
  export DISPLAY=":$number"
  echo "== Xvfb on display $DISPLAY"
}
# Display tests fail here instead of skipping.
export OMBRIX_REQUIRE_DISPLAY=1
if ! start_xvfb; then
  echo "Xvfb did not start"; status=1
fi

run_ctest() {  # <build dir> <tests at a time> [ctest args...]
  local dir=$1 parallel=$2; shift 2
  local log
  log=$(mktemp)
  # A test that fails is run once more, so that one unlucky schedule on a loaded
  # machine does not fail the run; every such test is named at the end, so that
  # a race behind it is seen and mended rather than hidden.
  (cd "$dir" && ctest -j "$parallel" --output-on-failure --repeat until-pass:2 "$@") 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line name
  for name in $(grep -E '^[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*(Failed|Exception|Timeout)' "$log" |
                sed -E 's/^[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*/\1/'); do
    if grep -qE "^ +Test +#[0-9]+: $name \.+ +Passed" "$log"; then
      retried+=("$name")
    fi
  done
  line=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  rm -f "$log"
  [ "$rc" -eq 0 ] || status=1
}

configure_and_build() {  # <build dir> <target> [cmake args...]
  local dir=$1 target=$2; shift 2
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMBRIX_BENCH=OFF -DOMBRIX_WERROR=ON "$@" >/dev/null &&
    cmake --build "$dir" --target "$target" -j "$jobs" &&
    note_stage_time && echo "== built $dir ($stage_time)"
}

note_stage_time
echo "== address and undefined-behaviour sanitizers: every test ($stage_time)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Only the half-torn-down task chains cpprestsdk may leave at a test's exit are
# suppressed (see the file).
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
# The header check is built here only: one configuration is enough for it.
if configure_and_build build/asan all -DOMBRIX_SANITIZE=ON -DOMBRIX_HEADER_CHECK=ON; then
  # Half of these tests' time is waiting (for X, sockets, child programs), so
  # twice as many as there are cores keep the cores busy.
  run_ctest build/asan $((jobs * 2))
else
  echo "build failed (asan)"; status=1
fi

note_stage_time
echo "== thread sanitizer: threading tests ($stage_time)"
# clang's ThreadSanitizer understands the fences Boost.Asio uses; gcc's does not.
# The suppressions cover only reports inside outside libraries built without
# the sanitizer (cpprestsdk, libX11; see the file).
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp
if CC=clang CXX=clang++ configure_and_build build/tsan ombrix_tsan_tests -DOMBRIX_TSAN=ON -DOMBRIX_HEADER_CHECK=OFF; then
  run_ctest build/tsan "$jobs" -L threads
else
  echo "build failed (tsan)"; status=1
fi

# One fuzz target for its share of the budget; its verdict goes to <name>.rc.
run_fuzzer() {  # <fuzzer> <seconds>
  local name corpus
  name=$(basename "$1")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  if "$1" -max_total_time="$2" -print_final_stats=0 "$corpus" "tests/fuzz/seeds/$name" \
      >"build/fuzz/$name.log" 2>&1; then
    echo 0 >"build/fuzz/$name.rc"
  else
    echo 1 >"build/fuzz/$name.rc"
  fi
}
export -f run_fuzzer

if ls tests/fuzz/*.cpp >/dev/null 2>&1; then
  note_stage_time
  echo "== fuzz targets ($stage_time)"
  if CC=clang CXX=clang++ configure_and_build build/fuzz ombrix_fuzzers -DOMBRIX_FUZZ=ON -DOMBRIX_HEADER_CHECK=OFF; then
    fuzzers=(build/fuzz/tests/fuzz/*_fuzzer)
    if [ -n "${OMBRIX_FUZZ_SECONDS:-}" ]; then
      fuzz_seconds=$OMBRIX_FUZZ_SECONDS
    else
      rounds=$(( (${#fuzzers[@]} + jobs - 1) / jobs ))
      fuzz_seconds=$((fuzz_budget / rounds))
      [ "$fuzz_seconds" -ge "$fuzz_floor" ] || fuzz_seconds=$fuzz_floor
    fi
    echo "${#fuzzers[@]} targets, ${fuzz_seconds}s each, $jobs at a time"
    rm -f build/fuzz/*.rc
    printf '%s\n' "${fuzzers[@]}" | xargs -P "$jobs" -I{} bash -c 'run_fuzzer "$1" "$2"' _ {} "$fuzz_seconds"
    for fuzzer in "${fuzzers[@]}"; do
      name=$(basename "$fuzzer")
      if [ "$(cat "build/fuzz/$name.rc" 2>/dev/null)" = 0 ]; then
        passed=$((passed + 1)); echo "fuzz $name: no finding"
      else
        failed=$((failed + 1)); status=1; echo "fuzz $name: FINDING"; tail -40 "build/fuzz/$name.log"
      fi
    done
  else
    echo "build failed (fuzz)"; status=1
  fi
fi

echo
note_stage_time
echo "== done ($stage_time)"
if [ ${#retried[@]} -gt 0 ]; then
  echo "passed only when run again (look for the race): ${retried[*]}"
fi
echo "tests: $passed passed, $failed failed"
exit $status
