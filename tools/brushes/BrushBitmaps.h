#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The program's own brush bitmaps, computed. The files in res/ are this
// module's output (see MakeBrushBitmaps.cpp); the tests compare the two, so a
// change here without regenerating res/ is caught.

// A 24-bit picture: top row first, bytes red, green, blue per pixel.
struct CBrushBitmap {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    std::vector<uint8_t> rgb;

    uint8_t Red(int32_t x, int32_t y) const { return rgb[(std::size_t(y) * nWidth + x) * 3]; }
};

// Brush mask of side 8, 24, 32, 64, 128 or 256: grey (red = green = blue) soft
// disc, black core, values rising toward the rim of the inscribed circle, white
// outside it. The 8 x 8 mask is the fixed default table.
CBrushBitmap MakeBrushMask(int32_t size);

// Every bitmap by resource number: masks 145, 146, 147, 149, 151, 153 and the
// brush-button pictures 138, 143, 144 (the first three masks themselves) and
// 148, 152, 150 (32 x 32 spots with one, two and three coloured corner marks,
// for the 64, 128 and 256 masks).
std::vector<std::pair<int, CBrushBitmap>> MakeAllBrushBitmaps();

// Uncompressed 24-bit BMP file bytes (bottom-up rows padded to 4 bytes).
std::vector<uint8_t> EncodeBmp24(const CBrushBitmap& bitmap);
