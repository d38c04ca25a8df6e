#!/usr/bin/env bash
# Configures Quorvex into build/ (optimised, with debug info, warnings as
# errors: the same configuration tools/test.sh uses, so the tests reuse this
# work) and builds what running a game needs: the engine and its crash
# reporter. tools/test.sh builds the tests and benchmarks.
# Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_WERROR=ON "$@" >/dev/null
cmake --build build --target quorvex reporter
