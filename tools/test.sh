#!/usr/bin/env bash
# Builds everything and runs every test: formatting, unit and end-to-end tests on a
# release build, unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the fuzz targets.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
jobs=$(nproc)

bash tools/deps.sh test

echo "== formatting"
if git rev-parse --git-dir >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h')
else
    mapfile -t files < <(find src tests bench fuzz assets -name '*.cpp' -o -name '*.h')
fi
clang-format --dry-run --Werror "${files[@]}"

echo "== include fence"
bash tools/check_fence.sh

# Every option the stages rely on is given, so that a build folder configured otherwise
# before (tools/run.sh turns the tests off in build/release) cannot leave tests out; and a
# stage that finds no tests fails.
echo "== release build"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_TESTS=ON \
    -DVARNOK_BENCH=ON -DVARNOK_SANITIZE=OFF -DVARNOK_FUZZ=OFF >/dev/null
cmake --build build/release -j "$jobs"
(cd build/release && ctest --output-on-failure --no-tests=error -j "$jobs")

echo "== sanitizer build"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DVARNOK_TESTS=ON -DVARNOK_BENCH=OFF \
    -DVARNOK_SANITIZE=ON -DVARNOK_FUZZ=OFF >/dev/null
cmake --build build/asan -j "$jobs"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --no-tests=error -j "$jobs" -L unit)
(cd build/asan && ctest --output-on-failure --no-tests=error -L soak)

if [ -d fuzz ] && ls fuzz/fuzz_*.cpp >/dev/null 2>&1; then
    echo "== fuzz targets"
    bash tools/fuzz.sh "${VARNOK_FUZZ_SECONDS:-60}"
fi
echo "== all tests passed"
