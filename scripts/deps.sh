#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the project.
# Idempotent: packages already present are left alone. Needs root or sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ninja-build clang-format
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  libusb-1.0-0-dev umockdev libumockdev-dev
  cups cups-client cups-filters cups-bsd ghostscript poppler-utils libcups2-dev libcupsimage2-dev cups-ppdc
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools libqt6printsupport6 libqt6dbus6 qcoro-qt6-dev
  desktop-file-utils
  xvfb xauth fonts-dejavu-core imagemagick
  policykit-1
  dbus python3-dbusmock
  time strace
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
