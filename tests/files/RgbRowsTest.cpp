#include "image/files/RgbRows.h"
#include "image/CodePath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Every code path gives each pixel its blue, green, red and a zero, and writes
// nothing past the row: widths around the eight-pixel steps and the two
// pixels left to the tail, and a camera-wide row.
TEST(RgbRows, EveryCodePathGivesOurPixels)
{
    const ECodePath saved = ActiveCodePath();
    std::vector<int32_t> widths;
    for (int32_t w = 1; w <= 40; ++w)
        widths.push_back(w);
    widths.push_back(4000);
    uint32_t state = 5;
    for (const ECodePath path : AvailableCodePaths()) {
        SetActiveCodePath(path);
        for (const int32_t width : widths) {
            std::vector<uint8_t> rgb(size_t(width) * 3);
            for (uint8_t& b : rgb)
                b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
            std::vector<uint8_t> ours(size_t(width) * 4 + 16, 0xA5);
            RgbRowToOurs(rgb.data(), ours.data(), width);
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* p = &ours[size_t(x) * 4];
                const uint8_t* s = &rgb[size_t(x) * 3];
                ASSERT_TRUE(p[0] == s[2] && p[1] == s[1] && p[2] == s[0] && p[3] == 0)
                    << CodePathName(path) << ", width " << width << ", pixel " << x;
            }
            for (size_t i = size_t(width) * 4; i < ours.size(); ++i)
                ASSERT_EQ(ours[i], 0xA5)
                    << CodePathName(path) << ", width " << width << ": written past the row";
        }
    }
    SetActiveCodePath(saved);
}
