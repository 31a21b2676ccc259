/*
 * Builds the test pictures pixel by pixel from a position hash and fixed-seed generators, so the
 * same size gives the same bytes. The makers get a buffer from CreateBlankImage, return null when
 * there is none, and write rows at four bytes per pixel through Put, which stores blue, green and
 * red and leaves the fourth byte as created. CBenchScene::Make calls the makers and then scans the
 * finished photo to measure how much of it the sky's colour range takes.
 */
#include "BenchImages.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// Integer hash of a pixel position: noise that does not depend on the order
// in which pixels are made, so every run makes the same bytes.
uint32_t HashXY(uint32_t x, uint32_t y, uint32_t salt)
{
    // The salt is added to y before multiplying, so salt 2 at row y gives the same value as salt 1
    // at row y + 1. Unsigned arithmetic makes the overflow a defined wrap.
    uint32_t h = x * 0x9E3779B1u ^ (y + salt) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Noise in -amplitude..amplitude.
int Noise(uint32_t x, uint32_t y, uint32_t salt, int amplitude)
{
    // Amplitude 6 gives a remainder of 0..12, shifted to -6..6. The cast comes before the
    // subtraction, which would otherwise wrap around in unsigned arithmetic instead of going
    // negative.
    return static_cast<int>(HashXY(x, y, salt) % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
}

uint8_t ClampByte(int v)
{
    // Noise can push a channel past its end: 255 + 3 must stay 255, where a bare cast would wrap
    // it to 2.
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

void Put(uint8_t* pixel, int red, int green, int blue)
{
    pixel[0] = ClampByte(blue);
    pixel[1] = ClampByte(green);
    pixel[2] = ClampByte(red);
}

// Small deterministic generator for the placement of shapes.
class CRandom {
  public:
    explicit CRandom(uint64_t seed) : m_nState(seed) {}
    uint32_t Next()
    {
        // A linear congruential step modulo 2^64. Its low bits repeat quickly (the lowest one just
        // alternates), so Next returns the top 31 bits.
        m_nState = m_nState * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(m_nState >> 33);
    }
    int32_t Between(int32_t lo, int32_t hi)
    {
        // Both ends are included, and lo must not exceed hi: hi = lo - 1 would make the divisor
        // zero. Between(20, 60) picks among 41 values.
        return lo + static_cast<int32_t>(Next() % uint32_t(hi - lo + 1));
    }

  private:
    uint64_t m_nState;
};

// A disc, or a square reaching m_nRadius pixels from its centre on each side, so 2 * m_nRadius + 1
// pixels wide.
struct CShape {
    bool m_bDisc;
    int32_t m_nX, m_nY, m_nRadius;
    int m_nRed, m_nGreen, m_nBlue;
    uint32_t m_nSalt;
};

// Horizon of the sky: a triangle wave around 1200 of 3000 rows (scaled to the height).
int32_t Horizon(int32_t x, int32_t height)
{
    const int32_t period = 1000, amplitude = 120;
    const int32_t phase = x % period;
    // At height 3000, x = 0 gives tri 0, wave -120 and row 1080; x = 500 gives tri 500, wave 120
    // and row 1320.
    const int32_t tri = phase < period / 2 ? phase : period - phase; // 0..500
    const int32_t wave = (tri * 2 * amplitude) / (period / 2) - amplitude;
    return static_cast<int32_t>((int64_t(1200 + wave) * height) / 3000);
}

void DrawShape(CImageBuffer& image, const CShape& s)
{
    // The bounding box is clipped to the image, so a centre near the border needs no care from the
    // caller.
    const int32_t x0 = std::max(s.m_nX - s.m_nRadius, 0),
                  x1 = std::min(s.m_nX + s.m_nRadius, image.GetWidth() - 1);
    const int32_t y0 = std::max(s.m_nY - s.m_nRadius, 0),
                  y1 = std::min(s.m_nY + s.m_nRadius, image.GetHeight() - 1);
    const int64_t r2 = int64_t(s.m_nRadius) * s.m_nRadius;
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t* row = image.GetRow(y);
        for (int32_t x = x0; x <= x1; ++x) {
            const int64_t dx = x - s.m_nX, dy = y - s.m_nY;
            if (s.m_bDisc && dx * dx + dy * dy > r2)
                continue;
            // One noise value shifts all three channels, which varies the brightness by at most 3
            // and keeps the hue.
            const int n = Noise(x, y, s.m_nSalt, 3);
            Put(row + size_t(x) * 4, s.m_nRed + n, s.m_nGreen + n, s.m_nBlue + n);
        }
    }
}

} // namespace

std::unique_ptr<CImageBuffer> MakePhotoImage(int32_t width, int32_t height)
{
    auto image = CImageBuffer::CreateBlankImage(width, height);
    if (!image)
        return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = image->GetRow(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            if (y < Horizon(x, height)) {
                Put(p, CBenchScene::kAreaRed + Noise(x, y, 1, 6), CBenchScene::kAreaGreen + Noise(x, y, 2, 6),
                    CBenchScene::kAreaBlue + Noise(x, y, 3, 6));
            } else {
                // Warm ground: blue stays far below the sky's range.
                const int n = Noise(x, y, 4, 2);
                const int red = 120 + int(int64_t(130) * x / width);
                const int green = 60 + int(int64_t(100) * y / height) + int(int64_t(20) * x / width);
                // Blue stays below 93 with its noise, while the sky's range starts at 210 - 48 =
                // 162, so no ground pixel falls into it.
                const int blue = 20 + int(int64_t(70) * (width - x) / width * y / height);
                Put(p, red + n, green + n, blue + n);
            }
        }
    }
    // Sharp-edged shapes: dark ones in the sky (holes in the area) and
    // coloured ones in the ground, every fifth of those in the sky's colour.
    CRandom random(20240611);
    // The order of the draws is part of the picture: one more or one fewer call to random changes
    // every later shape.
    for (uint32_t i = 0; i < 60; ++i) {
        CShape s{};
        s.m_bDisc = (random.Next() & 1) != 0;
        s.m_nSalt = 100 + i;
        s.m_nX = random.Between(0, width - 1);
        if (i % 3 == 0) {
            // At height 3000 the centres lie in rows 300..900 and the radius is at most 90, so
            // these shapes span rows 210..990: above the horizon's highest point at 1080 and clear
            // of the seed at row 100.
            s.m_nY = random.Between(height / 10, height * 3 / 10);
            s.m_nRadius = random.Between(20, 90);
            const int grey = random.Between(20, 60);
            s.m_nRed = grey;
            s.m_nGreen = grey;
            s.m_nBlue = grey + 10;
        } else {
            s.m_nY = random.Between(height * 45 / 100, height - 1);
            s.m_nRadius = random.Between(20, 150);
            // Multiples of 3 went to the branch above, so this takes i = 1, 11, 16, 26 and so on,
            // eight shapes in all. They lie in the sky's range, but a fill from the seed reaches
            // them only where they connect to the sky.
            if (i % 5 == 1) {
                s.m_nRed = CBenchScene::kAreaRed;
                s.m_nGreen = CBenchScene::kAreaGreen;
                s.m_nBlue = CBenchScene::kAreaBlue;
            } else {
                s.m_nRed = random.Between(0, 255);
                s.m_nGreen = random.Between(0, 255);
                // Capped at 140 so that even with noise of 3 the blue stays under 162, outside the
                // sky's range.
                s.m_nBlue = random.Between(0, 140);
            }
        }
        DrawShape(*image, s);
    }
    return image;
}

