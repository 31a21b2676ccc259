// TIFF files through libtiff: the kinds a scanner, a camera or a fax writes,
// each against the samples it was written from; cut files.
#include "DecodeChecks.h"
#include "TempFolder.h"

#include "image/files/ImageFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <tiffio.h>

namespace {

// Checks the TIFF loader pixel by pixel against pictures that are computed, not stored. Sample is
// a pure function of position and kind, so the writers and the checks call it separately and must
// agree. WriteTiff has libtiff write one kind and Expected turns the same samples into the 8-bit
// colours the loader should give. For cut files DirectoryFirstTiff builds the bytes by hand
// instead, so that the directory comes ahead of the pixels and outlives the cut. A change to
// Sample changes what is written and what is expected together.
struct CTiffKind {
    const char* name;
    uint16_t bits;
    uint16_t samples;
    uint16_t photometric;
    uint16_t compression;
    uint16_t extra; // EXTRASAMPLE_* of the last sample, or 0xFFFF for none
    bool bTiled = false;
    bool bPlanar = false;
};

// Neither side is a multiple of 8 or 16, so the edge cases come up: a 1-bit row of 37 pixels ends
// inside its fifth byte, tiles of 16 overhang at the right and bottom, and strips of 4 rows leave
// a last strip of one.
constexpr int kWidth = 37;
constexpr int kHeight = 29;

// Sample s of pixel (x, y) at the kind's depth.
uint32_t Sample(const CTiffKind& kind, int x, int y, int s)
{
    // Holds for depths below 32 bits, where the shift is defined; the kinds here go up to 16.
    const uint32_t max = (1u << kind.bits) - 1;
    // The unsigned products wrap, which is defined, and the remainder keeps the value within the
    // depth. Pixel (0, 0) of an 8-bit RGB kind gets 0, 977 >> 7 = 7 and 1954 >> 7 = 15, so swapped
    // channels show.
    return (uint32_t(x * 2654435761u ^ (y * 40503u + s * 977u)) >> 7) % (max + 1);
}

bool WriteTiff(const std::string& path, const CTiffKind& kind)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
    // Depth and sample count go in before the extra samples and the colour map: libtiff checks the
    // number of extra samples against the sample count and takes the map's length from the depth.
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, kind.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, kind.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, kind.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, kind.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, kind.bPlanar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (kind.extra != 0xFFFF) {
        const uint16_t extra[1] = {kind.extra};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (kind.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> r(256), g(256), b(256);
        for (int i = 0; i < 256; ++i) {
            // Times 257 spreads 0..255 over the map's 16 bits, 255 giving 65535. The three curves
            // differ, so entry 100 is red 100, green 155, blue 188 in 8 bits; Expected repeats
            // these formulas and must change with them.
            r[size_t(i)] = uint16_t(i * 257);
            g[size_t(i)] = uint16_t((255 - i) * 257);
            b[size_t(i)] = uint16_t((i * 7 & 255) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    if (kind.bTiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(16));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(16));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(4));
    }
    // With separate planes each plane is written as a picture of one sample per pixel; otherwise
    // there is one pass with all samples side by side.
    const int planes = kind.bPlanar ? kind.samples : 1;
    const int perPixel = kind.bPlanar ? 1 : kind.samples;
    const int rowBytes = (kWidth * perPixel * kind.bits + 7) / 8;
    // Packs count pixels of row y, starting at column x0, into row. It serves both whole scanlines
    // and the part of a tile row that lies inside the picture.
    auto packRow = [&](int y, int plane, std::vector<uint8_t>& row, int x0, int count) {
        // The zeros matter: samples of less than 8 bits are ORed into their byte, so bits left
        // from the row before would mix in.
        row.assign(size_t((count * perPixel * kind.bits + 7) / 8), 0);
        for (int x = 0; x < count; ++x)
            for (int s = 0; s < perPixel; ++s) {
                const uint32_t v = Sample(kind, x0 + x, y, kind.bPlanar ? plane : s);
                // Counts samples, not bytes. Below 8 bits the first sample takes the highest bits:
                // at 4 bits, sample 0 is shifted by 4 and sample 1 by 0; at 1 bit, sample 10 lands
                // in byte 1, shifted by 5.
                const size_t at = size_t(x * perPixel + s);
                if (kind.bits == 16)
                    reinterpret_cast<uint16_t*>(row.data())[at] = uint16_t(v);
                else if (kind.bits == 8)
                    row[at] = uint8_t(v);
                else
                    row[at * kind.bits / 8] |= uint8_t(v << (8 - kind.bits - (at * kind.bits) % 8));
            }
    };
    bool ok = true;
    std::vector<uint8_t> row;
    if (kind.bTiled) {
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)), 0);
        const int tileRowBytes = (16 * perPixel * kind.bits + 7) / 8;
        for (int plane = 0; plane < planes; ++plane)
            for (int ty = 0; ty < kHeight; ty += 16)
                for (int tx = 0; tx < kWidth; tx += 16) {
                    // Tiles are written at full size even where the picture ends inside them. The
                    // last column holds 37 - 32 = 5 pixels and the last row of tiles 13 lines; the
                    // rest stays zero.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = ty; y < std::min(ty + 16, kHeight); ++y) {
                        packRow(y, plane, row, tx, std::min(16, kWidth - tx));
                        // The step is a full tile row, 48 bytes for 8-bit RGB, though the packed
                        // row may be shorter, 15 bytes in the last column.
                        std::copy(row.begin(), row.end(), tile.begin() + (y - ty) * tileRowBytes);
                    }
                    // Once a write has failed, the short circuit skips the remaining ones and the
                    // failure stays in ok.
                    ok = ok &&
                         TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(plane)) >= 0;
                }
    } else {
        // Plane by plane and top to bottom, as compressed scanlines have to reach libtiff in order
        // within each plane.
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < kHeight; ++y) {
                packRow(y, plane, row, 0, kWidth);
                row.resize(size_t(rowBytes));
                ok = ok && TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(plane)) >= 0;
            }
    }
    // Closing also writes the directory, so the file can be read only after this.
    TIFFClose(tif);
    return ok;
}

