// GIF files through giflib: the first frame on its screen as Qt's reader
// shows it, and files cut short.
#include "DecodeChecks.h"
#include "TempFolder.h"

#include "image/files/ImageConversion.h"
#include "image/files/ImageFiles.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <vector>

#include <gif_lib.h>

namespace {

// Builds small GIFs with giflib from a table of shapes, then checks that loading them gives the
// expected pixels. WriteGif turns one description into a file, taking its palettes from Map and
// its pixels from IndexAt. The first test compares the loaded image with what Qt's reader makes of
// the same file. The second cuts one larger file at several lengths and checks which rows survive.
struct CGifKind {
    const char* name;
    int screenWidth, screenHeight;
    int left, top, width, height;
    bool bInterlace;
    bool bLocalMap;
    int transparent; // -1: none
    int background;
    int colours = 256; // of the maps
};

// The count must be a power of two, or giflib returns null. The shift moves only red, so a local
// map differs from the global one: entry 10 has red 50 with shift 0 and 53 with shift 3. The
// caller frees the result.
ColorMapObject* Map(int colours, int shift)
{
    std::vector<GifColorType> entries(static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i)
        entries[size_t(i)] = {GifByteType(i * 5 + shift), GifByteType(255 - i), GifByteType((i * 37) & 255)};
    return GifMakeMapObject(colours, entries.data());
}

// The remainder keeps the index inside the map: with 16 colours, x 2 and y 1 give 14 + 13 + 2 =
// 29, so index 13.
int IndexAt(const CGifKind& kind, int x, int y)
{
    return (x * 7 + y * 13 + (x * y) % 5) % kind.colours;
}

bool WriteGif(const std::string& path, const CGifKind& kind)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    // Transparency needs GIF89a, and the version goes out with the screen descriptor, so it is set
    // first.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = Map(kind.colours, 0);
    ColorMapObject* local = kind.bLocalMap ? Map(kind.colours, 3) : nullptr;
    bool ok =
        EGifPutScreenDesc(gif, kind.screenWidth, kind.screenHeight, 8, kind.background, global) == GIF_OK;
    // The control block applies to the image that follows, so it must precede the image
    // descriptor.
    if (kind.transparent >= 0) {
        GraphicsControlBlock control{};
        control.TransparentColor = kind.transparent;
        GifByteType bytes[4];
        const size_t n = EGifGCBToExtension(&control, bytes);
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), bytes) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, kind.left, kind.top, kind.width, kind.height, kind.bInterlace, local) ==
                   GIF_OK;
    std::vector<GifPixelType> line(size_t(kind.width));
    // Interlaced rows are stored in four passes. For 47 rows these write 6, 6, 12 and 23 lines,
    // each row once.
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (kind.bInterlace ? 4 : 1) && ok; ++pass)
        for (int y = kind.bInterlace ? starts[pass] : 0; y < kind.height && ok;
             y += kind.bInterlace ? steps[pass] : 1) {
            for (int x = 0; x < kind.width; ++x)
                line[size_t(x)] = GifPixelType(IndexAt(kind, x, y));
            ok = EGifPutLine(gif, line.data(), kind.width) == GIF_OK;
        }
    // giflib keeps its own copies of both maps, so these are still ours to free.
    GifFreeMapObject(global);
    if (local)
        GifFreeMapObject(local);
    // The close comes first in the condition so that the handle is released even after an earlier
    // failure.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

const CGifKind kKinds[] = {
    {"plain.gif", 40, 30, 0, 0, 40, 30, false, false, -1, 0},
    {"interlaced.gif", 33, 47, 0, 0, 33, 47, true, false, -1, 0},
    {"local-map.gif", 20, 20, 0, 0, 20, 20, false, true, -1, 0, 16},
    {"transparent.gif", 30, 20, 0, 0, 30, 20, false, false, 9, 0},
    {"small-frame.gif", 50, 40, 7, 5, 20, 17, false, false, -1, 3},
    {"small-transparent-frame.gif", 50, 40, 7, 5, 20, 17, true, true, 4, 3, 64},
};

// Whole files decode as Qt's reader decodes them (mixed with black as ever).
TEST(GifDecoder, WholeFilesGiveWhatQtsReaderGives)
{
    CTempFolder folder;
    for (const CGifKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = folder.Path(kind.name);
        ASSERT_TRUE(WriteGif(path, kind));
        QImageReader reader(QString::fromStdString(path));
        const QImage expected = reader.read();
        ASSERT_FALSE(expected.isNull());
        const auto converted = ImageFromQImage(expected);
        ELoadError error = ELoadError::NotFound;
        auto image = LoadDefined(path, &error);
        ASSERT_TRUE(image && converted);
        ASSERT_EQ(error, ELoadError::None);
        ASSERT_EQ(image->GetWidth(), converted->GetWidth());
        ASSERT_EQ(image->GetHeight(), converted->GetHeight());
        for (int y = 0; y < image->GetHeight(); ++y)
            for (int x = 0; x < image->GetWidth(); ++x)
                ASSERT_EQ(std::memcmp(image->GetRow(y) + x * 4, converted->GetRow(y) + x * 4, 4), 0)
                    << x << "," << y;
    }
}

TEST(GifDecoder, CutFilesGiveTheirRowsAndSaySo)
{
    static const uint8_t kBlack[4] = {0, 0, 0, 0};
    CTempFolder folder;
    // Not interlaced, so the rows of a cut file form an unbroken run from the top.
    const CGifKind kind{"big.gif", 300, 200, 0, 0, 300, 200, false, false, -1, 0};
    const std::string whole = folder.Path(kind.name);
    ASSERT_TRUE(WriteGif(whole, kind));
    const std::string bytes = ReadFileBytes(whole);
    ELoadError error = ELoadError::NotFound;
    auto full = LoadImageFile(whole, &error);
    ASSERT_FALSE(full->IsEmpty());
    for (int percent : {10, 50, 99}) {
        SCOPED_TRACE(std::to_string(percent) + " %");
        const std::string path = folder.Path("cut.gif");
        WriteFileBytes(path, bytes.substr(0, bytes.size() * size_t(percent) / 100));
        // Without a damage argument a cut file yields an empty image; with one, the rows that were
        // read.
        EXPECT_TRUE(LoadImageFile(path, &error)->IsEmpty());
        EXPECT_EQ(error, ELoadError::Damaged);
        CDecodeDamage damage;
        // A non-zero fill exposes rows the decoder leaves untouched, since missing rows must be
        // zero in all four bytes. It is reset before the assertions, which may leave the test
        // early.
        SetDecodeTargetFillForTests(0xFF);
        auto image = LoadImageFile(path, &error, &damage);
        SetDecodeTargetFillForTests(-1);
        ASSERT_TRUE(image && !image->IsEmpty());
        EXPECT_EQ(damage.nRows, 200);
        EXPECT_GT(damage.nRowsRead, 0);
        EXPECT_LT(damage.nRowsRead, 200);
        for (int y = 0; y < 200; ++y) {
            const bool read = y < damage.nRowsRead;
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ(std::memcmp(image->GetRow(y) + x * 4, read ? full->GetRow(y) + x * 4 : kBlack, 4),
                          0)
                    << x << "," << y;
        }
    }
}

} // namespace
