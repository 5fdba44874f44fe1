# Shared by the scripts: installs what is missing, configures and builds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
# The clang build of the fuzz targets (only they are built there).
FUZZ_BUILD="${FUZZ_BUILD_DIR:-$BUILD/fuzz-clang}"

install_packages() {
  local missing=()
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done < "$ROOT/scripts/packages.txt"
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# npm runs the OPC UA test peer; Debian's own nodejs and npm unless a node
# with npm is there already.
ensure_npm() {
  command -v npm >/dev/null 2>&1 && return
  local sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm
}

# Test peers that come from the npm registry, installed from their lock files
# into the build tree (again whenever the lock file changed).  A peer that
# cannot be installed, or does not load in this node, ends the run: its tests
# would only fail one by one.
install_test_peers() {
  local lock="$ROOT/server/transports/opcua/tests/peer/package-lock.json"
  local peer="$BUILD/opcua_peer"
  if [[ ! -d "$peer/node_modules/node-opcua-server" ]] || ! cmp -s "$lock" "$peer/package-lock.json"; then
    if ! cmake --build "$BUILD" --target opcua_peer_install; then
      echo "error: the OPC UA test peer could not be installed from $lock (npm ci into $peer failed)" >&2
      exit 1
    fi
  fi
  local out
  if ! out=$(cd "$peer" && NODE_PATH="$peer/node_modules" node -e 'require("node-opcua-server"); require("node-opcua-client")' 2>&1); then
    echo "error: the OPC UA test peer does not load with node $(node --version 2>/dev/null):" >&2
    echo "$out" | head -n 20 >&2
    exit 1
  fi
}

build_tree() {
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
  cmake --build "$BUILD" --parallel "$(nproc)"
}

# The libFuzzer targets of fuzz/ in their own clang build; the normal
# build's fuzz tests run them from there.
build_fuzz() {
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDALI_FUZZ=ON >/dev/null
  cmake --build "$FUZZ_BUILD" --parallel "$(nproc)" --target fuzz_targets
}
