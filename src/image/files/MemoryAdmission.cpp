#include "image/files/MemoryAdmission.h"

#include "image/ControlGroups.h"
#include "image/ImageBuffer.h"
#include "image/MappingRelease.h"
#include "image/files/ImageFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A whole decimal number of bytes, or nothing ("max", garbage, a negative).
std::optional<int64_t> ParseBytes(const std::string& text)
{
    // Eighteen digits at most stay below 2^63 (about 9.2e18), so stoll cannot overflow and throw.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

std::optional<int64_t> ReadBytesFile(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    if (!(in >> text))
        return std::nullopt;
    return ParseBytes(text);
}

std::optional<int64_t> MemAvailable()
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, value;
        if (fields >> key >> value && key == "MemAvailable:") {
            const std::optional<int64_t> kib = ParseBytes(value);
            if (kib)
                return *kib * 1024;
        }
    }
    return std::nullopt;
}

// The room left under the limits of the cgroup and each above it up to the
// mount's top, by the files of version 2 or of version 1.
std::optional<int64_t> RoomUpFrom(const CCgroupFolder& cgroup)
{
    const char* pszLimit = cgroup.bVersion2 ? "/memory.max" : "/memory.limit_in_bytes";
    const char* pszUsage = cgroup.bVersion2 ? "/memory.current" : "/memory.usage_in_bytes";
    std::optional<int64_t> room;
    for (std::string folder = cgroup.strFolder; !folder.empty();
         folder = CgroupParent(folder, cgroup.strMountPoint)) {
        // Version 1's "no limit" is a figure near 2^63, which no limit reaches.
        const std::optional<int64_t> max = ReadBytesFile(folder + pszLimit);
        const std::optional<int64_t> current = ReadBytesFile(folder + pszUsage);
        if (max && current && *max < (int64_t(1) << 62)) {
            const int64_t left = std::max<int64_t>(0, *max - *current);
            room = room ? std::min(*room, left) : left;
        }
        // A version 1 cgroup outside its parent's accounting is not bound by the parent's limit.
        if (!cgroup.bVersion2 && ReadBytesFile(folder + "/memory.use_hierarchy") == int64_t(0))
            break;
    }
    return room;
}

} // namespace

std::optional<int64_t> AvailableMemoryBytes()
{
    if (const char* figure = std::getenv(kAvailableMemoryVariable))
        return ParseBytes(figure);
    std::optional<int64_t> available = MemAvailable();
    if (const std::optional<int64_t> room = CgroupMemoryRoom("/proc/self/mountinfo", "/proc/self/cgroup"))
        available = available ? std::min(*available, *room) : *room;
    return available;
}

std::optional<int64_t> CgroupMemoryRoom(const std::string& mountinfoPath, const std::string& cgroupPath)
{
    std::optional<int64_t> room;
    for (const CCgroupFolder& cgroup : FindCgroupFolders("memory", mountinfoPath, cgroupPath))
        if (const std::optional<int64_t> left = RoomUpFrom(cgroup))
            room = room ? std::min(*room, *left) : *left;
    return room;
}

CMemoryRoom CheckMemoryRoom(int64_t nNeeded)
{
    CMemoryRoom room;
    room.nNeeded = nNeeded;
    room.nAvailable = AvailableMemoryBytes().value_or(-1);
    // Memory on its way back to the system is as good as free: where the room
    // looks short, it is counted again once that memory is back.
    if (!room.Fits() && WaitForReleasedMappings())
        room.nAvailable = AvailableMemoryBytes().value_or(-1);
    return room;
}

int64_t ImageBytes(int64_t width, int64_t height, int copies)
{
    return width * height * CImageBuffer::kBytesPerPixel * copies;
}

namespace {

CMemoryRoom RoomFor(const std::optional<CDecodeCost>& cost, int copies)
{
    if (!cost)
        return CMemoryRoom{};
    return CheckMemoryRoom(ImageBytes(cost->nPixels, 1, copies) + cost->nDecoderBytes);
}

} // namespace

CMemoryRoom CheckRoomToOpen(const std::string& path, int copies)
{
    return RoomFor(PeekDecodeCost(path), copies);
}

CMemoryRoom CheckRoomToOpen(const std::string& path, int copies, CReadProgress& progress)
{
    return RoomFor(PeekDecodeCost(path, progress), copies);
}
