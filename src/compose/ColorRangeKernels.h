#pragma once

#include "compose/ComposeParams.h"
#include "image/CodePath.h"

#include <cstddef>
#include <cstdint>

// Row kernels of the colour-range composite. Pixels are 4 bytes (B, G, R, and a
// byte that is never changed); a row pointer addresses pixel 0 of its row.
// Mask words hold one bit per pixel: bit x % 64 of word x / 64 is pixel x.

// A non-empty colour range in the byte domain: byte b of a pixel is in range
// when uint8_t(b - lo) <= span. Byte 3 has lo 0 and span 255, so it always passes.
struct CByteRange {
    uint8_t m_lo[4];
    uint8_t m_span[4];

    // params must have lo <= hi in every channel.
    static CByteRange From(const CComposeParams& params);

    bool Contains(const uint8_t* pixel) const
    {
        return uint8_t(pixel[0] - m_lo[0]) <= m_span[0] && uint8_t(pixel[1] - m_lo[1]) <= m_span[1] &&
               uint8_t(pixel[2] - m_lo[2]) <= m_span[2];
    }
};

// Blended replacement by lookup: channel c of an in-range pixel becomes
// m_pTable[c][(ref - lo) * 256 + src], or src where m_pTable[c] is null.
struct CBlendTables {
    const uint8_t* m_pTable[3];
    uint8_t m_lo[3];
};

// Bytes BuildBlendTables needs for params (0 for plain replacement).
size_t BlendTableBytes(const CComposeParams& params);
// Fills storage (BlendTableBytes long) with the exact blended values of every
// in-range reference value and source value.
CBlendTables BuildBlendTables(const CComposeParams& params, uint8_t* storage);

struct CColorRangeKernels {
    // Pixels [0, count) of a row: every in-range ref pixel gives out bytes 0..2
    // of src. With bits not null, the bit of each in-range pixel is set in the
    // row's mask words (which the caller has zeroed). out must not overlap ref
    // or src, but may be ref itself: a pixel's reference is read before the
    // pixel is written, and no other pixel's after it.
    void (*m_pfnReplace)(uint8_t* out, const uint8_t* ref, const uint8_t* src, int64_t count, uint64_t* bits,
                         const CByteRange& range);
    // Sets the bits of the in-range pixels among [0, count) (words zeroed by the caller).
    void (*m_pfnMark)(const uint8_t* ref, int64_t count, uint64_t* bits, const CByteRange& range);
};

const CColorRangeKernels& ColorRangeKernels(ECodePath path);

// Blended replacement of pixels [0, count), with mask bits and out as
// m_pfnReplace; kernels supply the in-range test.
void ReplaceBlendedRow(const CColorRangeKernels& kernels, uint8_t* out, const uint8_t* ref,
                       const uint8_t* src, int64_t count, uint64_t* bits, const CByteRange& range,
                       const CBlendTables& tables);
// Sets the mask bit of every in-range pixel in [begin, end) of a row.
void MarkInRange(const uint8_t* ref, int64_t begin, int64_t end, uint64_t* bits, const CByteRange& range);
