#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The pixel count a file's header declares, read from its first bytes for the
// formats whose Qt readers refuse a large size without reporting it (BMP, PNG,
// PBM/PGM/PPM), so that such a file can be called too large rather than not an
// image, and for GIF, whose reader reports the first frame's size but decodes
// onto the whole logical screen. Nothing when the bytes are none of these or the header is cut short.
// Plain byte parsing: safe on any input.
std::optional<int64_t> DeclaredPixelCount(std::string_view header);

// How many leading bytes DeclaredPixelCount needs at most.
constexpr size_t kDeclaredSizeHeaderBytes = 256;
