#!/usr/bin/env bash
# Sets up the machine, builds the application and installs it into a prefix
# (default ~/.local): the program and its helper under <prefix>/lib/pictavo,
# the command <prefix>/bin/pictavo, a desktop entry and the icon.
#   scripts/install.sh [prefix]
# BUILD_DIR selects the build folder (default: build).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="${1:-$HOME/.local}"
build_dir="${BUILD_DIR:-$root/build}"
export BUILD_DIR="$build_dir"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target pictavo pictavo-exif px_hicolor_icons
cmake --install "$build_dir" --prefix "$prefix"

# Let the desktop see the new entry and icon at once, where it can be told.
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$prefix/share/applications" 2>/dev/null || true
fi
if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$prefix/share/icons/hicolor/index.theme" ]; then
  gtk-update-icon-cache -q "$prefix/share/icons/hicolor" 2>/dev/null || true
fi
echo "install: installed into $prefix; start it with $prefix/bin/pictavo"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "install: $prefix/bin is not on PATH" ;;
esac
