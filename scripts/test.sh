#!/usr/bin/env bash
# Installs what is missing, builds, starts the services the tests need (a
# virtual X server and a PulseAudio server with a null sink) and runs every
# test, then a ThreadSanitizer build of the core tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# Virtual display for the window and GL tests (Mesa's software renderer).
export DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 1920x1280x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S /tmp/.X11-unix/X97 ] && break; sleep 0.1; done
[ -S /tmp/.X11-unix/X97 ] || { echo "error: the virtual X server did not start" >&2; exit 1; }

# A private PulseAudio server with a null sink for the audio device tests.
export XDG_RUNTIME_DIR="$(mktemp -d)"
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
mkdir -p "$PULSE_RUNTIME_PATH"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
  -L module-null-sink -L "module-native-protocol-unix auth-anonymous=1" >/dev/null 2>&1 &
pids+=($!)
export VT_TEST_PULSE=1
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "error: the PulseAudio server did not start" >&2; exit 1; }

ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)"

# The concurrency tests once more under ThreadSanitizer.
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DVT_TSAN=ON -DVT_CORE_ONLY=ON >/dev/null
cmake --build "$root/build-tsan"
TSAN_OPTIONS="halt_on_error=1 suppressions=$root/scripts/tsan.supp" ctest --test-dir "$root/build-tsan" --output-on-failure -j "$(nproc)"

# The core tests once more under AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer. Any report fails the run, except the library leaks named
# in lsan.supp (matched on the slow unwinder's full stacks).
cmake -S "$root" -B "$root/build-asan" -G Ninja -DVT_ASAN=ON -DVT_CORE_ONLY=ON >/dev/null
cmake --build "$root/build-asan"
ASAN_OPTIONS="detect_leaks=1 fast_unwind_on_malloc=0" \
  LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
  UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$(nproc)" --timeout 120