std::unique_ptr<CImageBuffer> MakeWallImage(int32_t width, int32_t height)
{
    auto image = CImageBuffer::CreateBlankImage(width, height);
    if (!image)
        return nullptr;
    const int32_t brickW = 160, brickH = 60, mortar = 6;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t course = y / brickH;
        const int32_t offset = (course & 1) ? brickW / 2 : 0;
        uint8_t* p = image->GetRow(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            const int32_t bx = (x + offset) / brickW;
            // Mortar takes the first 6 rows of a course and the first 6 columns of a brick. Odd
            // courses are shifted by 80, so their upright joints start at x = 80, 240 and so on.
            const bool isMortar = y % brickH < mortar || (x + offset) % brickW < mortar;
            const int n = Noise(x, y, 7, 8);
            if (isMortar) {
                Put(p, 200 + n, 200 + n, 195 + n);
            } else {
                // Hashed from the brick's indices, not the pixel's, so a whole brick shares one
                // base colour; separate bits of h choose red, green and blue.
                const uint32_t h = HashXY(uint32_t(bx), uint32_t(course), 9);
                Put(p, 140 + int(h % 61) + n, 60 + int((h >> 8) % 41) + n, 40 + int((h >> 16) % 41) + n);
            }
        }
    }
    return image;
}

