#include "image/files/MemoryAdmission.h"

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

// The room left under the limits of our cgroup and every cgroup above it.
std::optional<int64_t> CgroupRoom()
{
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    std::string path;
    while (std::getline(in, line))
        if (line.rfind("0::", 0) == 0)
            path = line.substr(3);
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    std::optional<int64_t> room;
    while (true) {
        const std::string folder = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
        const std::optional<int64_t> max = ReadBytesFile(folder + "/memory.max");
        const std::optional<int64_t> current = ReadBytesFile(folder + "/memory.current");
        if (max && current) {
            const int64_t left = std::max<int64_t>(0, *max - *current);
            room = room ? std::min(*room, left) : left;
        }
        if (path == "/")
            break;
        const size_t slash = path.rfind('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return room;
}

} // namespace

std::optional<int64_t> AvailableMemoryBytes()
{
    if (const char* figure = std::getenv(kAvailableMemoryVariable))
        return ParseBytes(figure);
    std::optional<int64_t> available = MemAvailable();
    if (const std::optional<int64_t> room = CgroupRoom())
        available = available ? std::min(*available, *room) : *room;
    return available;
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
