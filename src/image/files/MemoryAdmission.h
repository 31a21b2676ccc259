#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Whether an image fits in the memory that is free, asked before anything of it
// is allocated, so that a file too large for the machine is refused with the
// figures rather than ending the program through the kernel's out-of-memory killer.

// What a check found. nAvailable is -1 when the system does not tell (then
// everything fits).
struct CMemoryRoom {
    int64_t nNeeded = 0;
    int64_t nAvailable = -1;
    bool Fits() const { return nAvailable < 0 || nNeeded <= nAvailable; }
};

// Environment variable that, when set to a number of bytes, stands in for the
// memory available (tests).
constexpr const char* kAvailableMemoryVariable = "QUORREL_AVAILABLE_MEMORY";

// Bytes the program may still allocate: MemAvailable from /proc/meminfo, lowered
// to the room left in each cgroup above us that has a limit. Nothing when
// neither can be read.
std::optional<int64_t> AvailableMemoryBytes();

// The least room left under the memory limits of the cgroups that cgroupPath
// (as /proc/self/cgroup) puts us in and those above them: memory.max less
// memory.current in version 2, memory.limit_in_bytes less memory.usage_in_bytes
// in version 1, each hierarchy found where mountinfoPath (as
// /proc/self/mountinfo) says it is mounted. Nothing when no cgroup has a limit.
std::optional<int64_t> CgroupMemoryRoom(const std::string& mountinfoPath, const std::string& cgroupPath);

// The check for nNeeded bytes against what is available now.
CMemoryRoom CheckMemoryRoom(int64_t nNeeded);

// The check before decoding the file at path into an image of which the caller
// will hold `copies` images of its size: those, plus what the decoder itself
// holds at its peak, as far as the file's header tells before any decoding.
// A file whose size is not known beforehand fits here (the decode limits bound
// it; check again with CheckMemoryRoom once it is decoded).
CMemoryRoom CheckRoomToOpen(const std::string& path, int copies);
// The same, reading the header through progress (a decode's worker thread:
// a cancelled progress makes every read fail, and the file fits).
class CReadProgress;
CMemoryRoom CheckRoomToOpen(const std::string& path, int copies, CReadProgress& progress);

// Bytes of `copies` images of width x height.
int64_t ImageBytes(int64_t width, int64_t height, int copies);
