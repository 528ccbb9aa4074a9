#!/usr/bin/env bash
# Installs every Debian 12 package the build and the tests need.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  # lld, the linker of the test script's builds.
  lld
  libboost-dev libboost-system-dev libboost-filesystem-dev libboost-date-time-dev
  libcpprest-dev libssl-dev libturbojpeg0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev
  # The X11 screen layer and the X server its tests run against.
  xvfb libxrandr-dev libxfixes-dev libxdamage-dev libxext-dev
  # The window system: cairo and pango drawing, XTest input and xrandr
  # monitors for its display tests (XTest types for the input-blocking tests too).
  libcairo2-dev libpango1.0-dev libxtst-dev x11-xserver-utils
  # The session's arrow pointer, which the demo display draws at the teacher's pointer.
  libxcursor-dev
  # ip, for the discovery test in a network namespace without a gateway.
  iproute2
  # nft, for the broker's web filter and its tests.
  nftables
  # sd-bus, the D-Bus client of systemd's library: the tray icon as a
  # StatusNotifierItem and the desktop's notifications on the session bus.
  libsystemd-dev
  # dbus-daemon, the private bus the tray, notification and user-scope tests start.
  dbus
  # systemd-analyze, with which the service installer checks the unit it writes.
  systemd
  # openbox, the window manager the tests of minimising and activation run.
  openbox
  # The desktops the tray icon and the notifications are tried on: the XEmbed
  # tray trayer, xfce4-panel (its status tray holds XEmbed icons and
  # StatusNotifierItems; xfconf comes with it), the standalone
  # StatusNotifierItem host gtk-sni-tray-standalone, and the notification
  # daemon dunst.
  trayer xfce4-panel haskell-gtk-sni-tray-utils dunst
  # The Debian package: dpkg-shlibdeps and file for cpack, lintian for its test.
  dpkg-dev file lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
