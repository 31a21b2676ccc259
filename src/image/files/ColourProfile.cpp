// ICC colour profiles, through LittleCMS 2.

#include "image/files/ColourProfile.h"

#include <lcms2.h>

#include <vector>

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
