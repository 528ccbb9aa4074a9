#!/bin/sh
# Runs a command in a PID namespace of its own, with a /proc of its own, as
# `unshare -p -f --mount-proc` makes it: the broker looks for the tray program
# by name among user 65534's processes, and a test of it must see only its
# own, whatever else runs on the machine. Everything the command started ends
# with it. Where no such namespace can be made (not root, no unshare), the
# command runs as it is, and that is said on standard error.
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null 2>&1 &&
   unshare -p -f --mount-proc true 2>/dev/null; then
    exec unshare -p -f --mount-proc --kill-child "$@"
fi
echo "in_pid_namespace.sh: no PID namespace of its own can be made here; running in the machine's" >&2
exec "$@"
