// Photoshop's flattened composite, decoded with every read bounds-checked.

#include "image/files/PsdDecoder.h"

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 26;
constexpr int kModeGrey = 1;
constexpr int kModeRgb = 3;

// Big-endian reads from a view, failing (and staying failed) past its end.
class CReader {
  public:
    explicit CReader(std::string_view bytes) : m_bytes(bytes) {}
    bool Ok() const { return m_bOk; }
    size_t Position() const { return m_nAt; }
    size_t Left() const { return m_bOk ? m_bytes.size() - m_nAt : 0; }
    // A failed read returns 0 without moving, and m_bOk stays false, so callers may chain several
    // reads and test Ok() once before relying on the values.
    uint32_t Read(int nBytes)
    {
        if (!m_bOk || Left() < size_t(nBytes)) {
            m_bOk = false;
            return 0;
        }
        uint32_t value = 0;
        // Most significant byte first: 0x01 then 0x2C gives 300. The uint8_t cast keeps bytes from
        // 0x80 up from sign-extending into the higher bits.
        for (int i = 0; i < nBytes; ++i)
            value = value << 8 | uint8_t(m_bytes[m_nAt++]);
        return value;
    }
    void Skip(uint64_t nBytes)
    {
        if (!m_bOk || Left() < nBytes) {
            m_bOk = false;
            return;
        }
        m_nAt += size_t(nBytes);
    }
    // The part points into the caller's bytes and is good only as long as they are; after a
    // failure it is empty.
    std::string_view Take(size_t nBytes)
    {
        if (!m_bOk || Left() < nBytes) {
            m_bOk = false;
            return {};
        }
        const std::string_view part = m_bytes.substr(m_nAt, nBytes);
        m_nAt += nBytes;
        return part;
    }

  private:
    std::string_view m_bytes;
    size_t m_nAt = 0;
    bool m_bOk = true;
};

struct CPsdHeader {
    int nChannels = 0;
    int nWidth = 0;
    int nHeight = 0;
    int nDepth = 0;
    int nMode = 0;
};

// Consumes 26 bytes when all are there and leaves the reader at the length of the colour mode
// data. A short header is caught by the Ok() test at the end, since failed reads only yield zeros.
std::optional<CPsdHeader> ReadHeader(CReader& reader)
{
    if (reader.Take(4) != "8BPS" || reader.Read(2) != 1)
        return std::nullopt;
    reader.Skip(6);
    CPsdHeader h;
    h.nChannels = int(reader.Read(2));
    h.nHeight = int(reader.Read(4) & 0x7FFFFFFF);
    h.nWidth = int(reader.Read(4) & 0x7FFFFFFF);
    h.nDepth = int(reader.Read(2));
    h.nMode = int(reader.Read(2));
    if (!reader.Ok() || h.nChannels < 1 || h.nChannels > 56 || h.nWidth < 1 || h.nHeight < 1 ||
        h.nWidth > 300000 || h.nHeight > 300000 || (h.nDepth != 8 && h.nDepth != 16) ||
        (h.nMode != kModeGrey && h.nMode != kModeRgb) || h.nChannels < (h.nMode == kModeRgb ? 3 : 1))
        return std::nullopt;
    return h;
}

// One PackBits row into out (exactly out.size() bytes); false when the row's
// bytes do not make exactly that.
bool UnpackRow(std::string_view packed, std::vector<uint8_t>& out)
{
    size_t in = 0, done = 0;
    while (done < out.size()) {
        if (in >= packed.size())
            return false;
        // The control byte is signed: 2 copies the next 3 bytes, -3 (0xFD) repeats the next byte 1
        // + 3 = 4 times, and -128 does nothing. A run that would pass the end of the row fails it
        // instead of being cut.
        const int n = int(int8_t(packed[in++]));
        if (n >= 0) {
            const size_t count = size_t(n) + 1;
            if (packed.size() - in < count || out.size() - done < count)
                return false;
            for (size_t i = 0; i < count; ++i)
                out[done++] = uint8_t(packed[in++]);
        } else if (n != -128) {
            const size_t count = size_t(1 - n);
            if (in >= packed.size() || out.size() - done < count)
                return false;
            const uint8_t value = uint8_t(packed[in++]);
            for (size_t i = 0; i < count; ++i)
                out[done++] = value;
        }
    }
    return true;
}

} // namespace

bool LooksLikePsd(std::string_view head)
{
    return head.size() >= 6 && head.substr(0, 4) == "8BPS" && head[4] == 0 && head[5] == 1;
}

std::optional<QSize> PsdSize(std::string_view head)
{
    CReader reader(head);
    const std::optional<CPsdHeader> header = ReadHeader(reader);
    if (!header)
        return std::nullopt;
    return QSize(header->nWidth, header->nHeight);
}

