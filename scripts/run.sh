#!/usr/bin/env bash
# Builds Pelmora and starts it in this terminal, in the directory it was
# called from. Arguments go to the program.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$repo"
  bash scripts/deps.sh cmake g++ make pkg-config libgtest-dev libcli11-dev nlohmann-json3-dev libpng-dev libsixel-dev libchafa-dev libsdl2-dev libncurses-dev libarchive-dev libsqlite3-dev
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" --target pelmora pelmora-cli >/dev/null
)
exec "$repo/build/pelmora" "$@"
