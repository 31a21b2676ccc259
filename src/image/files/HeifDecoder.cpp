// HEIC and AVIF through libheif, from the file's bytes in memory.

#include "image/files/HeifDecoder.h"

#include <libheif/heif.h>

#include <memory>
#include <mutex>

namespace {

// Reads the primary image of a HEIF file held in memory, giving either its size or its pixels as a
// QImage. HeifSize and DecodeHeif both start at OpenPrimary, which checks the signature, sets
// libheif up once and returns the context and image handle as owning pointers. The file is parsed
// without a copy, so the caller's bytes must outlive the CPrimary made from them. DecodeHeif then
// weighs the declared pixel count before it decodes, and checks the decoded picture again before
// copying it.
struct CHeifContextDeleter {
    void operator()(heif_context* p) const { heif_context_free(p); }
};
struct CHeifHandleDeleter {
    void operator()(heif_image_handle* p) const { heif_image_handle_release(p); }
};
struct CHeifImageDeleter {
    void operator()(heif_image* p) const { heif_image_release(p); }
};
struct CHeifOptionsDeleter {
    void operator()(heif_decoding_options* p) const { heif_decoding_options_free(p); }
};

// libheif refuses sides beyond this before it decodes anything.
constexpr int kMaxSide = 1 << 16;

// Members are destroyed in reverse order, so the handle is released before the context it came
// from; keep context declared first.
struct CPrimary {
    std::unique_ptr<heif_context, CHeifContextDeleter> context;
    std::unique_ptr<heif_image_handle, CHeifHandleDeleter> handle;
};

std::optional<CPrimary> OpenPrimary(std::string_view file)
{
    if (!LooksLikeHeif(file))
        return std::nullopt;
    // Once, before any decode on any thread: libheif registers its decoders
    // there (kept for the life of the process).
    static std::once_flag s_once;
    std::call_once(s_once, [] { heif_init(nullptr); });
    CPrimary primary;
    primary.context.reset(heif_context_alloc());
    if (!primary.context)
        return std::nullopt;
    // Must precede the read, which is where the limit is applied. A square at the limit still has
    // 65536 * 65536 = 4294967296 pixels, so DecodeHeif needs its own pixel check.
    heif_context_set_maximum_image_size_limit(primary.context.get(), kMaxSide);
    if (heif_context_read_from_memory_without_copy(primary.context.get(), file.data(), file.size(), nullptr)
            .code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(primary.context.get(), &handle).code != heif_error_Ok ||
        !handle)
        return std::nullopt;
    primary.handle.reset(handle);
    return primary;
}

// The larger of the stored size and the size after the image's transformations.
int64_t PixelCount(const heif_image_handle* handle)
{
    // Widened before multiplying: 65536 * 65536 would overflow a 32-bit int.
    const int64_t stored =
        int64_t(heif_image_handle_get_ispe_width(handle)) * heif_image_handle_get_ispe_height(handle);
    const int64_t shown = int64_t(heif_image_handle_get_width(handle)) * heif_image_handle_get_height(handle);
    return std::max(stored, shown);
}

} // namespace

bool LooksLikeHeif(std::string_view head)
{
    // Twelve bytes cover the first box's size, its type "ftyp" and the major brand.
    if (head.size() < 12 || head.substr(4, 4) != "ftyp")
        return false;
    const heif_filetype_result result = heif_check_filetype(reinterpret_cast<const uint8_t*>(head.data()),
                                                            int(std::min<size_t>(head.size(), 64)));
    // An unsupported brand still counts as HEIF; such a file can then fail when it is opened or
    // decoded.
    return result == heif_filetype_yes_supported || result == heif_filetype_yes_unsupported;
}

std::optional<QSize> HeifSize(std::string_view file)
{
    const std::optional<CPrimary> primary = OpenPrimary(file);
    if (!primary)
        return std::nullopt;
    // Each side is taken separately: 4000 x 3000 stored and 3000 x 4000 after rotation gives 4000
    // x 4000, where PixelCount gives 12000000.
    const int width = std::max(heif_image_handle_get_ispe_width(primary->handle.get()),
                               heif_image_handle_get_width(primary->handle.get()));
    const int height = std::max(heif_image_handle_get_ispe_height(primary->handle.get()),
                                heif_image_handle_get_height(primary->handle.get()));
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return QSize(width, height);
}

QImage DecodeHeif(std::string_view file, ELoadError& error)
{
    // Set first, so that each return below that names no other reason reports this one.
    error = ELoadError::NotAnImage;
    const std::optional<CPrimary> primary = OpenPrimary(file);
    if (!primary)
        return QImage();
    heif_image_handle* handle = primary->handle.get();
    const int64_t pixels = PixelCount(handle);
    if (pixels <= 0)
        return QImage();
    if (pixels > kMaxImagePixels) {
        error = ELoadError::TooLarge;
        return QImage();
    }
    const bool bAlpha = heif_image_handle_has_alpha_channel(handle) != 0;
    std::unique_ptr<heif_decoding_options, CHeifOptionsDeleter> options(heif_decoding_options_alloc());
    if (!options) {
        error = ELoadError::OutOfMemory;
        return QImage();
    }
    options->ignore_transformations = 1;
    heif_image* decoded = nullptr;
    const heif_error result =
        heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                          bAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    // Owned before the result code is examined, so the early returns below release it too.
    std::unique_ptr<heif_image, CHeifImageDeleter> image(decoded);
    if (result.code == heif_error_Memory_allocation_error) {
        error = ELoadError::OutOfMemory;
        return QImage();
    }
    if (result.code != heif_error_Ok || !image)
        return QImage();
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The decoded picture is measured afresh, as it may differ from what the handle declared. The
    // stride must hold a whole row (1000 RGB pixels need 3000 bytes), and both QImage formats used
    // here read one byte per channel.
    if (!plane || width <= 0 || height <= 0 || stride < width * (bAlpha ? 4 : 3) ||
        int64_t(width) * height > kMaxImagePixels ||
        heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        return QImage();
    // Copied out of libheif's picture, which goes with this function.
    QImage picture =
        QImage(plane, width, height, stride, bAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888).copy();
    // The dimensions and plane were checked above, so a null picture here means the copy found no
    // memory.
    if (picture.isNull()) {
        error = ELoadError::OutOfMemory;
        return QImage();
    }
    error = ELoadError::None;
    return picture;
}
