#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build and test the
# application. Idempotent: when everything is present it only checks, calls
# no package manager and fetches nothing. Each name below is a real package
# (dpkg reports virtual names as never installed, which would make every run
# call apt-get).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages the build, the tests and the fixture scripts need (clang,
# its libFuzzer and sanitizer runtimes and its symbolizer for scripts/fuzz.sh).
packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-5compat-dev qt6-tools-dev qt6-tools-dev-tools
  qt6-l10n-tools qt6-translations-l10n qt6-image-formats-plugins qt6-svg-dev libgl-dev
  libopencv-dev libopencv-contrib-dev libopencv-shape-dev
  libraw-dev libexiv2-dev libsodium-dev libyuv-dev libheif-dev libheif-examples
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev llvm-14
  python3 python3-onnx python3-protobuf python3-numpy python3-flatbuffers python3-opencv
  opencv-data python3-skimage
  imagemagick exiv2 xvfb xauth x11-apps fonts-wqy-microhei
)
# npm fetches onnxruntime; a machine that already has Node.js with npm keeps it.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing Debian packages: ${missing[*]}"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# onnxruntime: not packaged by Debian 12; its Linux x64 shared library ships in
# the npm package onnxruntime-node. Install scripts are ignored and only the
# library is kept, in a git-ignored folder of the project.
ort_version="1.22.0"
ort_dir="$root/third_party/onnxruntime"
ort_lib="$ort_dir/lib/libonnxruntime.so.1"
ort_fetched=no
if [ ! -f "$ort_lib" ] || [ "$(cat "$ort_dir/VERSION" 2>/dev/null)" != "$ort_version" ]; then
  echo "setup: fetching onnxruntime $ort_version (npm onnxruntime-node, library only)"
  ort_fetched=yes
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "onnxruntime-node@$ort_version" >/dev/null)
  # npm pack never runs the package's install scripts; keep only the library.
  tar -xzf "$tmp"/onnxruntime-node-*.tgz -C "$tmp" package/bin/napi-v6/linux/x64/libonnxruntime.so.1
  so="$tmp/package/bin/napi-v6/linux/x64/libonnxruntime.so.1"
  if [ ! -f "$so" ]; then
    echo "setup: libonnxruntime.so.1 not found in onnxruntime-node $ort_version" >&2
    exit 1
  fi
  mkdir -p "$ort_dir/lib"
  cp "$so" "$ort_lib"
  ln -sf libonnxruntime.so.1 "$ort_dir/lib/libonnxruntime.so"
  echo "$ort_version" > "$ort_dir/VERSION"
fi

# The face landmark network: the npm package @mediapipe/face_mesh (Apache-2.0)
# packs it as TensorFlow Lite with its canonical face mesh; the build converts
# it to ONNX (scripts/tflite_to_onnx.py). npm pack runs none of the package's
# scripts; only the packed assets, their loader (which lists the byte ranges)
# and the package's notes are kept.
mesh_version="0.4.1657299874"
mesh_dir="$root/third_party/face_mesh"
mesh_fetched=no
if [ ! -f "$mesh_dir/face_mesh_solution_packed_assets.data" ] || [ "$(cat "$mesh_dir/VERSION" 2>/dev/null)" != "$mesh_version" ]; then
  echo "setup: fetching the face mesh network $mesh_version (npm @mediapipe/face_mesh, packed assets only)"
  mesh_fetched=yes
  mtmp="$(mktemp -d)"
  (cd "$mtmp" && npm pack --silent "@mediapipe/face_mesh@$mesh_version" >/dev/null)
  tar -xzf "$mtmp"/mediapipe-face_mesh-*.tgz -C "$mtmp" package/face_mesh_solution_packed_assets.data \
    package/face_mesh_solution_packed_assets_loader.js package/package.json package/README.md
  mkdir -p "$mesh_dir"
  for f in face_mesh_solution_packed_assets.data face_mesh_solution_packed_assets_loader.js package.json README.md; do
    cp "$mtmp/package/$f" "$mesh_dir/$f"
  done
  rm -rf "$mtmp"
  echo "$mesh_version" > "$mesh_dir/VERSION"
fi

if [ ${#missing[@]} -eq 0 ] && [ "$ort_fetched" = no ] && [ "$mesh_fetched" = no ]; then
  echo "setup: nothing is missing"
else
  echo "setup: all dependencies present"
fi
