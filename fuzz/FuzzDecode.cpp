// libFuzzer: a file's bytes through the file layer, as an opened image is
// decoded: the header peek of the memory check, then the decode itself (with
// its orientation), then the metadata and colour profile an open keeps and a
// save writes into the new file.
#include "image/files/ColourProfile.h"
#include "image/files/DeclaredSize.h"
#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"
#include "image/files/MemoryAdmission.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // As on a machine with 8 MB free: files that tell a larger size are
    // refused before decoding, as the editor and quorrel-cli refuse them,
    // and the runs stay fast.
    ::setenv(kAvailableMemoryVariable, "8000000", 1);
    return 0;
}

namespace {

// A small file of each format that holds metadata, as an encoder writes it,
// for the metadata read to be written into.
const std::vector<std::pair<std::string, std::string>>& EncodedFiles()
{
    static const std::vector<std::pair<std::string, std::string>> s_files = [] {
        std::vector<std::pair<std::string, std::string>> files;
        const auto image = CImageBuffer::CreateBlankImage(2, 2);
        char folder[] = "/tmp/quorrel-fuzz-XXXXXX";
        if (!image || !::mkdtemp(folder))
            return files;
        for (const char* type : {"image/jpeg", "image/png", "image/tiff"}) {
            const std::string path = std::string(folder) + "/encoded";
            if (SaveToFile(*image, path, type, 80) == ESaveError::None) {
                FILE* file = std::fopen(path.c_str(), "rb");
                std::string bytes;
                char buffer[4096];
                size_t got = 0;
                while (file && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                    bytes.append(buffer, got);
                if (file)
                    std::fclose(file);
                files.emplace_back(type, bytes);
            }
            ::unlink(path.c_str());
        }
        ::rmdir(folder);
        return files;
    }();
    return s_files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)DeclaredPixelCount(std::string_view(reinterpret_cast<const char*>(data), size));
    // A file in memory, reached by name as the editor reaches a file.
    const int fd = ::memfd_create("quorrel-fuzz-decode", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (::write(fd, data, size) == ssize_t(size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        if (!CheckRoomToOpen(path, 1).Fits()) {
            ::close(fd);
            return 0;
        }
        ELoadError error = ELoadError::None;
        std::unique_ptr<CImageBuffer> image = LoadImageFile(path, &error);
        // Either a picture within the limit or the empty image with a reason.
        if (!image || (image->IsEmpty() != (error != ELoadError::None)) ||
            int64_t(image->GetWidth()) * image->GetHeight() > kMaxImagePixels)
            __builtin_trap();
        const CImageMetadata metadata = ReadImageMetadata(path);
        if (metadata.Orientation() < 1 || metadata.Orientation() > 8 || metadata.TagCount() < 0)
            __builtin_trap();
        (void)ProfileDescription(metadata.IccProfile());
        (void)CColourTransform::Create(metadata.IccProfile(), std::string());
        for (const auto& [type, bytes] : EncodedFiles()) {
            std::vector<std::string> leftOut;
            (void)EmbedMetadata(bytes.data(), bytes.size(), type, metadata, 2, 2, leftOut);
        }
    }
    ::close(fd);
    return 0;
}
