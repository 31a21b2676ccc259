#pragma once

#include "image/ImageBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// ICC colour profiles, through LittleCMS 2. An empty profile stands for sRGB
// (an untagged file counts as sRGB).

// The profile's description (its 'desc' tag, in English where it has
// several), or empty when the bytes are no profile LittleCMS can open.
std::string ProfileDescription(const std::string& icc);

// Whether the bytes are a profile of RGB colours LittleCMS can open.
bool IsRgbProfile(const std::string& icc);

// Whether the profile gives sRGB's colours: empty, or an RGB profile whose
// conversion to sRGB moves no colour of a grid over the cube by more than one
// level. A profile LittleCMS cannot open counts as sRGB (its colours are not
// known).
bool IsSrgbProfile(const std::string& icc);

// A conversion of 8-bit RGB pixels from one profile's colours to another's,
// relative colorimetric with black-point compensation. Pixels are 4 bytes,
// blue, green, red and a fourth byte that is kept. Any thread may apply it.
class CColourTransform {
  public:
    // Null where nothing is to be done: both profiles give the same colours
    // (sRGB both, as IsSrgbProfile tells, or the same bytes), or one is no RGB
    // profile LittleCMS can use.
    static std::unique_ptr<CColourTransform> Create(const std::string& sourceIcc,
                                                    const std::string& targetIcc);
    ~CColourTransform();
    CColourTransform(const CColourTransform&) = delete;
    CColourTransform& operator=(const CColourTransform&) = delete;

    // count pixels from source to target, in place or from one buffer to another.
    void Apply(const uint8_t* source, uint8_t* target, size_t count) const;
    // Every pixel of the image, rows split over CRowPool.
    void ApplyToImage(CImageBuffer& image) const;

  private:
    explicit CColourTransform(void* transform) : m_hTransform(transform) {}
    void* m_hTransform;
};

// A transform's result for every one of the 2^24 colours (64 MB), for
// converting many pixels again and again (the screen's picture): a pixel then
// costs one look-up, and gets exactly the transform's bytes.
class CColourTable {
  public:
    // Null without memory for the table. Made over CRowPool.
    static std::unique_ptr<CColourTable> Make(const CColourTransform& transform);

    // A pixel (blue, green, red in the low three bytes) converted; the fourth byte kept.
    uint32_t Convert(uint32_t pixel) const { return m_table[pixel & 0xFFFFFFu] | (pixel & 0xFF000000u); }

  private:
    CColourTable() = default;
    struct CFree {
        void operator()(uint32_t* p) const;
    };
    std::unique_ptr<uint32_t[], CFree> m_table;
};
