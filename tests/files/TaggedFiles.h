#pragma once

// Files with metadata for the tests, made with the libraries themselves:
// JPEGs written with libjpeg, tags set with Exiv2, PNG chunks put in by hand.

#include "TempFolder.h"

#include "image/ImageBuffer.h"

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

// A JPEG of the image at quality 100 without chroma subsampling: a picture of
// flat 8 x 8 blocks (aligned) decodes to the same pixels however it is turned.
inline bool WriteJpeg444(const std::string& path, const CImageBuffer& image)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(image.GetWidth());
    info.image_height = JDIMENSION(image.GetHeight());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(image.GetWidth()) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < image.GetWidth(); ++x) {
            row[size_t(x) * 3] = JSAMPLE(image.GetRed(x, y));
            row[size_t(x) * 3 + 1] = JSAMPLE(image.GetGreen(x, y));
            row[size_t(x) * 3 + 2] = JSAMPLE(image.GetBlue(x, y));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

// Changes the file's metadata through Exiv2: edit gets the file's EXIF, IPTC
// and XMP to change; they are written back.
template <class F> bool EditMetadata(const std::string& path, F&& edit)
{
    try {
        Exiv2::XmpParser::initialize();
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        Exiv2::IptcData iptc = image->iptcData();
        Exiv2::XmpData xmp = image->xmpData();
        edit(exif, iptc, xmp);
        image->setExifData(exif);
        image->setIptcData(iptc);
        image->setXmpData(xmp);
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

inline bool SetOrientationTag(const std::string& path, int orientation)
{
    return EditMetadata(path, [orientation](Exiv2::ExifData& exif, Exiv2::IptcData&, Exiv2::XmpData&) {
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
    });
}

inline uint32_t Crc32(const unsigned char* data, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Puts a chunk of the given type right after a PNG's header chunk.
inline bool InsertPngChunk(const std::string& path, const char* type, const std::string& data)
{
    std::string file = ReadFileBytes(path);
    constexpr size_t kAfterHeader = 8 + 25;
    if (file.size() < kAfterHeader || std::memcmp(file.data() + 12, "IHDR", 4) != 0)
        return false;
    std::string chunk;
    const uint32_t length = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(char((length >> shift) & 0xFF));
    chunk += std::string(type, 4) + data;
    const uint32_t crc = Crc32(reinterpret_cast<const unsigned char*>(chunk.data()) + 4, chunk.size() - 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(char((crc >> shift) & 0xFF));
    file.insert(kAfterHeader, chunk);
    WriteFileBytes(path, file);
    return true;
}

// A PNG's eXIf chunk with just the orientation (Exiv2 itself writes EXIF into
// a PNG as a text chunk).
inline bool AddPngExifOrientation(const std::string& path, int orientation)
{
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return InsertPngChunk(path, "eXIf", std::string(blob.begin(), blob.end()));
}

// Puts the profile into the file (JPEG APP2, PNG iCCP, TIFF tag 34675) through Exiv2.
inline bool SetIccProfile(const std::string& path, const std::string& icc)
{
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(icc.data()), long(icc.size()));
        image->setIccProfile(profile, false);
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
