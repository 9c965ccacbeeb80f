#!/usr/bin/env bash
# Draws the application icon (icons/icon.png, icons/icon.ico) and the three tray glyph images
# (app/assets/trayIconTemplate*.png). The results are committed; the build only reads them, so run
# this by hand after changing a colour, the font or a size.
set -euo pipefail
cd "$(dirname "$0")/.."

convert=/usr/bin/convert
font=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf
# No text, time or gamma chunks: the same inputs give the same bytes, and decoders read the pixels
# exactly as written.
png_options=(-strip -define png:exclude-chunks=all -define png:compression-level=9)

# Cream card background shading towards the bottom-right corner, with an ink-coloured italic "t".
"$convert" -size 256x256 -define gradient:direction=SouthEast 'gradient:#f1ead9-#e9e3d2' \
    -font "$font" -pointsize 230 -fill '#1a1612' -gravity center -annotate +0+8 't' \
    -alpha off -alpha opaque "${png_options[@]}" PNG32:icons/icon.png

# One 256 x 256, 32-bit entry whose image is the PNG itself (width and height 0 mean 256).
python3 - icons/icon.png icons/icon.ico <<'PYTHON'
import struct, sys
png = open(sys.argv[1], "rb").read()
header = struct.pack("<HHH", 0, 1, 1)
entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(png), 6 + 16)
open(sys.argv[2], "wb").write(header + entry + png)
PYTHON

# Tray template glyphs: black ink on transparency, an italic "t" followed by a dot.
for scale in 1 2 3; do
    size=$((18 * scale))
    case $scale in 1) suffix= ;; *) suffix="@${scale}x" ;; esac
    "$convert" -size "${size}x${size}" xc:none \
        -font "$font" -pointsize $((17 * scale)) -fill black -gravity center -annotate +0+0 't.' \
        "${png_options[@]}" PNG32:"app/assets/trayIconTemplate${suffix}.png"
done
