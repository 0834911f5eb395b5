#!/usr/bin/env bash
# Makes the README's picture, docs/editor.png: the editor with the Filters
# panel open on a photo, as scripts/screenshot-filters.sh shows it under a
# virtual X server, scaled to half size with a 256-colour palette.
#   scripts/screenshot-docs.sh
# BUILD_DIR selects the build (default: build); px_filters_screenshot must be
# built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$root/scripts/screenshot-filters.sh" "$tmp" >/dev/null
mkdir -p "$root/docs"
convert "$tmp/filters.png" -resize 50% -dither None -colors 256 "PNG8:$root/docs/editor.png"
echo "screenshot-docs: $root/docs/editor.png ($(identify -format '%wx%h' "$root/docs/editor.png"))"
