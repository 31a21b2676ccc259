#pragma once

#include <cstddef>
#include <cstdint>

// Copies for memory that will not be read again soon (the history's tiles):
// the stores go around the cache, so writing a large area costs neither the
// read of its old contents nor the eviction of what the caches hold. The bytes
// written are exactly memcpy's.
namespace StreamCopy {

void Copy(uint8_t* dst, const uint8_t* src, size_t bytes);

// Orders the streamed stores of this thread before its later stores; call it
// once after the last Copy, before another thread may read the bytes.
void Finish();

} // namespace StreamCopy
