#include "image/files/BmpDecoder.h"

#include "image/files/DecodeTarget.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kOs2V1HeaderBytes = 12;
constexpr uint32_t kOs2V2HeaderBytes = 64;
constexpr uint32_t kMaxInfoHeaderBytes = 124;

// Compression kinds of the information header.
constexpr uint32_t kPlain = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

bool IsInfoHeaderSize(uint32_t size)
{
    switch (size) {
    case 12:  // OS/2 1.x
    case 16:  // OS/2 2.x, shortest
    case 40:  // Windows 3 (and OS/2 2.x of that length)
    case 52:  // with colour masks
    case 56:  // with an alpha mask
    case 64:  // OS/2 2.x
    case 108: // Windows 4
    case 124: // Windows 5
        return true;
    default:
        return false;
    }
}

uint32_t Little16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Little32(const uint8_t* p)
{
    return Little16(p) | Little16(p + 2) << 16;
}

// Reads the device in order, a buffer at a time.
class CByteSource {
  public:
    explicit CByteSource(QIODevice& device) : m_device(device) {}

    // False at the end of the file or where the device fails.
    bool Read(uint8_t* pTo, size_t nBytes)
    {
        while (nBytes > 0) {
            if (m_nAt == m_nHeld && !Fill())
                return false;
            const size_t n = std::min(nBytes, m_nHeld - m_nAt);
            std::memcpy(pTo, m_buffer.data() + m_nAt, n);
            m_nAt += n;
            pTo += n;
            nBytes -= n;
        }
        return true;
    }
    // The next byte, or -1.
    int Byte()
    {
        if (m_nAt == m_nHeld && !Fill())
            return -1;
        return m_buffer[m_nAt++];
    }
    bool Skip(uint64_t nBytes)
    {
        while (nBytes > 0) {
            if (m_nAt == m_nHeld && !Fill())
                return false;
            const size_t n = size_t(std::min<uint64_t>(nBytes, m_nHeld - m_nAt));
            m_nAt += n;
            nBytes -= n;
        }
        return true;
    }
    bool DeviceFailed() const { return m_bFailed; }

  private:
    bool Fill()
    {
        const qint64 n = m_device.read(reinterpret_cast<char*>(m_buffer.data()), qint64(m_buffer.size()));
        if (n < 0)
            m_bFailed = true;
        m_nAt = 0;
        m_nHeld = n > 0 ? size_t(n) : 0;
        return m_nHeld > 0;
    }

    QIODevice& m_device;
    std::array<uint8_t, size_t(16) << 10> m_buffer{}; // as much as a QFile buffers
    size_t m_nAt = 0;
    size_t m_nHeld = 0;
    bool m_bFailed = false;
};

// One bit field: where it sits and how its values become 8 bits.
struct CField {
    uint32_t nMask = 0;
    int nShift = 0;
    uint32_t nMax = 0;           // 2^bits - 1; 0 for a field of no bits (always 0)
    std::vector<uint8_t> scaled; // value -> 8 bits, for fields of up to 16 bits

    bool Set(uint32_t mask)
    {
        nMask = mask;
        if (mask == 0)
            return true;
        nShift = std::countr_zero(mask);
        const uint32_t bits = mask >> nShift;
        if ((bits & (bits + 1)) != 0)
            return false; // not contiguous
        nMax = bits;
        if (nMax <= 0xFFFF) {
            scaled.resize(size_t(nMax) + 1);
            for (uint32_t v = 0; v <= nMax; ++v)
                scaled[v] = Scale(v);
        }
        return true;
    }
    // v * 255 / max rounded to nearest (max is odd, so there is never a tie).
    uint8_t Scale(uint32_t v) const { return static_cast<uint8_t>((uint64_t(v) * 255 + nMax / 2) / nMax); }
    uint8_t Of(uint32_t pixel) const
    {
        if (nMax == 0)
            return 0;
        const uint32_t v = (pixel & nMask) >> nShift;
        return scaled.empty() ? Scale(v) : scaled[v];
    }
};

