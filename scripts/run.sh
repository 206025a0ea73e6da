#!/usr/bin/env bash
# Installs what is missing for the program, builds it alone (not the tests or
# the benchmark) and starts it. Its files (data/, plugins/) live under the
# directory it is started from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DVT_TESTS=OFF --target vantorel
exec "$root/build/vantorel"
