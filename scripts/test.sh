#!/usr/bin/env bash
# Builds Pelmora with its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# tmux drives the end-to-end runs; scl2trd (fuse-emulator-utils), z80dasm
# and pasmo are the independent tools the differential tests compare with;
# python3 builds test files and reads JSON in the batch-tool scripts;
# libpng, libsixel, libchafa and SDL2 draw the graphics screen; libarchive
# reads archives, and zip, 7z (p7zip-full) and bsdtar (libarchive-tools)
# make and list the tests' archives; dpkg-dev, debhelper, fakeroot,
# lintian, file and binutils build and inspect the Debian package, groff
# checks the manual pages.
bash scripts/deps.sh cmake g++ make pkg-config libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev \
  libpng-dev libsixel-dev libchafa-dev libsdl2-dev libncurses-dev libarchive-dev libsqlite3-dev sqlite3 \
  zip p7zip-full libarchive-tools \
  tmux fuse-emulator-utils z80dasm pasmo python3 dpkg-dev debhelper fakeroot lintian file binutils groff-base \
  eatmydata
# CI's build leaves out the debug information, which nobody reads there and
# which is most of what the compiler and the linker write; a user's build
# keeps it, and shares build/ with scripts/run.sh.
plain=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -n "${CI:-}" ] && plain+=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
cmake -S . -B build "${plain[@]}"
cmake --build build -j"$(nproc)"
# The Debian package, built once without its test suite: lintian must find
# no error or warning, and where the machine allows it is installed in a
# throwaway root and toured by a user who is not root. It is made beside the
# suite's run, whose terminal tests spend most of their time waiting for a
# screen and leave the cores free; its report follows the suite's. A failed
# suite waits for it before the script ends.
bash tests/package/debian_package.sh >build-deb-check.log 2>&1 &
package=$!
trap 'wait' EXIT
ctest --test-dir build -j"$(nproc)" --output-on-failure
package_status=0
wait "$package" || package_status=$?
cat build-deb-check.log
[ "$package_status" = 0 ] || exit "$package_status"
# The whole suite once more under AddressSanitizer and UBSan, then every
# fuzz target for a short fixed time (FUZZ_SECONDS, 10 s each); clang with
# its runtime libraries builds that pass.
bash scripts/deps.sh clang libclang-rt-dev
bash scripts/fuzz.sh
