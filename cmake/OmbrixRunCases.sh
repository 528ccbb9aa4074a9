#!/usr/bin/env bash
# Runs the test cases of one group (a GoogleTest filter) in one process, and
# only when that process fails runs them again one process each, to name the
# case at fault: under the sanitizers, starting a test program costs more than
# most of its cases take. A case has two chances, as every ctest test has in
# CI: one that fails in the group (or alone) and passes alone is named as
# passed only when run again; one that fails twice fails the group.
#
#   OmbrixRunCases.sh <group name> <filter> <test program, with what runs it>
#
# With OMBRIX_CASE_RESULTS naming a folder, one file per group there holds a
# line per case ("passed", "retried", "failed" or "skipped", then the name),
# for the test script's counts. A group already judged failed in that folder
# fails again at once: the case behind it had its two chances.
set -uo pipefail

group=$1 filter=$2
shift 2
program=("$@")
results=""
if [ -n "${OMBRIX_CASE_RESULTS:-}" ]; then
  mkdir -p "$OMBRIX_CASE_RESULTS"
  results="$OMBRIX_CASE_RESULTS/${group//\//_}"
  if [ -f "$results" ] && grep -q '^failed ' "$results"; then
    echo "== already failed in this run:"
    grep '^failed ' "$results"
    exit 1
  fi
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT

# gtest's own lines name each case's end: "[       OK ] Suite.Case (3 ms)".
cases_ending() {  # <tag> <log>
  sed -nE "s/^\[ *$1 *\] ([^ ,]+)(, where .*)?( \([0-9]+ ms\))?\$/\1/p" "$2" | awk '!seen[$0]++'
}
record() {
  [ -z "$results" ] || printf '%s\n' "$@" >>"$results"
}

"${program[@]}" --gtest_filter="$filter" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
[ -z "$results" ] || : >"$results"
if [ "$rc" -eq 0 ]; then
  while read -r name; do record "passed $name"; done < <(cases_ending OK "$log")
  while read -r name; do record "skipped $name"; done < <(cases_ending SKIPPED "$log")
  exit 0
fi

# Every case runs alone now, those that passed in the group as well: a leak
# found at the program's end, or a crash, names no case, and a case may pass
# in the group only thanks to one before it. A case that failed in the group,
# or was running when it ended, has had its first chance there.
mapfile -t failed_in_group < <(cases_ending FAILED "$log"
  comm -23 <(cases_ending RUN "$log" | sort) <(cat <(cases_ending OK "$log") <(cases_ending FAILED "$log") <(cases_ending SKIPPED "$log") | sort))
mapfile -t cases < <("${program[@]}" --gtest_list_tests --gtest_filter="$filter" |
  awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
echo
echo "== the group failed (exit $rc); its ${#cases[@]} cases one process each"
status=0
for name in "${cases[@]}"; do
  tries=2
  if printf '%s\n' "${failed_in_group[@]}" | grep -qxF -- "$name"; then
    tries=1
  fi
  verdict=failed
  for ((try = 1; try <= tries; try++)); do
    if "${program[@]}" --gtest_filter="$name" >"$log" 2>&1; then
      if [ "$tries" -eq 2 ] && [ "$try" -eq 1 ]; then verdict=passed; else verdict=retried; fi
      if grep -q '^\[  SKIPPED \]' "$log"; then verdict=skipped; fi
      break
    fi
    echo "== $name failed alone:"
    cat "$log"
  done
  case $verdict in
    passed|skipped) ;;
    retried) echo "== $name passed only when run again" ;;
    failed) echo "== $name FAILED"; status=1 ;;
  esac
  record "$verdict $name"
done
exit $status