// The pixel the kind's samples make, by the rules: samples to 8 bits rounded
// (v * 255 / max), transparency mixed with black, white-is-zero inverted.
void Expected(const CTiffKind& kind, int x, int y, int rgb[3])
{
    const double max = double((1u << kind.bits) - 1);
    auto at = [&](int s) { return double(Sample(kind, x, y, s)); };
    double c[3];
    if (kind.photometric == PHOTOMETRIC_PALETTE) {
        const int i = int(at(0));
        // The colour map's formulas in 8 bits, then scaled to the depth's range so that the
        // rounding at the end serves palettes too.
        c[0] = i, c[1] = 255 - i, c[2] = i * 7 & 255;
        for (double& v : c)
            v = v / 255.0 * max;
    } else if (kind.photometric == PHOTOMETRIC_RGB) {
        c[0] = at(0), c[1] = at(1), c[2] = at(2);
    } else {
        // For white-is-zero a 1-bit sample of 0 becomes 1, and so 255.
        c[0] = c[1] = c[2] = kind.photometric == PHOTOMETRIC_MINISWHITE ? max - at(0) : at(0);
    }
    const bool alpha = kind.extra == EXTRASAMPLE_UNASSALPHA;
    const double a = alpha ? at(kind.samples - 1) / max : 1.0;
    for (int i = 0; i < 3; ++i) {
        // 16-bit colours are rounded once, after the alpha; lower depths are first rounded to 8
        // bits and then again after it. The order shows: a 16-bit 630 at alpha 0.62 gives 2, while
        // rounding 630 / 257 to 2 first would give 1. Without alpha a 4-bit 7 gives 7 * 255 / 15 =
        // 119.
        if (kind.bits == 16)
            rgb[i] = alpha ? int(std::lround(c[i] * a / 257.0)) : int(std::lround(c[i] / 257.0));
        else
            rgb[i] = int(std::lround(std::lround(c[i] * 255.0 / max) * a));
    }
}

