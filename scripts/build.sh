#!/usr/bin/env bash
# Configures and builds the project.
#   BUILD_DIR   build folder (default: build)
#   BUILD_TYPE  Release (default), Debug or RelWithDebInfo
#   SANITIZE    none (default), address or thread
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
build_type="${BUILD_TYPE:-Release}"
sanitize="${SANITIZE:-none}"

generator=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$build_dir/Makefile" ]; then
  generator=(-G Ninja)
fi
cmake -S "$root" -B "$build_dir" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE="$build_type" -DPX_SANITIZE="$sanitize" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" "$@"
