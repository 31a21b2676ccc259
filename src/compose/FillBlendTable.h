#pragma once

#include "compose/ComposeParams.h"

#include <cstddef>
#include <cstdint>

class CFillMemory;

// The blended replacement of a fill as a table: every pixel of a fill area lies
// in range around the seed colour, so per channel its reference value is one of
// the few in that range, and the result is looked up by reference and source
// value instead of dividing by the tolerance three times per pixel. Built from
// CComposeParams::BlendChannel, so the bytes are the same.
class CFillBlendTable {
  public:
    // Bytes of working memory for the table of a seed range.
    static size_t BytesNeeded(const CComposeParams& seedRange);
    // Number of table entries, a measure of the cost of building it.
    static int64_t Entries(const CComposeParams& seedRange);
    // Takes the table from memory (reserved for BytesNeeded) and fills it.
    void Build(const CComposeParams& params, const CComposeParams& seedRange, CFillMemory& memory);

    // Bytes 0..2 of dst for a pixel whose reference lies in the seed range.
    void Replace(uint8_t* dst, const uint8_t* ref, const uint8_t* src) const
    {
        for (int c = 0; c < 3; ++c)
            dst[c] = m_pChannel[c][(ref[c] - m_nLo[c]) * 256 + src[c]];
    }

  private:
    const uint8_t* m_pChannel[3] = {};
    int32_t m_nLo[3] = {};
};
