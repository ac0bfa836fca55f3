#!/usr/bin/env bash
# Installs the Debian packages Fendo builds with, only those that are missing.
set -euo pipefail

packages=(build-essential cmake pkg-config git
          libyaml-dev libxml2-dev libicu-dev nlohmann-json3-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          openjdk-17-jdk-headless)  # builds the CollateX stand-in of the tests

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
