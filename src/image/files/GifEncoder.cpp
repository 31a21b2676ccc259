/*
 * Turns an image into a complete GIF in memory by one of two routes. The colours are first
 * gathered in a hash table; if they fit a palette, each pixel is looked up in it, otherwise the
 * image is split into colour planes and giflib picks the palette. Both routes end in WriteFile,
 * which asks a callback for one row of palette indices at a time and lets giflib pass the
 * compressed bytes to the sink.
 */
#include "image/files/GifEncoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

namespace {

// The format stores width and height as 16-bit numbers.
constexpr int32_t kMaxGifSide = 65535;
constexpr int kMaxPaletteColours = 256;

// giflib hands over blocks of at most 255 bytes; they go to the memory sink.
int WriteToSink(GifFileType* gif, const GifByteType* data, int length)
{
    // UserData is the sink's address that WriteFile gave to EGifOpen.
    auto* pSink = static_cast<CMemorySink*>(gif->UserData);
    // giflib takes a count other than the one it asked for as a failed write.
    return pSink->write(reinterpret_cast<const char*>(data), length) == length ? length : 0;
}

uint32_t ColourAt(const uint8_t* p)
{
    // Pixels are stored blue first, so bytes 0x10, 0x20, 0x30 give 0x302010. The fourth byte is
    // left out, which keeps the top bits zero as the table requires.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// Open-addressing table of up to 256 colours (0x00RRGGBB) with their palette index.
class CColourTable {
  public:
    // False when a 257th colour arrives.
    bool Insert(uint32_t colour)
    {
        size_t slot = Slot(colour);
        // Probing ends because at most 256 of the 1024 slots are ever filled, so an empty one is
        // always met.
        while (m_keys[slot] != kEmpty) {
            if (m_keys[slot] == colour)
                return true;
            slot = (slot + 1) & kMask;
        }
        // Tested only after the search, so a full table still accepts a colour it already holds.
        if (m_nCount == kMaxPaletteColours)
            return false;
        m_keys[slot] = colour;
        ++m_nCount;
        return true;
    }

    // The colour must have been inserted before: Find stops only at a matching key, not at an
    // empty slot. The same holds for IndexOf.
    void SetIndex(uint32_t colour, uint8_t index) { m_indices[Find(colour)] = index; }
    uint8_t IndexOf(uint32_t colour) const { return m_indices[Find(colour)]; }

    // The colours come in slot order, which depends on the hash.
    std::vector<uint32_t> Colours() const
    {
        std::vector<uint32_t> colours;
        for (uint32_t key : m_keys)
            if (key != kEmpty)
                colours.push_back(key);
        return colours;
    }

  private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu; // never a colour: bits 24..31 are 0 in colours
    // Must be a power of two for the mask to wrap the probe, and must match the shift in Slot: 32
    // - 22 leaves 10 bits, or 1024 slots.
    static constexpr size_t kSize = 1024;
    static constexpr size_t kMask = kSize - 1;

    // The product wraps at 32 bits and its top ten bits choose the slot; colour 1 gives 2654435761
    // >> 22 = 632.
    static size_t Slot(uint32_t colour) { return (colour * 2654435761u) >> 22 & kMask; }

    size_t Find(uint32_t colour) const
    {
        size_t slot = Slot(colour);
        while (m_keys[slot] != colour)
            slot = (slot + 1) & kMask;
        return slot;
    }

    std::array<uint32_t, kSize> m_keys = MakeEmptyKeys();
    std::array<uint8_t, kSize> m_indices{};
    int m_nCount = 0;

    // Zero cannot mark an empty slot, because it is the colour black.
    static std::array<uint32_t, kSize> MakeEmptyKeys()
    {
        std::array<uint32_t, kSize> keys;
        keys.fill(kEmpty);
        return keys;
    }
};

// Fills the table with every colour of the image; false when there are more than 256.
bool CollectColours(const CImageBuffer& image, CColourTable& table)
{
    const int32_t width = image.GetWidth();
    // Starts as a value no pixel can have, so the first pixel is always inserted. After that, runs
    // of one colour skip the table.
    uint32_t last = 0xFFFFFFFFu;
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        const uint8_t* p = image.GetRow(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            const uint32_t colour = ColourAt(p);
            if (colour == last)
                continue;
            if (!table.Insert(colour))
                return false;
            last = colour;
        }
    }
    return true;
}

// Covers an early exit, such as the row buffer's allocation throwing; the normal path releases the
// handle and closes it itself to learn the result.
struct CGifCloser {
    void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};
struct CMapFreer {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Palettes in a GIF have 2, 4, ..., 256 entries.
int PaletteSize(int colours)
{
    // Five colours step through 2 and 4 to 8; a single colour still gets 2 entries.
    int size = 2;
    while (size < colours)
        size *= 2;
    return size;
}

// Writes the whole file: screen, one image with the global palette, then the
// rows, each produced by rowIndices(y, line).
template <typename RowIndices>
ESaveError WriteFile(CMemorySink& sink, int32_t width, int32_t height,
                     const std::vector<GifColorType>& palette, RowIndices rowIndices)
{
    std::unique_ptr<ColorMapObject, CMapFreer> map(
        GifMakeMapObject(PaletteSize(int(palette.size())), nullptr));
    if (!map)
        return ESaveError::OutOfMemory;
    std::fill_n(map->Colors, map->ColorCount, GifColorType{0, 0, 0});
    std::copy(palette.begin(), palette.end(), map->Colors);

    int error = 0;
    std::unique_ptr<GifFileType, CGifCloser> gif(EGifOpen(&sink, WriteToSink, &error));
    if (!gif)
        return ESaveError::OutOfMemory;
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    // The image has no palette of its own (the null), so its indices refer to the screen's. The
    // first failing step stops the ones after it.
    bool ok = EGifPutScreenDesc(gif.get(), width, height, 8, 0, map.get()) == GIF_OK &&
              EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int32_t y = 0; ok && y < height; ++y) {
        rowIndices(y, line.data());
        ok = EGifPutLine(gif.get(), line.data(), width) == GIF_OK;
    }
    // Closing writes the trailer and frees giflib's state whatever happened before.
    ok = EGifCloseFile(gif.release(), &error) == GIF_OK && ok;
    // Asked before ok is looked at, since giflib reports a sink that ran out of memory only as a
    // failed write.
    if (sink.IsOutOfMemory())
        return ESaveError::OutOfMemory;
    return ok ? ESaveError::None : ESaveError::EncoderFailed;
}

ESaveError WriteExactPalette(const CImageBuffer& image, CMemorySink& sink, CColourTable& table)
{
    std::vector<uint32_t> colours = table.Colours();
    // Sorting orders the palette by red, then green, then blue, whatever slots the colours landed
    // in.
    std::sort(colours.begin(), colours.end());
    std::vector<GifColorType> palette;
    for (size_t i = 0; i < colours.size(); ++i) {
        // The index fits a byte, as the table holds at most 256 colours.
        table.SetIndex(colours[i], static_cast<uint8_t>(i));
        palette.push_back(GifColorType{GifByteType(colours[i] >> 16), GifByteType(colours[i] >> 8),
                                       GifByteType(colours[i])});
    }
    const int32_t width = image.GetWidth();
    return WriteFile(sink, width, image.GetHeight(), palette, [&](int32_t y, GifPixelType* line) {
        const uint8_t* p = image.GetRow(y);
        for (int32_t x = 0; x < width; ++x, p += 4)
            line[x] = table.IndexOf(ColourAt(p));
    });
}

ESaveError WriteQuantised(const CImageBuffer& image, CMemorySink& sink)
{
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    // Multiplied as size_t: 65535 x 65535 is already more than a 32-bit int can hold.
    const size_t count = size_t(width) * size_t(height);
    // One block serves as four planes of count bytes each: for 6 pixels, red starts at 0, green at
    // 6, blue at 12 and the indices at 18.
    std::unique_ptr<GifByteType[]> planes(new (std::nothrow) GifByteType[count * 4]);
    if (!planes)
        return ESaveError::OutOfMemory;
    GifByteType* red = planes.get();
    GifByteType* green = red + count;
    GifByteType* blue = green + count;
    GifByteType* indices = blue + count;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = image.GetRow(y);
        const size_t start = size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            blue[start + x] = p[0];
            green[start + x] = p[1];
            red[start + x] = p[2];
        }
    }
    // Passed in as the number of colours wanted and changed by giflib to the number it made, so
    // the palette needs room for all 256 during the call.
    int paletteSize = kMaxPaletteColours;
    std::vector<GifColorType> palette(kMaxPaletteColours);
    if (GifQuantizeBuffer(unsigned(width), unsigned(height), &paletteSize, red, green, blue, indices,
                          palette.data()) != GIF_OK)
        return ESaveError::EncoderFailed;
    palette.resize(size_t(std::clamp(paletteSize, 1, kMaxPaletteColours)));
    // The callback only borrows the planes, which outlive it because WriteFile is done with it on
    // return.
    return WriteFile(sink, width, height, palette, [&](int32_t y, GifPixelType* line) {
        std::copy_n(indices + size_t(y) * size_t(width), width, line);
    });
}

} // namespace

bool FitsInGif(const CImageBuffer& image)
{
    return image.GetWidth() <= kMaxGifSide && image.GetHeight() <= kMaxGifSide;
}

ESaveError EncodeGif(const CImageBuffer& image, CMemorySink& sink)
{
    if (image.IsEmpty())
        return ESaveError::EncoderFailed;
    if (!FitsInGif(image))
        return ESaveError::TooLargeForFormat;
    // The table is a few kilobytes: keep it off the stack.
    std::unique_ptr<CColourTable> table(new (std::nothrow) CColourTable());
    if (!table)
        return ESaveError::OutOfMemory;
    // On false the table is only partly filled and is not used again; the other route reads the
    // pixels afresh.
    if (CollectColours(image, *table))
        return WriteExactPalette(image, sink, *table);
    return WriteQuantised(image, sink);
}
