#include "image/files/MemoryAdmission.h"

#include "image/ImageBuffer.h"
#include "image/MappingRelease.h"
#include "image/files/ImageFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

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

// A mountinfo field with its octal escapes (\040 for a space) undone.
std::string Unescape(const std::string& field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](size_t j) { return j < field.size() && field[j] >= '0' && field[j] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            text += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// One cgroup hierarchy with a memory controller: where it is mounted, and which
// of its cgroups that mount shows at its top.
struct CMemoryHierarchy {
    bool bVersion2 = false;
    std::string strRoot;
    std::string strMountPoint;
};

std::vector<CMemoryHierarchy> MemoryHierarchies(const std::string& mountinfoPath)
{
    std::vector<CMemoryHierarchy> found;
    std::ifstream in(mountinfoPath);
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::vector<std::string> fields = Split(line, ' ');
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        if (fields.size() < 5 || dash + 1 >= fields.size())
            continue;
        CMemoryHierarchy hierarchy;
        const std::string& type = fields[dash + 1];
        if (type == "cgroup2") {
            hierarchy.bVersion2 = true;
        } else if (type == "cgroup" && dash + 3 < fields.size()) {
            const std::vector<std::string> options = Split(fields[dash + 3], ',');
            if (std::find(options.begin(), options.end(), "memory") == options.end())
                continue;
        } else {
            continue;
        }
        hierarchy.strRoot = Unescape(fields[3]);
        hierarchy.strMountPoint = Unescape(fields[4]);
        found.push_back(std::move(hierarchy));
    }
    return found;
}

// The folder of the cgroup at path (as /proc/self/cgroup names it) under the
// mount, or empty when the mount does not show it.
std::string CgroupFolder(const CMemoryHierarchy& hierarchy, const std::string& path)
{
    const std::string& root = hierarchy.strRoot;
    std::string below;
    if (root == "/")
        below = path == "/" ? std::string() : path;
    else if (path == root)
        below.clear();
    else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
        below = path.substr(root.size());
    else
        return std::string();
    const std::string folder =
        (hierarchy.strMountPoint == "/" ? std::string() : hierarchy.strMountPoint) + below;
    return folder.empty() ? std::string("/") : folder;
}

// The room left under the limits of the cgroup in folder and each above it up
// to the mount's top, by the files of version 2 or of version 1.
std::optional<int64_t> RoomUpFrom(std::string folder, const CMemoryHierarchy& hierarchy)
{
    const char* pszLimit = hierarchy.bVersion2 ? "/memory.max" : "/memory.limit_in_bytes";
    const char* pszUsage = hierarchy.bVersion2 ? "/memory.current" : "/memory.usage_in_bytes";
    const std::string& top = hierarchy.strMountPoint;
    std::optional<int64_t> room;
    while (true) {
        // Version 1's "no limit" is a figure near 2^63, which no limit reaches.
        const std::optional<int64_t> max = ReadBytesFile(folder + pszLimit);
        const std::optional<int64_t> current = ReadBytesFile(folder + pszUsage);
        if (max && current && *max < (int64_t(1) << 62)) {
            const int64_t left = std::max<int64_t>(0, *max - *current);
            room = room ? std::min(*room, left) : left;
        }
        if (folder.size() <= top.size() || folder == top)
            break;
        // A version 1 cgroup outside its parent's accounting is not bound by the parent's limit.
        if (!hierarchy.bVersion2 && ReadBytesFile(folder + "/memory.use_hierarchy") == int64_t(0))
            break;
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash < top.size())
            break;
        folder = slash == 0 ? "/" : folder.substr(0, slash);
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
    std::string pathVersion2;
    std::string pathMemory;
    std::ifstream in(cgroupPath);
    std::string line;
    while (std::getline(in, line)) {
        // hierarchy-id:controllers:path; version 2's line is 0::path.
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string path = line.substr(second + 1);
        if (path.empty() || path[0] != '/')
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::vector<std::string> names = Split(controllers, ',');
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            pathVersion2 = path;
        else if (std::find(names.begin(), names.end(), "memory") != names.end())
            pathMemory = path;
    }
    std::vector<CMemoryHierarchy> hierarchies = MemoryHierarchies(mountinfoPath);
    if (hierarchies.empty() && !pathVersion2.empty()) // no mount table: where it usually is
        hierarchies.push_back(CMemoryHierarchy{true, "/", "/sys/fs/cgroup"});
    std::optional<int64_t> room;
    bool bVersion1Seen = false;
    bool bVersion2Seen = false;
    for (const CMemoryHierarchy& hierarchy : hierarchies) {
        const std::string& path = hierarchy.bVersion2 ? pathVersion2 : pathMemory;
        bool& bSeen = hierarchy.bVersion2 ? bVersion2Seen : bVersion1Seen;
        if (path.empty() || bSeen)
            continue;
        const std::string folder = CgroupFolder(hierarchy, path);
        if (folder.empty())
            continue;
        bSeen = true; // the same hierarchy mounted twice counts once
        if (const std::optional<int64_t> left = RoomUpFrom(folder, hierarchy))
            room = room ? std::min(*room, *left) : *left;
    }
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
