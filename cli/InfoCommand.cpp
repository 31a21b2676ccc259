// quorrel-cli info: what the editor sees of a file.

#include "CliCommands.h"
#include "CliImages.h"
#include "CliReport.h"

#include "image/files/ColourProfile.h"
#include "image/files/ImageMetadata.h"

#include <cstdio>

// Describes one image file on standard output. The picture is loaded before anything is printed,
// so a file that cannot be opened ends with the input status and no partial report; the metadata
// is then read from the same path in a second step.
int RunInfo(const std::vector<std::string>& args)
{
    if (args.size() != 1 || args.front().rfind("--", 0) == 0)
        return Fail(kExitUsage, "info needs one FILE");
    const std::string& path = args.front();
    std::unique_ptr<CImageBuffer> image = LoadInput(path, "image");
    if (!image)
        return kExitInput;
    const CImageMetadata metadata = ReadImageMetadata(path);
    const std::string profile = ProfileDescription(metadata.FileProfile());
    std::printf("size: %s\n", SizeText(*image).c_str());
    std::printf("format: %s\n", metadata.Format().empty() ? "unknown" : metadata.Format().c_str());
    std::printf("orientation: %d\n", metadata.Orientation());
    // An empty description has two causes: without profile bytes the line says none, with bytes
    // that give no description it says unreadable.
    std::printf("profile: %s\n",
                profile.empty() ? (metadata.FileProfile().empty() ? "none" : "unreadable") : profile.c_str());
    std::printf("metadata tags: %d\n", metadata.TagCount());
    for (const std::string& block : metadata.DamagedBlocks())
        std::printf("damaged: %s\n", block.c_str());
    return kExitOk;
}