struct CBmpHeader {
    int32_t nWidth = 0;
    int32_t nHeight = 0; // positive
    bool bTopDown = false;
    uint32_t nBits = 0;
    uint32_t nCompression = kPlain;
    uint32_t nPixelOffset = 0;
    std::array<uint32_t, 256> palette{}; // blue, green, red, 0
    uint32_t nColours = 0;
    CField red, green, blue, alpha;
    bool bAlpha = false;
};

// Short: the file ends before its headers, palette or first row do.
enum class EParse { Ok, NotAnImage, TooLarge, Unreadable, Short };

EParse ReadHeader(CByteSource& source, uint64_t fileBytes, CBmpHeader& h)
{
    uint8_t head[kFileHeaderBytes + kMaxInfoHeaderBytes] = {};
    if (!source.Read(head, kFileHeaderBytes + 4))
        return source.DeviceFailed() ? EParse::Unreadable : EParse::NotAnImage;
    const uint32_t infoBytes = Little32(head + kFileHeaderBytes);
    if (head[0] != 'B' || head[1] != 'M' || !IsInfoHeaderSize(infoBytes))
        return EParse::NotAnImage;
    uint8_t* info = head + kFileHeaderBytes;
    if (!source.Read(info + 4, infoBytes - 4))
        return source.DeviceFailed() ? EParse::Unreadable : EParse::Short;
    h.nPixelOffset = Little32(head + 10);
    int64_t width = 0;
    int64_t height = 0;
    uint32_t planes = 0;
    uint32_t declaredColours = 0;
    if (infoBytes == kOs2V1HeaderBytes) {
        width = Little16(info + 4);
        height = Little16(info + 6);
        planes = Little16(info + 8);
        h.nBits = Little16(info + 10);
    } else {
        width = int32_t(Little32(info + 4));
        height = int32_t(Little32(info + 8));
        planes = Little16(info + 12);
        h.nBits = Little16(info + 14);
        h.nCompression = Little32(info + 16); // zero in a 16-byte header
        declaredColours = Little32(info + 32);
    }
    // Sides as declared (a negative width too) against the pixel limit first.
    if ((width < 0 ? -width : width) * (height < 0 ? -height : height) > kMaxImagePixels)
        return EParse::TooLarge;
    if (planes != 1 || width <= 0 || height == 0)
        return EParse::NotAnImage;
    h.bTopDown = height < 0;
    height = height < 0 ? -height : height;
    h.nWidth = int32_t(width);
    h.nHeight = int32_t(height);

    // Which compressions go with which depths; OS/2 2.x's own kinds (Huffman, RLE24) are not read.
    const bool os2 = infoBytes == kOs2V2HeaderBytes;
    switch (h.nBits) {
    case 1:
    case 2:
    case 4:
    case 8:
        if (!(h.nCompression == kPlain || (h.nBits == 8 && h.nCompression == kRle8) ||
              (h.nBits == 4 && h.nCompression == kRle4)))
            return EParse::NotAnImage;
        break;
    case 16:
    case 32:
        if (!(h.nCompression == kPlain ||
              (!os2 && (h.nCompression == kBitFields || h.nCompression == kAlphaBitFields))))
            return EParse::NotAnImage;
        break;
    case 24:
        if (h.nCompression != kPlain)
            return EParse::NotAnImage;
        break;
    default:
        return EParse::NotAnImage;
    }
    const bool rle = h.nCompression == kRle8 || h.nCompression == kRle4;
    if (rle && h.bTopDown)
        return EParse::NotAnImage;

    // Bit fields: in the header from 52 bytes on, after a 40-byte one.
    uint32_t masks[4] = {};
    uint64_t afterHeader = kFileHeaderBytes + infoBytes;
    if (h.nCompression == kBitFields || h.nCompression == kAlphaBitFields) {
        const uint32_t count = h.nCompression == kAlphaBitFields ? 4 : 3;
        if (infoBytes == 40) {
            uint8_t bytes[16];
            if (!source.Read(bytes, count * 4))
                return source.DeviceFailed() ? EParse::Unreadable : EParse::Short;
            afterHeader += count * 4;
            for (uint32_t i = 0; i < count; ++i)
                masks[i] = Little32(bytes + 4 * i);
        } else if (infoBytes >= 52) {
            for (uint32_t i = 0; i < 3; ++i)
                masks[i] = Little32(info + 40 + 4 * i);
            if (infoBytes >= 56)
                masks[3] = Little32(info + 52);
        } else {
            return EParse::NotAnImage;
        }
    } else if (h.nBits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (h.nBits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }
    if (h.nBits == 16)
        for (uint32_t& mask : masks)
            mask &= 0xFFFF;
    if (!h.red.Set(masks[0]) || !h.green.Set(masks[1]) || !h.blue.Set(masks[2]) || !h.alpha.Set(masks[3]))
        return EParse::NotAnImage;
    h.bAlpha = masks[3] != 0;

    // The palette lies between the headers and the pixels; the pixels start within the file.
    if (h.nPixelOffset < afterHeader)
        return EParse::NotAnImage;
    if (h.nPixelOffset >= fileBytes)
        return EParse::Short;
    if (h.nBits <= 8) {
        const uint32_t entryBytes = infoBytes == kOs2V1HeaderBytes ? 3 : 4;
        const uint32_t full = 1u << h.nBits;
        const uint64_t room = (h.nPixelOffset - afterHeader) / entryBytes;
        // A count the space before the pixels cannot hold is no count.
        if (declaredColours > full && declaredColours > room)
            return EParse::NotAnImage;
        const uint64_t declared = declaredColours == 0 ? full : std::min(declaredColours, full);
        h.nColours = uint32_t(std::min(declared, room));
        if (h.nColours == 0)
            return EParse::NotAnImage;
        uint8_t entries[256 * 4];
        if (!source.Read(entries, size_t(h.nColours) * entryBytes))
            return source.DeviceFailed() ? EParse::Unreadable : EParse::Short;
        for (uint32_t i = 0; i < h.nColours; ++i) {
            const uint8_t* e = entries + size_t(i) * entryBytes;
            h.palette[i] = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
        }
        afterHeader += uint64_t(h.nColours) * entryBytes;
    }
    if (!source.Skip(h.nPixelOffset - afterHeader))
        return source.DeviceFailed() ? EParse::Unreadable : EParse::Short;
    return EParse::Ok;
}

void PutColour(uint8_t* to, uint32_t colour)
{
    std::memcpy(to, &colour, 4);
}

// One stored row of a plain (uncompressed) file into ours; false for a palette index past the palette.
bool ConvertRow(const CBmpHeader& h, const uint8_t* from, uint8_t* to)
{
    const int32_t width = h.nWidth;
    switch (h.nBits) {
    case 1:
    case 2:
    case 4:
    case 8: {
        const uint32_t bits = h.nBits;
        const uint32_t perByte = 8 / bits;
        const uint32_t low = (1u << bits) - 1;
        uint32_t highest = 0;
        for (int32_t x = 0; x < width; ++x, to += 4) {
            const uint32_t index = (from[x / perByte] >> (8 - bits - (x % perByte) * bits)) & low;
            highest = std::max(highest, index);
            PutColour(to, h.palette[index]);
        }
        return highest < h.nColours;
    }
    case 24:
        for (int32_t x = 0; x < width; ++x, from += 3, to += 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 0;
        }
        return true;
    default: {
        const uint32_t bytes = h.nBits / 8;
        for (int32_t x = 0; x < width; ++x, from += bytes, to += 4) {
            const uint32_t pixel = bytes == 2 ? Little16(from) : Little32(from);
            uint32_t b = h.blue.Of(pixel);
            uint32_t g = h.green.Of(pixel);
            uint32_t r = h.red.Of(pixel);
            if (h.bAlpha) {
                const uint32_t a = h.alpha.Of(pixel);
                b = (b * a + 127) / 255;
                g = (g * a + 127) / 255;
                r = (r * a + 127) / 255;
            }
            to[0] = uint8_t(b);
            to[1] = uint8_t(g);
            to[2] = uint8_t(r);
            to[3] = 0;
        }
        return true;
    }
    }
}

// The rows the file holds, in its order; *rowsRead of them (all, unless the
// file ends early), the others black.
EParse ReadPlain(CByteSource& source, uint64_t fileBytes, const CBmpHeader& h, CImageBuffer& image,
                 int32_t* rowsRead)
{
    const uint64_t stride = (uint64_t(h.nWidth) * h.nBits + 31) / 32 * 4;
    const uint64_t used = (uint64_t(h.nWidth) * h.nBits + 7) / 8;
    // The last row may go without its padding.
    const uint64_t held = fileBytes - h.nPixelOffset;
    const int32_t rows = held >= stride * uint64_t(h.nHeight - 1) + used
                             ? h.nHeight
                             : int32_t(std::min<uint64_t>(held / stride, uint64_t(h.nHeight - 1)));
    *rowsRead = 0;
    if (rows == 0)
        return EParse::Short;
    const std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[stride]);
    if (!row)
        return EParse::TooLarge;
    for (int32_t r = 0; r < rows; ++r) {
        const uint64_t bytes = r + 1 == h.nHeight ? used : stride;
        if (!source.Read(row.get(), size_t(bytes))) {
            if (source.DeviceFailed())
                return EParse::Unreadable;
            break; // the file is shorter than it was a moment ago
        }
        const int32_t y = h.bTopDown ? r : h.nHeight - 1 - r;
        if (!ConvertRow(h, row.get(), image.GetRow(y)))
            return EParse::NotAnImage;
        *rowsRead = r + 1;
    }
    if (*rowsRead == 0)
        return EParse::Short;
    for (int32_t r = *rowsRead; r < h.nHeight; ++r)
        std::memset(image.GetRow(h.bTopDown ? r : h.nHeight - 1 - r), 0, image.GetRowBytes());
    return EParse::Ok;
}

