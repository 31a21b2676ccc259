#include "ImageColours.h"
#include "NoisyImage.h"
#include "TempFolder.h"

#include "image/CodePath.h"
#include "image/RowPool.h"
#include "image/files/ImageFiles.h"
#include "image/files/PngEncoder.h"
#include "image/files/PngKernels.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t BigEndian(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

// Checks a PNG file the strict way, apart from any decoder: the signature,
// every chunk's CRC, IHDR first and IEND last, and the IDATs together one zlib
// stream that inflates, check value included, to exactly one filter byte and
// width x 3 bytes per row. Returns what is wrong, or an empty string.
std::string StrictCheck(const std::string& file, int32_t width, int32_t height)
{
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (file.compare(0, 8, kSignature, 8) != 0)
        return "no PNG signature";
    std::string idat, names;
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const uint32_t length = BigEndian(file, at);
        if (at + 12 + length > file.size())
            return "a chunk runs past the end";
        const std::string name = file.substr(at + 4, 4);
        const auto* typeAndData = reinterpret_cast<const Bytef*>(file.data() + at + 4);
        if (crc32(0, typeAndData, 4 + length) != BigEndian(file, at + 8 + length))
            return "bad CRC in " + name;
        if (name == "IHDR" &&
            (BigEndian(file, at + 8) != uint32_t(width) || BigEndian(file, at + 12) != uint32_t(height) ||
             file[at + 16] != 8 || file[at + 17] != 2 || file[at + 20] != 0))
            return "IHDR is not 8-bit RGB of the image's size";
        if (name == "IDAT")
            idat += file.substr(at + 8, length);
        names += name + " ";
        at += 12 + length;
    }
    if (at != file.size())
        return "bytes after the last chunk";
    if (names.compare(0, 5, "IHDR ") != 0 || names.size() < 5 ||
        names.compare(names.size() - 5, 5, "IEND ") != 0)
        return "chunks out of order: " + names;
    const size_t expected = size_t(height) * (size_t(width) * 3 + 1);
    std::vector<uint8_t> raw(expected + 1);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return "no inflate";
    stream.next_in = reinterpret_cast<Bytef*>(idat.data());
    stream.avail_in = static_cast<uInt>(idat.size());
    stream.next_out = raw.data();
    stream.avail_out = static_cast<uInt>(raw.size());
    const int status = inflate(&stream, Z_FINISH);
    const size_t produced = stream.total_out;
    const uInt left = stream.avail_in;
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return "the zlib stream does not end well (" + std::to_string(status) + ")";
    if (left != 0)
        return "bytes after the zlib stream";
    if (produced != expected)
        return "inflates to " + std::to_string(produced) + " bytes, not " + std::to_string(expected);
    for (int32_t y = 0; y < height; ++y)
        if (raw[size_t(y) * (size_t(width) * 3 + 1)] > 4)
            return "row " + std::to_string(y) + " has an unknown filter";
    return {};
}


std::unique_ptr<CImageBuffer> FlatImage(int32_t width, int32_t height)
{
    auto image = CImageBuffer::CreateBlankImage(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = image->GetRow(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            // Two flat colours, a band of a third and a one-pixel line: an illustration.
            const bool inBand = y >= height / 3 && y < height / 2;
            p[0] = inBand ? 30 : 200;
            p[1] = x == width / 2 ? 255 : inBand ? 140 : 120;
            p[2] = inBand ? 250 : 10;
        }
    }
    return image;
}

// Gradients in both directions with a little noise: a photo's smooth parts.
std::unique_ptr<CImageBuffer> GradientImage(int32_t width, int32_t height)
{
    auto image = NoisyImage(width, height, 11);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = image->GetRow(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            p[0] = uint8_t(x * 255 / std::max(width - 1, 1) + (p[0] & 3));
            p[1] = uint8_t(y * 255 / std::max(height - 1, 1) + (p[1] & 3));
            p[2] = uint8_t((x + y) & 0xFF);
        }
    }
    return image;
}

struct CPoolReset {
    ~CPoolReset() { CRowPool::SetThreadCount(0); }
};

