# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The toolkit's major version: Qt 5.15 on Debian 12 unless OSMIRA_QT=6 (the scripts' --qt6) asks
# for Qt 6; Qt 6 on later releases, which are leaving Qt 5 behind.
release=$(. /etc/os-release && echo "${VERSION_ID:-99}")
release=${release%%.*}
if [ -z "${OSMIRA_QT:-}" ]; then
  OSMIRA_QT=5
  [ "$release" -le 12 ] || OSMIRA_QT=6
fi
# Build folders of the usual case (Debian 12, Qt 5) are build/, build-asan/, ...; another toolkit
# or release gets a folder of its own, as the same tree may be built by a chroot of another
# release (scripts/test-on): build-qt6/ on Debian 12, build-debian13/ in a Debian 13 chroot.
BUILD_TAG=
[ "$release" -le 12 ] || BUILD_TAG=-debian$release
[ "$OSMIRA_QT" = 5 ] || [ -n "$BUILD_TAG" ] || BUILD_TAG=-qt6

if [ "$OSMIRA_QT" = 5 ]; then
  QT_PACKAGES=(
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5svg5-dev qtmultimedia5-dev
    libqt5multimedia5-plugins libqt5opengl5-dev qttools5-dev-tools qttools5-dev
  )
else
  QT_PACKAGES=(
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-svg-dev qt6-multimedia-dev
    libqt6opengl6-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    libpulse-dev # the sound output's own look for a sound server (player/SoundOutput.cpp)
  )
  # From Debian 13 on, the SVG icon engine and image format are a package of their own.
  [ "$release" -le 12 ] || QT_PACKAGES+=(qt6-svg-plugins)
fi

PACKAGES=(
  build-essential cmake pkg-config
  "${QT_PACKAGES[@]}"
  libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswresample-dev libswscale-dev
  ffmpeg python3 openssl xvfb xauth pulseaudio pulseaudio-utils libgl1-mesa-dri dbus
  libarchive-dev libarchive-tools zip unzip
  libicu-dev # the caption tests check line directions against ICU's bidirectional algorithm
  desktop-file-utils appstream shared-mime-info dpkg-dev file lintian devscripts
  util-linux mount coreutils # unshare, mount, chroot: free-space checks in a chroot of their own
  at-spi2-core python3-pyatspi # the accessibility bus and a screen reader's view of the screens
  x11-utils # xprop: the text scale of the readability test's own X servers (Xft.dpi)
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure <dir> <type> [cmake options...]
configure() {
  local dir=$1 type=$2
  shift 2
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DOSMIRA_QT="$OSMIRA_QT" "$@" >/dev/null
}

# build <dir> <type> [cmake options...]: configure, then build every target
build() {
  configure "$@"
  cmake --build "$1" -j2
}
