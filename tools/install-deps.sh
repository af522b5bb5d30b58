#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need. This is the one list.
# Safe to run again: it installs only what is missing and touches nothing when all is there.
set -euo pipefail

packages=(
    # tool chain
    build-essential cmake pkg-config ninja-build python3
    clang libclang-rt-14-dev clang-format          # fuzz targets, sanitizer runtimes, make format
    # Lua runtime and the extension modules opened at start-up
    libluajit-5.1-dev lua-cjson-dev lua-lpeg-dev lua-socket-dev
    # libraries
    zlib1g-dev libzip-dev libcurl4-openssl-dev libasio-dev libpugixml-dev
    libprotobuf-dev protobuf-compiler libpcre2-dev libssl-dev nlohmann-json3-dev
    libstb-dev libfreetype-dev fonts-dejavu-core libcpp-httplib-dev libcli11-dev libxxhash-dev
    libsndfile1-dev libturbojpeg0-dev libpng-dev
    fonts-wqy-microhei libsdl2-dev                 # the UI font (Chinese and Latin), the preview window
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    zip unzip openssl                              # update archives written and unpacked by the tools
)
# libluajit2-5.1-dev is a fork that lacks the security fixes of libluajit-5.1-dev; the two conflict.
conflicting=(libluajit2-5.1-dev)

installed() { # prints the installed packages among the arguments
    dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$@" 2>/dev/null | awk '$1 == "ii" { print $2 }'
}

mapfile -t present < <(installed "${packages[@]}")
missing=()
for p in "${packages[@]}"; do
    found=0
    for q in "${present[@]}"; do [[ "$p" == "$q" ]] && { found=1; break; }; done
    ((found)) || missing+=("$p")
done
mapfile -t remove < <(installed "${conflicting[@]}")

if ((${#missing[@]} == 0 && ${#remove[@]} == 0)); then
    echo "install-deps: all ${#packages[@]} packages are installed"
    exit 0
fi

sudo=()
if ((EUID != 0)); then
    command -v sudo >/dev/null || { echo "install-deps: not root and sudo is missing; install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi

echo "install-deps: installing ${missing[*]:-nothing}${remove:+; removing ${remove[*]} (conflicts with libluajit-5.1-dev)}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
removals=()
for p in "${remove[@]}"; do removals+=("$p-"); done
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" "${removals[@]}"
echo "install-deps: done"
