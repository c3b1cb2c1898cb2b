#!/bin/sh
# Installs the Debian 12 packages the build and the tests need, when they are missing.
# Runs apt-get as root, or through sudo.
set -eu

# nodejs and chromium: the skin script tests check skin.js with node --check and run it in
# headless Chromium against the stand-in player. ffmpeg: ffprobe reads the QuickTime movies we write.
# curl: the web server tests read ranges with it. xdg-utils, shared-mime-info and
# libfile-mimeinfo-perl: the install test asks the shared MIME database for a project's type.
# npm installs playwright-core (pinned in tools/browsertest), which drives Chromium in the HTML5
# player tests. libusb-1.0-0-dev: the PTP cameras on USB (platform/ptpusb).
# libqt5serialport5-dev: the turntable scripts' serial port; libudev-dev: the port
# list follows devices arriving and leaving (the build falls back to polling without it).
# mold: links the test programs in a fraction of the GNU linker's time (cmake/Linker.cmake).
# fonts-dejavu-core: the skin editor canvas draws its texts in the same font on every machine.
# xvfb: tryvantor runs VANTORmodular under xvfb-run where there is no desktop. dbus-daemon: the
# showInExplorer test serves a stand-in file manager on a private session bus. haxe: compiles the
# Flash 9/10 template player at build time.
# qtwebengine5-dev: the skin editor's live preview runs the HTML5 player in an embedded web view.
# openbox: the window test runs the windows under xvfb-run with a window manager, which frames
# them, to see that each window's frame fits the screen. xdotool: the closing test presses keys
# and clicks close boxes through the X server, as a person does.
# libfuse3-dev and fuse3: tools/skewfs plays a network share whose server's clock is behind ours
# through FUSE, for the tests of pictures on such shares (fuse3 unmounts it where not root).
packages="
  cmake ninja-build g++ ccache pkg-config mold
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  qtbase5-dev qtbase5-dev-tools qtscript5-dev libqt5svg5-dev
  qttools5-dev qttools5-dev-tools qttranslations5-l10n fonts-dejavu-core
  libjpeg62-turbo-dev libpng-dev libtiff-dev liblcms2-dev zlib1g-dev
  libjpeg-turbo-progs libtiff-tools libimage-exiftool-perl pngcheck imagemagick
  locales-all
  desktop-file-utils libglib2.0-bin zip unzip lame python3 libvips-tools
  python3-pil
  xdg-utils shared-mime-info libfile-mimeinfo-perl
  nodejs chromium curl
  ffmpeg
  xvfb xauth
  openbox xdotool
  dbus-daemon
  libcanberra-dev
  libusb-1.0-0-dev
  libqt5serialport5-dev libudev-dev
  qtwebengine5-dev
  haxe
  libfuse3-dev fuse3
"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
# npm comes with some builds of nodejs (NodeSource) and is a package of its own in Debian.
command -v npm >/dev/null 2>&1 || missing="$missing npm"

if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    run=""
  elif command -v sudo >/dev/null 2>&1; then
    run="sudo"
  else
    echo "install-deps: missing packages:$missing (run as root or install sudo)" >&2
    exit 1
  fi
  echo "install-deps: installing$missing"
  $run apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $run apt-get install -y -qq --no-install-recommends $missing
fi

# The browser driver of the player tests and Ruffle, the Flash runtime of the Flash movie tests,
# exactly as locked in package-lock.json.
browsertest="$(dirname "$0")/browsertest"
if ! (cd "$browsertest" && node -e "const d = require('./package.json').dependencies;
    process.exit(Object.keys(d).every((n) => require('./node_modules/' + n + '/package.json').version === d[n]) ? 0 : 1)" 2>/dev/null); then
  (cd "$browsertest" && npm ci --no-audit --no-fund)
fi
