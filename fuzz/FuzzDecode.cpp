// libFuzzer: a file's bytes through the file layer, as an opened image is
// decoded: the header peek of the memory check, then the decode itself.
#include "image/files/DeclaredSize.h"
#include "image/files/ImageFiles.h"
#include "image/files/MemoryAdmission.h"

#include <cstdint>
#include <cstdlib>
#include <string>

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
    }
    ::close(fd);
    return 0;
}
