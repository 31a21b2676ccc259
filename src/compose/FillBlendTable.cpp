/*
 * Precomputes the blended result per channel for the reference values of a seed range and all 256
 * source values, in memory the caller has sized with BytesNeeded.
 */
#include "compose/FillBlendTable.h"

#include "compose/FillMemory.h"

int64_t CFillBlendTable::Entries(const CComposeParams& seedRange)
{
    int64_t entries = 0;
    for (int c = 0; c < 3; ++c)
        entries += int64_t(seedRange.hi[c] - seedRange.lo[c] + 1) * 256;
    return entries;
}

// Rounds per channel, not once for the sum, because Build takes three separate blocks.
size_t CFillBlendTable::BytesNeeded(const CComposeParams& seedRange)
{
    size_t bytes = 0;
    for (int c = 0; c < 3; ++c)
        bytes += CFillMemory::Rounded(static_cast<size_t>(seedRange.hi[c] - seedRange.lo[c] + 1) * 256);
    return bytes;
}

void CFillBlendTable::Build(const CComposeParams& params, const CComposeParams& seedRange,
                            CFillMemory& memory)
{
    for (int c = 0; c < 3; ++c) {
        const int32_t lo = seedRange.lo[c], hi = seedRange.hi[c];
        uint8_t* table = memory.Take<uint8_t>(static_cast<size_t>(hi - lo + 1) * 256);
        // seedRange only bounds ref here; the blend weight comes from the target and tolerance in
        // params.
        for (int32_t ref = lo; ref <= hi; ++ref)
            for (int32_t src = 0; src < 256; ++src)
                table[(ref - lo) * 256 + src] = params.BlendChannel(c, uint8_t(ref), uint8_t(src));
        m_pChannel[c] = table;
        m_nLo[c] = lo;
    }
}
