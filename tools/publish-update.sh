#!/usr/bin/env bash
# Publishes a build of the main program for the updater: copies it into the service's static
# folder as down/velmora and writes its SHA-256 digest beside it as down/velmora.sha256.
#
#   bash tools/publish-update.sh STATIC_DIR [PROGRAM]
#
# STATIC_DIR is the folder given to velmora-service with --static; PROGRAM defaults to
# build/bin/velmora. Then restart the service with --latest-ver N (and --ver-notes TEXT) so that
# sign-ins of older versions are offered the update.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
static=${1:?usage: publish-update.sh STATIC_DIR [PROGRAM]}
program=${2:-${VELMORA_BUILD_DIR:-$root/build}/bin/velmora}
[ -f "$program" ] || { echo "no program at $program" >&2; exit 1; }
head -c 4 "$program" | grep -q $'^\x7fELF' || { echo "$program is not a Linux program" >&2; exit 1; }

down="$static/down"
mkdir -p "$down"
# Each file appears whole under its name (a rename), the program before its digest: an updater
# that comes in between gets a digest that does not match and changes nothing.
cp "$program" "$down/.velmora.new"
mv -f "$down/.velmora.new" "$down/velmora"
digest=$(sha256sum "$down/velmora" | cut -d' ' -f1)
printf '%s  velmora\n' "$digest" >"$down/.velmora.sha256.new"
mv -f "$down/.velmora.sha256.new" "$down/velmora.sha256"
echo "published $down/velmora ($(stat -c %s "$down/velmora") bytes, sha256 $digest)"
