// Truevision TGA, decoded with bounds checked at every read.

#include "image/files/TgaDecoder.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 18;

struct CTgaHeader {
    uint8_t nIdLength = 0;
    uint8_t nColorMapType = 0;
    uint8_t nImageType = 0;
    uint16_t nMapFirst = 0;
    uint16_t nMapLength = 0;
    uint8_t nMapEntryBits = 0;
    uint16_t nWidth = 0;
    uint16_t nHeight = 0;
    uint8_t nDepth = 0;
    uint8_t nDescriptor = 0;

    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3; the low three bits give the same
    // kind, as 10 & 7 = 2.
    bool IsRle() const { return nImageType >= 9; }
    int Kind() const { return nImageType & 7; } // 1 mapped, 2 true colour, 3 grey
    int AlphaBits() const { return nDescriptor & 0x0F; }
    bool RightToLeft() const { return (nDescriptor & 0x10) != 0; }
    bool TopToBottom() const { return (nDescriptor & 0x20) != 0; }
};

uint16_t Read16(const uint8_t* p)
{
    // Low byte first: 0x34, 0x12 gives 0x1234, whatever the machine's own order.
    return uint16_t(p[0] | (p[1] << 8));
}

std::optional<CTgaHeader> ReadHeader(std::string_view head)
{
    if (head.size() < kHeaderBytes)
        return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(head.data());
    CTgaHeader h;
    h.nIdLength = p[0];
    h.nColorMapType = p[1];
    h.nImageType = p[2];
    h.nMapFirst = Read16(p + 3);
    h.nMapLength = Read16(p + 5);
    h.nMapEntryBits = p[7];
    // Bytes 8 to 11, the image's origin on a screen, are not used.
    h.nWidth = Read16(p + 12);
    h.nHeight = Read16(p + 14);
    h.nDepth = p[16];
    h.nDescriptor = p[17];
    // The format has no signature at its start, so the fields are held to known values to tell a
    // TGA from other bytes.
    const bool bKnownType = h.nImageType == 1 || h.nImageType == 2 || h.nImageType == 3 ||
                            h.nImageType == 9 || h.nImageType == 10 || h.nImageType == 11;
    if (!bKnownType || h.nColorMapType > 1 || h.nWidth == 0 || h.nHeight == 0 || (h.nDescriptor & 0xC0) != 0)
        return std::nullopt;
    const bool bMapBits =
        h.nMapEntryBits == 15 || h.nMapEntryBits == 16 || h.nMapEntryBits == 24 || h.nMapEntryBits == 32;
    switch (h.Kind()) {
    case 1:
        if (h.nColorMapType != 1 || h.nDepth != 8 || !bMapBits || h.nMapLength == 0)
            return std::nullopt;
        break;
    case 2:
        if (h.nDepth != 15 && h.nDepth != 16 && h.nDepth != 24 && h.nDepth != 32)
            return std::nullopt;
        break;
    default:
        if (h.nDepth != 8)
            return std::nullopt;
        break;
    }
    // A map that is present but unused is skipped; its entries must still be of a known size.
    if (h.nColorMapType == 1 && !bMapBits)
        return std::nullopt;
    return h;
}

// One pixel of `bits` bits at p as blue, green, red, alpha. alphaBits says
// whether the pixel's alpha counts.
uint32_t Expand(const uint8_t* p, int bits, int alphaBits)
{
    switch (bits) {
    case 8:
        return 0xFF000000u | uint32_t(p[0]) * 0x010101u;
    case 15:
    case 16: {
        const uint16_t v = Read16(p);
        // Repeats the top three bits below the five, so that the range is filled: 31 gives 248 | 7
        // = 255 and 16 gives 128 | 4 = 132.
        const auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
        const uint32_t b = five(v & 0x1F), g = five((v >> 5) & 0x1F), r = five((v >> 10) & 0x1F);
        // Only a 16-bit pixel with exactly one alpha bit declared can be transparent, when its top
        // bit is clear; otherwise it is opaque.
        const uint32_t a = bits == 16 && alphaBits == 1 && !(v & 0x8000) ? 0 : 0xFF;
        return a << 24 | r << 16 | g << 8 | b;
    }
    case 24:
        return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    default:
        return (alphaBits > 0 ? uint32_t(p[3]) : 0xFFu) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 |
               p[0];
    }
}

} // namespace

