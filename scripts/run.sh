#!/usr/bin/env bash
# Installs what is missing, builds and starts Vantorel. Its files (data/,
# plugins/) live under the directory it is started from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$root/build/vantorel"
