// Opening a PNG and a TIFF of the 12 MP photo through the editor's file
// command, each against the reference library's plain decode of the same
// file in the same run (libpng's simplified reader; libtiff's RGBA reader).
#include "FileOpenCases.h"
#include "BenchCase.h"
#include "EditorBench.h"

#include "image/files/ImageFiles.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <png.h>
#include <tiffio.h>

namespace {

bool DecodeWithLibpng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    benchmark::DoNotOptimize(pixels.data());
    return ok;
}

bool DecodeWithLibtiff(const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return false;
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> pixels(size_t(width) * height);
    const bool ok = TIFFReadRGBAImageOriented(tif, width, height, pixels.data(), ORIENTATION_TOPLEFT, 1) != 0;
    TIFFClose(tif);
    benchmark::DoNotOptimize(pixels.data());
    return ok;
}

CCaseInfo Info(const std::string& name, CTarget target)
{
    CCaseInfo info;
    info.m_strName = name;
    info.m_target = target;
    return info;
}

} // namespace

void RegisterFileOpenCases(CEditorBench& bench)
{
    // The photo as the editor saves it, written once from the JPEG the other cases open.
    const std::string png = bench.OutputPath(QStringLiteral("photo.png")).toStdString();
    const std::string tiff = bench.OutputPath(QStringLiteral("photo.tiff")).toStdString();
    {
        const std::unique_ptr<CImageBuffer> photo = LoadImageFile(bench.JpegPath().toStdString());
        if (!photo || photo->IsEmpty() || SaveToFile(*photo, png, "image/png", 80) != ESaveError::None ||
            SaveToFile(*photo, tiff, "image/tiff", 80) != ESaveError::None)
            return;
    }
    AddCase(Info("Reader_decode_png_12MP", CTarget::None()), [png] { return DecodeWithLibpng(png); });
    AddCase(Info("Editor_open_png_12MP", CTarget::CaseTimes("Reader_decode_png_12MP", 1.15)),
            [&bench, png] { return bench.OpenEdit(QString::fromStdString(png)); });
    AddCase(Info("Reader_decode_tiff_12MP", CTarget::None()), [tiff] { return DecodeWithLibtiff(tiff); });
    AddCase(Info("Editor_open_tiff_12MP", CTarget::CaseTimes("Reader_decode_tiff_12MP", 1.15)),
            [&bench, tiff] { return bench.OpenEdit(QString::fromStdString(tiff)); });
}
