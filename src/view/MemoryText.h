#pragma once

#include "image/files/MemoryAdmission.h"

#include <QString>

// "画像が大きすぎて開けません（必要なメモリ 5.1 GB、空き 3.2 GB）": the refusal of an
// image that does not fit in the memory that is free. GB are 10^9 bytes, shown
// with one decimal.
QString MemoryRefusalMessage(const CMemoryRoom& room);
