#pragma once

#include "compose/CodePath.h"
#include "compose/ComposeParams.h"

#include <cstdint>

// Writes for every pixel of one row of reference pixels a mark byte: 1 when the
// pixel lies in range, 0 when not. range must not be empty in any channel.
void MarkRowInRange(ECodePath path, const uint8_t* pixels, int32_t count, const CComposeParams& range,
                    uint8_t* marks);
