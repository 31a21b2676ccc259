#!/usr/bin/env bash
# Writes the seed corpora of the fuzz harnesses into the folder given (one
# subfolder per harness): small images of every format the editor opens, made
# with quorrel-cli (its path is the second argument) from a 3 x 2 PPM, the
# hostile headers the decode limits are tested with, conformance files,
# settings files, and
# argument-list seeds for the command-line harness.
set -euo pipefail
out=${1:?usage: make-corpus.sh FOLDER QUORREL-CLI}
cli=${2:?usage: make-corpus.sh FOLDER QUORREL-CLI}
mkdir -p "$out/decode" "$out/settings" "$out/cli"

d=$out/decode
printf 'P6\n3 2\n255\n\377\000\000\000\377\000\000\000\377\020\040\060\200\200\200\377\377\377' >"$d/rgb.ppm"
printf 'P5\n2 2\n255\n\000\100\200\377' >"$d/grey.pgm"
printf 'P1\n4 1\n0 1 0 1\n' >"$d/bits.pbm"
for ext in bmp png jpg gif tiff; do
    "$cli" resize --in "$d/rgb.ppm" --out "$d/rgb.$ext" --size 3,2
done
"$cli" resize --in "$d/rgb.ppm" --out "$d/rgb.webp" --size 3,2
# The formats of our own decoders, from Debian's encoders (heif-enc, cjxl, cwebp,
# ImageMagick; ./quorrel.sh test installs them), where they are there.
if command -v cwebp >/dev/null; then
    cwebp -quiet -q 80 "$d/rgb.png" -o "$d/lossy.webp" || true
fi
if command -v cjxl >/dev/null; then
    cjxl -d 0 "$d/rgb.png" "$d/lossless.jxl" >/dev/null 2>&1 || true
    cjxl -d 1 "$d/rgb.png" "$d/lossy.jxl" >/dev/null 2>&1 || true
fi
if command -v heif-enc >/dev/null; then
    convert "$d/rgb.png" -scale 800% "$d/rgb24x16.png" 2>/dev/null || cp "$d/rgb.png" "$d/rgb24x16.png"
    heif-enc -q 50 "$d/rgb24x16.png" -o "$d/rgb.heic" >/dev/null 2>&1 || true
    heif-enc -A -p chroma=422 -q 50 "$d/rgb24x16.png" -o "$d/rgb.avif" >/dev/null 2>&1 || true
    rm -f "$d/rgb24x16.png"
fi
if command -v convert >/dev/null; then
    convert "$d/rgb.png" "$d/rle.psd" 2>/dev/null || true
    convert "$d/rgb.png" -alpha set -compress None "$d/alpha.psd" 2>/dev/null || true
fi
# TGA has no signature: the decode harness reaches it by the TGA 2.0 footer.
tga_footer() { printf '\000\000\000\000\000\000\000\000TRUEVISION-XFILE.\000'; }
{ printf '\000\000\002\000\000\000\000\000\000\000\000\000\003\000\002\000\030\040'
  printf '\000\000\377\000\377\000\377\000\000\060\040\020\200\200\200\377\377\377'; tga_footer; } >"$d/true.tga"
{ printf '\000\000\012\000\000\000\000\000\000\000\000\000\003\000\002\000\040\010'
  printf '\202\000\000\377\200\002\377\377\377\177'; tga_footer; } >"$d/rle32.tga"
{ printf '\000\001\011\000\000\002\000\030\000\000\000\000\003\000\002\000\010\000'
  printf '\000\000\377\377\377\377\202\001\201\000'; tga_footer; } >"$d/mapped-rle.tga"
{ printf '\000\000\002\000\000\000\000\000\000\000\000\000\377\377\377\377\030\000'; tga_footer; } >"$d/huge.tga"
# The JPEG with an EXIF block giving orientation 6 (the metadata reader and the turn).
{
    printf '\377\330\377\341\000\042Exif\000\000II*\000\010\000\000\000\001\000\022\001\003\000'
    printf '\001\000\000\000\006\000\000\000\000\000\000\000'
    tail -c +3 "$d/rgb.jpg"
} >"$d/exif.jpg"
# A 35-byte GIF that declares 16000 x 16000.
printf 'GIF89a\200\076\200\076\200\000\000\000\000\000\377\377\377\054\000\000\000\000\200\076\200\076\000\002\002\104\001\000\073' >"$d/bomb.gif"
# BMP and PNG headers that declare more than they hold.
printf 'BM\000\000\000\000\000\000\000\000\066\000\000\000\050\000\000\000\040\116\000\000\040\116\000\000\001\000\030\000' >"$d/big.bmp"
printf 'P6\n100000 100000\n255\n' >"$d/big.ppm"
# Conformance files that reach each path of the PNG and BMP decoders: passes,
# 16-bit samples, tRNS, small palettes, run lengths with gaps, bit fields, OS/2 headers.
fixtures=$(dirname "$0")/../tests/files/fixtures
for f in pngsuite/basi6a16.png pngsuite/tbbn2c16.png pngsuite/basi3p02.png pngsuite/tbbn0g04.png \
    bmpsuite/g/pal4rle.bmp bmpsuite/q/pal8rletrns.bmp bmpsuite/g/rgb16-565.bmp bmpsuite/q/rgba32-61754.bmp \
    bmpsuite/g/pal8os2.bmp bmpsuite/q/pal2.bmp bmpsuite/g/pal8topdown.bmp; do
    cp "$fixtures/$f" "$d/${f//\//-}"
done
# An icon whose one 32 x 32 entry holds the 3 x 2 PNG.
png=$d/rgb.png
size=$(stat -c %s "$png")
{
    printf '\000\000\001\000\001\000\040\040\000\000\001\000\040\000'
    printf "\\$(printf %03o $((size & 255)))\\$(printf %03o $((size >> 8 & 255)))\\000\\000"
    printf '\026\000\000\000'
    cat "$png"
} >"$d/png-inside.ico"

s=$out/settings
printf '0\n1' >"$s/on"
printf '0\n0\n' >"$s/off"
printf '1\n1' >"$s/other-format"
printf '  -0\n  +7x\n' >"$s/signs"
printf '0\n99999999999999999999' >"$s/huge"
: >"$s/empty"

c=$out/cli
printf '\000\001\002\003\004\005\006\007\010\011\012\013\014\015\016\017' >"$c/counting"
printf '\377\376\375\374\373\372\371\370\367\366\365\364\363\362\361\360\357\356\355\354' >"$c/falling"
printf 'compose --mode whole --edit edit.png --wall wall.bmp --out out.png --at 1,1' >"$c/words"
