#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the PNG icons (48 and 256 px) from ui/corvane.svg with rsvg-convert (Debian package
# librsvg2-bin). The PNGs are kept in the repository, so that building needs no SVG renderer: run
# this after changing the SVG and commit the result.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 48 256; do
    rsvg-convert --width "$size" --height "$size" ui/corvane.svg --output "ui/icons/corvane-$size.png"
done
