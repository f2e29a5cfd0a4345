#!/bin/bash
# Installs the Debian packages that building, running and testing need,
# when they are missing, and any more named as arguments (scripts/
# screenshots.sh asks for the one its recording comes from). Uses sudo only
# when not root.
set -euo pipefail
packages=("$@" cmake ninja-build g++ clang clang-format qt6-base-dev zlib1g-dev libgtest-dev libbenchmark-dev
          xvfb xauth xdotool fonts-liberation2 fonts-dejavu-core desktop-file-utils
          openbox wmctrl libx11-dev libxtst-dev libxdamage-dev libclang-rt-dev libfreetype-dev appstream dpkg-dev man-db file libpng-dev
          python3-statsmodels python-matplotlib-data python3-scipy)  # sample data: the import tests', and the ECG the drawing tests compare on
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
