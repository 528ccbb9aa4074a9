#!/usr/bin/env bash
# The install of a build, staged in a folder of its own (DESTDIR), as a
# package or an admin would make it.
#
#   staged_install.sh <build> <source> layout   every program, library and
#       bundle in the one folder, the bin/ links, RUNPATHs of $ORIGIN only
#       (readelf -d names nothing of the build tree), every library found
#       in the folder, and the commands run through their links;
#   staged_install.sh <build> <source> broker   the installed broker, started
#       as root for user 65534, starts the installed tray from its folder
#       (skipped, 77, where not root).
set -uo pipefail

build=$1
source=$2
part=$3

stage=$(mktemp -d)
broker=""
cleanup() {
  if [ -n "$broker" ]; then
    kill "$broker" 2>/dev/null
    wait "$broker" 2>/dev/null
    for tray in $(trays); do
      kill -9 "$tray" 2>/dev/null
    done
  fi
  rm -rf "$stage"
}
trap cleanup EXIT
chmod 755 "$stage"

fail() {
  echo "FAIL: $*"
  exit 1
}

DESTDIR=$stage "${CMAKE:-cmake}" --install "$build" --prefix /usr >"$stage/install.log" 2>&1 ||
  { cat "$stage/install.log"; fail "cmake --install failed"; }
folder=$stage/usr/lib/ombrix-student

# The trays of user 65534 that run from the staged folder.
trays() {
  local p
  for p in $(find /proc -mindepth 1 -maxdepth 1 -name '[0-9]*' -user 65534 2>/dev/null); do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$folder/OmbrixStudent" ] && echo "${p#/proc/}"
  done
}

elves() {
  local file
  for file in "$folder"/*; do
    [ -f "$file" ] && head -c 4 "$file" | grep -q 'ELF' && echo "$file"
  done
}

case $part in
layout)
  for file in OmbrixStudent OmbrixSystemBrokerStudent OmbrixStudentService OmbrixServiceInstaller ombrix-reg \
              ombrix-pipe libVaVevovir.so OmbrixStudentResEn/index.json OmbrixStudentResEn/licence.rtf \
              OmbrixStudentResFr/index.json OmbrixStudentResFr/notices.rtf OmbrixStudent.png; do
    [ -e "$folder/$file" ] || fail "$file is not in the installed folder"
  done
  for command in OmbrixStudent ombrix-reg ombrix-pipe; do
    link=$stage/usr/bin/$command
    [ -L "$link" ] || fail "bin/$command is not a link"
    [ "$(readlink "$link")" = "../lib/ombrix-student/$command" ] || fail "bin/$command links to $(readlink "$link")"
  done
  [ -f "$stage/usr/share/doc/ombrix-student/copyright" ] || fail "no copyright file"

  count=0
  for elf in $(elves); do
    count=$((count + 1))
    dynamic=$(readelf -d "$elf") || fail "readelf -d $elf"
    if grep -q -F -e "$build" -e "$source" <<<"$dynamic"; then
      fail "$elf names the build tree: $(grep -F -e "$build" -e "$source" <<<"$dynamic")"
    fi
    grep -q '(RPATH)' <<<"$dynamic" && fail "$elf has an RPATH"
    runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
    [ "$runpath" = '$ORIGIN' ] || fail "$elf has the RUNPATH '$runpath'"
    # Every library is found, ours in the folder itself.
    libraries=$(ldd "$elf") || fail "ldd $elf"
    grep -q 'not found' <<<"$libraries" && fail "$elf misses libraries: $(grep 'not found' <<<"$libraries")"
    while read -r name _ path _; do
      if [[ $name == libOmbrix* || $name == libVaVevovir* ]] && [ "$path" != "$folder/$name" ]; then
        fail "$elf finds $name at $path"
      fi
    done <<<"$libraries"
  done
  [ "$count" -ge 7 ] || fail "only $count programs and libraries installed"

  # The commands run through their links, their libraries found from there.
  "$stage/usr/bin/ombrix-reg" --help >/dev/null 2>&1 || fail "ombrix-reg --help through its link"
  "$stage/usr/bin/ombrix-pipe" --help >/dev/null 2>&1 || fail "ombrix-pipe --help through its link"
  echo "installed: $count programs and libraries, the bundles and the links; RUNPATHs \$ORIGIN only"
  ;;

broker)
  if [ "$(id -u)" != 0 ]; then
    echo "skipped: the broker runs as root and starts the tray as another user"
    exit 77
  fi
  # The broker program tests count every tray of user 65534 on the machine as
  # theirs; each run takes this machine-wide lock in turn.
  exec 9>>/tmp/ombrix_tray_user_65534.lock
  flock 9
  mkdir -p "$stage/run" "$stage/user-run" "$stage/log"
  chown 65534:65534 "$stage/user-run"
  chmod 700 "$stage/user-run"
  # A display where the test has one (the tray then stays), none otherwise
  # (it starts, finds none and ends; the broker starts it again each tick).
  session=(--env "XDG_RUNTIME_DIR=$stage/user-run")
  [ -n "${DISPLAY:-}" ] && session+=(--env "DISPLAY=$DISPLAY")
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin OMBRIX_RUNTIME_DIR="$stage/run" OMBRIX_LOG_DIR="$stage/log" \
    OMBRIX_MACHINE_HIVE="$stage/hive" \
    "$folder/OmbrixSystemBrokerStudent" --user 65534 "${session[@]}" >"$stage/broker.out" 2>&1 &
  broker=$!
  started=""
  for _ in $(seq 1 300); do
    started=$(trays)
    [ -n "$started" ] && break
    kill -0 "$broker" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$started" ]; then
    cat "$stage/broker.out" "$stage"/log/* 2>/dev/null | tail -20
    fail "the installed broker did not start the installed tray"
  fi
  echo "the installed broker started the installed tray: $folder/OmbrixStudent, pid $started"
  ;;

*)
  fail "no part $part"
  ;;
esac
exit 0
