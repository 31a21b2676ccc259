#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Memory for the history's full-size tiles. Blocks are carved from chunks of
// pixel memory (2 MiB pages where the system offers them): a history of a
// large image makes thousands of tiles, and faulting each one in 4 KiB pages
// costs several times the copy into it. A chunk goes back to the system when
// its last block is freed. Blocks may be taken and freed on any thread (the
// history compares and copies tiles on both cores).
namespace TileMemory {

constexpr size_t kBlockBytes = size_t(256) * 64 * 4;

// A block of kBlockBytes, given back when the last owner lets go; null when memory is short.
std::shared_ptr<uint8_t[]> Allocate();

// Bytes of the chunks held now, free blocks included.
size_t GetHeldBytes();

} // namespace TileMemory
