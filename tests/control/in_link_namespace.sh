#!/bin/sh
# Runs a command in a network namespace of its own whose one network is
# 10.9.0.1/24 on a veth link, with loopback and no default gateway: the
# network where a broadcast to 255.255.255.255 finds no route. Exits 77
# (skipped) with the reason where such a namespace cannot be made.
if [ "$(id -u)" != 0 ]; then
    echo "skipped: a network namespace needs root"
    exit 77
fi
for tool in unshare ip; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
if ! unshare -n true 2>/dev/null; then
    echo "skipped: no new network namespace can be made here"
    exit 77
fi
exec unshare -n sh -c '
    if ! { ip link set lo up &&
           ip link add ombrix0 type veth peer name ombrix1 &&
           ip addr add 10.9.0.1/24 dev ombrix0 &&
           ip link set ombrix1 up &&
           ip link set ombrix0 up; } 2>&1; then
        echo "skipped: the veth link cannot be made here"
        exit 77
    fi
    OMBRIX_LINK_NAMESPACE=10.9.0.1/24 exec "$@"' sh "$@"
