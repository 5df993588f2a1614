#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of
# its own (./build-asan, or VELMORA_ASAN_BUILD_DIR) and runs every test there under CTest, off
# screen. Any sanitizer report ends the program that made it, so its test fails.
#   bash tools/asan.sh                 # build and run everything
#   bash tools/asan.sh -R webrequest   # extra arguments go to ctest
#   VELMORA_JOBS=3 bash tools/asan.sh  # compile jobs and parallel tests (default: all cores)
# Optimised at -O1 with line tables only (-g1): stack traces keep file and line, and the build
# takes far less time and disk than -O2 with full debug information. Warnings do not stop this
# build: instrumented code draws false reports from the compiler (GCC's manual advises against
# -Werror with the sanitizers); the ordinary build keeps the code free of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VELMORA_ASAN_BUILD_DIR:-$root/build-asan}"
jobs="${VELMORA_JOBS:-$(nproc)}"
bash "$root/tools/setup.sh"

flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
start=$(date +%s)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" -DVELMORA_TEST_TIMEOUT_SCALE=3 \
    -DVELMORA_WERROR=OFF >/dev/null
cmake --build "$build" -j "$jobs"
built=$(date +%s)

supp="$root/tools/sanitizers"
# The login test starts the service with libfaketime preloaded (it moves the service's clock), so
# the sanitizer runtime is not first in the library list there; libfaketime only wraps the time
# functions, which is why the order check is off.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_init_order=1:detect_stack_use_after_return=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export QT_QPA_PLATFORM=offscreen
cd "$build"
status=0
ctest --output-on-failure -j "$jobs" "$@" || status=$?
done_at=$(date +%s)
echo "sanitizer build: $((built - start)) s, tests: $((done_at - built)) s"
exit $status
