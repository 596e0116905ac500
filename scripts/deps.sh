#!/usr/bin/env bash
# Installs the build and test tools with apt-get, only those that are missing.
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# The build and its tests: the JSON of `mirdal circuit` (nlohmann-json3-dev,
# header only), the rational fit of a device's S-parameters (libeigen3-dev,
# header only); the plot tests parse the SVG (libxml2) and read the browser's
# PNG (libpng); the manual page is checked with groff (groff-base). The Python
# module: pybind11 and /usr/bin/python3's headers, numpy, and for its tests
# pytest, jsonschema, pandas and scikit-rf; its notebook run by nbclient on
# ipykernel, with matplotlib.
for pkg in cmake ninja-build g++ nlohmann-json3-dev libeigen3-dev libgtest-dev libxml2-dev libpng-dev groff-base \
  pybind11-dev python3-dev python3-numpy python3-pytest python3-jsonschema python3-pandas python3-scikit-rf \
  python3-nbclient python3-nbformat python3-ipykernel python3-matplotlib "$@"; do
  have "$pkg" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
