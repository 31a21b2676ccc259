#pragma once

#include <algorithm>
#include <cstdint>

// Normalised parameters of a colour composite, shared by the whole-image and the
// fill composite. Channel index 0 is blue, 1 green, 2 red, as in a pixel's bytes.
struct CComposeParams {
    int32_t target[3];     // target colour per channel, as given (any 32-bit value)
    int32_t tolerance[3];  // >= 0
    int32_t blendLevel;    // 0 (plain replacement) .. 3
    int32_t edgeSize;      // 0 (no edge cleaning) or the block side >= 1
    // In-range bounds in the byte domain: a channel value v is in range when
    // lo <= v <= hi. lo is clamped to 0..256 and hi to -1..255, which keeps every
    // test exact (bytes are 0..255) and makes an empty range lo > hi.
    int32_t lo[3];
    int32_t hi[3];

    static CComposeParams Make(int32_t red, int32_t green, int32_t blue, int32_t toleranceRed,
                               int32_t toleranceGreen, int32_t toleranceBlue, int32_t blendLevel,
                               int32_t edgeSize)
    {
        CComposeParams p{};
        const int32_t colour[3] = {blue, green, red};
        const int32_t tolerance[3] = {toleranceBlue, toleranceGreen, toleranceRed};
        for (int c = 0; c < 3; ++c) {
            p.target[c] = colour[c];
            p.tolerance[c] = std::max(tolerance[c], 0);
            const int64_t lo = int64_t(colour[c]) - p.tolerance[c];
            const int64_t hi = int64_t(colour[c]) + p.tolerance[c];
            p.lo[c] = static_cast<int32_t>(std::clamp<int64_t>(lo, 0, 256));
            p.hi[c] = static_cast<int32_t>(std::clamp<int64_t>(hi, -1, 255));
        }
        p.blendLevel = blendLevel < 1 ? 0 : std::min(blendLevel, 3);
        p.edgeSize = edgeSize < 1 ? 0 : edgeSize;
        return p;
    }

    // Same ranges around another centre colour (the fill's seed colour), same blend and edge.
    CComposeParams WithCentre(int32_t red, int32_t green, int32_t blue) const
    {
        return Make(red, green, blue, tolerance[2], tolerance[1], tolerance[0], blendLevel, edgeSize);
    }

    bool InRange(const uint8_t* pixel) const
    {
        return pixel[0] >= lo[0] && pixel[0] <= hi[0] && pixel[1] >= lo[1] && pixel[1] <= hi[1] &&
               pixel[2] >= lo[2] && pixel[2] <= hi[2];
    }

    // One channel of the blended replacement of an in-range reference value:
    // L = level * |ref - target| / 3; result = (src * (t - L) + L * ref) / t.
    // A tolerance of 0 gives the source value.
    uint8_t BlendChannel(int c, uint8_t ref, uint8_t src) const
    {
        const int64_t t = tolerance[c];
        if (t == 0)
            return src;
        const int64_t d = ref >= target[c] ? int64_t(ref) - target[c] : int64_t(target[c]) - ref;
        const int64_t l = (blendLevel * d) / 3;
        return static_cast<uint8_t>((src * (t - l) + l * ref) / t);
    }

    // Writes the replacement of one in-range pixel into dst (bytes 0..2 only).
    void Replace(uint8_t* dst, const uint8_t* ref, const uint8_t* src) const
    {
        if (blendLevel == 0) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            return;
        }
        for (int c = 0; c < 3; ++c)
            dst[c] = BlendChannel(c, ref[c], src[c]);
    }
};
