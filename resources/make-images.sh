#!/bin/bash
# Draws the module's picture (bitmap 101, the strip at the left of the start
# and licence dialogs) and its icon (icon group 100) with ImageMagick. The
# results are committed; run this only to change them.
#
# The strip is 93 by 302 pixels, the size of its 61 by 186 dialog-unit frame
# at the usual dialog font. Colour changes only from row to row except in
# the emblem, so the 8-bit run-length coding keeps it to a few kilobytes.
# It holds no lettering and a symmetric emblem: right-to-left dialogs show
# it mirrored.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A box with its lid open and an arrow going in: "unpacking into place".
emblem() {  # size, output
  local s=$1
  convert -size "${s}x${s}" xc:none \
    -fill '#f2c14e' -stroke '#7a4e12' -strokewidth "$(( s / 24 + 1 ))" \
    -draw "polygon $((s*14/64)),$((s*30/64)) $((s*50/64)),$((s*30/64)) $((s*50/64)),$((s*58/64)) $((s*14/64)),$((s*58/64))" \
    -fill '#e0a93a' \
    -draw "polygon $((s*14/64)),$((s*30/64)) $((s*4/64)),$((s*22/64)) $((s*22/64)),$((s*22/64)) $((s*32/64)),$((s*30/64))" \
    -draw "polygon $((s*50/64)),$((s*30/64)) $((s*60/64)),$((s*22/64)) $((s*42/64)),$((s*22/64)) $((s*32/64)),$((s*30/64))" \
    -fill '#ffffff' -stroke '#1d4f91' -strokewidth "$(( s / 32 + 1 ))" \
    -draw "polygon $((s*27/64)),$((s*2/64)) $((s*37/64)),$((s*2/64)) $((s*37/64)),$((s*18/64)) $((s*44/64)),$((s*18/64)) $((s*32/64)),$((s*30/64)) $((s*20/64)),$((s*18/64)) $((s*27/64)),$((s*18/64))" \
    "$2"
}

emblem 64 "$tmp/emblem64.png"
convert -size 93x302 gradient:'#123b6e'-'#2f8f9d' \
  \( -size 93x2 xc:'#8fd3dc' \) -geometry +0+228 -composite \
  \( -size 93x1 xc:'#5fb8c4' \) -geometry +0+236 -composite \
  \( "$tmp/emblem64.png" \) -geometry +14+40 -composite \
  +dither -colors 192 -type Palette -compress RLE BMP3:quvsfx.bmp

emblem 32 "$tmp/emblem32.png"
emblem 16 "$tmp/emblem16.png"
convert "$tmp/emblem32.png" "$tmp/emblem16.png" quvsfx.ico
ls -l quvsfx.bmp quvsfx.ico
