#include "BrushBitmaps.h"

#include <array>
#include <cstdlib>

namespace {

// The default brush, top row first.
constexpr std::array<std::array<uint8_t, 8>, 8> kDefaultMask = {{
    {255, 251, 212, 188, 188, 212, 251, 255},
    {251, 184, 144, 120, 120, 144, 184, 251},
    {212, 144, 78, 6, 6, 78, 144, 212},
    {184, 118, 6, 0, 0, 6, 118, 184},
    {184, 118, 6, 0, 0, 6, 118, 184},
    {212, 144, 78, 6, 6, 78, 144, 212},
    {251, 184, 144, 120, 120, 144, 184, 251},
    {255, 251, 212, 188, 188, 212, 251, 255},
}};

// Middle-row profile of the 24 x 24 mask from the left edge inward; black beyond.
constexpr std::array<uint8_t, 6> kProfile24 = {192, 176, 160, 128, 112, 96};

void SetGrey(CBrushBitmap& bitmap, int32_t x, int32_t y, uint8_t value)
{
    uint8_t* p = &bitmap.rgb[(size_t(y) * bitmap.nWidth + x) * 3];
    p[0] = p[1] = p[2] = value;
}

void SetColour(CBrushBitmap& bitmap, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    uint8_t* p = &bitmap.rgb[(size_t(y) * bitmap.nWidth + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

// Grey value of band k (whole pixels between the rim and the pixel, 0 at the rim)
// of a disc of radius r. The grey part is the outer half of the radius; inside it
// the mask is black. 24 follows its fixed profile; the others fall from 192 to 96
// in steps two pixels wide: 192 192 160 160 128 128 96 96 for 32, eight steps
// for 64, sixteen for 128, thirty-two for 256.
uint8_t BandValue(int32_t radius, int32_t k)
{
    if (radius == 12)
        return k < int32_t(kProfile24.size()) ? kProfile24[size_t(k)] : 0;
    const int32_t greyWidth = radius / 2;
    if (k >= greyWidth)
        return 0;
    const int32_t steps = greyWidth / 2;
    return static_cast<uint8_t>(192 - 96 * (k / 2) / (steps - 1));
}

CBrushBitmap MakeDisc(int32_t size)
{
    CBrushBitmap bitmap{size, size, std::vector<uint8_t>(size_t(size) * size * 3)};
    const int32_t radius = size / 2;
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            // Doubled offsets of the pixel's centre from the disc's centre (odd numbers),
            // so that the whole computation stays in integers.
            const int64_t dx = 2 * int64_t(x) + 1 - size;
            const int64_t dy = 2 * int64_t(y) + 1 - size;
            const int64_t d2 = dx * dx + dy * dy; // (2 r)^2
            // k = floor(radius - r): the largest k >= 0 with (2 (radius - k))^2 >= d2.
            int32_t k = -1;
            while (k + 1 <= radius) {
                const int64_t limit = 2 * int64_t(radius - (k + 1));
                if (limit * limit < d2)
                    break;
                ++k;
            }
            SetGrey(bitmap, x, y, k < 0 ? 255 : BandValue(radius, k));
        }
    }
    return bitmap;
}

CBrushBitmap MakeDefaultMask()
{
    CBrushBitmap bitmap{8, 8, std::vector<uint8_t>(8 * 8 * 3)};
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            SetGrey(bitmap, x, y, kDefaultMask[size_t(y)][size_t(x)]);
    return bitmap;
}

// The 32 x 32 spot with `marks` coloured 4 x 4 squares in its white corners:
// red top left, then green top right, then blue bottom right.
CBrushBitmap MakeMarkedPicture(int marks)
{
    CBrushBitmap bitmap = MakeDisc(32);
    const int32_t corners[3][2] = {{0, 0}, {28, 0}, {28, 28}};
    const uint8_t colours[3][3] = {{220, 0, 0}, {0, 160, 0}, {0, 0, 230}};
    for (int m = 0; m < marks; ++m)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                SetColour(bitmap, corners[m][0] + x, corners[m][1] + y, colours[m][0], colours[m][1],
                          colours[m][2]);
    return bitmap;
}

void PutLe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

} // namespace

CBrushBitmap MakeBrushMask(int32_t size)
{
    if (size == 8)
        return MakeDefaultMask();
    return MakeDisc(size);
}

std::vector<std::pair<int, CBrushBitmap>> MakeAllBrushBitmaps()
{
    return {
        {145, MakeBrushMask(8)},     {146, MakeBrushMask(24)},    {147, MakeBrushMask(32)},
        {149, MakeBrushMask(64)},    {151, MakeBrushMask(128)},   {153, MakeBrushMask(256)},
        {138, MakeBrushMask(8)},     {143, MakeBrushMask(24)},    {144, MakeBrushMask(32)},
        {148, MakeMarkedPicture(1)}, {152, MakeMarkedPicture(2)}, {150, MakeMarkedPicture(3)},
    };
}

std::vector<uint8_t> EncodeBmp24(const CBrushBitmap& bitmap)
{
    const uint32_t rowBytes = (uint32_t(bitmap.nWidth) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * uint32_t(bitmap.nHeight);
    std::vector<uint8_t> out;
    out.reserve(54 + imageBytes);
    out.push_back('B');
    out.push_back('M');
    PutLe32(out, 54 + imageBytes);
    PutLe32(out, 0);
    PutLe32(out, 54);
    PutLe32(out, 40);
    PutLe32(out, uint32_t(bitmap.nWidth));
    PutLe32(out, uint32_t(bitmap.nHeight));
    PutLe16(out, 1);
    PutLe16(out, 24);
    PutLe32(out, 0);
    PutLe32(out, imageBytes);
    PutLe32(out, 2835); // 72 dots per inch
    PutLe32(out, 2835);
    PutLe32(out, 0);
    PutLe32(out, 0);
    for (int32_t y = bitmap.nHeight - 1; y >= 0; --y) {
        for (int32_t x = 0; x < bitmap.nWidth; ++x) {
            const uint8_t* p = &bitmap.rgb[(size_t(y) * bitmap.nWidth + x) * 3];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
        for (uint32_t pad = uint32_t(bitmap.nWidth) * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    return out;
}