class PngEncoder : public ::testing::Test {
  protected:
    // Encodes with settings on one thread and on four, checks both files
    // strictly, that they are the same bytes, and that the file decodes to
    // the image's colours. Returns the file.
    std::string SaveAndCheck(const CImageBuffer& image, const CPngSettings& settings)
    {
        CPoolReset reset;
        std::string files[2];
        const int32_t threads[2] = {1, 4};
        for (int i = 0; i < 2; ++i) {
            CRowPool::SetThreadCount(threads[i]);
            CMemorySink sink;
            EXPECT_EQ(EncodePng(image, sink, settings), ESaveError::None);
            files[i].assign(sink.Bytes().constData(), size_t(sink.Bytes().size()));
            EXPECT_EQ(StrictCheck(files[i], image.GetWidth(), image.GetHeight()), "")
                << threads[i] << " thread(s)";
        }
        EXPECT_TRUE(files[0] == files[1]) << "one thread and four give different files";
        // The pieces SaveToFile writes, joined, are the same file.
        CPngBytes pieces;
        EXPECT_EQ(EncodePng(image, pieces, settings), ESaveError::None);
        std::string joined;
        for (const CFilePiece& piece : pieces.Pieces())
            joined.append(static_cast<const char*>(piece.pData), piece.nSize);
        EXPECT_TRUE(joined == files[1]) << "the pieces differ from the joined file";
        EXPECT_EQ(pieces.Size(), joined.size());
        const std::string path = m_folder.Path("a.png");
        WriteFileBytes(path, files[1]);
        auto loaded = LoadImageFile(path);
        EXPECT_TRUE(loaded && SameColours(*loaded, image)) << "the file does not decode to the image";
        return files[1];
    }

    CTempFolder m_folder;
};

} // namespace

// Every filter and a dictionary-using zlib strategy, on the sizes where rows
// and bands meet their edges: one pixel, one row, one column, odd widths, and
// images of several bands (a band is about 1 MiB of filtered rows).
TEST_F(PngEncoder, EveryKindOfImageDecodesToItsPixels)
{
    struct CKind {
        const char* name;
        std::unique_ptr<CImageBuffer> image;
    };
    std::vector<CKind> kinds;
    kinds.push_back({"1 x 1", NoisyImage(1, 1, 1)});
    kinds.push_back({"2 x 1", NoisyImage(2, 1, 2)});
    kinds.push_back({"1 x 5", NoisyImage(1, 5, 3)});
    kinds.push_back({"5 x 7", NoisyImage(5, 7, 4)});
    kinds.push_back({"odd noisy", NoisyImage(331, 97, 5)});
    kinds.push_back({"flat", FlatImage(203, 150)});
    kinds.push_back({"gradient", GradientImage(257, 131)});
    // 3064 bytes a row: 342 rows a band, four bands.
    kinds.push_back({"several bands, noisy", NoisyImage(1021, 1200, 6)});
    kinds.push_back({"several bands, flat", FlatImage(1021, 1200)});
    const CPngSettings variants[] = {{EPngFilter::None, 1, Z_RLE},
                                     {EPngFilter::Sub, 1, Z_RLE},
                                     {EPngFilter::Up, 2, Z_DEFAULT_STRATEGY},
                                     {EPngFilter::Average, 3, Z_FILTERED},
                                     {EPngFilter::Paeth, 6, Z_DEFAULT_STRATEGY},
                                     {EPngFilter::Adaptive, 9, Z_DEFAULT_STRATEGY},
                                     DefaultPngSettings()};
    for (const CKind& kind : kinds)
        for (const CPngSettings& settings : variants) {
            SCOPED_TRACE(std::string(kind.name) + ", filter " + std::to_string(int(settings.eFilter)) +
                         ", level " + std::to_string(settings.nLevel));
            SaveAndCheck(*kind.image, settings);
        }
}

// Each band takes the strategy its samples come out smaller with: a photo's
// grain (a little noise of each channel's own around one colour) goes
// run-length, in a smaller file than deflate's search gives; a texture that
// repeats every few pixels along each row keeps the search, and the file is the one it
// writes on its own. Both decode to their pixels on one thread and on four.
TEST_F(PngEncoder, EachBandTakesTheStrategyItsSamplesFavour)
{
    auto grain = CImageBuffer::CreateBlankImage(1021, 1200);
    auto texture = CImageBuffer::CreateBlankImage(1021, 1200);
    uint32_t state = 3;
    const auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 24; };
    uint8_t tile[7 * 3];
    for (int32_t y = 0; y < 1200; ++y) {
        // Each row its own tile, so that the row above does not predict it.
        for (uint8_t& b : tile)
            b = uint8_t(next());
        uint8_t* g = grain->GetRow(y);
        uint8_t* t = texture->GetRow(y);
        for (int32_t x = 0; x < 1021; ++x, g += 4, t += 4)
            for (int c = 0; c < 3; ++c) {
                g[c] = uint8_t(100 + 40 * c + int(next() % 13) - 6);
                t[c] = tile[(x % 7) * 3 + c];
            }
    }
    CPngSettings searchOnly = DefaultPngSettings();
    searchOnly.bRunLengthWhereSmaller = false;
    ASSERT_TRUE(DefaultPngSettings().bRunLengthWhereSmaller);
    const std::string grainChosen = SaveAndCheck(*grain, DefaultPngSettings());
    const std::string grainSearched = SaveAndCheck(*grain, searchOnly);
    EXPECT_LT(grainChosen.size(), grainSearched.size());
    EXPECT_TRUE(SaveAndCheck(*texture, DefaultPngSettings()) == SaveAndCheck(*texture, searchOnly));
}

