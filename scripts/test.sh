#!/usr/bin/env bash
# Installs what is missing, builds, starts the test services of its own (a
# virtual X server on a free display and a private PulseAudio server with a
# null sink) and runs every part of the tests: the whole suite, then the core
# tests under ThreadSanitizer, then under AddressSanitizer. Every part runs;
# the script fails at the end, naming the parts that failed. The services are
# stopped on every way out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --tests
"$root/scripts/build.sh" -DVT_TESTS=ON

# Default time limit of a test, in seconds; slow tests carry their own.
test_timeout=120
jobs="$(nproc)"

runtime="$(mktemp -d "${TMPDIR:-/tmp}/vantorel-test.XXXXXX")"
service_pids=()
stop_services() {
  for p in "${service_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${service_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$runtime"
}
trap stop_services EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs the command until it succeeds or `seconds` have passed.
await() {
  local what="$1" seconds="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then
      echo "error: $what did not answer within $seconds s" >&2
      return 1
    fi
    sleep 0.1
  done
}

# Virtual display for the window and GL tests (Mesa's software renderer).
# The number is ours to pick: Xvfb's own pick (-displayfd) passes over only
# numbers whose socket is taken, not those whose lock file a live server
# holds, and it then deletes that lock at exit. Started on a number of its
# own, Xvfb refuses one whose lock is held, so each number without a socket
# or a lock is tried until a server starts whose lock file names it.
# VT_TEST_DISPLAY=N starts the search at N.
# -noreset: without it the server resets whenever its last client leaves and
# refuses the next test's connection meanwhile. -r: no auto-repeat, which
# would add keys to a test whose xdotool is held up between a key's press
# and its release (0.66 s, on a busy machine); the test of held keys starts
# a server of its own that repeats.
start_display() {
  local n="$1" pid
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && return 1
  Xvfb ":$n" -screen 0 1920x1280x24 -nolisten tcp -noreset -r >"$runtime/xvfb.log" 2>&1 &
  pid=$!
  local deadline=$((SECONDS + 60))
  while kill -0 "$pid" 2>/dev/null; do
    # Until the server writes it there is no lock file, and bash reports a
    # redirection that fails on the error output set up before it: hence
    # 2>/dev/null first.
    if [ "$(tr -d ' ' 2>/dev/null <"/tmp/.X$n-lock")" = "$pid" ] &&
      DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
      service_pids+=("$pid")
      export DISPLAY=":$n"
      return 0
    fi
    if ((SECONDS >= deadline)); then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      echo "error: the virtual X server on :$n did not answer within 60 s" >&2
      exit 1
    fi
    sleep 0.1
  done
  wait "$pid" 2>/dev/null
  return 1
}
display_from="${VT_TEST_DISPLAY:-0}"
display_from="${display_from#:}"
display_found=
for ((n = display_from; n < display_from + 100; n++)); do
  start_display "$n" && display_found=1 && break
done
if [ -z "$display_found" ]; then
  echo "error: no free display number from :$display_from to :$((display_from + 99))" >&2
  exit 1
fi
echo "Test display: $DISPLAY"

# A private PulseAudio server with a null sink for the audio device tests; the
# program and the tests reach it, and only it, through PULSE_SERVER.
export XDG_RUNTIME_DIR="$runtime"
export PULSE_RUNTIME_PATH="$runtime/pulse"
mkdir -p "$PULSE_RUNTIME_PATH"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
  -L module-null-sink -L "module-native-protocol-unix auth-anonymous=1" >"$runtime/pulse.log" 2>&1 &
service_pids+=($!)
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
await "the PulseAudio server" 60 pactl info || exit 1
export VT_TEST_PULSE=1

# The parts. Each is a function that returns non-zero when it failed.
half_main() {
  ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout "$test_timeout"
}

half_tsan() {
  cmake -S "$root" -B "$root/build-tsan" -G Ninja -DVT_TSAN=ON -DVT_CORE_ONLY=ON >/dev/null &&
    cmake --build "$root/build-tsan" &&
    TSAN_OPTIONS="halt_on_error=1 suppressions=$root/scripts/tsan.supp" \
      ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" --timeout "$test_timeout"
}

# The core tests once more under AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer. Any report fails the run, except the library leaks named
# in lsan.supp. The allocation stacks are read with the fast unwinder: the slow
# one, which those suppressions need, made some tests several times slower, and no
# core test hits either library leak (they pass without the file).
half_asan() {
  cmake -S "$root" -B "$root/build-asan" -G Ninja -DVT_ASAN=ON -DVT_CORE_ONLY=ON >/dev/null &&
    cmake --build "$root/build-asan" &&
    ASAN_OPTIONS="detect_leaks=1" \
      LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
      UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
      ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout "$test_timeout"
}

halves=(main tsan asan)
failed=()
for half in "${halves[@]}"; do
  echo "=== Tests: $half"
  "half_$half" || failed+=("$half")
done

if ((${#failed[@]})); then
  echo "error: failed test parts: ${failed[*]}" >&2
  exit 1
fi
echo "All test parts passed: ${halves[*]}"
