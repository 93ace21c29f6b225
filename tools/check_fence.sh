#!/usr/bin/env bash
# Fails when code outside the platform layer includes SDL, ENet or Dear ImGui headers.
# Only src/platform and the program's entry (src/app/main.cpp) may; every other folder of
# the program, and its benchmarks and fuzz targets, reach those libraries through
# src/platform. Tests and the test probes in tests/probes/ may drive the libraries directly
# (posting window events, virtual controllers, raw ENet peers).
# (The headers resolve for every target from /usr/include, so the include roots of the
# libraries, which fence our own folders from each other, cannot tell.)
set -euo pipefail
cd "$(dirname "$0")/.."

pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL[^>"]*|SDL2/[^>"]*|enet/[^>"]*|imgui[^>"]*|backends/imgui[^>"]*)[>"]'
status=0
while IFS= read -r file; do
    case "$file" in
        src/platform/* | src/app/main.cpp) continue ;;
    esac
    if grep -nE "$pattern" "$file"; then
        echo "$file: includes a library header that only src/platform may include" >&2
        status=1
    fi
done < <(find src bench fuzz -name '*.cpp' -o -name '*.h' | sort)
exit $status
