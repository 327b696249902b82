# Shared by scripts/test and scripts/run: installs what is missing, then
# configures and builds. Source it; do not run it.

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Everything the build and the tests need, all from Debian's packages.
required_packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpixman-1-dev libpolyclipping-dev
  libpng-dev libjpeg62-turbo-dev
  libfontconfig-dev libfreetype-dev libharfbuzz-dev
  libicu-dev libssl-dev libcurl4-openssl-dev
  libcpp-httplib-dev
  libxcb1-dev libxcb-shm0-dev libxcb-shape0-dev libxcb-xfixes0-dev libxcb-randr0-dev
  libxcb-xinput-dev libxcb-composite0-dev libxcb-xkb-dev libxkbcommon-x11-dev libsystemd-dev
  libxcb-imdkit-dev  # XIM input methods
  xdg-utils  # ShellExecuteW opens with xdg-open on an X desktop
  xvfb xauth libxcb-xtest0-dev dbus-daemon
  xclip xsel  # tests only: another program's clipboard
  fcitx5  # tests only: an input method server for XIM
  python3-gi gir1.2-gtk-3.0  # tests only: another program (a GTK window) that takes drops
  xfce4-settings  # tests only: a clipboard manager (xfsettingsd, with xfconfd)
  at-spi2-core python3-pyatspi  # tests only: the accessibility bus and a screen reader's client library
  xcompmgr openbox  # tests only: the desktop check's compositing and window managers
  tint2  # benchmarks only: the panel of the motion-to-pixels desktop
  notification-daemon dbus-bin desktop-file-utils  # tests only: a notification server and a bus monitor, and the check of autostart entries
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk
)

install_missing_packages() {
  local missing=()
  local package
  for package in "${required_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "error: these packages are missing and this user cannot install them: ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# SANITIZE=thread or SANITIZE=address,undefined builds into its own folder.
build_dir_for_sanitizer() {
  local sanitize="${SANITIZE:-}"
  if [ -z "$sanitize" ]; then
    echo "$repo_root/build"
  else
    echo "$repo_root/build-${sanitize//,/-}"
  fi
}

# Test executables share one precompiled header; ccache caches its users only
# when told that the header's timestamps and defines are safe to ignore.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"

# With target names, builds only those (and what they need); else everything.
configure_and_build() {
  local targets=("$@")
  local build_dir
  build_dir=$(build_dir_for_sanitizer)
  local build_type=Release
  local debug_flags=()
  if [ -n "${SANITIZE:-}" ]; then
    build_type=RelWithDebInfo
    # Line tables are all a sanitizer report needs; full debug information
    # makes every test executable several times larger on disk.
    local optimisation=-O2
    # The thread checks' instrumentation costs a quarter less to compile at
    # -O1, which optimises fewer memory accesses away from the checks.
    case "$SANITIZE" in *thread*) optimisation=-O1 ;; esac
    debug_flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimisation -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimisation -g1 -DNDEBUG")
  fi
  cmake -S "$repo_root" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="$build_type" "${debug_flags[@]}" \
    -DTOVALIN_SANITIZE="${SANITIZE:-}" \
    -DTOVALIN_WERROR=ON
  local target_arguments=()
  if [ ${#targets[@]} -gt 0 ]; then
    target_arguments=(--target "${targets[@]}")
  fi
  cmake --build "$build_dir" --parallel "${JOBS:-$(nproc)}" "${target_arguments[@]}"
}
