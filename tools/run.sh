#!/usr/bin/env bash
# Builds the game and starts it with the given command-line words (e.g. `wnd 2=ai`).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/deps.sh" build
# Only the program is built here; tools/test.sh turns the tests on again in the same folder.
cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNOK_TESTS=OFF -DVARNOK_BENCH=OFF -DVARNOK_SANITIZE=OFF -DVARNOK_FUZZ=OFF >/dev/null
cmake --build "$here/build/release" --target varnok -j "$(nproc)"
exec "$here/build/release/src/app/varnok" "$@"
