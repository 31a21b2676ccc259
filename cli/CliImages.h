#pragma once

#include "image/Geometry.h"
#include "image/ImageBuffer.h"

#include <memory>
#include <string>

// Decodes an input file; on failure prints "cannot read <role> '<path>': <reason>"
// and returns null.
std::unique_ptr<CImageBuffer> LoadInput(const std::string& path, const char* role);

// The wall layer as the editor builds it: an image of the edit image's size,
// black, with the wall copied in so that layer pixel (x, y) is wall pixel
// (x + offset.x, y + offset.y) wherever the wall reaches. Null without memory.
std::unique_ptr<CImageBuffer> MakeWallLayer(const CImageBuffer& edit, const CImageBuffer* wall,
                                            CPoint offset);

// Reports early, before any work, when OUT's extension has no encoder.
bool CheckOutputType(const std::string& path);

// Saves as the editor's Save does (format by extension, JPEG at quality 80); on
// failure prints "cannot save '<path>': <reason>".
bool SaveOutput(const CImageBuffer& image, const std::string& path);
