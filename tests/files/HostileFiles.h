#pragma once

// Small files that claim far more than they hold, built byte by byte: the
// containers and headers that have made decoders take gigabytes.

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <string>

namespace hostile {

inline std::string BigEndian32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline std::string LittleEndian16(uint32_t v)
{
    return {char(v), char(v >> 8)};
}
inline std::string LittleEndian32(uint32_t v)
{
    return LittleEndian16(v) + LittleEndian16(v >> 16);
}

inline uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string PngChunk(const std::string& type, const std::string& data)
{
    return BigEndian32(uint32_t(data.size())) + type + data + BigEndian32(Crc32(type + data));
}

// An 8-bit RGB PNG of width x height whose pixel data is missing: a decoder
// allocates its picture before it finds out.
inline std::string PngHeaderOnly(uint32_t width, uint32_t height)
{
    const std::string header =
        BigEndian32(width) + BigEndian32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", "") +
           PngChunk("IEND", "");
}

// An icon file with one entry that claims 32 x 32 and holds the PNG.
inline std::string IcoHolding(const std::string& png)
{
    return LittleEndian16(0) + LittleEndian16(1) + LittleEndian16(1) + // reserved, icon, one entry
           std::string("\x20\x20\x00\x00", 4) + LittleEndian16(1) + LittleEndian16(32) +
           LittleEndian32(uint32_t(png.size())) + LittleEndian32(6 + 16) + png;
}

// A Mac icon file with one 256 x 256 entry ("ic08") that holds the PNG.
inline std::string IcnsHolding(const std::string& png)
{
    const std::string entry = "ic08" + BigEndian32(uint32_t(8 + png.size())) + png;
    return "icns" + BigEndian32(uint32_t(8 + entry.size())) + entry;
}

// A 24-bit BMP header for width x height with a few bytes of pixels.
inline std::string BmpHeaderOnly(int32_t width, int32_t height)
{
    const std::string info = LittleEndian32(40) + LittleEndian32(uint32_t(width)) +
                             LittleEndian32(uint32_t(height)) + LittleEndian16(1) + LittleEndian16(24) +
                             std::string(24, '\0');
    return "BM" + LittleEndian32(0) + LittleEndian32(0) + LittleEndian32(54) + info + std::string(64, '\0');
}

inline std::string PpmHeaderOnly(int64_t width, int64_t height)
{
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + std::string(64, '\0');
}

// 35 bytes: a GIF whose screen and only frame are width x height, with a
// two-colour palette and one LZW code of data.
inline std::string TinyGif(uint16_t width, uint16_t height)
{
    return "GIF89a" + LittleEndian16(width) + LittleEndian16(height) + std::string("\x80\x00\x00", 3) +
           std::string("\x00\x00\x00\xff\xff\xff", 6) + "," + LittleEndian16(0) + LittleEndian16(0) +
           LittleEndian16(width) + LittleEndian16(height) + std::string("\x00\x02\x02\x44\x01\x00;", 7);
}

// A progressive JPEG of 16 x 16 black pixels whose frame header is then made to
// claim width x height: the decoder keeps coefficients for the whole claimed
// picture before it outputs a row.
inline std::string ProgressiveJpegBomb(uint16_t width, uint16_t height)
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(picture))
        return std::string();
    std::string bytes = buffer.data().toStdString();
    const size_t sof = bytes.find("\xFF\xC2", 0, 2);
    if (sof == std::string::npos || sof + 9 > bytes.size())
        return std::string();
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width);
    return bytes;
}

} // namespace hostile