bool HasTgaName(std::string_view path)
{
    // The last dot must be followed by exactly three characters, so the loop below stays within
    // path; only ASCII letters are lowered, whatever the locale.
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.size() - dot != 4)
        return false;
    char extension[4] = {};
    for (size_t i = 0; i < 3; ++i) {
        const char c = path[dot + 1 + i];
        extension[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return !std::strcmp(extension, "tga") || !std::strcmp(extension, "icb") ||
           !std::strcmp(extension, "vda") || !std::strcmp(extension, "vst");
}

std::optional<QSize> TgaSize(std::string_view head)
{
    const std::optional<CTgaHeader> header = ReadHeader(head);
    if (!header)
        return std::nullopt;
    return QSize(header->nWidth, header->nHeight);
}

QImage DecodeTga(std::string_view file, ELoadError& error)
{
    const std::optional<CTgaHeader> header = ReadHeader(file);
    if (!header) {
        error = ELoadError::NotAnImage;
        return QImage();
    }
    const CTgaHeader& h = *header;
    // Two 16-bit sides can reach 65535 * 65535, beyond a 32-bit int, hence the 64-bit product.
    if (int64_t(h.nWidth) * h.nHeight > kMaxImagePixels) {
        error = ELoadError::TooLarge;
        return QImage();
    }
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    const size_t size = file.size();
    // A long ID field can put this past the end of a short file. The checks below therefore test
    // at > size before size - at, which is unsigned and would wrap.
    size_t at = kHeaderBytes + h.nIdLength;

    // The colour map, as blue-green-red-alpha entries.
    std::vector<uint32_t> map;
    if (h.nColorMapType == 1) {
        // Rounded up to whole bytes: 15 bits take (15 + 7) / 8 = 2.
        const size_t entryBytes = (h.nMapEntryBits + 7) / 8;
        const size_t mapBytes = entryBytes * h.nMapLength;
        if (at > size || size - at < mapBytes) {
            error = ELoadError::NotAnImage;
            return QImage();
        }
        if (h.Kind() == 1) {
            map.resize(h.nMapLength);
            for (size_t i = 0; i < map.size(); ++i)
                map[i] = Expand(data + at + i * entryBytes, h.nMapEntryBits, h.AlphaBits());
        }
        at += mapBytes;
    }
    const int pixelBits = h.Kind() == 1 ? 8 : h.nDepth;
    const size_t pixelBytes = size_t(pixelBits + 7) / 8;

    // Not filled first: success is reported only after all total pixels have been put, and a
    // failure returns a null picture instead.
    QImage picture(h.nWidth, h.nHeight, QImage::Format_ARGB32);
    if (picture.isNull()) {
        error = ELoadError::OutOfMemory;
        return QImage();
    }
    // The value of the stored pixel at p; false for an index outside the map.
    const auto value = [&](const uint8_t* p, uint32_t& out) {
        if (h.Kind() != 1) {
            out = Expand(p, pixelBits, h.AlphaBits());
            return true;
        }
        // The stored index counts from nMapFirst: with 16 and a map of 4 entries, 18 picks entry
        // 2, while 15 and 20 are refused.
        const int index = int(p[0]) - int(h.nMapFirst);
        if (index < 0 || size_t(index) >= map.size())
            return false;
        out = map[size_t(index)];
        return true;
    };
    // Pixels in file order: row by row from the origin's corner.
    const int64_t total = int64_t(h.nWidth) * h.nHeight;
    int64_t done = 0;
    const auto put = [&](uint32_t pixel) {
        // done is the position in file order. In a 4 x 3 picture with neither flag set, pixel 9 is
        // row 2, column 1, and lands at y = 3 - 1 - 2 = 0, x = 1, as rows are then stored bottom
        // first.
        const int64_t row = done / h.nWidth, column = done % h.nWidth;
        const int y = h.TopToBottom() ? int(row) : int(h.nHeight - 1 - row);
        const int x = h.RightToLeft() ? int(h.nWidth - 1 - column) : int(column);
        reinterpret_cast<uint32_t*>(picture.scanLine(y))[x] = pixel;
        ++done;
    };
    while (done < total) {
        uint32_t pixel = 0;
        if (!h.IsRle()) {
            if (at > size || size - at < pixelBytes || !value(data + at, pixel)) {
                error = ELoadError::NotAnImage;
                return QImage();
            }
            at += pixelBytes;
            put(pixel);
            continue;
        }
        if (at >= size) {
            error = ELoadError::NotAnImage;
            return QImage();
        }
        const uint8_t packet = data[at++];
        // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x03 is
        // followed by 4 separate pixels. Cutting the count to the pixels still due keeps put
        // inside the picture when the last packet is too long; a packet may run across the end of
        // a row.
        const int64_t count = std::min<int64_t>((packet & 0x7F) + 1, total - done);
        if (packet & 0x80) {
            // at was below size before the packet byte, so it is at most size here and the
            // subtraction cannot wrap.
            if (size - at < pixelBytes || !value(data + at, pixel)) {
                error = ELoadError::NotAnImage;
                return QImage();
            }
            at += pixelBytes;
            for (int64_t i = 0; i < count; ++i)
                put(pixel);
        } else {
            for (int64_t i = 0; i < count; ++i) {
                if (at > size || size - at < pixelBytes || !value(data + at, pixel)) {
                    error = ELoadError::NotAnImage;
                    return QImage();
                }
                at += pixelBytes;
                put(pixel);
            }
        }
    }
    error = ELoadError::None;
    return picture;
}
