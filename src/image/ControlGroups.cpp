/*
 * Finds the directories that hold a process's control group files by joining two kernel tables.
 * The cgroup table gives the process's path in a hierarchy, the mount table gives the places where
 * hierarchies are visible, and a folder comes out only where a mount shows that path. Lines that
 * do not parse are passed over without an error, so the result may be empty. From a folder found
 * this way a caller can climb towards the mount point one step at a time, until an empty string
 * ends the walk.
 */
#include "image/ControlGroups.h"

#include <algorithm>
#include <fstream>

namespace {

// A mountinfo field with its octal escapes (\040 for a space) undone.
std::string Unescape(const std::string& field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](size_t j) { return j < field.size() && field[j] >= '0' && field[j] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // Three octal digits make one byte: for \040, 0 << 6 | 4 << 3 | 0 is 32, a space.
            text += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// Empty parts are kept so that field positions hold: "a,,b" gives three parts, and an empty text
// gives one empty part.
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

// One mounted hierarchy that carries the controller: which of its cgroups
// the mount shows at its top, and where.
struct CHierarchyMount {
    bool bVersion2 = false;
    // A path within the hierarchy, "/" where the whole of it is mounted.
    std::string strRoot;
    std::string strMountPoint;
};

std::vector<CHierarchyMount> HierarchyMounts(const std::string& controller, const std::string& mountinfoPath)
{
    std::vector<CHierarchyMount> found;
    std::ifstream in(mountinfoPath);
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::vector<std::string> fields = Split(line, ' ');
        // The optional fields, none or several, begin at index 6, so what follows them can be
        // found only by way of the lone dash.
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        if (fields.size() < 5 || dash + 1 >= fields.size())
            continue;
        CHierarchyMount mount;
        const std::string& type = fields[dash + 1];
        if (type == "cgroup2") {
            mount.bVersion2 = true;
        } else if (type == "cgroup" && dash + 3 < fields.size()) {
            // Version 1 names its controllers among the super-options, three fields after the
            // dash; "rw,cpu,cpuacct" matches both cpu and cpuacct.
            const std::vector<std::string> options = Split(fields[dash + 3], ',');
            if (std::find(options.begin(), options.end(), controller) == options.end())
                continue;
        } else {
            continue;
        }
        // Unescaped only after the split, or a space inside a path would have cut the line into
        // wrong fields.
        mount.strRoot = Unescape(fields[3]);
        mount.strMountPoint = Unescape(fields[4]);
        found.push_back(std::move(mount));
    }
    return found;
}

// The folder of the cgroup at path (as /proc/self/cgroup names it) under the
// mount, or empty when the mount does not show it.
std::string FolderUnder(const CHierarchyMount& mount, const std::string& path)
{
    const std::string& root = mount.strRoot;
    // With root "/a/b", path "/a/b/c" leaves "/c" to add to the mount point, while "/a/bc" is
    // refused because a slash must follow the root.
    std::string below;
    if (root == "/")
        below = path == "/" ? std::string() : path;
    else if (path == root)
        below.clear();
    else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
        below = path.substr(root.size());
    else
        return std::string();
    const std::string folder = (mount.strMountPoint == "/" ? std::string() : mount.strMountPoint) + below;
    // Empty already means "not shown", so the top of a mount on "/" is returned as "/".
    return folder.empty() ? std::string("/") : folder;
}

} // namespace

std::vector<CCgroupFolder> FindCgroupFolders(const std::string& controller, const std::string& mountinfoPath,
                                             const std::string& cgroupPath)
{
    std::string pathVersion2;
    std::string pathVersion1;
    std::ifstream in(cgroupPath);
    std::string line;
    while (std::getline(in, line)) {
        // hierarchy-id:controllers:path; version 2's line is 0::path.
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        // Everything after the second colon is the path, which may itself contain colons.
        const std::string path = line.substr(second + 1);
        if (path.empty() || path[0] != '/')
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::vector<std::string> names = Split(controllers, ',');
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            pathVersion2 = path;
        else if (std::find(names.begin(), names.end(), controller) != names.end())
            pathVersion1 = path;
    }
    std::vector<CHierarchyMount> mounts = HierarchyMounts(controller, mountinfoPath);
    if (mounts.empty() && !pathVersion2.empty()) // no mount table: where it usually is
        mounts.push_back(CHierarchyMount{true, "/", "/sys/fs/cgroup"});
    std::vector<CCgroupFolder> folders;
    bool bVersion1Seen = false;
    bool bVersion2Seen = false;
    for (const CHierarchyMount& mount : mounts) {
        const std::string& path = mount.bVersion2 ? pathVersion2 : pathVersion1;
        bool& bSeen = mount.bVersion2 ? bVersion2Seen : bVersion1Seen;
        if (path.empty() || bSeen)
            continue;
        // The hierarchy is marked as seen only once a folder is found, so a mount that does not
        // show the cgroup leaves a later one its chance.
        std::string folder = FolderUnder(mount, path);
        if (folder.empty())
            continue;
        bSeen = true; // the same hierarchy mounted twice counts once
        folders.push_back(CCgroupFolder{mount.bVersion2, std::move(folder), mount.strMountPoint});
    }
    return folders;
}

// Cuts off the last component: with mount point "/sys/fs/cgroup", "/sys/fs/cgroup/a" gives the
// mount point itself, and that gives empty. Nothing here checks that folder begins with
// mountPoint, so the two must belong together.
std::string CgroupParent(const std::string& folder, const std::string& mountPoint)
{
    if (folder.size() <= mountPoint.size() || folder == mountPoint)
        return std::string();
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash < mountPoint.size())
        return std::string();
    return slash == 0 ? std::string("/") : folder.substr(0, slash);
}
