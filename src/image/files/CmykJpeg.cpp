// CMYK JPEGs through their own profile.

#include "image/files/CmykJpeg.h"

#include "image/files/ImageFiles.h"

#include <csetjmp>
#include <cstdio> // the JPEG library's header needs it first
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>

namespace {

// Decodes a CMYK or YCCK JPEG and turns each row into BGRA pixels through the ICC profile the
// caller passes in. DecodeCmykJpeg owns the file, the decompressor, the row buffer and the
// transform, while DecodeRows fills them in through references. A library error jumps back into
// DecodeRows, which returns false, so success and failure share one cleanup path.
struct CErrorJump : jpeg_error_mgr {
    std::jmp_buf jump;
};

// The library expects error_exit not to return, so this jumps. The cast holds because info->err
// points at the base part of a CErrorJump.
void JumpBack(j_common_ptr info)
{
    std::longjmp(static_cast<CErrorJump*>(info->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

cmsHTRANSFORM MakeTransform(const std::string& icc, bool bInverted)
{
    cmsHPROFILE cmyk = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    if (!cmyk)
        return nullptr;
    cmsHTRANSFORM transform = nullptr;
    if (cmsGetColorSpace(cmyk) == cmsSigCmykData) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        transform = cmsCreateTransform(cmyk, bInverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb, TYPE_BGRA_8,
                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
        // A finished transform no longer needs its profiles, so both are closed here whether or
        // not it was made.
        cmsCloseProfile(srgb);
    }
    cmsCloseProfile(cmyk);
    return transform;
}

// The decode between the library's calls; false where it stops with an
// error. Keeps no object that needs its destructor across the jump.
bool DecodeRows(jpeg_decompress_struct& info, CErrorJump& errors, const std::string& icc,
                std::unique_ptr<CImageBuffer>& image, cmsHTRANSFORM& transform, JSAMPLE*& row)
{
    // An error in any library call below lands here a second time with 1.
    if (setjmp(errors.jump))
        return false;
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space != JCS_CMYK && info.jpeg_color_space != JCS_YCCK)
        return false;
    if (info.image_width == 0 || info.image_height == 0 ||
        int64_t(info.image_width) * info.image_height > kMaxImagePixels)
        return false;
    info.out_color_space = JCS_CMYK;
    // Adobe files store CMYK inverted (0 is full ink), so the marker selects the reversed input
    // format.
    transform = MakeTransform(icc, info.saw_Adobe_marker);
    if (!transform)
        return false;
    image = CImageBuffer::CreateShareableImage(int32_t(info.image_width), int32_t(info.image_height));
    if (!image)
        return false;
    // Four samples a pixel: a 1000-pixel row takes 4000 bytes. Plain malloc, since the caller
    // frees it even after a jump.
    row = static_cast<JSAMPLE*>(std::malloc(size_t(info.image_width) * 4));
    if (!row)
        return false;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, which advances output_scanline.
        const int32_t y = int32_t(info.output_scanline);
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            return false;
        cmsDoTransform(transform, row, image->GetRow(y), info.image_width);
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

bool IsCmykProfile(const std::string& icc)
{
    if (icc.empty())
        return false;
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    if (!profile)
        return false;
    const bool bCmyk = cmsGetColorSpace(profile) == cmsSigCmykData;
    cmsCloseProfile(profile);
    return bCmyk;
}

std::unique_ptr<CImageBuffer> DecodeCmykJpeg(const std::string& path, const std::string& cmykIcc)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    jpeg_decompress_struct info{};
    CErrorJump errors{};
    // Fills in the default handlers, so the two replacements must come after it.
    info.err = jpeg_std_error(&errors);
    errors.error_exit = JumpBack;
    errors.output_message = IgnoreMessage;
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    std::unique_ptr<CImageBuffer> image;
    cmsHTRANSFORM transform = nullptr;
    JSAMPLE* row = nullptr;
    const bool bDecoded = DecodeRows(info, errors, cmykIcc, image, transform, row);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    std::free(row);
    if (transform)
        cmsDeleteTransform(transform);
    // A failure part-way may leave a partly filled image, which is dropped here.
    if (!bDecoded)
        return nullptr;
    return image;
}
