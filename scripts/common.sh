# Shared by scripts/run and scripts/test: install what is missing, then build.
set -euo pipefail

QUORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QUORVANE_BUILD=${QUORVANE_BUILD:-$QUORVANE_ROOT/build}

quorvane_packages() {
    sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$QUORVANE_ROOT/scripts/packages.txt"
}

install_missing_packages() {
    local missing=() pkg
    while read -r pkg; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done < <(quorvane_packages)
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Builds every target, or only the ones named (and what they depend on).
#   build_quorvane [TARGET...]
build_quorvane() {
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    cmake -S "$QUORVANE_ROOT" -B "$QUORVANE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$QUORVANE_BUILD" --parallel "${targets[@]}"
}

build_fuzz_targets() {
    cmake -S "$QUORVANE_ROOT" -B "$QUORVANE_BUILD/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_FUZZ=ON >/dev/null
    cmake --build "$QUORVANE_BUILD/fuzz" --parallel
}

# Runs a command in a network namespace of its own with only loopback up, so
# no datagram of the program or its tests leaves the machine. Prints nothing
# and fails when this machine cannot make one.
in_private_network() {
    local unshare=(unshare -n)
    [ "$(id -u)" -eq 0 ] || unshare=(unshare -rn)
    "${unshare[@]}" -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
}

# Shoots the overlay pages into FOLDER in headless Chromium, with a new empty
# profile that reaches nothing else; the command runs behind RUNNER when one
# is given (in_private_network).
#   shoot_pages FOLDER [RUNNER...]
shoot_pages() {
    local folder=$1 profile status=0
    shift
    profile=$(mktemp -d)
    local flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
                 --disable-component-update --disable-sync --user-data-dir="$profile" --hide-scrollbars)
    # Chromium's sandbox refuses to run as root.
    [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
    "$@" "$QUORVANE_BUILD/bin/quorvane_pageshots" "$folder" -- chromium "${flags[@]}" || status=$?
    rm -rf "$profile"
    return $status
}

can_make_private_network() {
    in_private_network true 2>/dev/null
}