QImage DecodePsd(std::string_view file, ELoadError& error)
{
    // Set ahead, so that the plain returns below report a damaged file; only the size and memory
    // failures replace it.
    error = ELoadError::NotAnImage;
    CReader reader(file);
    const std::optional<CPsdHeader> header = ReadHeader(reader);
    if (!header)
        return QImage();
    const CPsdHeader& h = *header;
    if (int64_t(h.nWidth) * h.nHeight > kMaxImagePixels) {
        error = ELoadError::TooLarge;
        return QImage();
    }
    // Colour mode data, image resources: skipped.
    reader.Skip(reader.Read(4));
    // Each section is a 4-byte length and that many bytes. If the length cannot be read it comes
    // back as 0, and the failure shows at the next Ok() test.
    reader.Skip(reader.Read(4));
    // Layers: only the sign of the layer count matters, which says whether the
    // first extra channel is the composite's transparency.
    const uint32_t layerSectionBytes = reader.Read(4);
    const size_t layerSectionStart = reader.Position();
    bool bMergedAlpha = false;
    // Six bytes are the length of the layer info plus the 16-bit layer count, so nothing is read
    // beyond the section.
    if (layerSectionBytes >= 6) {
        const uint32_t layerInfoBytes = reader.Read(4);
        if (layerInfoBytes >= 2)
            bMergedAlpha = int16_t(uint16_t(reader.Read(2))) < 0;
    }
    if (!reader.Ok())
        return QImage();
    // At most 6 bytes of the section were read, and only when it has that many, so the subtraction
    // cannot wrap: 100 bytes with 6 read leaves 94 to skip.
    reader.Skip(layerSectionBytes - (reader.Position() - layerSectionStart));
    const uint32_t compression = reader.Read(2);
    if (!reader.Ok() || compression > 1)
        return QImage();

    const int colourChannels = h.nMode == kModeRgb ? 3 : 1;
    const bool bAlpha = bMergedAlpha && h.nChannels > colourChannels;
    const int usedChannels = colourChannels + (bAlpha ? 1 : 0);
    const size_t sampleBytes = size_t(h.nDepth / 8);
    const size_t rowBytes = size_t(h.nWidth) * sampleBytes;
    // PackBits: a table of every channel's row lengths comes first.
    std::vector<uint32_t> packedLengths;
    if (compression == 1) {
        const size_t rows = size_t(h.nChannels) * size_t(h.nHeight);
        // Two bytes a row, checked before the table is allocated, so a short file cannot ask for a
        // large one. The table covers channels that are not decoded too, which keeps the position
        // right for the data after it.
        if (reader.Left() / 2 < rows)
            return QImage();
        packedLengths.resize(rows);
        for (uint32_t& length : packedLengths)
            length = reader.Read(2);
    } else if (reader.Left() / rowBytes / size_t(h.nHeight) < size_t(usedChannels)) {
        // Divided rather than multiplied, so nothing can overflow: for 4 x 2 RGB at 8 bits, 24
        // bytes left give 24 / 4 / 2 = 3 channels, enough, while 23 give 2.
        return QImage();
    }

    QImage picture(h.nWidth, h.nHeight, QImage::Format_ARGB32);
    if (picture.isNull()) {
        error = ELoadError::OutOfMemory;
        return QImage();
    }
    // Opaque black first: the colour channels below change only their own bits, so without an
    // alpha channel the alpha stays 0xFF.
    picture.fill(0xFF000000u);
    std::vector<uint8_t> row(rowBytes);
    // Channels one after the other, each top row first: red, green, blue (or
    // grey), then alpha; later channels are not read.
    for (int channel = 0; channel < usedChannels; ++channel) {
        for (int y = 0; y < h.nHeight; ++y) {
            if (compression == 1) {
                const std::string_view packed =
                    reader.Take(packedLengths[size_t(channel) * size_t(h.nHeight) + size_t(y)]);
                if (!reader.Ok() || !UnpackRow(packed, row))
                    return QImage();
            } else {
                const std::string_view raw = reader.Take(rowBytes);
                if (!reader.Ok())
                    return QImage();
                std::copy(raw.begin(), raw.end(), row.begin());
            }
            auto* pixels = reinterpret_cast<uint32_t*>(picture.scanLine(y));
            // At 16 bits, 32768 becomes (32768 * 255 + 32767) / 65535 = 128, and 65535 becomes
            // 255.
            for (int x = 0; x < h.nWidth; ++x) {
                // 16-bit samples to 8 bits, rounded to nearest.
                const uint32_t value =
                    sampleBytes == 1
                        ? row[size_t(x)]
                        : (uint32_t(row[size_t(x) * 2] << 8 | row[size_t(x) * 2 + 1]) * 255 + 32767) / 65535;
                uint32_t& pixel = pixels[x];
                // Reached only with bAlpha, as usedChannels otherwise stops the loop at the last
                // colour.
                if (channel == colourChannels) {
                    pixel = (pixel & 0x00FFFFFFu) | value << 24;
                } else if (colourChannels == 1) {
                    pixel = (pixel & 0xFF000000u) | value * 0x010101u;
                } else {
                    const int shift = 16 - 8 * channel; // red, green, blue
                    pixel = (pixel & ~(0xFFu << shift)) | value << shift;
                }
            }
        }
    }
    error = ELoadError::None;
    return picture;
}
