#!/usr/bin/env bash
# Installs the Debian packages Velmora needs to build and test, when they are missing.
# Does nothing when every package is present.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libicu-dev
  clang libclang-rt-14-dev
  python3 tzdata gnumeric poppler-utils
  desktop-file-utils xdg-utils shared-mime-info libfile-mimeinfo-perl
  libx11-dev zlib1g-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
