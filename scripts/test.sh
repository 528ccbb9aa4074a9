#!/usr/bin/env bash
# Runs every test: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threading tests under ThreadSanitizer, and the
# fuzz targets for a bounded time.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
# The fuzz targets share one budget of processor seconds, run $jobs at a
# time: more targets mean less time each, and more cores a shorter run, never
# more work. Each gets at least the floor. OMBRIX_FUZZ_SECONDS fixes the time
# of each instead.
fuzz_budget=${OMBRIX_FUZZ_BUDGET:-240}
fuzz_floor=${OMBRIX_FUZZ_MIN_SECONDS:-15}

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
skipped=()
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
  local log cases
  log=$(mktemp)
  # The cases of a suite run in one process (cmake/OmbrixRunCases.sh), and
  # one process each only when that fails; each case's verdict goes to a file
  # of its suite under $cases, for the counts below.
  cases=$(mktemp -d)
  # A test that fails is run once more, so that one unlucky schedule on a loaded
  # machine does not fail the run; every such test (or case) is named at the
  # end, so that a race behind it is seen and mended rather than hidden.
  (cd "$dir" && OMBRIX_CASE_RESULTS=$cases ctest -j "$parallel" --output-on-failure --repeat until-pass:2 "$@") 2>&1 |
    tee "$log"
  local rc=${PIPESTATUS[0]}
  local line name
  for name in $(grep -E '^[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*(Failed|Exception|Timeout)' "$log" |
                sed -E 's/^[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*/\1/'); do
    if grep -qE "^ +Test +#[0-9]+: $name \.+ +Passed" "$log"; then
      retried+=("$name")
    fi
  done
  # shellcheck disable=SC2207 # one word per case
  retried+=($(cat "$cases"/* 2>/dev/null | awk '$1 == "retried" { print $2 }'))
  # shellcheck disable=SC2207 # one word per case
  skipped+=($(cat "$cases"/* 2>/dev/null | awk '$1 == "skipped" { print $2 }'))
  # A suite counts as its cases (a skipped one as passed, as ctest counts a
  # skipped test); every other test as one.
  local suites suites_failed cases_passed cases_failed
  suites=$(find "$cases" -type f | wc -l)
  suites_failed=$(grep -l '^failed ' "$cases"/* 2>/dev/null | wc -l)
  cases_passed=$(cat "$cases"/* 2>/dev/null | grep -cE '^(passed|retried|skipped) ')
  cases_failed=$(cat "$cases"/* 2>/dev/null | grep -c '^failed ')
  line=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1] - suites_failed + cases_failed))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1] - (suites - suites_failed) + cases_passed))
  fi
  rm -rf "$log" "$cases"
  [ "$rc" -eq 0 ] || status=1
}

# Line tables are all the debug information a sanitizer's report needs (file,
# line, inlined frames), and they cost the compiler and the linker less than
# the whole of it. lld links the sanitizer builds' large programs and
# libraries in less than two thirds of the processor time of the default linker.
configure_and_build() {  # <build dir> <targets, space-separated> [cmake args...]
  local dir=$1 targets=$2; shift 2
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld -DOMBRIX_BENCH=OFF -DOMBRIX_WERROR=ON "$@" >/dev/null &&
    # shellcheck disable=SC2086 # one word per target
    cmake --build "$dir" --target $targets -j "$jobs" &&
    note_stage_time && echo "== built $dir ($stage_time)"
}

# The ThreadSanitizer and fuzz builds, made while the sanitizer tests run: those
# tests spend half their time waiting, and the builds take that time. The
# header check (syntax only, the same in any configuration) goes with the
# ThreadSanitizer build, to take that time as well. They run
# at the lowest priority, so that a test that wants a core gets it at once and
# its waits stay what they are alone. Their output goes to build/later.log,
# their verdicts to build/<dir>.built; their lines count the processor seconds
# of these builds alone.
build_later() {
  local times_file
  times_file=$(mktemp)
  rm -f build/tsan.built build/fuzz.built
  if CC=clang CXX=clang++ configure_and_build build/tsan "ombrix_tsan_tests ombrix_header_check" -DOMBRIX_TSAN=ON -DOMBRIX_HEADER_CHECK=ON; then
    touch build/tsan.built
  fi
  if ls tests/fuzz/*.cpp >/dev/null 2>&1 &&
     CC=clang CXX=clang++ configure_and_build build/fuzz ombrix_fuzzers -DOMBRIX_FUZZ=ON -DOMBRIX_HEADER_CHECK=OFF; then
    touch build/fuzz.built
  fi
  rm -f "$times_file"
}
later_pid=""

note_stage_time
echo "== address and undefined-behaviour sanitizers: every test ($stage_time)"
# Every library is in one object of a process (tests/link checks the link
# graph), so any global defined twice is reported, the same or not.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_odr_violation=2
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Only the half-torn-down task chains cpprestsdk may leave at a test's exit are
# suppressed (see the file).
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
# clang makes the same sanitizer checks in less than half of gcc's processor
# time (gcc's sanitizer code generation is most of this build); gcc builds
# are the developers' own (the sanitizer build of the README).
if CC=clang CXX=clang++ configure_and_build build/asan all -DOMBRIX_SANITIZE=ON -DOMBRIX_HEADER_CHECK=OFF; then
  (renice -n 19 -p "$BASHPID" >/dev/null; build_later >build/later.log 2>&1) &
  later_pid=$!
  echo "== building build/tsan and build/fuzz meanwhile, at the lowest priority (build/later.log)"
  # Half of these tests' time is waiting (for X, sockets, child programs), so
  # twice as many as there are cores keep the cores busy.
  run_ctest build/asan $((jobs * 2))
else
  echo "build failed (asan)"; status=1
  build_later >build/later.log 2>&1 &
  later_pid=$!
fi

# The builds' processes and those they started, for the priority below.
later_processes() {
  ps -e -o pid= -o ppid= | awk -v root="$later_pid" '
    { parent[$1] = $2 }
    END { for (p in parent) for (q = p; q != ""; q = parent[q]) if (q == root) { print p; break } }'
}

note_stage_time
echo "== sanitizer tests done ($stage_time); waiting for the other builds"
# Alone now, the builds go back to the usual priority, where a priority may be
# raised again (as root); elsewhere they go on at the lowest.
if [ -n "$later_pid" ]; then
  # shellcheck disable=SC2046 # one word per process
  renice -n 0 -p $(later_processes) >/dev/null 2>&1 || true
fi
wait "$later_pid"
cat build/later.log
note_stage_time
echo "== thread sanitizer: threading tests ($stage_time)"
# clang's ThreadSanitizer understands the fences Boost.Asio uses; gcc's does not.
# The suppressions cover only reports inside outside libraries built without
# the sanitizer (cpprestsdk, libX11; see the file).
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp
if [ -e build/tsan.built ]; then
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
  if [ -e build/fuzz.built ]; then
    fuzzers=(build/fuzz/tests/fuzz/*_fuzzer)
    if [ -n "${OMBRIX_FUZZ_SECONDS:-}" ]; then
      fuzz_seconds=$OMBRIX_FUZZ_SECONDS
    else
      fuzz_seconds=$((fuzz_budget / ${#fuzzers[@]}))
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
# A case that cannot run here says why in its output; a case skipped in
# every run is a test that no longer tests.
if [ ${#skipped[@]} -gt 0 ]; then
  echo "skipped here (counted as passed): ${skipped[*]}"
fi
echo "tests: $passed passed, $failed failed"
exit $status
