#pragma once

#include <cstdint>

// The 44-byte header block kept beside every image's pixels: a 40-byte
// device-independent-bitmap header followed by one colour entry that stays zero.
// It describes the pixels exactly: 32 bits per pixel, uncompressed, rows bottom-up.
struct CBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct CBitmapInfo {
    CBitmapInfoHeader bmiHeader;
    uint32_t bmiColors[1];
};

static_assert(sizeof(CBitmapInfoHeader) == 40);
static_assert(sizeof(CBitmapInfo) == 44);
