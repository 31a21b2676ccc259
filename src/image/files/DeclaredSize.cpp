#include "image/files/DeclaredSize.h"

#include <algorithm>

namespace {

uint32_t LittleEndian(std::string_view bytes, size_t at, size_t count)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

uint32_t BigEndian32(std::string_view bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Widths and heights are stored as signed or unsigned 32-bit numbers; a negative
// BMP height means top-down rows. The magnitude counts, in 64 bits.
int64_t Magnitude(uint32_t stored, bool bSigned)
{
    const int64_t value = bSigned ? int64_t(static_cast<int32_t>(stored)) : int64_t(stored);
    return value < 0 ? -value : value;
}

std::optional<int64_t> BmpPixels(std::string_view bytes)
{
    if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    const uint32_t headerSize = LittleEndian(bytes, 14, 4);
    if (headerSize == 12) // the old OS/2 header: 16-bit sides
        return int64_t(LittleEndian(bytes, 18, 2)) * LittleEndian(bytes, 20, 2);
    return Magnitude(LittleEndian(bytes, 18, 4), true) * Magnitude(LittleEndian(bytes, 22, 4), true);
}

std::optional<int64_t> PngPixels(std::string_view bytes)
{
    constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 24 || bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    // Sides are at most 2^31 - 1 in a valid file; a wilder one is held there so the product fits 64 bits.
    constexpr int64_t kCap = int64_t(1) << 31;
    return std::min<int64_t>(BigEndian32(bytes, 16), kCap) * std::min<int64_t>(BigEndian32(bytes, 20), kCap);
}

// "P1".."P6", then the width and the height as decimal text, separated by
// blanks and '#' comments that run to the end of their line.
std::optional<int64_t> PnmPixels(std::string_view bytes)
{
    if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6')
        return std::nullopt;
    size_t at = 2;
    int64_t sides[2] = {0, 0};
    for (int64_t& side : sides) {
        while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' ||
                                     bytes[at] == '\r' || bytes[at] == '#')) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            else
                ++at;
        }
        const size_t start = at;
        // Held at a cap well above any 32-bit side, so the product stays within 64 bits.
        constexpr int64_t kCap = int64_t(1) << 31;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
            side = std::min(side * 10 + (bytes[at] - '0'), kCap);
            ++at;
        }
        if (at == start || at == bytes.size())
            return std::nullopt;
    }
    return sides[0] * sides[1];
}

// The logical screen of a GIF: its reader reports the first frame's size but
// decodes onto the whole screen.
std::optional<int64_t> GifPixels(std::string_view bytes)
{
    if (bytes.size() < 10 || (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a"))
        return std::nullopt;
    return int64_t(LittleEndian(bytes, 6, 2)) * LittleEndian(bytes, 8, 2);
}

} // namespace

std::optional<int64_t> DeclaredPixelCount(std::string_view header)
{
    if (auto pixels = BmpPixels(header))
        return pixels;
    if (auto pixels = PngPixels(header))
        return pixels;
    if (auto pixels = GifPixels(header))
        return pixels;
    return PnmPixels(header);
}
