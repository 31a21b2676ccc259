#pragma once

#include <string>
#include <vector>

// Where the control groups of this process keep their files. A cgroup is
// named in /proc/self/cgroup by its path within its hierarchy; the mount
// table (/proc/self/mountinfo) says where each hierarchy is mounted and which
// of its cgroups the mount shows at its top.
struct CCgroupFolder {
    bool bVersion2 = false;    // the unified hierarchy; otherwise a version 1 one
    std::string strFolder;     // the process's own cgroup
    std::string strMountPoint; // the top of the mount: nothing above it is seen
};

// The folders of the process's cgroups in the hierarchies that carry
// controller ("memory", "cpu"): the version 1 hierarchy of that controller and
// the unified one, each once even where it is mounted twice. Without a mount
// table the unified hierarchy is taken where it usually is, /sys/fs/cgroup.
// The paths of the two tables may be given (tests).
std::vector<CCgroupFolder> FindCgroupFolders(const std::string& controller,
                                             const std::string& mountinfoPath = "/proc/self/mountinfo",
                                             const std::string& cgroupPath = "/proc/self/cgroup");

// The folder above folder within its mount, or empty at the mount's top.
std::string CgroupParent(const std::string& folder, const std::string& mountPoint);
