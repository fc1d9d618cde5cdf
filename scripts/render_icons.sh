#!/usr/bin/env bash
# Renders the committed icon PNGs (hicolor sizes) from data/icons/dopplix.svg after the drawing
# changed. Needs rsvg-convert (Debian librsvg2-bin); the build itself only installs the PNGs.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for size in 16 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" dopplix.svg -o "dopplix-$size.png"
done
