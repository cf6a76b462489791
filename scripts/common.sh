# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

PACKAGES=(
  build-essential cmake pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5svg5-dev qtmultimedia5-dev
  libqt5multimedia5-plugins libqt5opengl5-dev qttools5-dev-tools qttools5-dev
  libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswresample-dev libswscale-dev
  ffmpeg python3 openssl xvfb xauth pulseaudio pulseaudio-utils libgl1-mesa-dri dbus
  libarchive-dev libarchive-tools zip unzip
  libicu-dev # the caption tests check line directions against ICU's bidirectional algorithm
  desktop-file-utils appstream shared-mime-info dpkg-dev file lintian devscripts
  util-linux mount coreutils # unshare, mount, chroot: free-space checks in a chroot of their own
  at-spi2-core python3-pyatspi # the accessibility bus and a screen reader's view of the screens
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
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
}

# build <dir> <type> [cmake options...]: configure, then build every target
build() {
  configure "$@"
  cmake --build "$1" -j2
}