// Rows longer than a band and longer than the 32 KB dictionary: each band is
// one row, and its dictionary the end of the row above.
TEST_F(PngEncoder, RowsWiderThanABand)
{
    auto wide = GradientImage(360000, 4);
    SaveAndCheck(*wide, {EPngFilter::Paeth, 6, Z_DEFAULT_STRATEGY});
    SaveAndCheck(*wide, DefaultPngSettings());
}

// A flat image of the largest size the editor commonly makes, through
// SaveToFile: the file is small and every pixel comes back.
TEST_F(PngEncoder, LargeImagesThroughSaveToFile)
{
    auto image = FlatImage(6000, 4000);
    const std::string path = m_folder.Path("large.png");
    ASSERT_EQ(SaveToFile(*image, path, "image/png", 80), ESaveError::None);
    const std::string file = ReadFileBytes(path);
    EXPECT_EQ(StrictCheck(file, 6000, 4000), "");
    EXPECT_LT(file.size(), 400000u);
    auto loaded = LoadImageFile(path);
    EXPECT_TRUE(loaded && SameColours(*loaded, *image));
    auto noisy = NoisyImage(3000, 2000, 9);
    SaveAndCheck(*noisy, DefaultPngSettings());
}

// The AVX2 filter and Adler-32 give the plain variant's file, byte for byte:
// widths around the eight-pixel steps and the two pixels left to the tail, and
// the zlib trailer's Adler-32 over many runs of 5552 bytes.
TEST_F(PngEncoder, EveryCodePathWritesTheSameFile)
{
    const ECodePath saved = ActiveCodePath();
    std::vector<std::unique_ptr<CImageBuffer>> images;
    for (int32_t width : {1, 2, 7, 8, 9, 10, 11, 16, 17, 18, 19, 25, 1021})
        images.push_back(NoisyImage(width, 37, uint32_t(width)));
    images.push_back(FlatImage(1021, 1200));
    for (const auto& image : images) {
        SCOPED_TRACE(std::to_string(image->GetWidth()) + " x " + std::to_string(image->GetHeight()));
        std::string files[2];
        for (const ECodePath path : AvailableCodePaths()) {
            SetActiveCodePath(path);
            const std::string file = SaveAndCheck(*image, DefaultPngSettings());
            files[path == ECodePath::Baseline ? 0 : 1] = file;
        }
        if (!files[1].empty()) {
            EXPECT_TRUE(files[0] == files[1]) << "the AVX2 path writes another file";
        }
    }
    SetActiveCodePath(saved);
}

// Against zlib's own: every length up to a few steps, lengths around the
// modulo's run, from several starting values, over the bytes that make the
// largest sums (all 0xFF) and over noise.
TEST(PngKernels, Adler32IsZlibs)
{
    const ECodePath saved = ActiveCodePath();
    std::vector<uint8_t> bytes(3 * 5552 + 100);
    uint32_t seed = 7;
    for (uint8_t& b : bytes)
        b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    const std::vector<uint8_t> full(bytes.size(), 0xFF);
    const std::vector<uint8_t>* const inputs[] = {&bytes, &full};
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 100; ++n)
        lengths.push_back(n);
    for (size_t n : {5520, 5551, 5552, 5553, 5584, 11104, 11137, 16656, 16756})
        lengths.push_back(n);
    for (const ECodePath path : AvailableCodePaths()) {
        SetActiveCodePath(path);
        for (const std::vector<uint8_t>* data : inputs)
            for (const uint32_t start : {1u, 0u, 0xFFF0FFF0u, (65520u << 16) | 65520u})
                for (const size_t n : lengths)
                    EXPECT_EQ(Adler32(start, data->data(), n), uint32_t(adler32_z(start, data->data(), n)))
                        << CodePathName(path) << ", " << n << " bytes from " << start;
    }
    SetActiveCodePath(saved);
}
