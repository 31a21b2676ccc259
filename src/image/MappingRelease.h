#pragma once

#include <cstddef>

// Giving large mappings back to the system takes time in proportion to the
// pages they hold (tens of milliseconds for a 100 MP image): the thread that
// drops an image hands that work to a thread of its own and goes on.

// Unmaps [start, start + length) and then closes file (when not -1): a large
// mapping soon on the releasing thread, a small one (quick to give back) here,
// as any where that thread cannot run (a forked child, or no thread to be
// had). The caller forgets the mapping at once.
void ReleaseMapping(void* start, size_t length, int file);

// Returns once every mapping handed over so far has been given back, so that
// figures of free or resident memory read afterwards include it; true when
// any was still on its way.
bool WaitForReleasedMappings();
