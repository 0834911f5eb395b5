#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build and test the
# application. Idempotent: when everything is present it only checks, calls
# no package manager and fetches nothing. Each name below is a real package
# (dpkg reports virtual names as never installed, which would make every run
# call apt-get).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages the build, the tests and the fixture scripts need (clang,
# its libFuzzer and sanitizer runtimes and its symbolizer for scripts/fuzz.sh;
# python3-torch for the test that runs a few steps of each retouch network's
# training loop). Retraining the networks also needs opencv-doc,
# python-matplotlib-data, lomiri-wallpapers-16.04, lomiri-wallpapers-20.04 and
# mate-backgrounds for their photos (scripts/train_retouch_networks.py).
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
  python3-torch python3-pil
  imagemagick exiv2 desktop-file-utils xvfb xauth x11-apps fonts-wqy-microhei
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

# npm_files SPEC DEST FILE...: the npm package SPEC (name@version) packed into
# a temporary folder and the FILEs named (paths inside the package) copied
# into DEST. npm pack never runs a package's scripts; nothing else is kept.
npm_files() {
  local spec="$1" dest="$2"
  shift 2
  local tmp
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent "$spec" >/dev/null)
  local members=()
  for f in "$@"; do members+=("package/$f"); done
  tar -xzf "$tmp"/*.tgz -C "$tmp" "${members[@]}"
  mkdir -p "$dest"
  for f in "$@"; do
    if [ ! -f "$tmp/package/$f" ]; then
      echo "setup: $f not found in $spec" >&2
      rm -rf "$tmp"
      exit 1
    fi
    cp "$tmp/package/$f" "$dest/"
  done
  rm -rf "$tmp"
}

# onnxruntime: not packaged by Debian 12; its Linux x64 shared library ships in
# the npm package onnxruntime-node. Only the library is kept, in a git-ignored
# folder of the project.
ort_version="1.22.0"
ort_dir="$root/third_party/onnxruntime"
ort_lib="$ort_dir/lib/libonnxruntime.so.1"
ort_fetched=no
if [ ! -f "$ort_lib" ] || [ "$(cat "$ort_dir/VERSION" 2>/dev/null)" != "$ort_version" ]; then
  echo "setup: fetching onnxruntime $ort_version (npm onnxruntime-node, library only)"
  ort_fetched=yes
  npm_files "onnxruntime-node@$ort_version" "$ort_dir/lib" bin/napi-v6/linux/x64/libonnxruntime.so.1
  ln -sf libonnxruntime.so.1 "$ort_dir/lib/libonnxruntime.so"
  echo "$ort_version" > "$ort_dir/VERSION"
fi

# The face landmark network: the npm package @mediapipe/face_mesh (Apache-2.0)
# packs it as TensorFlow Lite with its canonical face mesh; the build converts
# it to ONNX (scripts/tflite_to_onnx.py). Only the packed assets, their
# loader (which lists the byte ranges) and the package's notes are kept.
mesh_version="0.4.1657299874"
mesh_dir="$root/third_party/face_mesh"
mesh_fetched=no
if [ ! -f "$mesh_dir/face_mesh_solution_packed_assets.data" ] || [ "$(cat "$mesh_dir/VERSION" 2>/dev/null)" != "$mesh_version" ]; then
  echo "setup: fetching the face mesh network $mesh_version (npm @mediapipe/face_mesh, packed assets only)"
  mesh_fetched=yes
  npm_files "@mediapipe/face_mesh@$mesh_version" "$mesh_dir" face_mesh_solution_packed_assets.data \
    face_mesh_solution_packed_assets_loader.js package.json README.md
  echo "$mesh_version" > "$mesh_dir/VERSION"
fi

if [ ${#missing[@]} -eq 0 ] && [ "$ort_fetched" = no ] && [ "$mesh_fetched" = no ]; then
  echo "setup: nothing is missing"
else
  echo "setup: all dependencies present"
fi