// RLE8 and RLE4 from the bottom row up. The picture starts black, so that
// pixels the stream skips (a delta, an early end of line or of the picture)
// are black. A code that would write outside the picture, or an index past
// the palette, breaks the file. A stream that ends before its end code and
// its last row has *rowsRead rows (those below the row it ended in).
EParse ReadRunLengths(CByteSource& source, const CBmpHeader& h, CImageBuffer& image, int32_t* rowsRead)
{
    *rowsRead = h.nHeight;
    std::memset(image.GetBits(), 0, image.GetByteCount());
    const bool four = h.nCompression == kRle4;
    const int32_t width = h.nWidth;
    const int32_t height = h.nHeight;
    int32_t x = 0;
    int32_t y = 0; // from the bottom
    auto colourOf = [&h](uint32_t index, bool& bad) {
        bad |= index >= h.nColours;
        return h.palette[index & 0xFF];
    };
    for (;;) {
        const int count = source.Byte();
        const int value = source.Byte();
        if (count < 0 || value < 0)
            break;
        if (count > 0) {
            if (y >= height || x + count > width)
                return EParse::NotAnImage;
            bool bad = false;
            const uint32_t first = colourOf(four ? uint32_t(value) >> 4 : uint32_t(value), bad);
            const uint32_t second = colourOf(four ? uint32_t(value) & 15 : uint32_t(value), bad);
            if (bad)
                return EParse::NotAnImage;
            uint8_t* to = image.GetBits() + (size_t(y) * width + x) * 4;
            for (int i = 0; i < count; ++i, to += 4)
                PutColour(to, (i & 1) ? second : first);
            x += count;
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
            continue;
        }
        if (value == 1) // end of the picture
            return EParse::Ok;
        if (value == 2) { // move right and up
            const int dx = source.Byte();
            const int dy = source.Byte();
            if (dx < 0 || dy < 0)
                break;
            x += dx;
            y += dy;
            if (x > width || y > height || (y == height && x > 0))
                return EParse::NotAnImage;
            if (y == height) // past the top row: nothing more to draw
                return EParse::Ok;
            continue;
        }
        // A run of value pixels as they are, padded to a whole number of 16-bit words.
        const int pixels = value;
        if (y >= height || x + pixels > width)
            return EParse::NotAnImage;
        const int bytes = four ? (pixels + 1) / 2 : pixels;
        uint8_t run[256];
        if (!source.Read(run, size_t(bytes + (bytes & 1))))
            break;
        bool bad = false;
        uint8_t* to = image.GetBits() + (size_t(y) * width + x) * 4;
        for (int i = 0; i < pixels; ++i, to += 4) {
            const uint32_t index = four ? (i & 1 ? run[i / 2] & 15u : uint32_t(run[i / 2]) >> 4) : run[i];
            PutColour(to, colourOf(index, bad));
        }
        if (bad)
            return EParse::NotAnImage;
        x += pixels;
    }
    if (source.DeviceFailed())
        return EParse::Unreadable;
    // The stream ended without its end code: whole only if every row was done.
    *rowsRead = std::min(y, height);
    return *rowsRead > 0 ? EParse::Ok : EParse::Short;
}

