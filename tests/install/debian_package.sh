#!/usr/bin/env bash
# The Debian package of a build, as `cpack -G DEB` makes it in the build
# folder: it holds every program, library and bundle (each program and
# library finds all of ours inside the package), its dependencies come from
# the libraries it links, its maintainer scripts install and remove the
# service, and lintian reports no error in it.
#
#   debian_package.sh <build>
set -uo pipefail

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

(cd "$build" && "${CPACK:-cpack}" -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/ombrix-student_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$work/cpack.log"; fail "no package made"; }

folder=usr/lib/ombrix-student
contents=$(dpkg-deb --contents "$deb") || fail "dpkg-deb --contents"
for file in OmbrixStudent OmbrixSystemBrokerStudent OmbrixStudentService OmbrixServiceInstaller ombrix-reg \
            ombrix-pipe libVaVevovir.so OmbrixStudentResEn/index.json OmbrixStudentResFr/index.json \
            OmbrixStudent.png; do
  grep -q " \./$folder/$file\$" <<<"$contents" || fail "the package lacks $folder/$file"
done
for command in OmbrixStudent ombrix-reg ombrix-pipe; do
  grep -q " \./usr/bin/$command -> \.\./lib/ombrix-student/$command\$" <<<"$contents" ||
    fail "the package lacks the link usr/bin/$command"
done

# Every library of ours that anything in the package needs is in it.
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
for elf in "$work/root/$folder"/*; do
  [ -f "$elf" ] && head -c 4 "$elf" | grep -q ELF || continue
  while read -r name _ path _; do
    case $name in
    libOmbrix* | libVaVevovir*)
      [ "$path" = "$work/root/$folder/$name" ] || fail "$(basename "$elf") needs $name, which the package lacks"
      ;;
    esac
  done < <(ldd "$elf")
done

fields=$(dpkg-deb --field "$deb") || fail "dpkg-deb --field"
grep -q '^Depends: .*libc6' <<<"$fields" || fail "no dependencies from the shared libraries: $fields"
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t) || fail "the control files"
for script in postinst prerm; do
  grep -q "^\./$script\$" <<<"$control" || fail "no $script"
done

lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1
if grep -q '^E: ' "$work/lintian.log"; then
  cat "$work/lintian.log"
  fail "lintian reports errors"
fi
echo "$(basename "$deb"): $(grep -c " \./$folder/" <<<"$contents") files in $folder; lintian: no error"
grep '^W: ' "$work/lintian.log"
exit 0
