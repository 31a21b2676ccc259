#pragma once

// Colour profiles for the tests, made with LittleCMS.

#include <lcms2.h>

#include <string>
#include <vector>

// The bytes of profile, which is closed.
inline std::string ProfileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// A profile of Adobe RGB (1998)'s primaries and white with a gamma of 2.2.
inline std::string AdobeLikeProfile()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Quorrel test Adobe RGB");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    return ProfileBytes(profile);
}

inline std::string SrgbProfile()
{
    return ProfileBytes(cmsCreate_sRGBProfile());
}

// LittleCMS's own conversion of colours (red, green, blue levels) between two
// profiles (empty: its sRGB), in floating point, relative colorimetric with
// black-point compensation, rounded to levels.
inline std::vector<int> ReferenceConversion(const std::string& from, const std::string& to,
                                            const std::vector<int>& rgb)
{
    auto open = [](const std::string& icc) {
        return icc.empty() ? cmsCreate_sRGBProfile()
                           : cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    };
    cmsHPROFILE source = open(from);
    cmsHPROFILE target = open(to);
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, TYPE_RGB_DBL, target, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION);
    std::vector<double> in(rgb.begin(), rgb.end()), result(rgb.size());
    for (double& value : in)
        value /= 255.0;
    cmsDoTransform(transform, in.data(), result.data(), cmsUInt32Number(rgb.size() / 3));
    std::vector<int> out;
    for (double value : result) {
        const double level = value * 255.0 + 0.5;
        out.push_back(level < 0 ? 0 : level > 255 ? 255 : int(level));
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(source);
    cmsCloseProfile(target);
    return out;
}

// A CMYK input profile of simple inks: each of cyan, magenta and yellow takes
// its share of red, green or blue away, black darkens all three; the colours
// are sRGB's. Sampled on a 9-step grid.
inline std::string SimpleCmykProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        clut,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            const double k = 1.0 - in[3] / 65535.0;
            const double rgb[3] = {(1.0 - in[0] / 65535.0) * k, (1.0 - in[1] / 65535.0) * k,
                                   (1.0 - in[2] / 65535.0) * k};
            cmsCIELab colour;
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &colour, 1);
            cmsFloat2LabEncoded(out, &colour);
            return TRUE;
        },
        toLab, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, clut);
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Quorrel test CMYK");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsPipelineFree(pipeline);
    const std::string bytes = ProfileBytes(profile);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return bytes;
}
