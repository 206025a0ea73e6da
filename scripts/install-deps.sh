#!/usr/bin/env bash
# Installs whatever in scripts/packages.txt is missing (Debian 12), and with
# --tests what scripts/test-packages.txt adds for the tests, with
# Debian's npm when the icon font is to be fetched and no npm is on the PATH,
# then the icon font from the npm registry. Quiet when everything is there
# already.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

# The icon glyphs the UI draws (codepoints U+F0001 and up) come from the
# Material Design Icons font of the npm package @mdi/font (fonts under Apache
# 2.0). The build embeds assets/vendor/materialdesignicons-webfont.ttf. The
# version is pinned; the package's tarball must match the registry's sha512
# integrity recorded here (in hex) and the extracted font its sha256, so a
# changed upload is refused instead of built in. Nothing of the package runs.
mdi_version=7.4.47
mdi_tarball_sha512=e3732d1a9779f3948dcc764f718a30bbff38573d9ada0df54ef3cc4e6f6e4e20925b36a1790c9251c4b2507ff8e9f3e7b8f416a1fdb2774a4606dcde7bf2105b
mdi_ttf_sha256=61e8aba5a4e981fe22cf7c8e8bcdbea00476e75c62c37f01bf7ee33361d68428
vendor="$root/assets/vendor"
font="$vendor/materialdesignicons-webfont.ttf"
font_ok() { [ -f "$font" ] && echo "$mdi_ttf_sha256  $font" | sha256sum --check --status; }

lists=("$here/packages.txt")
[ "${1:-}" = --tests ] && lists+=("$here/test-packages.txt")
mapfile -t wanted < <(cat "${lists[@]}" | grep -v '^\s*#' | grep -v '^\s*$')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Debian's npm fetches the font when no npm is on the PATH; one that is (from
# nvm, say) is used as it is.
if ! font_ok && ! command -v npm >/dev/null; then
  missing+=(npm)
fi
# A machine just booted runs its own package updates for a while, holding
# apt's locks: apt-get is tried again until they are free, for lock_wait
# seconds at most. A held lock is told by its path, which apt's messages keep
# in every language; a lock file that cannot be opened at all (" - open (",
# untranslated too) is no reason to wait.
lock_wait=600
apt_locks='/var/lib/dpkg/lock|/var/lib/apt/lists/lock|/var/cache/apt/archives/lock'
lock_held() { grep -Eq "$apt_locks" "$1" && ! grep -q ' - open (' "$1"; }
apt_get() {
  local deadline=$((SECONDS + lock_wait)) said="" err
  err="$(mktemp "${TMPDIR:-/tmp}/vantorel-apt.XXXXXX")"
  until $sudo env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>"$err"; do
    if ! lock_held "$err"; then
      cat "$err" >&2
      rm -f "$err"
      return 1
    fi
    if ((SECONDS >= deadline)); then
      cat "$err" >&2
      rm -f "$err"
      echo "error: another package manager held apt's lock for $lock_wait s; run this again when it is done" >&2
      return 1
    fi
    if [ -z "$said" ]; then
      echo "Another package manager holds apt's lock; waiting for it (at most $lock_wait s)"
      said=1
    fi
    sleep 2
  done
  cat "$err" >&2
  rm -f "$err"
}
if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "error: installing ${missing[*]} needs root, and there is no sudo: run $0 as root" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  apt_get update
  apt_get install -y --no-install-recommends "${missing[@]}"
fi

font_ok && exit 0

if ! command -v npm >/dev/null; then
  echo "error: npm is needed to fetch the icon font (npm package @mdi/font $mdi_version)" >&2
  exit 1
fi
echo "Fetching the icon font: npm package @mdi/font $mdi_version"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/vantorel-mdi.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
npm pack "@mdi/font@$mdi_version" --pack-destination "$tmp" --ignore-scripts \
  --loglevel=error >/dev/null
tarball="$tmp/mdi-font-$mdi_version.tgz"
if ! echo "$mdi_tarball_sha512  $tarball" | sha512sum --check --status; then
  echo "error: @mdi/font $mdi_version does not match its recorded sha512; not installed" >&2
  exit 1
fi
tar -xzf "$tarball" -C "$tmp" package/fonts/materialdesignicons-webfont.ttf package/LICENSE
if ! echo "$mdi_ttf_sha256  $tmp/package/fonts/materialdesignicons-webfont.ttf" |
  sha256sum --check --status; then
  echo "error: the font in @mdi/font $mdi_version does not match its recorded sha256; not installed" >&2
  exit 1
fi
mkdir -p "$vendor"
cp "$tmp/package/LICENSE" "$vendor/materialdesignicons-LICENSE"
# Renamed into place, so an interrupted copy never leaves a partial font.
cp "$tmp/package/fonts/materialdesignicons-webfont.ttf" "$font.part"
mv "$font.part" "$font"
