// ICC colour profiles, through LittleCMS 2.

#include "image/files/ColourProfile.h"

#include "image/RowPool.h"

#include <lcms2.h>

#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <vector>

namespace {

// Opens profile bytes; null for bytes LittleCMS cannot use.
cmsHPROFILE OpenProfile(const std::string& icc)
{
    if (icc.empty())
        return cmsCreate_sRGBProfile();
    return cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
}

bool IsRgb(cmsHPROFILE profile)
{
    return profile && cmsGetColorSpace(profile) == cmsSigRgbData;
}

cmsHTRANSFORM MakeTransform(cmsHPROFILE source, cmsHPROFILE target)
{
    // No cache: the transform is used by several threads at once.
    return cmsCreateTransform(source, TYPE_BGRA_8, target, TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC,
                              cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
}

// Whether the transform moves no colour of a 16-step grid over the cube by more than one level.
bool MovesNoColour(cmsHTRANSFORM transform)
{
    std::vector<uint8_t> in, out;
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17)
                in.insert(in.end(), {uint8_t(b), uint8_t(g), uint8_t(r), 0});
    out.resize(in.size());
    cmsDoTransform(transform, in.data(), out.data(), static_cast<cmsUInt32Number>(in.size() / 4));
    for (size_t i = 0; i < in.size(); ++i)
        if (i % 4 != 3 && std::abs(int(in[i]) - int(out[i])) > 1)
            return false;
    return true;
}

} // namespace

std::string ProfileDescription(const std::string& icc)
{
    if (icc.empty())
        return std::string();
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    if (!profile)
        return std::string();
    std::string text;
    const cmsUInt32Number bytes = cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (bytes > 1) {
        std::vector<char> buffer(bytes);
        cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", buffer.data(), bytes);
        text.assign(buffer.data());
    }
    cmsCloseProfile(profile);
    return text;
}

bool IsRgbProfile(const std::string& icc)
{
    if (icc.empty())
        return false;
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    const bool bRgb = IsRgb(profile);
    if (profile)
        cmsCloseProfile(profile);
    return bRgb;
}

bool IsSrgbProfile(const std::string& icc)
{
    return !CColourTransform::Create(icc, std::string());
}

std::unique_ptr<CColourTransform> CColourTransform::Create(const std::string& sourceIcc,
                                                           const std::string& targetIcc)
{
    if (sourceIcc == targetIcc)
        return nullptr;
    cmsHPROFILE source = OpenProfile(sourceIcc);
    cmsHPROFILE target = OpenProfile(targetIcc);
    cmsHTRANSFORM transform = nullptr;
    if (IsRgb(source) && IsRgb(target))
        transform = MakeTransform(source, target);
    // Two profiles of the same colours (an sRGB file's own profile and our
    // built-in one, say) need nothing.
    if (transform && MovesNoColour(transform)) {
        cmsDeleteTransform(transform);
        transform = nullptr;
    }
    if (source)
        cmsCloseProfile(source);
    if (target)
        cmsCloseProfile(target);
    if (!transform)
        return nullptr;
    return std::unique_ptr<CColourTransform>(new CColourTransform(transform));
}

CColourTransform::~CColourTransform()
{
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_hTransform));
}

void CColourTransform::Apply(const uint8_t* source, uint8_t* target, size_t count) const
{
    // LittleCMS counts pixels in 32 bits: long runs go in pieces.
    constexpr size_t kPiece = size_t(1) << 30;
    while (count > 0) {
        const size_t n = count < kPiece ? count : kPiece;
        cmsDoTransform(static_cast<cmsHTRANSFORM>(m_hTransform), source, target,
                       static_cast<cmsUInt32Number>(n));
        source += n * 4;
        target += n * 4;
        count -= n;
    }
}

void CColourTransform::ApplyToImage(CImageBuffer& image) const
{
    const size_t width = static_cast<size_t>(image.GetWidth());
    CRowPool::RunRows(image.GetHeight(), int64_t(width) * 16, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y)
            Apply(image.GetRow(y), image.GetRow(y), width);
    });
}

void CColourTable::CFree::operator()(uint32_t* p) const
{
    std::free(p);
}

std::unique_ptr<CColourTable> CColourTable::Make(const CColourTransform& transform)
{
    constexpr size_t kColours = size_t(1) << 24;
    std::unique_ptr<CColourTable> table(new (std::nothrow) CColourTable);
    if (!table)
        return nullptr;
    // In huge pages where the system gives them: look-ups all over the table
    // then miss the address cache far less often.
    constexpr size_t kHugePage = size_t(2) << 20;
    table->m_table.reset(static_cast<uint32_t*>(std::aligned_alloc(kHugePage, kColours * sizeof(uint32_t))));
    if (!table->m_table)
        return nullptr;
    ::madvise(table->m_table.get(), kColours * sizeof(uint32_t), MADV_HUGEPAGE);
    // Row r holds the 65536 colours of red r: blue the low byte, green the next.
    uint32_t* entries = table->m_table.get();
    CRowPool::RunRows(256, int64_t(1) << 20, [&](int32_t begin, int32_t end) {
        for (int32_t red = begin; red < end; ++red) {
            uint32_t* row = entries + (size_t(red) << 16);
            for (uint32_t i = 0; i < 65536u; ++i)
                row[i] = uint32_t(red) << 16 | i;
            transform.Apply(reinterpret_cast<const uint8_t*>(row), reinterpret_cast<uint8_t*>(row), 65536);
            for (uint32_t i = 0; i < 65536u; ++i)
                row[i] &= 0xFFFFFFu;
        }
    });
    return table;
}
