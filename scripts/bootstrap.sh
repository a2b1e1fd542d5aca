#!/usr/bin/env bash
# Shared set-up for scripts/run and scripts/test: installs the Debian packages the project
# needs when they are missing, then configures and builds the chosen preset.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Packages needed to build, test and run Torva (all from Debian's archive).
# What building (and packaging) needs.
TORVA_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools libgl-dev zlib1g-dev
  libssl-dev libbz2-dev liblzma-dev libzstd-dev
  libisal-dev libdeflate-dev
  dpkg-dev fakeroot file scdoc
)
# Everything: the build, the tests with their peers, the GUI under Xvfb and the package checks.
TORVA_PACKAGES=(
  "${TORVA_BUILD_PACKAGES[@]}"
  clang libclang-rt-14-dev clang-format libgtest-dev libgmock-dev libbenchmark-dev
  zip unzip p7zip-full libarchive-tools python3
  xvfb xauth x11-apps fonts-dejavu-core xdotool adwaita-qt6 qt6-translations-l10n
  lintian desktop-file-utils man-db groff-base bash-completion appstream
)

# The packages of the list named $1 (default TORVA_PACKAGES) that are not installed.
torva_missing_packages() {
  local -n wanted="${1:-TORVA_PACKAGES}"
  local missing=() p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # Node.js and npm run the npm ZIP writers of the interop tests. Debian's packages are installed
  # only when there is no node or npm at all: a machine may carry another build of Node.js
  # (NodeSource's nodejs bundles npm and conflicts with Debian's npm package).
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
  fi
  echo "${missing[@]:-}"
}

# Installs what is missing of the list named $1 (default TORVA_PACKAGES).
torva_install_packages() {
  local missing
  missing="$(torva_missing_packages "${1:-TORVA_PACKAGES}")"
  [ -z "$missing" ] && return 0
  echo "torva: installing missing packages: $missing"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "torva: these Debian packages are missing and I am neither root nor have sudo:" >&2
      echo "  $missing" >&2
      echo "torva: install them with: apt-get install $missing" >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Another install running at the same time (a parallel build) holds the dpkg lock: wait for it.
  local lock=(-o DPkg::Lock::Timeout=600)
  "${sudo[@]}" apt-get "${lock[@]}" update -q
  # shellcheck disable=SC2086
  "${sudo[@]}" apt-get "${lock[@]}" install -y -q --no-install-recommends $missing
}

# Parallel compile jobs: one per core, but no more than the free memory holds (a compiler on a
# Qt test file takes up to about half a GiB), so several builds on one machine do not run it out
# of memory. Ninja's -l keeps new jobs back while the load is above the number of cores.
torva_build_jobs() {
  local cores avail_kib by_memory
  cores="$(nproc)"
  avail_kib="$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)"
  by_memory=$(( avail_kib / (700 * 1024) ))
  [ "$by_memory" -lt 2 ] && by_memory=2
  [ "$by_memory" -lt "$cores" ] && cores="$by_memory"
  echo "$cores"
}

# torva_build PRESET: configure (once) and build the preset with all cores.
torva_build() {
  local preset="$1"
  cd "$ROOT"
  if [ ! -f "build/$preset/build.ninja" ]; then
    echo "torva: configuring preset $preset"
    cmake --preset "$preset"
  fi
  echo "torva: building preset $preset"
  cmake --build --preset "$preset" -j "$(torva_build_jobs)" -- -l "$(nproc)"
}
