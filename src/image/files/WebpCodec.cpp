// WebP reading and writing with libwebp (and its demuxer for animations).

#include "image/files/WebpCodec.h"

#include "image/files/ImageConversion.h"
#include "image/files/MemorySink.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <cstring>
#include <memory>

// Turns WebP bytes into a QImage and a CImageBuffer into WebP bytes through libwebp. Decoding
// checks the container's opening bytes, then the bitstream features pick the route: a still is
// decoded straight into the picture's memory, an animation goes through the demuxer for its first
// frame. Encoding fills a WebPPicture from the image's rows, and libwebp hands its output to a
// callback that writes to the caller's sink.
bool LooksLikeWebp(std::string_view head)
{
    // The length test comes first: substr throws when its start lies past the end.
    return head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP";
}

std::optional<QSize> WebpSize(std::string_view head)
{
    if (!LooksLikeWebp(head))
        return std::nullopt;
    WebPBitstreamFeatures features;
    // A head too short for libwebp to find the dimensions gives a status other than OK, so it ends
    // as nullopt too.
    if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(head.data()), head.size(), &features) !=
        VP8_STATUS_OK)
        return std::nullopt;
    if (features.width <= 0 || features.height <= 0)
        return std::nullopt;
    return QSize(features.width, features.height);
}

namespace {

bool WithinLimit(int width, int height)
{
    // Widened before multiplying: 65536 x 65536 is 2^32, which an int cannot hold.
    return width > 0 && height > 0 && int64_t(width) * height <= kMaxImagePixels;
}

// The first frame of an animation on its canvas, through the demuxer.
QImage DecodeFirstFrame(std::string_view file, ELoadError& error)
{
    // Only points at the caller's bytes, which must stay in place while the decoder lives.
    WebPData data{reinterpret_cast<const uint8_t*>(file.data()), file.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        error = ELoadError::NotAnImage;
        return QImage();
    }
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
        WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) {
        error = ELoadError::NotAnImage;
        return QImage();
    }
    if (!WithinLimit(int(info.canvas_width), int(info.canvas_height))) {
        error = ELoadError::TooLarge;
        return QImage();
    }
    uint8_t* pixels = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp) || !pixels) {
        error = ELoadError::NotAnImage;
        return QImage();
    }
    QImage picture(int(info.canvas_width), int(info.canvas_height), QImage::Format_ARGB32);
    if (picture.isNull()) {
        error = ELoadError::OutOfMemory;
        return QImage();
    }
    const size_t rowBytes = size_t(info.canvas_width) * 4;
    // The frame belongs to the decoder, which is deleted on return, so its tightly packed rows are
    // copied out.
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(picture.scanLine(y), pixels + rowBytes * size_t(y), rowBytes);
    error = ELoadError::None;
    return picture;
}

} // namespace

QImage DecodeWebp(std::string_view file, ELoadError& error)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    WebPBitstreamFeatures features;
    if (!LooksLikeWebp(file) || WebPGetFeatures(bytes, file.size(), &features) != VP8_STATUS_OK) {
        error = ELoadError::NotAnImage;
        return QImage();
    }
    // Branches before the size check below because DecodeFirstFrame checks the canvas itself.
    if (features.has_animation)
        return DecodeFirstFrame(file, error);
    if (!WithinLimit(features.width, features.height)) {
        error = features.width > 0 && features.height > 0 ? ELoadError::TooLarge : ELoadError::NotAnImage;
        return QImage();
    }
    // Qt's ARGB32 is blue, green, red, alpha in memory: libwebp's BGRA.
    QImage picture(features.width, features.height, QImage::Format_ARGB32);
    if (picture.isNull()) {
        error = ELoadError::OutOfMemory;
        return QImage();
    }
    // The buffer size and stride tell libwebp how far it may write.
    const size_t size = size_t(picture.bytesPerLine()) * size_t(picture.height());
    if (!WebPDecodeBGRAInto(bytes, file.size(), picture.bits(), size, int(picture.bytesPerLine()))) {
        error = ELoadError::NotAnImage;
        return QImage();
    }
    error = ELoadError::None;
    return picture;
}

namespace {

// Called by libwebp for each piece of output; custom_ptr must hold a CMemorySink. Returning 0
// after a short write stops the encoding.
int WriteToSink(const uint8_t* data, size_t size, const WebPPicture* picture)
{
    auto* sink = static_cast<CMemorySink*>(picture->custom_ptr);
    return sink->write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size) ? 1 : 0;
}

} // namespace

ESaveError EncodeWebp(const CImageBuffer& image, int quality, CMemorySink& sink)
{
    if (image.GetWidth() > kMaxWebpSide || image.GetHeight() > kMaxWebpSide)
        return ESaveError::TooLargeForFormat;
    // 0 and 100 are still lossy; -1 or 101 means lossless, where the 75 below sets compression
    // effort, not fidelity.
    const bool bLossless = quality < 0 || quality > 100;
    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, bLossless ? 75.0f : float(quality)))
        return ESaveError::EncoderFailed;
    config.lossless = bLossless ? 1 : 0;
    if (!WebPValidateConfig(&config))
        return ESaveError::EncoderFailed;
    // Top row first, every pixel opaque.
    const QImage rows = QImageFromImage(image);
    if (rows.isNull())
        return ESaveError::OutOfMemory;
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        return ESaveError::EncoderFailed;
    // Must be set before the import, which stores ARGB or YUV samples according to it.
    picture.use_argb = bLossless ? 1 : 0;
    picture.width = image.GetWidth();
    picture.height = image.GetHeight();
    // Frees the sample buffers libwebp allocates, not the struct, which is on the stack.
    std::unique_ptr<WebPPicture, decltype(&WebPPictureFree)> owner(&picture, WebPPictureFree);
    if (!WebPPictureImportBGRX(&picture, rows.constBits(), int(rows.bytesPerLine())))
        return ESaveError::OutOfMemory;
    picture.writer = WriteToSink;
    picture.custom_ptr = &sink;
    if (WebPEncode(&config, &picture))
        return ESaveError::None;
    // A sink that refuses bytes shows up in error_code as a write error, so the sink itself is
    // asked whether memory ran out.
    if (sink.IsOutOfMemory() || picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ||
        picture.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY)
        return ESaveError::OutOfMemory;
    return ESaveError::EncoderFailed;
}