TEST(TiffDecoder, EveryKindGivesItsSamples)
{
    CTempFolder folder;
    // Every compression listed is lossless, which is what allows exact comparison. The fax codings
    // take 1-bit samples only.
    const CTiffKind kinds[] = {
        {"rgb8.tif", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0xFFFF},
        {"rgb8-lzw.tif", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 0xFFFF},
        {"rgb8-deflate-tiled.tif", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 0xFFFF, true},
        {"rgb8-planar.tif", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS, 0xFFFF, false, true},
        {"rgba8.tif", 8, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE, EXTRASAMPLE_UNASSALPHA},
        {"grey8.tif", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0xFFFF},
        {"grey4.tif", 4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0xFFFF},
        {"palette8.tif", 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, 0xFFFF},
        {"bilevel.tif", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0xFFFF},
        {"fax-g3.tif", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, 0xFFFF},
        {"fax-g4.tif", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0xFFFF},
        {"rgb16.tif", 16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0xFFFF},
        {"rgba16.tif", 16, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW, EXTRASAMPLE_UNASSALPHA},
        {"grey16.tif", 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 0xFFFF},
    };
    for (const CTiffKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = folder.Path(kind.name);
        ASSERT_TRUE(WriteTiff(path, kind));
        // Starts as an error, so a load that never sets it fails the check below.
        ELoadError error = ELoadError::NotFound;
        auto image = LoadDefined(path, &error);
        ASSERT_TRUE(image);
        ASSERT_EQ(error, ELoadError::None);
        ASSERT_EQ(image->GetWidth(), kWidth);
        ASSERT_EQ(image->GetHeight(), kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                int rgb[3];
                Expected(kind, x, y, rgb);
                ASSERT_EQ(image->GetRed(x, y), rgb[0]) << x << "," << y;
                ASSERT_EQ(image->GetGreen(x, y), rgb[1]) << x << "," << y;
                ASSERT_EQ(image->GetBlue(x, y), rgb[2]) << x << "," << y;
            }
    }
}

std::string Little16(uint32_t v)
{
    // The braces make a string of exactly two bytes, zero bytes included, low byte first: 3000
    // becomes B8 0B. Higher bits are dropped, which Little32 relies on for its lower half.
    return {char(v), char(v >> 8)};
}
std::string Little32(uint32_t v)
{
    return Little16(v) + Little16(v >> 16);
}

// How a directory-first TIFF's pixels are laid out.
struct CStrips {
    int32_t nWidth = kWidth;
    int32_t nHeight = kHeight;
    uint32_t nRows = 4; // a strip's
};

