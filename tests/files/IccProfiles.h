#pragma once

// Colour profiles for the tests, made with LittleCMS.

#include <lcms2.h>

#include <string>
#include <vector>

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
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

inline std::string SrgbProfile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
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