std::unique_ptr<CImageBuffer> Fail(ELoadError reason, ELoadError* error)
{
    if (error)
        *error = reason;
    return CImageBuffer::CreateEmptyImage();
}

ELoadError ErrorOf(EParse parse)
{
    switch (parse) {
    case EParse::Ok:
        return ELoadError::None;
    case EParse::TooLarge:
        return ELoadError::TooLarge;
    case EParse::Unreadable:
        return ELoadError::NotReadable;
    case EParse::Short:
        return ELoadError::Damaged;
    case EParse::NotAnImage:
        break;
    }
    return ELoadError::NotAnImage;
}

} // namespace

bool HasBmpSignature(const char* pData, size_t nBytes)
{
    return nBytes >= 18 && pData[0] == 'B' && pData[1] == 'M' &&
           IsInfoHeaderSize(Little32(reinterpret_cast<const uint8_t*>(pData) + kFileHeaderBytes));
}

std::unique_ptr<CImageBuffer> DecodeBmp(QIODevice& device, ELoadError* error, CDecodeDamage* damage)
{
    const qint64 size = device.size();
    if (size < 0)
        return Fail(ELoadError::NotReadable, error);
    const uint64_t fileBytes = uint64_t(size);
    CByteSource source(device);
    auto header = std::make_unique<CBmpHeader>();
    const EParse parsed = ReadHeader(source, fileBytes, *header);
    if (parsed != EParse::Ok)
        return Fail(ErrorOf(parsed), error);
    std::unique_ptr<CImageBuffer> image = CreateDecodeTarget(header->nWidth, header->nHeight);
    if (!image)
        return Fail(ELoadError::OutOfMemory, error);
    const bool rle = header->nCompression == kRle8 || header->nCompression == kRle4;
    int32_t rowsRead = 0;
    const EParse read = rle ? ReadRunLengths(source, *header, *image, &rowsRead)
                            : ReadPlain(source, fileBytes, *header, *image, &rowsRead);
    if (read == EParse::TooLarge)
        return Fail(ELoadError::OutOfMemory, error);
    if (read != EParse::Ok)
        return Fail(ErrorOf(read), error);
    if (rowsRead < header->nHeight) {
        damage->nRowsRead = rowsRead;
        damage->nRows = header->nHeight;
    }
    if (error)
        *error = ELoadError::None;
    return image;
}
