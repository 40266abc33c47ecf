#!/usr/bin/env bash
# Installs what the build, the tests and the application need on Debian 12.
# Idempotent: packages already present are skipped, and nothing is printed then.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

apt_packages=(
  # toolchain
  g++ cmake ninja-build pkg-config git ccache clang-format-14
  # UI toolkit and async
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins qcoro-qt6-dev
  # formats and codecs
  nlohmann-json3-dev libjpeg62-turbo-dev libturbojpeg0-dev libheif-dev libraw-dev libexiv2-dev libpng-dev
  liblcms2-dev zlib1g-dev libdeflate-dev libtiff-dev
  # desktop integration
  libglib2.0-dev dbus
  # fonts
  fonts-inter fonts-roboto-unhinted fonts-roboto-slab fonts-lato fonts-jetbrains-mono python3-fonttools
  # tests, benchmarks, fuzzing
  libgtest-dev libgmock-dev googletest libbenchmark-dev clang-14 libclang-rt-14-dev libfuzzer-14-dev
  # the publish test on a FAT image (skipped where loop mounts are not allowed)
  dosfstools
  # running without a display, screenshots and cross-checks
  xvfb xauth xdotool imagemagick python3-exifread libimage-exiftool-perl exiv2
  # checking the desktop entry
  desktop-file-utils
  # developer tools: the peers tools/bench-peers.sh times against (darktable-cli is optional),
  # and gdk-pixbuf-thumbnailer, whose thumbnail bytes bench_ui weighs ours against
  libjpeg-turbo-progs libvips-tools libgdk-pixbuf2.0-bin
  # a window manager for trying focus and activation by hand under Xvfb
  openbox
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${apt_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if ! ${sudo_cmd[@]+"${sudo_cmd[@]}"} apt-get install -y -q --no-install-recommends "${missing[@]}" >/tmp/quilra-apt.log 2>&1; then
    ${sudo_cmd[@]+"${sudo_cmd[@]}"} apt-get update -q >/tmp/quilra-apt.log 2>&1
    ${sudo_cmd[@]+"${sudo_cmd[@]}"} apt-get install -y -q --no-install-recommends "${missing[@]}" >>/tmp/quilra-apt.log 2>&1 \
      || { cat /tmp/quilra-apt.log; exit 1; }
  fi
fi

ensure_npm() {
  if ! command -v npm >/dev/null 2>&1; then
    ${sudo_cmd[@]+"${sudo_cmd[@]}"} apt-get install -y -q --no-install-recommends npm >>/tmp/quilra-apt.log 2>&1 \
      || { cat /tmp/quilra-apt.log; exit 1; }
  fi
}

# Caption fonts that Debian does not package, into a project-local folder the build reads.
npm_fonts=(@fontsource/source-sans-3 @fontsource/montserrat @fontsource/oswald @fontsource/merriweather)
font_dir="$here/third_party/npm-fonts"
need_npm=0
for f in "${npm_fonts[@]}"; do
  [ -f "$font_dir/node_modules/$f/package.json" ] || need_npm=1
done
if ((need_npm)); then
  ensure_npm
  echo "Installing npm fonts into third_party/npm-fonts"
  mkdir -p "$font_dir"
  [ -f "$font_dir/package.json" ] || echo '{"name":"quilra-fonts","private":true}' >"$font_dir/package.json"
  (cd "$font_dir" && npm install --no-audit --no-fund --silent "${npm_fonts[@]/%/@5}" >/tmp/quilra-npm.log 2>&1) \
    || { cat /tmp/quilra-npm.log; exit 1; }
fi

# The one icon set of the screens (Material icons, Apache-2.0); the build embeds the icons it uses.
icon_dir="$here/third_party/npm-icons"
if [ ! -f "$icon_dir/node_modules/@material-design-icons/svg/package.json" ]; then
  ensure_npm
  echo "Installing npm icons into third_party/npm-icons"
  mkdir -p "$icon_dir"
  [ -f "$icon_dir/package.json" ] || echo '{"name":"quilra-icons","private":true}' >"$icon_dir/package.json"
  (cd "$icon_dir" && npm install --no-audit --no-fund --silent "@material-design-icons/svg@0.14" >/tmp/quilra-npm.log 2>&1) \
    || { cat /tmp/quilra-npm.log; exit 1; }
fi
