#!/usr/bin/env bash
# Configures and builds into build/. "--target NAME" builds that target alone;
# other arguments go to CMake's configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target=()
configure=()
while (($#)); do
  if [ "$1" = --target ] && (($# >= 2)); then
    target=(--target "$2")
    shift 2
  else
    configure+=("$1")
    shift
  fi
done
cmake -S "$root" -B "$root/build" -G Ninja "${configure[@]}" >/dev/null
cmake --build "$root/build" "${target[@]}"