// An uncompressed 8-bit RGB TIFF with its directory before the pixels (as
// scanners write them), in strips of the given rows: a cut keeps the directory.
std::string DirectoryFirstTiff(const CTiffKind& kind, const CStrips& layout = {})
{
    // Needs an 8-bit kind and at least two strips: with a single strip, TIFF keeps its offset and
    // size in the directory entry itself, not in a list elsewhere.
    const uint32_t width = uint32_t(layout.nWidth), height = uint32_t(layout.nHeight), rowsPer = layout.nRows;
    // Rounded up for a shorter last strip: 29 rows by 4 make 8 strips, 700 by 300 make 3.
    const uint32_t strips = (height + rowsPer - 1) / rowsPer;
    const uint16_t entries = 9;
    const uint32_t ifdBytes = 2 + entries * 12 + 4;
    // These positions follow the order in which the parts are joined below. With 8 strips: depths
    // at 8 + 114 = 122, offsets at 128, sizes at 160, pixels at 192.
    const uint32_t bitsAt = 8 + ifdBytes;
    const uint32_t offsetsAt = bitsAt + 6;
    const uint32_t countsAt = offsetsAt + strips * 4;
    const uint32_t pixelsAt = countsAt + strips * 4;
    // A directory entry is 12 bytes. Its last four hold the value if it fits, else the position of
    // the data, as for the three 16-bit depths.
    auto entry = [](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        return Little16(tag) + Little16(type) + Little32(count) +
               (type == 3 && count == 1 ? Little16(value) + Little16(0) : Little32(value));
    };
    std::string file = "II*" + std::string(1, '\0') + Little32(8) + Little16(entries);
    // Tags must rise, and their number must equal entries, from which all later positions are
    // worked out. The closing zero says that no further directory follows.
    file += entry(256, 4, 1, width) + entry(257, 4, 1, height) + entry(258, 3, 3, bitsAt) +
            entry(259, 3, 1, 1) + entry(262, 3, 1, 2) + entry(273, 4, strips, offsetsAt) +
            entry(277, 3, 1, 3) + entry(278, 4, 1, rowsPer) + entry(279, 4, strips, countsAt) + Little32(0);
    file += Little16(8) + Little16(8) + Little16(8);
    std::string offsets, counts, pixels;
    for (uint32_t i = 0; i < strips; ++i) {
        const uint32_t rows = std::min<uint32_t>(rowsPer, height - i * rowsPer);
        // Taken before the strip's pixels are added, so the size so far is where the strip begins.
        offsets += Little32(pixelsAt + uint32_t(pixels.size()));
        counts += Little32(rows * width * 3);
        for (uint32_t y = i * rowsPer; y < i * rowsPer + rows; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    pixels += char(Sample(kind, int(x), int(y), c));
    }
    return file + offsets + counts + pixels;
}

// Small strips, and strips of several megabytes (which mostly go from the
// file straight to libtiff), the last one shorter: whole, and cut at three points.
TEST(TiffDecoder, CutFilesGiveTheirRowsAndSaySo)
{
    CTempFolder folder;
    const CTiffKind kind{"scan.tif", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0xFFFF};
    for (const CStrips& layout : {CStrips{}, CStrips{3000, 700, 300}}) {
        SCOPED_TRACE(std::to_string(layout.nRows) + " rows a strip");
        const int32_t width = layout.nWidth, height = layout.nHeight;
        const std::string bytes = DirectoryFirstTiff(kind, layout);
        // The pixels are the last part, so their start is found by counting back from the end.
        const size_t pixelsAt = bytes.size() - size_t(width) * size_t(height) * 3;
        for (int percent : {10, 50, 99, 100}) {
            SCOPED_TRACE(std::to_string(percent) + " %");
            const std::string path = folder.Path("cut-" + std::to_string(percent) + ".tif");
            WriteFileBytes(path, bytes.substr(0, bytes.size() * size_t(percent) / 100));
            ELoadError error = ELoadError::NotFound;
            if (percent < 100) {
                // Without a damage argument a cut file gives an empty image; the load with one,
                // further down, gives the rows it could read.
                EXPECT_TRUE(LoadImageFile(path, &error)->IsEmpty());
                EXPECT_EQ(error, ELoadError::Damaged);
            }
            // Whole strips, as many as the file holds.
            const size_t held = bytes.size() * size_t(percent) / 100 - pixelsAt;
            const size_t stripBytes = size_t(width) * 3 * layout.nRows;
            // Dividing first drops a partial strip. The small file cut at 50 % holds 1513 pixel
            // bytes, 3 strips of 444, so 12 rows; the large one holds one strip, 300 rows.
            const int32_t rows = std::min(height, int32_t(held / stripBytes * layout.nRows));
            CDecodeDamage damage;
            SetDecodeTargetFillForTests(0xFF);
            auto image = LoadImageFile(path, &error, &damage);
            // Put back before any assertion can leave the test, so that later loads do not run
            // with the setting.
            SetDecodeTargetFillForTests(-1);
            ASSERT_TRUE(image);
            if (rows == 0) { // not even the first strip
                EXPECT_TRUE(image->IsEmpty());
                EXPECT_EQ(error, ELoadError::Damaged);
                continue;
            }
            ASSERT_FALSE(image->IsEmpty());
            // A whole file is held to its full height, as rows leaves out the short last strip:
            // 3219 / 444 is 7 strips, 28 rows of 29.
            const int32_t rowsRead = percent < 100 ? damage.nRowsRead : height;
            if (percent < 100) {
                ASSERT_EQ(damage.nRows, height);
                EXPECT_EQ(damage.nRowsRead, rows);
            } else {
                EXPECT_EQ(error, ELoadError::None);
            }
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Rows that were not read must be black.
                    const bool read = y < rowsRead;
                    ASSERT_EQ(image->GetRed(x, y), read ? int(Sample(kind, x, y, 0)) : 0) << x << "," << y;
                    ASSERT_EQ(image->GetGreen(x, y), read ? int(Sample(kind, x, y, 1)) : 0) << x << "," << y;
                    ASSERT_EQ(image->GetBlue(x, y), read ? int(Sample(kind, x, y, 2)) : 0) << x << "," << y;
                }
        }
    }
    // A cut before the directory leaves nothing to read.
    ELoadError error = ELoadError::NotFound;
    // libtiff puts the directory after the pixels here, so half the file has lost it.
    const std::string written = folder.Path("written.tif");
    ASSERT_TRUE(WriteTiff(written, kind));
    const std::string libtiffBytes = ReadFileBytes(written);
    WriteFileBytes(written, libtiffBytes.substr(0, libtiffBytes.size() / 2));
    EXPECT_TRUE(LoadImageFile(written, &error)->IsEmpty());
    EXPECT_EQ(error, ELoadError::Damaged);
}

} // namespace