std::unique_ptr<CImageBuffer> MakeIllustrationImage(int32_t width, int32_t height)
{
    auto image = CImageBuffer::CreateBlankImage(width, height);
    if (!image)
        return nullptr;
    // A flat background in two bands, flat discs and rectangles with
    // one-pixel soft edges, and thin dark outlines, as a drawing program gives.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = image->GetRow(y);
        const bool upper = y < height * 2 / 3;
        for (int32_t x = 0; x < width; ++x, p += 4)
            Put(p, upper ? 250 : 120, upper ? 240 : 190, upper ? 220 : 90);
    }
    CRandom random(7);
    // 100 for a 4000 x 3000 image, which gives radii of 100..400; the lower limit of 1 keeps tiny
    // images from getting a radius of 0.
    const int32_t unit = std::max(1, std::min(width, height) / 30);
    for (int i = 0; i < 80; ++i) {
        const int32_t cx = random.Between(0, width - 1), cy = random.Between(0, height - 1);
        const int32_t r = random.Between(unit, unit * 4);
        const bool disc = (random.Next() & 1) != 0;
        // Separate declarators are evaluated left to right. As arguments of one call, the draws
        // would have no fixed order and the picture could differ between compilers.
        const int red = random.Between(0, 255), green = random.Between(0, 255), blue = random.Between(0, 255);
        // The margin of 2 matches the cut at outside >= 32 below: nothing is drawn two or more
        // pixels beyond the edge.
        const int32_t x0 = std::max(cx - r - 2, 0), x1 = std::min(cx + r + 2, width - 1);
        const int32_t y0 = std::max(cy - r - 2, 0), y1 = std::min(cy + r + 2, height - 1);
        for (int32_t y = y0; y <= y1; ++y) {
            uint8_t* row = image->GetRow(y);
            for (int32_t x = x0; x <= x1; ++x) {
                // Distance outside the shape's edge in 1/16 pixels: <= 0 inside.
                int64_t outside;
                if (disc) {
                    const double d = std::sqrt(double(x - cx) * (x - cx) + double(y - cy) * (y - cy));
                    outside = int64_t((d - r) * 16);
                } else {
                    outside = int64_t(std::max(std::abs(x - cx), std::abs(y - cy)) - r) * 16;
                }
                uint8_t* p = row + size_t(x) * 4;
                if (outside >= 32)
                    continue;
                // A dark outline two pixels wide, softened over one pixel on its outer side.
                const int weight = outside <= -32 ? 0 : outside <= 16 ? 255 : int(255 * (32 - outside) / 16);
                const int fr = outside <= -32 ? red : 30, fg = outside <= -32 ? green : 30,
                          fb = outside <= -32 ? blue : 40;
                // From two pixels inside the edge inwards the fill is opaque, so the 0 in weight
                // is replaced by 255 there.
                const int w = outside <= -32 ? 255 : weight;
                // Blends with what earlier shapes left in the pixel; p[2] is red because blue is
                // stored first.
                Put(p, (fr * w + p[2] * (255 - w)) / 255, (fg * w + p[1] * (255 - w)) / 255,
                    (fb * w + p[0] * (255 - w)) / 255);
            }
        }
    }
    return image;
}

std::unique_ptr<CImageBuffer> MakeCheckerImage(int32_t width, int32_t height)
{
    auto image = CImageBuffer::CreateBlankImage(width, height);
    if (!image)
        return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = image->GetRow(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            // Every pixel's four direct neighbours have the other colour, so a 4-connected region
            // of the sky's colour is a single pixel.
            if ((x + y) & 1)
                Put(p, CBenchScene::kAreaRed, CBenchScene::kAreaGreen, CBenchScene::kAreaBlue);
            else
                Put(p, 200, 80, 40);
        }
    }
    return image;
}

std::unique_ptr<CImageBuffer> MakeRoundBrush(int32_t size)
{
    auto image = CImageBuffer::CreateBlankImage(size, size);
    if (!image)
        return nullptr;
    // For size 64 the centre falls between pixels at 31.5. The four nearest are 0.71 away and get
    // weight 5, not 0; a corner at 44.5 lies beyond the radius of 32 and gets 255.
    const double centre = (size - 1) / 2.0, radius = size / 2.0;
    for (int32_t y = 0; y < size; ++y) {
        uint8_t* p = image->GetRow(y);
        for (int32_t x = 0; x < size; ++x, p += 4) {
            const double d = std::sqrt((x - centre) * (x - centre) + (y - centre) * (y - centre));
            const int w = d >= radius ? 255 : static_cast<int>(255 * d / radius);
            Put(p, w, w, w);
        }
    }
    return image;
}

// A maker that fails leaves its member null and the others still run, so the caller has to check
// every pointer.
CBenchScene CBenchScene::Make()
{
    CBenchScene scene;
    scene.m_pPhoto = MakePhotoImage(kWidth, kHeight);
    scene.m_pWall = MakeWallImage(kWidth, kHeight);
    scene.m_pChecker = MakeCheckerImage(kWidth, kHeight);
    scene.m_pIllustration = MakeIllustrationImage(kWidth, kHeight);
    scene.m_pBrush64 = MakeRoundBrush(64);
    scene.m_pBrush256 = MakeRoundBrush(256);
    if (scene.m_pPhoto) {
        // Counted from the finished pixels because the shapes both cover sky and add its colour to
        // the ground. The limits are inclusive, and the share stays 0 without a photo.
        size_t inRange = 0;
        const uint8_t* p = scene.m_pPhoto->GetBits();
        const size_t count = size_t(kWidth) * kHeight;
        for (size_t i = 0; i < count; ++i, p += 4) {
            inRange += std::abs(p[0] - kAreaBlue) <= kTolerance &&
                       std::abs(p[1] - kAreaGreen) <= kTolerance && std::abs(p[2] - kAreaRed) <= kTolerance;
        }
        scene.m_dAreaShare = double(inRange) / double(count);
    }
    return scene;
}
