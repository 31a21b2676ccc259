#pragma once

#include <cstddef>
#include <cstdint>

// The PNG writer's two passes over every filtered byte, in a plain variant
// (zlib's own Adler-32) and an AVX2 one (chosen by ActiveCodePath) that give
// the same bytes.

// The UP filter straight from our rows (cur and the row above): the filter type
// byte, then red, green and blue of each pixel less those above it.
void UpFilterRow(const uint8_t* cur, const uint8_t* above, uint8_t* out, int32_t width);

// zlib's adler32 carried on over n more bytes.
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t n);
