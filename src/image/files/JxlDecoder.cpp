// JPEG XL through libjxl, from the file's bytes in memory, on the cores the
// machine has.

#include "image/files/JxlDecoder.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <memory>

namespace {

// Lets unique_ptr give the decoder back to libjxl, so the many early returns below need no cleanup
// of their own.
struct CJxlDecoderDeleter {
    void operator()(JxlDecoder* p) const { JxlDecoderDestroy(p); }
};
// libjxl hands its thread runner out as a bare void pointer, which the default deleter cannot
// delete.
struct CJxlRunnerDeleter {
    void operator()(void* p) const { JxlThreadParallelRunnerDestroy(p); }
};

} // namespace

bool LooksLikeJxl(std::string_view head)
{
    const JxlSignature signature =
        JxlSignatureCheck(reinterpret_cast<const uint8_t*>(head.data()), head.size());
    // A bare codestream and the boxed container both count; a head too short to tell gets another
    // status and so gives false.
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

// Subscribes to the basic info alone, so the decoder stops before any pixels and the start of a
// file is enough, provided it reaches past the image header. A shorter head gives nullopt.
std::optional<QSize> JxlSize(std::string_view head)
{
    if (!LooksLikeJxl(head))
        return std::nullopt;
    std::unique_ptr<JxlDecoder, CJxlDecoderDeleter> decoder(JxlDecoderCreate(nullptr));
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t*>(head.data()), head.size()) !=
            JXL_DEC_SUCCESS)
        return std::nullopt;
    JxlDecoderCloseInput(decoder.get());
    JxlBasicInfo info;
    if (JxlDecoderProcessInput(decoder.get()) != JXL_DEC_BASIC_INFO ||
        JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
        return std::nullopt;
    // Stored sides: with the orientation not applied, width and height stay as coded.
    if (info.xsize == 0 || info.ysize == 0 || info.xsize > (1u << 30) || info.ysize > (1u << 30))
        return std::nullopt;
    return QSize(int(info.xsize), int(info.ysize));
}

// The error is set to NotAnImage first, so a return that does not change it reports that; None is
// set only once the whole picture is there.
QImage DecodeJxl(std::string_view file, ELoadError& error)
{
    error = ELoadError::NotAnImage;
    if (!LooksLikeJxl(file))
        return QImage();
    std::unique_ptr<JxlDecoder, CJxlDecoderDeleter> decoder(JxlDecoderCreate(nullptr));
    std::unique_ptr<void, CJxlRunnerDeleter> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (!decoder || !runner) {
        error = ELoadError::OutOfMemory;
        return QImage();
    }
    if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner.get()) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t*>(file.data()), file.size()) !=
            JXL_DEC_SUCCESS)
        return QImage();
    JxlDecoderCloseInput(decoder.get());
    QImage picture;
    // Four 8-bit channels with no row padding (the final 0), the layout of Format_RGBA8888: a row
    // 3 pixels wide takes 12 bytes.
    const JxlPixelFormat format = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    // Each pass runs the decoder to its next event: the basic info allocates the picture, the
    // buffer request hands its memory over, the full image ends the loop.
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS || info.xsize == 0 ||
                info.ysize == 0)
                return QImage();
            // Multiplied in 64 bits, since 70000 x 70000 is 4900000000 and would wrap in 32. The
            // check comes before the allocation, so a header's huge claim costs no memory.
            if (uint64_t(info.xsize) * info.ysize > uint64_t(kMaxImagePixels) || info.xsize > (1u << 30) ||
                info.ysize > (1u << 30)) {
                error = ELoadError::TooLarge;
                return QImage();
            }
            picture = QImage(int(info.xsize), int(info.ysize), QImage::Format_RGBA8888);
            if (picture.isNull()) {
                error = ELoadError::OutOfMemory;
                return QImage();
            }
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            // Rows of exactly width * 4 bytes, as Qt's 32-bit rows are.
            size_t bytes = 0;
            // A null picture here means no basic info came first. The decoder writes straight into
            // the picture's memory, so the picture must not be replaced or resized until the full
            // image is reported.
            if (picture.isNull() ||
                JxlDecoderImageOutBufferSize(decoder.get(), &format, &bytes) != JXL_DEC_SUCCESS ||
                bytes != size_t(picture.sizeInBytes()) ||
                picture.bytesPerLine() != qsizetype(picture.width()) * 4 ||
                JxlDecoderSetImageOutBuffer(decoder.get(), &format, picture.bits(), bytes) != JXL_DEC_SUCCESS)
                return QImage();
        } else if (status == JXL_DEC_FULL_IMAGE) {
            // The first frame is the picture.
            error = ELoadError::None;
            // Returning here leaves the later frames of an animation undecoded.
            return picture;
        } else {
            // An error, the input's end before the picture, or success without one.
            return QImage();
        }
    }
}
