#!/usr/bin/env bash
# Builds Quorvex twice (optimised in build/, configured as tools/build.sh
# does, and with AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/)
# with warnings as errors, and runs every test in both builds under a virtual
# X server with Mesa's software OpenGL.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DQUORVEX_WERROR=ON "$@" >/dev/null
  cmake --build "$dir"
  # Tests run two to a core: most of the long ones wait on the X server, the
  # sound device or the engine they started.
  (cd "$dir" && LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
      ctest --output-on-failure -j "$((jobs * 2))")
}

echo "== optimised build =="
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build =="
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=ON -DQUORVEX_BENCH=OFF
if [ -x tools/fuzz.sh ]; then
  echo "== fuzz targets =="
  tools/fuzz.sh
fi
